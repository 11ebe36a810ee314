#pragma once
// Raw TCP clients for the attack tests and the bench: many connections from
// one source address that start a request and never finish it, the sockets a
// process holds, and the descriptor limit such crowds need. Header-only so
// the bench can use it without the test library.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace wk::test {

// Runs make() on a thread that entered the named network namespace first
// ("" for this process's own), so the sockets it opens live there.
template <class F>
bool InNamespace(const std::string& netns, F make) {
    if (netns.empty()) {
        make();
        return true;
    }
    bool ok = false;
    std::thread([&] {
        const int fd = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ok = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (ok) make();
    }).join();
    return ok;
}

// A non-blocking TCP socket from source to target:port, its connect under
// way; -1 on failure.
inline int ConnectFrom(const std::string& source, const std::string& target, uint16_t port) {
    sockaddr_storage from{}, to{};
    socklen_t len = 0;
    auto fill = [&](const std::string& text, sockaddr_storage& sa, uint16_t p) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
        if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(p);
            len = sizeof *v4;
            return true;
        }
        if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(p);
            len = sizeof *v6;
            return true;
        }
        return false;
    };
    if (!fill(source, from, 0) || !fill(target, to, port)) return -1;
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), len) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&to), len) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SlowClients {
  public:
    SlowClients() = default;
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;
    ~SlowClients() { CloseAll(); }

    // Opens count connections; the number opened.
    int Open(const std::string& netns, const std::string& source, const std::string& target,
             uint16_t port, int count) {
        InNamespace(netns, [&] {
            for (int i = 0; i < count; ++i) {
                const int fd = ConnectFrom(source, target, port);
                if (fd >= 0) fds_.push_back(fd);
            }
        });
        return static_cast<int>(fds_.size());
    }

    // One more byte of a request line that never ends, on each connection.
    void Trickle() {
        const char c = step_ < sizeof kStart - 1 ? kStart[step_] : 'a';
        ++step_;
        for (const int fd : fds_) (void)::send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Connections that are established and not closed by the server.
    int Held() const {
        int held = 0;
        for (const int fd : fds_) {
            pollfd p{fd, POLLOUT | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) != 1) continue;
            if ((p.revents & POLLOUT) && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++held;
        }
        return held;
    }

    // Connections whose fate is known: established or closed.
    int Settled() const {
        int settled = 0;
        for (const int fd : fds_) {
            pollfd p{fd, POLLOUT | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) == 1) ++settled;
        }
        return settled;
    }

    void CloseAll() {
        for (const int fd : fds_) ::close(fd);
        fds_.clear();
        step_ = 0;
    }

  private:
    static constexpr char kStart[] = "GET /kam1.html HTTP/1.1\r\nX-Wait: ";
    std::vector<int> fds_;
    size_t step_ = 0;
};

// One request on a connection of its own; the answer's status, 0 when none
// came within timeout.
inline int AskOnce(const std::string& netns, const std::string& source, const std::string& target,
                   uint16_t port, const std::string& path, std::chrono::milliseconds timeout) {
    int fd = -1;
    InNamespace(netns, [&] { fd = ConnectFrom(source, target, port); });
    if (fd < 0) return 0;
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t sent = 0;
    std::string reply;
    while (reply.find("\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
        if (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
            continue;
        }
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
    return std::atoi(reply.c_str() + 9);
}

// Polls done() until it holds or timeout passed.
template <class F>
bool WaitUntil(F done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The sockets a process holds ("socket:[...]" links under /proc/PID/fd).
inline int SocketCount(int pid) {
    int n = 0;
    std::error_code ec;
    const std::filesystem::path dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

// Raises the soft descriptor limit to at least need; false when the hard
// limit is lower.
inline bool EnsureDescriptors(rlim_t need) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    if (r.rlim_cur >= need) return true;
    if (r.rlim_max < need) return false;
    r.rlim_cur = need;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

}  // namespace wk::test
