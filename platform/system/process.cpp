/*
 * Starts a child with posix_spawn and leaves the waiting to a detached thread, so the caller goes
 * on at once and no zombie remains. The file actions run in the child in the order they are added,
 * and the argument pointers into argv are needed only during the spawn call. onExit runs on the
 * waiting thread, so what it uses must still exist when the child ends.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace wk {
namespace {

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

bool SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& workDir, std::function<void(int status)> onExit) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    SpawnSetup s;
    posix_spawn_file_actions_addchdir_np(&s.actions, workDir.c_str());
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptors 1 and 2 stay shared with the parent.
    posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would otherwise carry over into the new program.
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &all);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, args.data(), environ) != 0)
        return false;
    std::thread([pid, onExit = std::move(onExit)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (onExit) onExit(status);
    }).detach();
    return true;
}

bool ExitedWithSuccess(int status) {
    // The exit code means something only after WIFEXITED; a child killed by a signal is no
    // success.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace wk
