#pragma once
// The download of a new version: the HTTP client with its work events, the
// download thread, and the state shared with the update window.
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "notify/http_get.h"

class QObject;

namespace wk {

class THTTP_GetFileThread;

// 1 the offer is shown, 2 a download runs, 3 the download has ended.
extern int DownloadState;
// A download thread exists; written on the GUI thread only.
extern bool DownloadRunning;
extern std::unique_ptr<THTTP_GetFileThread> DownloadThread;
// The local file of the downloaded installer (its signature beside it,
// with ".sig" added).
extern std::string InstallerFileName;
// Guards the progress hand-over and the finishing call.
extern std::recursive_mutex DownloadLock;
// Back to the start values (tests); no thread may run.
void ResetDownloadState();

// The download's HTTP client (IdHTTP1).
class UpdateHttpClient {
  public:
    std::string Host;
    // Work events, on the thread that runs Get: the transfer began (the
    // content length, -1 when the response has none), bytes received so
    // far, the transfer ended.
    std::function<void(int64_t length)> OnWorkBegin;
    std::function<void(int64_t received)> OnWork;
    std::function<void()> OnWorkEnd;

    // The largest installer and signature taken (tests make them smaller).
    int64_t MaxInstallerBytes = int64_t{512} << 20;
    int64_t MaxSignatureBytes = int64_t{64} << 10;

    // GET of path from Host into the open file fd, at most maxBytes of it
    // (a longer Content-Length is refused before the body, a longer body is
    // cut); events only when asked. 0, or -1 with the reason in *why (no
    // connection, an HTTP error status, too large, a write error, a
    // time-out, Disconnect).
    int Get(const std::string& path, int fd, bool events, int64_t maxBytes,
            std::string* why = nullptr);
    // Any thread: a running or later Get fails, until Reconnect.
    void Disconnect() { disconnected_ = true; }
    bool Disconnected() const { return disconnected_; }
    void Reconnect() { disconnected_ = false; }

  private:
    std::atomic<bool> disconnected_{false};
};

// The download thread: runs once, then hands its end to the GUI thread.
class THTTP_GetFileThread {
  public:
    explicit THTTP_GetFileThread(UpdateHttpClient& http) : http_(http) {}
    ~THTTP_GetFileThread();  // waits for the thread
    THTTP_GetFileThread(const THTTP_GetFileThread&) = delete;
    THTTP_GetFileThread& operator=(const THTTP_GetFileThread&) = delete;

    std::string FileName;    // local file
    std::string RemotePath;  // path on the download host
    std::string ErrorText;   // empty after success; read after the end only

    // The end event (ThreadTerminate), run on the thread of context, which
    // must outlive the thread (its owner waits for the thread first).
    std::function<void(THTTP_GetFileThread*)> OnTerminate;

    // Starts the thread one step below normal priority; false when it could
    // not be made. A download that fails or is stopped leaves no file.
    bool Start(QObject* context);
    // Waits for the thread to end.
    void Join();

  private:
    void Run();
    void ThreadException();

    UpdateHttpClient& http_;
    std::thread thread_;
};

}  // namespace wk
