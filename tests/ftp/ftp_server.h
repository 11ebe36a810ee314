#pragma once
// The test FTP server (tests/ftp/ftp_server.py, pyftpdlib) as a child
// process on 127.0.0.1, and the test's own certificates.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "notify/ftp_channel.h"
#include "tests/support/threads.h"

namespace wk::test {

class FtpServerProcess {
  public:
    FtpServerProcess() = default;
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    // Starts the server with extra arguments; false (with *why) when it
    // cannot run here.
    bool Start(const std::filesystem::path& root, const std::vector<std::string>& extra,
               std::string* why);
    void Stop();
    int Port() const { return port_; }
    FtpServer Account() const { return {"127.0.0.1", "kamera", "haslo", port_}; }
    // Commands the server received, one a line ("STOR /a/b", ...).
    std::vector<std::string> Commands() const;
    const std::filesystem::path& Root() const { return root_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path root_, log_, out_;
};

// vsftpd on 127.0.0.1 with explicit TLS, anonymous users writing below
// "up/" (so the account is "anonymous"); runs only as root.
class VsftpdProcess {
  public:
    VsftpdProcess() = default;
    ~VsftpdProcess();
    VsftpdProcess(const VsftpdProcess&) = delete;
    VsftpdProcess& operator=(const VsftpdProcess&) = delete;
    bool Start(const std::filesystem::path& folder, const std::string& pem, bool tlsRequired,
               std::string* why);
    void Stop();
    FtpServer Account() const { return {"127.0.0.1", "anonymous", "kamera@", port_}; }
    std::filesystem::path Root() const { return folder_ / "root"; }
    std::vector<std::string> Commands() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path folder_;
};

// True when /usr/bin/python3 has pyftpdlib (and, for tls, OpenSSL).
bool HaveFtpServer(bool tls, std::string* why);

// A self-signed certificate for 127.0.0.1 (key and certificate in one PEM
// file); "" when openssl is missing.
std::string MakeTestCertificate(const std::filesystem::path& folder, const std::string& name);

// Waits for pred with a deadline, polling.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Every file below root, as paths relative to it.
std::set<std::string> Tree(const std::filesystem::path& root);

}  // namespace wk::test
