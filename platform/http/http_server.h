#pragma once
// A small HTTP server on libmicrohttpd: one listening address, one thread
// per connection, a handler that fills a response from a request. Nothing
// above the platform layer sees libmicrohttpd.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/unique_fd.h"

namespace wk::http {

struct Request {
    std::string method;  // "GET", "HEAD", "POST"
    std::string path;    // percent-decoded, without the query
    std::string accept;  // the raw Accept header, "" when absent
    bool hasAccept = false;
    std::vector<std::pair<std::string, std::string>> cookies;
    bool hasAuth = false;  // a Basic authorization header came
    std::string user, password;
    std::string peer;  // the client's address, for throttling

    // The first cookie of that name, compared without regard to case.
    const std::string* Cookie(const std::string& name) const;
};

struct Response {
    int status = 200;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    struct SetCookie {
        std::string name, value;
        int maxAge = 0;
    };
    std::vector<SetCookie> cookies;
    std::string body;  // sent as it stands, never transcoded
    // A non-empty realm turns the answer into 401 with a Basic challenge.
    std::string realm;

    // Opens the file now and sends it whole as the body: a file replaced
    // while it is sent keeps its old contents for this answer. False when it
    // cannot be opened as a regular file.
    bool SendFile(const std::string& path);
    bool HasFile() const { return static_cast<bool>(file_); }
    int FileFd() const { return file_.get(); }
    uint64_t FileSize() const { return fileSize_; }
    UniqueFd TakeFile() { return std::move(file_); }

  private:
    UniqueFd file_;
    uint64_t fileSize_ = 0;
};

using Handler = std::function<void(const Request&, Response&)>;

class Listener {
  public:
    virtual ~Listener() = default;
    // Starts listening on address:port (port 0: any free port). False, with
    // the reason in *why, when the address cannot be bound.
    virtual bool Start(const std::string& address, uint16_t port, Handler handler,
                       std::string* why) = 0;
    // Stops listening, closes every connection and joins their threads.
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    // The port actually bound (useful after port 0).
    virtual uint16_t Port() const = 0;
};

// What one listener allows its clients.
struct Limits {
    // A request's line, headers and body must be in within this time of its
    // start, however slowly their bytes come.
    std::chrono::milliseconds headerDeadline{10000};
    // A connection with nothing coming in is closed after this many seconds.
    unsigned idleSeconds = 60;
    // Connections at a time from one client address, and in all.
    unsigned perAddress = 16;
    unsigned total = 2000;
};

// The libmicrohttpd listener.
std::unique_ptr<Listener> MakeListener(const Limits& limits = {});

// RFC 7231 date ("Sun, 06 Nov 1994 08:49:37 GMT") of seconds since the epoch.
std::string HttpDate(int64_t unixSeconds);

}  // namespace wk::http
