#include "tests/shell/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace wk::test {

namespace {

// Returns the child's pid, or -1 when fork fails. A program that cannot be executed shows only
// later, as exit status 127. keepFd is the one descriptor above 2 that stays open in the child, -1
// for none; an empty output discards what the child prints.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd,
            const std::string& output) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: own process group, so nothing of ours gets its signals.
    setpgid(0, 0);
    const int out = output.empty() ? open("/dev/null", O_WRONLY)
                                   : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // Inherited descriptors would otherwise stay open as long as the child lives, and a pipe or
    // socket held that way never reports its end to the other side.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    // The arrays point into the strings of argv and env and must end in a null pointer.
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    execvpe(a[0], a.data(), e.data());
    // Reached only when the exec failed. _exit skips the exit handlers and the unwritten stdio
    // buffers copied from the parent, which exit would run and flush a second time.
    _exit(127);
}

std::vector<std::string> BaseEnvironment(const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        const std::string s = *p;
        // Whole names are compared: dropping DISPLAY removes "DISPLAY=:0" but not a longer name
        // that starts the same way.
        const std::string name = s.substr(0, s.find('='));
        bool skip = false;
        for (const auto& d : drop) skip = skip || name == d;
        if (!skip) env.push_back(s);
    }
    return env;
}

void Stop(pid_t pid) {
    // A failed fork leaves -1 here, and kill with 0 or -1 would signal a whole process group or
    // every process it may reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Up to 100 polls of 10 ms give the child about a second to end by itself before SIGKILL. The
    // waitpid calls also reap it, so no zombie stays behind.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

XSession::~XSession() {
    // Last started, first stopped: the tray and window manager end before the X server they are
    // connected to.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) Stop(*it);
}

// All programs are looked up before the first one starts. A later failure returns false with the
// children already started still listed, and the destructor stops them. why must point to a
// string, as it is written without a check.
bool XSession::Start(int width, int height, bool windowManager, bool tray, std::string* why) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
        if (!HaveProgram(tool)) {
            *why = std::string(tool) + " is not installed";
            return false;
        }
    }
    if (windowManager && !HaveProgram("openbox")) {
        *why = "openbox is not installed";
        return false;
    }
    if (tray && !HaveProgram("trayer")) {
        *why = "trayer is not installed (no system tray can run)";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready, so sessions running side by side do not clash.
    const pid_t x = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                           "-nolisten", "tcp", "-noreset"},
                          BaseEnvironment({}), fds[1], "");
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the pipe if Xvfb exits without writing a number.
    close(fds[1]);
    children_.push_back(x);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        *why = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number;
    auto env = BaseEnvironment({"DISPLAY"});
    env.push_back("DISPLAY=" + display_);
    if (windowManager) {
        children_.push_back(Spawn({"openbox", "--sm-disable"}, env, -1, ""));
        // A running window manager sets this property on the root window, so its presence shows
        // that openbox has taken over the display.
        if (!WaitFor("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'",
                     std::chrono::seconds(10))) {
            *why = "openbox did not come up";
            return false;
        }
    }
    if (tray) {
        children_.push_back(Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                   "pixel", "--width", "80", "--height", "28"},
                                  env, -1, ""));
        if (!WaitFor("xdotool search --classname trayer", std::chrono::seconds(10))) {
            *why = "trayer did not come up";
            return false;
        }
    }
    return true;
}

std::string XSession::Run(const std::string& command, int* rc) const {
    // In a pipeline the DISPLAY setting and the time limit apply to the first command only, while
    // rc comes from the last one.
    return RunCommand("DISPLAY=" + display_ + " timeout 10 " + command + " 2>/dev/null", rc);
}

