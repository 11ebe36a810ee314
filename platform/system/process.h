#pragma once
// Starting a helper program in the background.
#include <functional>
#include <string>
#include <vector>

namespace wk {

// Starts program with argv (argv[0] included) in workDir, with no input
// (/dev/null), none of our descriptors and default signal handling; the
// working folder is set for the child alone. A thread of its own reaps the
// child and then calls onExit with its wait status. False when the child
// could not be started (onExit is not called then).
bool SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& workDir, std::function<void(int status)> onExit);

// The wait status of a child that exited by itself with status 0.
bool ExitedWithSuccess(int status);

}  // namespace wk
