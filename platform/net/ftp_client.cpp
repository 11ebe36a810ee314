#include "platform/net/ftp_client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text/control_chars.h"

namespace wk {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Has the signature of a libcurl read callback; returning 0 tells libcurl that the file has ended.
size_t ReadFile(char* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

bool HasDotDotSegment(const std::string& path) {
    size_t at = 0;
    for (;;) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (path.compare(at, end - at, "..") == 0) return true;
        if (slash == std::string::npos) return false;
        at = slash + 1;
    }
}

// A server reply in the log: on one line, short, and without the password
// (a hostile server may echo it).
std::string ReplyForLog(std::string reply, const std::string& password) {
    if (password.size() >= 1)
        for (size_t at = reply.find(password); at != std::string::npos;
             at = reply.find(password, at + 3))
            reply.replace(at, password.size(), "***");
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    if (reply.size() > 200) reply.resize(200);
    return EscapeControlChars(reply);
}

std::string Escape(const std::string& segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would make c >> 4 index before the start of hex.
    // A space (0x20) becomes "%20", and UTF-8 text is escaped byte by byte.
    for (unsigned char c : segment) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string FtpClient::UnusableAccountValue(const FtpServer& server) {
    // A slash or an at sign would turn part of the host into the address's
    // path or user.
    if (HasControlChars(server.host) || server.host.find_first_of("/@ ") != std::string::npos)
        return "host";
    if (HasControlChars(server.user)) return "user";
    if (HasControlChars(server.password)) return "password";
    return {};
}

bool FtpClient::UsableRemotePath(const std::string& path) {
    return !path.empty() && !HasControlChars(path) && !HasDotDotSegment(path);
}

FtpClient::FtpClient() = default;
FtpClient::~FtpClient() = default;

void FtpClient::SetServer(const FtpServer& server) {
    // Waits for a running transfer to end, so the handle is not destroyed while libcurl is using
    // it.
    std::lock_guard lock(mutex_);
    if (server.host == server_.host && server.port == server_.port && server.user == server_.user &&
        server.password == server_.password)
        return;  // the open session stays
    server_ = server;
    easy_.reset();
    connected_ = false;
}

void FtpClient::SetTimeouts(uint32_t connectMs, uint32_t stallMs) {
    std::lock_guard lock(mutex_);
    connectMs_ = connectMs;
    stallMs_ = stallMs;
}

void FtpClient::SetProgressHandler(std::function<void(Progress)> handler) {
    std::lock_guard lock(mutex_);
    // The handler is called with mutex_ held, so it must not call a method that locks it, such as
    // Upload or Quit. Abort, Connected and LastError are fine there.
    progress_ = std::move(handler);
}

std::string FtpClient::LastError() const {
    // A lock of its own, so a caller need not wait for a transfer. Where both locks are held,
    // mutex_ is taken first.
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void FtpClient::SetError(std::string text) {
    std::lock_guard lock(errorMutex_);
    lastError_ = std::move(text);
}

int FtpClient::Refuse(const std::string& path1, const std::string& path2, const char* what) {
    if (const std::string bad = UnusableAccountValue(server_); !bad.empty()) {
        SetError(std::string(what) + ": the " + bad + " has a control character; nothing sent");
        return -1;
    }
    for (const std::string* p : {&path1, &path2})
        if (p && !p->empty() && !UsableRemotePath(*p)) {
            SetError(std::string(what) + ": unusable remote path \"" + EscapeControlChars(*p) +
                     "\"; nothing sent");
            return -1;
        }
    return 0;
}

int FtpClient::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    // Header-in lines of FTP are the server's replies.
    if (type == CURLINFO_HEADER_IN) static_cast<FtpClient*>(self)->lastReply_.assign(data, size);
    return 0;
}

std::string FtpClient::Url(const std::string& path) const {
    std::string host = server_.host;
    // An IPv6 address needs brackets, or its colons would run into the port: "::1" becomes
    // "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    std::string url = "ftp://" + host + ":" + std::to_string(server_.port) + "/";
    // A leading slash names the server's root, not the login folder.
    size_t at = 0;
    // "/in/a b.jpg" gives "%2Fin/a%20b.jpg" after the host part; without the leading slash the
    // path stays relative to the login folder. Slashes between segments stay unescaped.
    if (!path.empty() && path[0] == '/') {
        url += "%2F";
        at = 1;
    }
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        url += Escape(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        url += '/';
        at = slash + 1;
    }
    return url;
}

int FtpClient::XferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* c = static_cast<FtpClient*>(self);
    // A non-zero result makes libcurl end the transfer. It calls this function about once a second
    // even when no data moves, which is how Abort reaches a stalled call.
    if (c->abort_.load()) return 1;
    // Step is reported only when the count of sent bytes has grown, so idle calls do not look like
    // progress.
    if (c->uploading_ && ulnow > c->lastSent_) {
        c->lastSent_ = ulnow;
        if (c->progress_) c->progress_(Progress::Step);
    }
    return 0;
}

void FtpClient::Prepare(CURL* h, const std::string& path) {
    curl_easy_reset(h);
    const std::string url = Url(path);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, server_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, server_.password.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // TLS 1.2: vsftpd, the most common server here, fails uploads over 1.3
    // ("426 Failure reading network stream").
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca)
        curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs_));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<uint32_t>(1, connectMs_ / 1000)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<uint32_t>(1, stallMs_ / 1000)));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &FtpClient::XferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &FtpClient::OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

