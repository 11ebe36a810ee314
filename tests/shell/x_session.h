#pragma once
// Real X displays and real program processes for the tests that drive the
// program from outside: an Xvfb server of a given size, optionally with a
// window manager (openbox) and a system tray (trayer), and the program
// started from a program folder of its own.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wk::test {

class XSession {
  public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb; false with *why when it cannot run here.
    bool Start(int width, int height, bool windowManager, bool tray, std::string* why);
    const std::string& Display() const { return display_; }
    // Runs a command with this display (killed after 10 s); returns its output.
    std::string Run(const std::string& command, int* rc = nullptr) const;
    // Runs command until it succeeds or timeout passes.
    bool WaitFor(const std::string& command, std::chrono::milliseconds timeout) const;
    // Saves a picture of the whole screen (needs ImageMagick's import).
    bool Screenshot(const std::filesystem::path& file) const;

  private:
    std::string display_;
    std::vector<pid_t> children_;  // Xvfb first
};

class ProgramProcess {
  public:
    ProgramProcess() = default;
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts program with the display, a trace file and extra "NAME=value" variables.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::string& display, const std::filesystem::path& trace,
               const std::vector<std::string>& env);
    // The exit status, or nullopt when it still runs after timeout; a death
    // by signal gives 128 + the signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int sig);
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The program file copied (or linked) into folder; its path.
std::filesystem::path InstallProgram(const std::filesystem::path& folder);

// For a test of the program in a private network namespace under a new
// Xvfb: the program installed into folder and x started; "" with *why when
// that cannot be here (not root, no unshare or ip, no built program, no Xvfb).
std::filesystem::path PrepareNamespaceProgram(const std::filesystem::path& folder, XSession& x,
                                              std::string* why);
// Writes a launcher into folder that runs program in a new network namespace
// (loopback up, the LAN address 10.77.0.5/24 with the default route) once
// server, started there in the background, has written its first output
// line into ready; its standard error goes to log, its pid to pidFile. The
// launcher's path.
std::filesystem::path WriteNamespaceLauncher(const std::filesystem::path& folder,
                                             const std::filesystem::path& program,
                                             const std::string& server,
                                             const std::filesystem::path& ready,
                                             const std::filesystem::path& log,
                                             const std::filesystem::path& pidFile);

// Lines of a trace file.
std::vector<std::string> TraceLines(const std::filesystem::path& trace);
// Waits until a line starting with prefix appears; that line, or "" on timeout.
std::string WaitForTrace(const std::filesystem::path& trace, const std::string& prefix,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10),
                         size_t nth = 1);

// Field i (tab-separated) of a trace line.
std::string TraceField(const std::string& line, size_t i);

}  // namespace wk::test