// The time is checked between runs, so a run under way may go past the end by its own limit. A
// zero timeout returns false without running the command at all.
bool XSession::WaitFor(const std::string& command, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int rc = 1;
        Run(command + " >/dev/null", &rc);
        if (rc == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

bool XSession::Screenshot(const std::filesystem::path& file) const {
    int rc = 1;
    Run("import -window root '" + file.string() + "'", &rc);
    return rc == 0;
}

ProgramProcess::~ProgramProcess() {
    // With a status known the process is already reaped, and its pid may by now belong to another
    // one.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ProgramProcess::Start(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::string& display,
                           const std::filesystem::path& trace,
                           const std::vector<std::string>& extra) {
    // What extra sets replaces the inherited value (the child would see the
    // first of two).
    std::vector<std::string> drop{"DISPLAY",          "QT_QPA_PLATFORM", "WK_UI_TRACE",
                                  "WK_SETTINGS_FILE", "WK_DX_PROBE",     "ASAN_OPTIONS"};
    for (const auto& e : extra) drop.push_back(e.substr(0, e.find('=')));
    auto env = BaseEnvironment(drop);
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("WK_UI_TRACE=" + trace.string());
    // Leaks that the desktop libraries (D-Bus, fontconfig) keep to the end of
    // a process would turn every exit into a failure; the in-process tests
    // look for ours. A later option wins.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // An inherited "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                  "detect_leaks=0");
    for (const auto& e : extra) env.push_back(e);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The output file lies beside the program and is emptied at each start.
    pid_ = Spawn(argv, env, -1, (program.parent_path() / "program-output.txt").string());
    status_.reset();
    // True means only that the fork worked; if the program could not be executed, Wait gives 127.
    return pid_ > 0;
}

std::optional<int> ProgramProcess::Wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls answer from the kept status.
    if (status_) return status_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The loop polls before it looks at the clock, which lets Running ask with a timeout of 0.
    do {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            // A process killed by SIGKILL (9) gives 128 + 9 = 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool ProgramProcess::Running() {
    return !Wait(std::chrono::milliseconds(0));
}

void ProgramProcess::Signal(int sig) {
    if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::filesystem::path InstallProgram(const std::filesystem::path& folder) {
    const auto source = BinaryDir() / "app" / "wyrlakamera";
    const auto target = folder / "wyrlakamera";
    std::error_code ec;
    if (!std::filesystem::exists(source)) return {};
    // A hard link saves copying but fails across file systems; the copy then overwrites ec, so ec
    // tells of the last attempt. If target already exists both fail and the path comes back empty.
    std::filesystem::create_hard_link(source, target, ec);
    if (ec) std::filesystem::copy_file(source, target, ec);
    return ec ? std::filesystem::path() : target;
}

std::vector<std::string> TraceLines(const std::filesystem::path& trace) {
    // A file that does not exist yet gives an empty list, so callers can poll before the program
    // has created it.
    std::vector<std::string> lines;
    std::ifstream f(trace);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

std::string WaitForTrace(const std::filesystem::path& trace, const std::string& prefix,
                         std::chrono::milliseconds timeout, size_t nth) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        // The whole file is read again on each pass, so the count starts over. nth counts from 1:
        // with 2 the first matching line is passed over and the second returned.
        size_t seen = 0;
        for (const auto& l : TraceLines(trace))
            if (l.rfind(prefix, 0) == 0 && ++seen == nth) return l;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

std::string TraceField(const std::string& line, size_t i) {
    size_t start = 0;
    for (size_t k = 0; k < i; ++k) {
        start = line.find('\t', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // For "a\tb\tc" and i = 1, start is 2 and the next tab is at 3, which gives "b". In the last
    // field find returns npos and substr cuts the huge length to the end of the line. A missing
    // field and an empty one both give "".
    return line.substr(start, line.find('\t', start) - start);
}

std::filesystem::path PrepareNamespaceProgram(const std::filesystem::path& folder, XSession& x,
                                              std::string* why) {
    if (geteuid() != 0 || !HaveProgram("unshare") || !HaveProgram("ip")) {
        *why = "needs root, unshare and ip for a private network namespace";
        return {};
    }
    const std::filesystem::path program = InstallProgram(folder);
    if (program.empty()) {
        *why = "the program is not built next to the tests";
        return {};
    }
    if (!x.Start(800, 600, false, false, why)) return {};
    return program;
}

std::filesystem::path WriteNamespaceLauncher(const std::filesystem::path& folder,
                                             const std::filesystem::path& program,
                                             const std::string& server,
                                             const std::filesystem::path& ready,
                                             const std::filesystem::path& log,
                                             const std::filesystem::path& pidFile) {
    const auto inner = folder / "in-namespace.sh";
    WriteFileBytes(inner,
                   "set -e\n"
                   "ip link set lo up\n"
                   "ip link add wk0 type dummy 2>/dev/null || ip link add wk0 type bridge\n"
                   "ip link set wk0 up\n"
                   "ip addr add 10.77.0.5/24 dev wk0\n"
                   "ip route add default dev wk0\n" +
                       server + " > '" + ready.string() + "' 2> '" + log.string() +
                       "' &\necho $! > '" + pidFile.string() + "'\ni=0; while [ ! -s '" +
                       ready.string() +
                       "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                       "exec \"$@\"\n");
    const auto outer = folder / "wyrlakamera-in-namespace";
    WriteFileBytes(outer, "#!/bin/sh\nexec unshare -n /bin/sh '" + inner.string() + "' '" +
                              program.string() + "' \"$@\"\n");
    std::filesystem::permissions(outer, std::filesystem::perms::owner_all);
    return outer;
}

}  // namespace wk::test
