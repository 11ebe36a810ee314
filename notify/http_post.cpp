/*
 * Performs one HTTP exchange through libcurl, a form POST or a plain GET, and returns status, body
 * and redirect target in one reply. Both entry points share a single routine; while it runs,
 * libcurl calls back to collect the body and the Location header and to poll the cancel flag. A
 * failed transfer still returns whatever had arrived.
 */
#include "notify/http_post.h"

#include <strings.h>

#include "platform/net/curl.h"

namespace wk {
namespace {

constexpr size_t kMaxReply = 1 << 20;  // gateway replies are short pages

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<HttpReply*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl abort the transfer. A body of exactly
    // 1048576 bytes passes; one byte more ends with transferred false.
    if (reply->body.size() + n > kMaxReply) return 0;
    reply->body.append(data, n);
    return n;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<HttpReply*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    // A new status line starts a new header block (1xx replies come first).
    if (line.rfind("HTTP/", 0) == 0) reply->location.clear();
    // Header names are case-insensitive. "Location: /next" with its line end leaves "/next", and a
    // value of blanks alone leaves an empty string.
    if (line.size() > 9 && strncasecmp(line.c_str(), "Location:", 9) == 0) {
        std::string value = line.substr(9);
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t\r\n");
        reply->location = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    // A non-zero result makes libcurl abort. With a null flag only the time limits can cut the
    // exchange short.
    return cancel && cancel->load() ? 1 : 0;
}

HttpReply Exchange(const std::string& url, const std::string* postBody, const HttpLimits& limits) {
    HttpReply reply;
    CurlEasy curl = MakeCurlEasy();
    if (!curl) return reply;
    CURL* h = curl.get();
    CurlSlist headers;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed; the caller gets the 3xx status and the target in location.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which does not go well with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.totalMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, limits.cancel);
    ApplyCertificateAuthority(h);
    if (postBody) {
        headers.Append("Content-Type: application/x-www-form-urlencoded");
        // No "Expect: 100-continue" round trip.
        headers.Append("Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        // libcurl keeps only the pointer, so the body must live until the transfer is over. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    const CURLcode rc = curl_easy_perform(h);
    // Status stays 0 when no response came. A 404 still counts as transferred, so callers need to
    // look at both fields.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.transferred = rc == CURLE_OK;
    return reply;
}

}  // namespace

HttpReply HttpFormPost(const std::string& url, const std::string& body, const HttpLimits& limits) {
    return Exchange(url, &body, limits);
}

HttpReply HttpPlainGet(const std::string& url, const HttpLimits& limits) {
    return Exchange(url, nullptr, limits);
}

}  // namespace wk
