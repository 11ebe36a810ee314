#pragma once
// One HTTP exchange for the SMS gateways: a form POST, or a plain GET of a
// small page. Redirects are never followed, so the reply's own Location
// header can be read; an error status keeps the reply that arrived. Every
// exchange is bounded in time and can be cut from another thread.
#include <atomic>
#include <cstdint>
#include <string>

namespace wk {

struct HttpReply {
    bool transferred = false;  // a reply was read to its end
    long status = 0;           // 0 when no reply came
    std::string body;
    std::string location;  // the Location header, "" when none
};

struct HttpLimits {
    long connectMs = 8000;
    long totalMs = 10000;
    const std::atomic<bool>* cancel = nullptr;  // true cuts the exchange
};

// POST of an application/x-www-form-urlencoded body to url.
HttpReply HttpFormPost(const std::string& url, const std::string& body, const HttpLimits& limits);
// GET of url, without extra request headers.
HttpReply HttpPlainGet(const std::string& url, const HttpLimits& limits);

}  // namespace wk
