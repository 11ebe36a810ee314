#pragma once
// One document fetched by HTTP GET, for the update check.
#include <string>

namespace wk {

// The full address of path on host: a host with its own scheme is used as
// given, a bare host name is reached by https.
std::string UpdateUrl(const std::string& host, const std::string& path);

// GET of UpdateUrl(host, path) into text: 0, or -1 with text empty on any
// failure (no connection, an HTTP error status, a time-out).
int HTTPGet(const std::string& host, const std::string& path, std::string& text);

}  // namespace wk
