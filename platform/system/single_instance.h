#pragma once
// A system-wide name that one process at a time can hold. The claim is a
// lock on a file of the user's runtime folder, so the kernel drops it when
// the process ends in any way (a crash or SIGKILL included); nothing stale
// can block the next start.
#include <filesystem>
#include <string>

namespace wk {

enum class InstanceClaim {
    Claimed,        // this process holds the name now, until it ends
    HeldElsewhere,  // another process (or an earlier claim of this one) holds it
    Failed,         // the lock file could not be used; *error says why
};

InstanceClaim ClaimInstanceName(const std::string& name, std::string* error = nullptr);

// $XDG_RUNTIME_DIR when it is set, else the temporary folder (then the file
// name carries the user id).
std::filesystem::path InstanceLockFile(const std::string& name);

}  // namespace wk
