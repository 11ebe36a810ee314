#include "notify/http_get.h"

#include <ctime>

#include "platform/net/curl_get.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

// An HTTP date (RFC 7231), in GMT.
std::string HttpDate(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm gmt{};
    gmtime_r(&secs, &gmt);
    // Fixed English names, since an HTTP date must not follow the process locale as strftime's
    // would.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    // tm_wday counts from Sunday as 0 and tm_year from 1900, so a tm_year of 124 prints as 2024.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[gmt.tm_wday % 7],
                  gmt.tm_mday, months[gmt.tm_mon % 12], gmt.tm_year + 1900, gmt.tm_hour, gmt.tm_min,
                  gmt.tm_sec);
    return text;
}

}  // namespace

std::string UpdateUrl(const std::string& host, const std::string& path) {
    std::string base = host.find("://") == std::string::npos ? "https://" + host : host;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + (path.empty() || path[0] != '/' ? "/" : "") + path;
}

int HTTPGet(const std::string& host, const std::string& path, std::string& text) {
    text.clear();
    HttpGetRequest r;
    r.url = UpdateUrl(host, path);
    r.headers = {"Pragma: no-cache", "Cache-Control: no-cache, max-age=0",
                 "Expires: " + HttpDate(CurrentClock().Now() - std::chrono::hours(48))};
    r.userAgent = "Mozilla/3.0 (compatible; Wyrl Camera)";
    r.connectTimeoutMs = 10000;
    r.totalTimeoutMs = 20000;
    HttpGetResult got = CurlGet(r);
    if (got.code != 0) return -1;
    text = std::move(got.body);
    return 0;
}

}  // namespace wk
