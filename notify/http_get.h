#pragma once
// One document fetched by HTTP GET, for the update check.
#include <string>

namespace wk {

// GET of path on host into text: 0, or -1 with text empty on any failure
// (no connection, an HTTP error status, a time-out).
int HTTPGet(const std::string& host, const std::string& path, std::string& text);

}  // namespace wk
