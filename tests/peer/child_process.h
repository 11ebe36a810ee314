/*
 * Runs a program by fork and exec and follows it to its end through one remembered status. Start
 * launches it and hands over the input; Poll collects the status without blocking, and Wait,
 * Signal and Kill ask Poll first, so a child that was already collected is not signalled.
 */
#pragma once
// A child process for the tests: text on its standard input, its output
// in a file, killed when the test is done with it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wk::test {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    bool Start(std::vector<std::string> argv, const std::string& input,
               const std::filesystem::path& output, const std::vector<std::string>& env = {}) {
        // The child closes its copy of the write end; otherwise it would hold its own input open
        // and not see end of file.
        int in[2];
        if (argv.empty() || ::pipe(in) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::close(in[1]);
            // putenv keeps the pointer, so the strings must live until execvp.
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            // execvp needs a null at the end; if it fails the child exits with 127.
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        [[maybe_unused]] ssize_t n = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        return pid_ > 0;
    }
    // The exit status once it ended (128 + the signal after a signal).
    std::optional<int> Poll() {
        if (status_ || pid_ <= 0) return status_;
        int st = 0;
        // Exit code 3 gives 3, an end by SIGTERM 128 + 15 = 143.
        if (::waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!Poll() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Catches a child that ended during the last sleep.
        return Poll();
    }
    void Signal(int sig) {
        if (pid_ > 0 && !Poll()) ::kill(pid_, sig);
    }
    void Kill() {
        if (pid_ > 0 && !Poll()) {
            ::kill(pid_, SIGKILL);
            // Waits for the killed child, so no zombie remains.
            int st = 0;
            ::waitpid(pid_, &st, 0);
            status_ = 128 + SIGKILL;
        }
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace wk::test
