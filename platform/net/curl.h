#pragma once
// libcurl handles with their cleanup, and the one global initialisation
// every user of libcurl goes through (curl_global_init is not thread-safe
// on its own).
#include <curl/curl.h>

#include <memory>
#include <string>

namespace wk {

// Initialises libcurl once for the process; any thread.
void EnsureCurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlMimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// A header list that owns its items.
class CurlSlist {
  public:
    void Append(const std::string& line) {
        list_.reset(curl_slist_append(list_.release(), line.c_str()));
    }
    curl_slist* get() const { return list_.get(); }

  private:
    std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

// A new easy handle (after the global initialisation); null when libcurl
// cannot make one.
CurlEasy MakeCurlEasy();

}  // namespace wk

namespace wk {

// Points the handle's certificate checks at the CA bundle named by the
// standard SSL_CERT_FILE variable when it is set (a private CA, or tests);
// otherwise the system's bundle applies. Peer and host checks stay on.
void ApplyCertificateAuthority(CURL* handle);

}  // namespace wk
