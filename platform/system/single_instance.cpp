/*
 * Holds a name for this process by taking an exclusive flock on a per-user file. The name becomes
 * a path, the file is opened, examined and only then locked. On a failed step the UniqueFd closes
 * the descriptor on return; after a successful lock it moves into a static list.
 */
#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/system/unique_fd.h"

namespace wk {
namespace {

// Keeps the name a single path component: "a/b" gives "a_b".
std::string SafeFileName(const std::string& name) {
    std::string out = name.empty() ? std::string("instance") : name;
    for (char& c : out)
        if (c == '/' || c == '\0') c = '_';
    return out;
}

}  // namespace

std::filesystem::path InstanceLockFile(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is passed over, since the lock's place would then depend on the working
    // folder.
    if (runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / (SafeFileName(name) + ".lock");
    return std::filesystem::temp_directory_path() /
           (SafeFileName(name) + "-" + std::to_string(::getuid()) + ".lock");
}

InstanceClaim ClaimInstanceName(const std::string& name, std::string* error) {
    // Held descriptors stay open for the life of the process: closing one
    // would release the claim.
    static std::mutex mutex;
    static std::vector<UniqueFd> held;

    const auto file = InstanceLockFile(name);
    const auto fail = [&](const std::string& what) {
        // The reason is read from errno, so call this straight after the call that failed.
        if (error) *error = what + " " + file.string() + ": " + std::strerror(errno);
        return InstanceClaim::Failed;
    };
    // O_CLOEXEC matters for the claim: a descriptor inherited by an executed child would keep the
    // lock after this process ends.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail("cannot open");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("cannot examine");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;  // someone else's file: it could hold the name for ever
        return fail("refusing");
    }
    // The lock belongs to this open of the file, so a second claim within the process conflicts as
    // well.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return InstanceClaim::HeldElsewhere;
        return fail("cannot lock");
    }
    std::lock_guard lock(mutex);
    held.push_back(std::move(fd));
    return InstanceClaim::Claimed;
}

}  // namespace wk
