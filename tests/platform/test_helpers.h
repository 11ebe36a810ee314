#pragma once
// Helpers for tests that change the environment or need real processes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace wk::test {

// Sets (or, with nullopt, unsets) an environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A forked child process that reports to the parent through a pipe. The
// child runs body(writeFd) and ends with _exit(0) (body may never return).
// Killed and reaped on destruction.
class ChildProcess {
  public:
    template <typename Body>
    explicit ChildProcess(Body body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            body(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        read_ = fds[0];
    }
    ~ChildProcess() {
        Kill();
        if (read_ >= 0) ::close(read_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Everything up to the next newline (without it), or what came before EOF.
    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(read_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // SIGKILL and reap; returns the wait status.
    int Kill() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGKILL);
        return Wait();
    }
    int Wait() {
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status_;
    }

    static void Say(int fd, const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    }

  private:
    pid_t pid_ = -1;
    int read_ = -1;
    int status_ = 0;
};

}  // namespace wk::test
