#pragma once
// The update tests' world: a program folder, a signing key made for the
// test, a local HTTP server on 127.0.0.1 playing the maker's site, and
// waits with deadlines.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace wk::test {

// The server of http_server.py in one of its modes (len, chunked, step,
// stall, cut), serving root.
class LocalSite {
  public:
    ~LocalSite();
    bool Start(const std::filesystem::path& root, const std::string& mode, std::string* why);
    void Stop();  // the server ends; Start may follow
    // "http://127.0.0.1:<port>"
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Every request the server saw, with its headers.
    std::string Requests() const;
    // Lets the step mode send its piece after piece i.
    void Release(int piece) const;

  private:
    std::filesystem::path root_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// An Ed25519 key pair made by the openssl tool.
struct SigningKey {
    std::filesystem::path privatePem;
    std::string publicBase64;  // as the "Update Key" setting holds it
};
bool MakeSigningKey(const std::filesystem::path& dir, const std::string& name, SigningKey& key);
// Writes file + ".sig", the detached signature of file by key.
bool SignFile(const SigningKey& key, const std::filesystem::path& file);

// Runs the GUI thread's events until done() or the deadline; done() after.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// A test installer: a shell script that records its working folder in
// marker and exits.
std::string InstallerScript(const std::filesystem::path& marker);

class UpdateFixture : public ExeDirFixture {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The site's files: the version page, the installer and its signature.
    std::filesystem::path SiteRoot() const { return site_.path(); }
    std::filesystem::path SiteInstaller() const;
    // The "Update Host" and "Update Key" settings.
    void SetUpdateSettings(const std::string& host, const std::string& key);
    bool haveOpenssl_ = false;
    TempDir site_;
};

}  // namespace wk::test
