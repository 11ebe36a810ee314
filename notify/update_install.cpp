/*
 * Chooses where the installer is stored, checks its signature, and puts it in motion.
 * PrepareInstallerDownload supplies the names for the download, VerifyInstaller belongs after it,
 * and RenameAndStartInstaller comes last because it does no check itself.
 */
#include "notify/update_install.h"

#include <cerrno>
#include <filesystem>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "platform/crypto/signature.h"
#include "platform/system/file_ops.h"
#include "platform/system/spawn.h"

namespace wk {

int PrepareInstallerDownload(std::string& host, std::string& remotePath, std::string& localFile,
                             std::string& errorText) {
    const std::string dir = ExeDir + "/Update";
    // An empty ExeDir would turn dir into "/Update" at the file system's root.
    if (ExeDir.empty() || !MakePrivateFolder(dir)) {
        errorText = Txt(179);
        return -1;
    }
    host = UpdateHost();
    remotePath = kInstallerPath;
    localFile = dir + "/setup.run";
    InstallerFileName = localFile;
    return 0;
}

bool VerifyInstaller(const std::string& file, std::string* why) {
    if (file.empty()) {
        if (why) *why = "no file";
        return false;
    }
    return VerifyDetachedSignature(UpdateKey(), file, file + ".sig", why);
}

int RenameAndStartInstaller(const std::string& programFile, const std::string& version,
                            const std::string& installer, const std::string& workDir) {
    std::error_code ec;
    // Program "cam" with version "2.1" is kept as "cam_2.1".
    const std::string kept = programFile + "_" + version;
    std::filesystem::rename(programFile, kept, ec);
    const bool renamed = !ec;
    int rc = SetFileMode(installer, 0700);
    if (rc == 0) rc = StartDetachedProgram(installer, {}, workDir);
    // ec is reused here, but the caller still gets the error of the failed start in rc.
    if (rc != 0 && renamed) std::filesystem::rename(kept, programFile, ec);
    return rc;
}

}  // namespace wk
