#include "notify/update_download.h"

#include <QMetaObject>
#include <QObject>
#include <ctime>

#include "app/core/texts.h"
#include "platform/net/curl.h"
#include "platform/sync/thread_priority.h"
#include "platform/system/file_ops.h"
#include "platform/system/spawn.h"
#include "platform/system/unique_fd.h"

namespace wk {

int DownloadState = 0;
bool DownloadRunning = false;
std::unique_ptr<THTTP_GetFileThread> DownloadThread;
std::string InstallerFileName;
std::recursive_mutex DownloadLock;

// The thread object goes first: its destructor joins, so the other values are reset only once the
// worker has ended.
void ResetDownloadState() {
    DownloadThread.reset();
    DownloadState = 0;
    DownloadRunning = false;
    InstallerFileName.clear();
}

namespace {

struct Transfer {
    UpdateHttpClient* http;
    CURL* curl;
    int fd;
    bool events;
    int64_t limit;
    bool begun = false;
    bool writeFailed = false;
    bool tooLarge = false;
    int64_t received = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->http->Disconnected()) return 0;
    if (static_cast<int64_t>(n) > t->limit - t->received) {
        t->tooLarge = true;
        return 0;  // a body beyond its limit (or its Content-Length) is cut here
    }
    if (!WriteAll(t->fd, data, n)) {
        t->writeFailed = true;
        return 0;  // ends the transfer with a write error
    }
    t->received += static_cast<int64_t>(n);
    if (t->events) {
        if (!t->begun) {
            t->begun = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
                length = -1;
            if (t->http->OnWorkBegin) t->http->OnWorkBegin(static_cast<int64_t>(length));
        }
        if (t->http->OnWork) t->http->OnWork(t->received);
    }
    return n;
}

// Called often during the transfer, also while nothing arrives: the place
// to see a Disconnect and to report progress.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->http->Disconnected()) return 1;
    return 0;
}

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

}  // namespace

int UpdateHttpClient::Get(const std::string& path, int fd, bool events, int64_t maxBytes,
                          std::string* why) {
    CurlEasy h = MakeCurlEasy();
    if (!h) {
        if (why) *why = "no HTTP client";
        return -1;
    }
    CURL* c = h.get();
    Transfer t{this, c, fd, events, maxBytes};
    const std::string url = UpdateUrl(Host, path);
    CurlSlist headers;
    headers.Append("Accept: text/html, */*");
    headers.Append("Pragma: no-cache");
    headers.Append("Cache-Control: no-cache, max-age=0");
    headers.Append("Expires: " + HttpDate(std::time(nullptr) - 2 * 24 * 3600));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Wyrl Camera)");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that stalls for a minute is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // A Content-Length beyond the limit ends the transfer before its body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = disconnected_ ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(c);
    if (events && rc == CURLE_OK && !t.begun) {
        // An empty body: the work still begins and ends.
        t.begun = true;
        if (OnWorkBegin) OnWorkBegin(0);
    }
    if (events && t.begun && OnWorkEnd) OnWorkEnd();
    if (rc != CURLE_OK) {
        if (why)
            *why = t.writeFailed                                 ? "write error"
                   : t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED ? "too large"
                                                                 : curl_easy_strerror(rc);
        return -1;
    }
    return 0;
}

THTTP_GetFileThread::~THTTP_GetFileThread() {
    Join();
}

void THTTP_GetFileThread::Join() {
    if (thread_.joinable()) thread_.join();
}

bool THTTP_GetFileThread::Start(QObject* context) {
    // joinable() stays true after the work has ended, until Join, so a second Start is refused
    // then as well.
    if (thread_.joinable()) return false;  // runs once
    QPointer<QObject> target(context);
    try {
        thread_ = std::thread([this, target] {
            LowerCurrentThreadPriority();
            // An exception leaving the thread function would end the whole program, so it becomes
            // an error text here.
            try {
                Run();
            } catch (...) {
                ThreadException();
            }
            // The owner waits for this thread before the context goes, so
            // the context is alive here.
            QMetaObject::invokeMethod(
                target.data(),
                [this] {
                    // A copy: the handler may free this thread object.
                    const auto end = OnTerminate;
                    if (end) end(this);
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        return false;
    }
    return true;
}

void THTTP_GetFileThread::ThreadException() {
    ErrorText = Txt(179);
}

void THTTP_GetFileThread::Run() {
    std::string why;
    bool ok = false;
    {
        // A fresh file: whatever had the name goes, and the new one is
        // made exclusively, never through a link.
        UniqueFd fd = CreateFreshPrivateFile(FileName);
        UniqueFd sig = CreateFreshPrivateFile(FileName + ".sig");
        ok = fd && sig &&
             http_.Get(RemotePath, fd.get(), true, http_.MaxInstallerBytes, &why) == 0 &&
             http_.Get(RemotePath + ".sig", sig.get(), false, http_.MaxSignatureBytes, &why) == 0 &&
             fd.Close() && sig.Close();
    }
    // A stop asked for counts as a failure even when the last bytes had
    // already arrived; a failed download leaves no partial file behind.
    ok = ok && !http_.Disconnected();
    if (!ok) {
        RemoveFile(FileName);
        RemoveFile(FileName + ".sig");
    }
    ErrorText = ok ? std::string() : std::string(Txt(179));
}

}  // namespace wk
