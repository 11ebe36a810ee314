/*
 * Runs one blocking GET with libcurl and gathers the body through Write into a local string, under
 * a size limit. CurlGet checks the scheme, sets the options and performs the transfer; the body
 * moves into the result after curl reports success, so a partial one is not returned.
 */
#include "platform/net/curl_get.h"

#include "platform/net/curl.h"

namespace wk {
namespace {

struct Sink {
    std::string* body;
    size_t limit;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // curl delivers the body in pieces, so the limit is tested against the sum; a body of exactly
    // limit bytes passes.
    if (sink->body->size() + n > sink->limit) return 0;  // too large: curl ends with an error
    sink->body->append(data, n);
    return n;
}

}  // namespace

HttpGetResult CurlGet(const HttpGetRequest& r) {
    HttpGetResult out;
    CurlEasy h = MakeCurlEasy();
    if (!h) {
        out.error = "libcurl cannot make a handle";
        return out;
    }
    const bool https = r.url.rfind("https://", 0) == 0;
    if (!https && r.url.rfind("http://", 0) != 0) {
        out.error = "not an http or https address: " + r.url;
        return out;
    }
    CurlSlist headers;
    for (const std::string& line : r.headers) headers.Append(line);
    std::string body;
    Sink sink{&body, r.maxBodyBytes};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    // Keeps curl's time-outs from using signals, which would act on the whole process and its
    // other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, r.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, r.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, r.totalTimeoutMs);
    // Answers of 400 and above end as an error; with redirects off, a 3xx answer counts as
    // success.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!r.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, r.userAgent.c_str());
    if (headers.get()) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    // Read before rc is tested, so a 404 still shows its status in the failed result.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    if (rc != CURLE_OK) {
        out.error = error[0] ? error : curl_easy_strerror(rc);
        return out;
    }
    out.code = 0;
    out.body = std::move(body);
    return out;
}

}  // namespace wk
