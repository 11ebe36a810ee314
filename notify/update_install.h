#pragma once
// Before and after the download: where the installer goes, the check that
// it is the maker's, and its start.
#include <string>

namespace wk {

// The installer's path on the maker's site; its detached signature has
// ".sig" added. The maker publishes both, e.g.
//   openssl pkeyutl -sign -rawin -inkey maker.pem -in setup.run -out setup.run.sig
// and gives the public key as the "Update Key" setting:
//   openssl pkey -in maker.pem -pubout -outform DER | base64 -w0
inline constexpr const char* kInstallerPath = "/linux/wyrlakamera-setup.run";

// Finds the download host, the installer's path and a local name for it in
// a folder of the program's own that only this user may enter ("Update/",
// made with mode 0700; a link or a folder of another owner is refused),
// and stores the name in InstallerFileName. 0, or -1 with the error text.
int PrepareInstallerDownload(std::string& host, std::string& remotePath, std::string& localFile,
                             std::string& errorText);

// The downloaded file is the maker's: its detached signature (the file
// name + ".sig") verifies against the "Update Key" setting. False with the
// reason in *why otherwise.
bool VerifyInstaller(const std::string& file, std::string* why = nullptr);

// Renames programFile to programFile + "_" + version (a failed rename is
// let be) and starts the installer, made executable for this user, with
// the program folder as its working folder. When it does not start, the
// rename is undone. 0 started, else the negated errno of the failed start.
int RenameAndStartInstaller(const std::string& programFile, const std::string& version,
                            const std::string& installer, const std::string& workDir);

}  // namespace wk
