#include "notify/http_get.h"

namespace wk {

// Until the HTTP client is in place every fetch fails as an unreachable
// host would.
int HTTPGet(const std::string&, const std::string&, std::string& text) {
    text.clear();
    return -1;
}

}  // namespace wk
