#include "platform/net/curl.h"

#include <mutex>

namespace wk {

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy MakeCurlEasy() {
    EnsureCurlInitialised();
    return CurlEasy(curl_easy_init());
}

}  // namespace wk
