#pragma once
// What the shell calls in the update check.
#include <string>

namespace wk {

// The newer version's text, or "" when nothing newer was found (also
// offline, or when the page could not be fetched).
std::string CheckNewVersion();

}  // namespace wk
