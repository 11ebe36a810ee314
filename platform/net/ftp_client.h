#pragma once
// An FTP client on libcurl: one easy handle kept between calls, so the
// control connection stays open from one upload to the next. TLS (AUTH TLS)
// is used whenever the server offers it, with the certificate checked
// against the system's trust store (or the file named by SSL_CERT_FILE);
// a certificate that does not check out fails the call. Transfers are
// passive.
//
// Calls are serialised by the client's own lock; Abort() is the one call
// that does not wait for it: from any thread it makes the running call (and
// every later one, until ResetAbort) fail within about a second.
//
// Nothing goes to the server while the host, user name, password or a
// remote path holds a control character (a line break would start a command
// of its own), or while a path has a ".." segment (the upload's address
// would lose it and the rename would not). LastError then names the value.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/net/curl.h"

namespace wk {

struct FtpServer {
    std::string host, user, password;
    int32_t port = 21;
};

class FtpClient {
  public:
    enum class Progress { Begin, Step, End };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // A new server closes the connection to the old one.
    void SetServer(const FtpServer& server);
    // Connect and each server reply are bounded by connectMs; a transfer
    // that moves no byte for stallMs fails.
    void SetTimeouts(uint32_t connectMs, uint32_t stallMs);
    // Runs on the transferring thread during uploads.
    void SetProgressHandler(std::function<void(Progress)> handler);

    // 0 on success, -1 on failure (LastError says why; never the password).
    int Connect();
    // Uploads the local file to remotePath; when renameTo is given, renames
    // it to that on the server in the same session.
    int Upload(const std::string& localPath, const std::string& remotePath,
               const std::string& renameTo = {});
    int Delete(const std::string& remotePath);
    // Makes the folder and any missing parent; existing ones are no error.
    int MakeDir(const std::string& remotePath);
    // QUIT and close; the next call connects again.
    void Quit();

    void Abort() { abort_.store(true); }
    void ResetAbort() { abort_.store(false); }

    // The first of host, user name and password that no command line may
    // carry ("host", "user", "password"); empty when all are usable.
    static std::string UnusableAccountValue(const FtpServer& server);
    // True when path can name a remote file or folder: not empty, no
    // control character, no ".." segment.
    static bool UsableRemotePath(const std::string& path);

    bool Connected() const { return connected_.load(); }
    bool UsedTls() const { return tls_.load(); }
    std::string LastError() const;

  private:
    int Perform(CURL* h, const char* what);
    // -1 with LastError set when the account or a path may not be sent.
    int Refuse(const std::string& path1, const std::string& path2, const char* what);
    void SetError(std::string text);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    void Prepare(CURL* h, const std::string& path);
    std::string Url(const std::string& path) const;
    static int XferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);

    mutable std::mutex mutex_;  // the handle and everything below it
    CurlEasy easy_;
    FtpServer server_;
    uint32_t connectMs_ = 30000, stallMs_ = 30000;
    std::function<void(Progress)> progress_;
    bool uploading_ = false;
    curl_off_t lastSent_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string lastReply_;  // the server's last reply line of this call

    mutable std::mutex errorMutex_;
    std::string lastError_;
    std::atomic<bool> abort_{false}, connected_{false}, tls_{false};
};

}  // namespace wk
