#pragma once
// A network namespace of the test's own, removed with its owner, and a way
// to run code inside it on a thread of its own.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace wk::test {

inline bool Sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class NetNs {
  public:
    explicit NetNs(const std::string& tag)
        : name_("wkconn-" + std::to_string(::getpid()) + "-" + tag) {
        Sh("ip netns del " + name_);
        ok_ = ::geteuid() == 0 && Sh("ip netns add " + name_) && Ip("link set lo up");
    }
    ~NetNs() {
        if (ok_) Sh("ip netns del " + name_);
    }
    NetNs(const NetNs&) = delete;
    NetNs& operator=(const NetNs&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    // "ip -n NAME ARGS".
    bool Ip(const std::string& args) const { return Sh("ip -n " + name_ + " " + args); }
    std::string Exec(const std::string& command) const {
        return "ip netns exec " + name_ + " " + command;
    }
    // Runs f on a new thread that has entered the namespace; false when it
    // could not enter.
    template <class F>
    bool Inside(F&& f) const {
        bool entered = false;
        std::thread t([&] {
            const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            entered = ::setns(fd, CLONE_NEWNET) == 0;
            ::close(fd);
            if (entered) f();
        });
        t.join();
        return entered;
    }

  private:
    std::string name_;
    bool ok_ = false;
};

}  // namespace wk::test
