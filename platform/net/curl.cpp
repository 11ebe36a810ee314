/*
 * Starts libcurl once before the first easy handle is made, and sets the certificate options of a
 * handle.
 */
#include "platform/net/curl.h"

#include <mutex>

namespace wk {

void EnsureCurlInitialised() {
    // Threads that arrive during the first call wait until the initialisation has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy MakeCurlEasy() {
    EnsureCurlInitialised();
    return CurlEasy(curl_easy_init());
}

}  // namespace wk

#include <cstdlib>

namespace wk {

void ApplyCertificateAuthority(CURL* handle) {
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(handle, CURLOPT_CAINFO, file);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

}  // namespace wk
