#pragma once
// One HTTP or HTTPS GET into a string, with bounded time-outs and the
// certificate checks libcurl does by default.
#include <string>
#include <vector>

namespace wk {

struct HttpGetRequest {
    std::string url;                   // http:// or https://
    std::vector<std::string> headers;  // "Name: value"
    std::string userAgent;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    size_t maxBodyBytes = 4 * 1024 * 1024;
    long maxRedirects = 5;
};

struct HttpGetResult {
    int code = -1;     // 0 body fetched; -1 any failure
    long status = 0;   // the HTTP status, 0 without an answer
    std::string body;  // empty on failure
    std::string error;
};

// Any thread. Only http and https are followed; an https address never
// leaves https. An HTTP error status is a failure.
HttpGetResult CurlGet(const HttpGetRequest& request);

}  // namespace wk