int FtpClient::Perform(CURL* h, const char* what) {
    errorBuffer_[0] = 0;
    lastReply_.clear();
    const CURLcode rc = abort_.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
    if (rc == CURLE_OK) {
        curl_tlssessioninfo* info = nullptr;
        tls_ = curl_easy_getinfo(h, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info &&
               info->backend != CURLSSLBACKEND_NONE && info->internals;
        connected_ = true;
        return 0;
    }
    std::string error = std::string(what) + ": " + curl_easy_strerror(rc);
    if (errorBuffer_[0]) error += std::string(" (") + EscapeControlChars(errorBuffer_) + ")";
    if (!lastReply_.empty())
        error += " - server: \"" + ReplyForLog(lastReply_, server_.password) + "\"";
    SetError(std::move(error));
    // A failed call leaves no half-open session behind.
    easy_.reset();
    connected_ = false;
    return -1;
}

int FtpClient::Connect() {
    std::lock_guard lock(mutex_);
    if (Refuse({}, {}, "connect") != 0) return -1;
    if (!easy_) easy_ = MakeCurlEasy();
    if (!easy_) return -1;
    Prepare(easy_.get(), "");
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 1L);
    return Perform(easy_.get(), "connect");
}

int FtpClient::Upload(const std::string& localPath, const std::string& remotePath,
                      const std::string& renameTo) {
    std::lock_guard lock(mutex_);
    if (remotePath.empty()) {
        SetError("upload: no remote name");
        return -1;
    }
    if (Refuse(remotePath, renameTo, "upload") != 0) return -1;
    File file(std::fopen(localPath.c_str(), "rb"));
    if (!file) {
        SetError("upload: cannot read " + EscapeControlChars(localPath));
        return -1;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (!easy_) easy_ = MakeCurlEasy();
    if (!easy_) return -1;
    CURL* h = easy_.get();
    Prepare(h, remotePath);
    CurlSlist post;
    if (!renameTo.empty()) {
        post.Append("RNFR " + remotePath);
        post.Append("RNTO " + renameTo);
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, post.get());
    }
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadFile);
    curl_easy_setopt(h, CURLOPT_READDATA, file.get());
    if (size >= 0) curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    uploading_ = true;
    lastSent_ = 0;
    if (progress_) progress_(Progress::Begin);
    const int rc = Perform(h, "upload");
    uploading_ = false;
    if (progress_) progress_(Progress::End);
    return rc;
}

int FtpClient::Delete(const std::string& remotePath) {
    std::lock_guard lock(mutex_);
    if (remotePath.empty() || Refuse(remotePath, {}, "delete") != 0) return -1;
    if (!easy_) easy_ = MakeCurlEasy();
    if (!easy_) return -1;
    Prepare(easy_.get(), "");
    CurlSlist quote;
    quote.Append("DELE " + remotePath);
    curl_easy_setopt(easy_.get(), CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 1L);
    return Perform(easy_.get(), "delete");
}

int FtpClient::MakeDir(const std::string& remotePath) {
    std::lock_guard lock(mutex_);
    if (remotePath.empty() || Refuse(remotePath, {}, "make folder") != 0) return -1;
    if (!easy_) easy_ = MakeCurlEasy();
    if (!easy_) return -1;
    Prepare(easy_.get(), "");
    // Every level from the top, each allowed to fail (it usually exists).
    CurlSlist quote;
    std::string path = remotePath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string level = path.substr(0, at);
            if (!level.empty() && level != "/") quote.Append("*MKD " + level);
        }
    }
    if (!quote.get()) return 0;
    curl_easy_setopt(easy_.get(), CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 1L);
    return Perform(easy_.get(), "make folder");
}

void FtpClient::Quit() {
    std::lock_guard lock(mutex_);
    // Cleaning the handle up sends QUIT on its open connection.
    easy_.reset();
    connected_ = false;
}

}  // namespace wk
