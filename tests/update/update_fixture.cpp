#include "tests/update/update_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

#include "app/core/globals.h"
#include "notify/update_check.h"
#include "notify/update_download.h"
#include "notify/update_install.h"
#include "platform/settings/registry.h"

namespace wk::test {

LocalSite::~LocalSite() {
    Stop();
}

void LocalSite::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

bool LocalSite::Start(const std::filesystem::path& root, const std::string& mode,
                      std::string* why) {
    if (!HaveProgram("python3")) {
        *why = "python3 is not installed";
        return false;
    }
    root_ = std::filesystem::canonical(root);
    // Go files left by an earlier server on the same root would release the pieces at once.
    for (int i = 0; i < 3; ++i) std::filesystem::remove(root_ / ("go" + std::to_string(i)));
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the copy made as descriptor 1 does not
    // carry the flag and becomes the server's output.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const std::string script = WK_UPDATE_SERVER, rootText = root_.string();
    char* const argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(rootText.c_str()), const_cast<char*>(mode.c_str()),
                          nullptr};
    const int rc = posix_spawnp(&pid_, "python3", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // While this process held the write end, a server that died without printing would leave the
    // read below waiting forever instead of seeing the end of the pipe.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = -1;
        *why = "python3 did not start";
        return false;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // The first line of output is the port, so "40123" gives 40123. An empty or non-numeric line
    // gives 0 and counts as a failure; pid_ stays set, so the destructor still ends the child.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) *why = "the server gave no port";
    return port_ > 0;
}

std::string LocalSite::Requests() const {
    return ReadFileBytes(root_ / "requests.log");
}

void LocalSite::Release(int piece) const {
    WriteFileBytes(root_ / ("go" + std::to_string(piece)), "");
}

bool MakeSigningKey(const std::filesystem::path& dir, const std::string& name, SigningKey& key) {
    key.privatePem = dir / (name + ".pem");
    int rc = 0;
    RunCommand(
        "openssl genpkey -algorithm ed25519 -out '" + key.privatePem.string() + "' 2>/dev/null",
        &rc);
    if (rc != 0) return false;
    key.publicBase64 = RunCommand("openssl pkey -in '" + key.privatePem.string() +
                                      "' -pubout -outform DER 2>/dev/null | base64 -w0",
                                  &rc);
    // The exit code of a pipeline is that of its last command, here base64, so a failed openssl
    // shows only as empty output.
    return rc == 0 && !key.publicBase64.empty();
}

bool SignFile(const SigningKey& key, const std::filesystem::path& file) {
    int rc = 0;
    RunCommand("openssl pkeyutl -sign -rawin -inkey '" + key.privatePem.string() + "' -in '" +
                   file.string() + "' -out '" + file.string() + ".sig' 2>/dev/null",
               &rc);
    return rc == 0;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the clock, so it runs at least once and an already true one
    // succeeds without processing events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string InstallerScript(const std::filesystem::path& marker) {
    // The text is gathered in a .tmp file and moved into place, so whoever sees the marker finds
    // both lines in it: the working folder and the number of arguments.
    return "#!/bin/sh\npwd > '" + marker.string() + ".tmp' && echo \"$#\" >> '" + marker.string() +
           ".tmp' && mv '" + marker.string() + ".tmp' '" + marker.string() + "'\n";
}

void UpdateFixture::SetUp() {
    ExeDirFixture::SetUp();
    ResetUpdateEnvironment();
    ResetDownloadState();
    haveOpenssl_ = HaveProgram("openssl");
    std::filesystem::create_directories(site_.path() / "linux");
}

void UpdateFixture::TearDown() {
    ResetDownloadState();
    ResetUpdateEnvironment();
    ExeDirFixture::TearDown();
}

std::filesystem::path UpdateFixture::SiteInstaller() const {
    // The leading slash is cut off because joining a path with an absolute one drops the left
    // side: /linux/wyrlakamera-setup.run would no longer lie under the site folder.
    return site_.path() / std::string(kInstallerPath).substr(1);
}

void UpdateFixture::SetUpdateSettings(const std::string& host, const std::string& key) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
    reg.WriteString("Update Host", host);
    reg.WriteString("Update Key", key);
    reg.CloseKey();
}

}  // namespace wk::test
