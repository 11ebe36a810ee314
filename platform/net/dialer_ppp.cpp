// The pppd back end of the dial-up line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/net/dialer.h"
#include "platform/system/unique_fd.h"

extern char** environ;

namespace wk {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr const char* kSystemPeers = "/etc/ppp/peers";

// Keeps an entry inside the peers folder and whole as an argument: a slash or ".." could lead
// elsewhere, and a NUL would cut the name short in argv. The test for a leading dot also drops
// hidden files.
bool PlainName(const std::string& entry) {
    return !entry.empty() && entry[0] != '.' && entry.find('/') == std::string::npos &&
           entry.find('\0') == std::string::npos;
}

// The kernel separates the arguments with NUL. A process that has gone, or a kernel thread, gives
// an empty list.
std::vector<std::string> ReadCmdline(const fs::path& procDir) {
    std::ifstream in(procDir / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

// A zombie counts as ended, which kill(pid, 0) would not show; so does a process whose stat file
// cannot be read.
bool Exited(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The name in parentheses may itself hold spaces and ")", so the state letter is found from
    // the last one: in "1234 (pppd) S" it stands two places after it.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z' ||
           line[paren + 2] == 'X';
}

class PppDialer : public Dialer {
  public:
    explicit PppDialer(PppOptions o) : o_(std::move(o)) {}

    std::vector<std::string> Entries() override {
        std::vector<std::string> out;
        std::error_code ec;
        if (!fs::exists(o_.peersDir, ec)) return out;  // no phone book yet
        fs::directory_iterator it(o_.peersDir, ec);
        if (ec) throw std::runtime_error("cannot read " + o_.peersDir + ": " + ec.message());
        for (const fs::directory_entry& e : it) {
            const std::string name = e.path().filename().string();
            // PlainName applies here as in Dial, so no name is listed that Dial would refuse. A
            // "~" at the end marks an editor's backup copy.
            if (!PlainName(name) || name.back() == '~' || !e.is_regular_file(ec)) continue;
            out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    int Dial(const std::string& entry, const std::function<void()>& onDialing, std::string& error,
             const std::function<bool()>& stop) override {
        error.clear();
        if (!PlainName(entry)) {
            error = "pppd: invalid entry name";
            return 2;
        }
        HangUp(entry);
        if (onDialing) onDialing();

        std::vector<std::string> args = Args(entry);
        args.push_back("updetach");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            error = std::string("pppd: ") + std::strerror(errno);
            return 1;
        }
        UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // A group of its own: the SIGKILL of a dial that will not end takes
        // pppd's connect script with it.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, o_.pppd.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        writeEnd.reset();
        if (rc != 0) {
            error = "pppd cannot be started: " + std::string(std::strerror(rc));
            return 1;
        }

        // Wait for pppd's parent: it ends once the link is up or has failed.
        enum class Cut { No, TimedOut, Stopped } cut = Cut::No;
        const auto deadline = Steady::now() + std::chrono::milliseconds(o_.dialTimeoutMs);
        Steady::time_point killAt{};
        bool killed = false;
        int status = 0;
        pid_t done = 0;
        for (;;) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            const auto now = Steady::now();
            if (cut == Cut::No) {
                if (stop && stop())
                    cut = Cut::Stopped;
                else if (now >= deadline)
                    cut = Cut::TimedOut;
                if (cut != Cut::No) {
                    ::kill(pid, SIGTERM);
                    killAt = now + std::chrono::milliseconds(o_.killAfterMs);
                }
            } else if (!killed && now >= killAt) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                killed = true;
            }
            // Only pppd's end matters; what it prints is drained so it never blocks.
            pollfd p{readEnd.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[512];
                if (::read(readEnd.get(), buf, sizeof buf) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (killed) ::kill(-pid, SIGKILL);  // what is left of its group
        int code = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        if (cut != Cut::No && code == 0) {
            // The link came up as the dial was cut: it is not wanted any more.
            HangUp(entry);
            code = 5;
        }
        if (code == 0) return 0;
        error = "pppd " + entry + ": " +
                (cut == Cut::TimedOut  ? std::string("dial timed out")
                 : cut == Cut::Stopped ? std::string("dial stopped")
                                       : PppExitText(code));
        return code;
    }

    int HangUp(const std::string& entry) override {
        if (!PlainName(entry)) return 0;
        const std::vector<std::string> own = Args(entry);
        std::vector<pid_t> links;
        std::error_code ec;
        for (const fs::directory_entry& d : fs::directory_iterator("/proc", ec)) {
            const std::string name = d.path().filename().string();
            if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
            const std::vector<std::string> args = ReadCmdline(d.path());
            if (args.empty() || fs::path(args[0]).filename() != "pppd") continue;
            // The entry's own arguments, as Dial gives them.
            if (std::search(args.begin() + 1, args.end(), own.begin() + 1, own.end()) != args.end())
                links.push_back(static_cast<pid_t>(std::stol(name)));
        }
        int result = 0;
        for (pid_t pid : links)
            if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) result = errno;
        const auto start = Steady::now();
        const auto killAt =
            start + std::chrono::milliseconds(std::min(o_.killAfterMs, o_.hangUpTimeoutMs));
        const auto deadline = start + std::chrono::milliseconds(o_.hangUpTimeoutMs);
        const auto allEnded = [&] {
            return std::all_of(links.begin(), links.end(), [](pid_t pid) { return Exited(pid); });
        };
        while (!allEnded() && Steady::now() < killAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (pid_t pid : links)
            if (!Exited(pid)) ::kill(pid, SIGKILL);
        while (!allEnded() && Steady::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!allEnded() && result == 0) result = ETIMEDOUT;
        return result;
    }

  private:
    // Dial runs these arguments and HangUp searches for them, so both depend on this one form.
    // With peersDir "/srv/peers" the entry "office" gives "pppd file /srv/peers/office".
    std::vector<std::string> Args(const std::string& entry) const {
        if (fs::path(o_.peersDir) == fs::path(kSystemPeers)) return {"pppd", "call", entry};
        return {"pppd", "file", (fs::path(o_.peersDir) / entry).string()};
    }

    PppOptions o_;
};

}  // namespace

std::unique_ptr<Dialer> MakePppDialer(PppOptions options) {
    return std::make_unique<PppDialer>(std::move(options));
}

std::string PppExitText(int status) {
    // Indexed by the exit status, so the order is fixed: 8 gives "the connect script failed (8)",
    // while 20 is past the end and gives "exit status 20".
    static const char* const texts[] = {
        "the link was set up",
        "a fatal error",
        "an error in the options",
        "pppd is not setuid-root and the user is not root",
        "the kernel does not support PPP",
        "pppd was stopped by a signal",
        "the serial port could not be locked",
        "the serial port could not be opened",
        "the connect script failed",
        "the pty command could not be run",
        "the PPP negotiation failed",
        "the peer failed to authenticate itself",
        "the link was idle",
        "the connect time limit was reached",
        "callback was negotiated",
        "the peer did not answer echo requests",
        "the modem hung up",
        "a serial loopback was detected",
        "the init script failed",
        "we failed to authenticate ourselves to the peer",
    };
    if (status >= 0 && status < static_cast<int>(std::size(texts)))
        return std::string(texts[status]) + " (" + std::to_string(status) + ")";
    return "exit status " + std::to_string(status);
}

}  // namespace wk
