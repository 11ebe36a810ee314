#pragma once
// What the shell calls in the update check.
#include <string>

namespace wk {

// The newer version's text, or "" when nothing newer was found.
std::string CheckNewVersion();
// Shows the update window with NewVersionText.
void ShowNewVersion();

}  // namespace wk
