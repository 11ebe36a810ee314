// Starting the WBMP converter: an argument vector, the working folder set
// for the child alone, and a reaper so no child is left a zombie.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/globals.h"
#include "app/core/media.h"

namespace wk {
namespace {

std::mutex g_childMutex;
std::condition_variable g_childEnded;
int g_children = 0;

// How one child ended, written by its reaper under g_childMutex.
struct ChildEnd {
    bool ended = false;
    int status = 0;
};

// The base name comes from a viewer's request: it must stay a plain name in
// the WAP folder and must not read as an option.
bool PlainBaseName(const std::string& s) {
    return !s.empty() && s[0] != '-' && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos && s != "." && s != "..";
}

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

namespace {

int StartConverter(const std::string& baseName, int width, int height,
                   const std::shared_ptr<ChildEnd>& end) {
    const std::string program = ConverterDir + "wbmpconv.exe";
    struct stat st;
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -2;
    if (!PlainBaseName(baseName) || width < 1 || height < 1) return -1;
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string jpg = baseName + ".jpg", wbmp = baseName + ".wbmp";
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-w"),
                          const_cast<char*>(w.c_str()),       const_cast<char*>("-h"),
                          const_cast<char*>(h.c_str()),       const_cast<char*>(jpg.c_str()),
                          const_cast<char*>(wbmp.c_str()),    nullptr};
    try {
        SpawnSetup s;
        // Only the child changes folder; it gets no input and none of our
        // descriptors, and default signal handling.
        posix_spawn_file_actions_addchdir_np(&s.actions, WapDir.c_str());
        posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&s.attr, &none);
        posix_spawnattr_setsigdefault(&s.attr, &all);
        posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv, environ) != 0) return -1;
        {
            std::lock_guard lock(g_childMutex);
            ++g_children;
        }
        std::thread([pid, end] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(g_childMutex);
            --g_children;
            end->ended = true;
            end->status = status;
            g_childEnded.notify_all();
        }).detach();
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

int ConvertJpgToWbmp(const std::string& baseName, int width, int height) {
    try {
        return StartConverter(baseName, width, height, std::make_shared<ChildEnd>());
    } catch (...) {
        return -1;
    }
}

int RunConverter(const std::string& baseName, int width, int height,
                 std::chrono::milliseconds timeout) {
    std::shared_ptr<ChildEnd> end;
    try {
        end = std::make_shared<ChildEnd>();
    } catch (...) {
        return -1;
    }
    if (const int r = StartConverter(baseName, width, height, end); r != 0) return r;
    std::unique_lock lock(g_childMutex);
    if (!g_childEnded.wait_for(lock, timeout, [&] { return end->ended; })) return -3;
    return WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0 ? 0 : -4;
}

int RunningConverters() {
    std::lock_guard lock(g_childMutex);
    return g_children;
}

bool WaitForConverters(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_childMutex);
    return g_childEnded.wait_for(lock, timeout, [] { return g_children == 0; });
}

}  // namespace wk
