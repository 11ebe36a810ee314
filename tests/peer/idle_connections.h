#pragma once
// Connections to a peer host that never say a word, from given source
// addresses, each reopened as soon as the host closes it. They run on a
// thread of their own (inside a network namespace when one is named) until
// stopped, for at most a minute.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace wk::test {

class IdleConnections {
  public:
    // each connections from every source address.
    IdleConnections(std::vector<std::string> sources, int each, std::string host, int port,
                    std::string netns = {})
        : thread_([this, sources = std::move(sources), each, host = std::move(host), port,
                   netns = std::move(netns)] { Run(sources, each, host, port, netns); }) {}
    ~IdleConnections() { Stop(); }
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Connections the host has closed so far.
    int Closed() const { return closed_.load(); }
    // False once the thread could not enter the namespace.
    bool Entered() const { return entered_.load(); }

  private:
    static int Open(const std::string& source, const std::string& host, int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        ::inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        if (fd >= 0) {
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        return fd;
    }

    void Run(const std::vector<std::string>& sources, int each, const std::string& host, int port,
             const std::string& netns) {
        if (!netns.empty()) {
            const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
            const bool ok = ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0;
            if (ns >= 0) ::close(ns);
            if (!ok) {
                entered_ = false;
                return;
            }
        }
        std::vector<std::string> of;
        std::vector<pollfd> fds;
        for (const auto& s : sources)
            for (int i = 0; i < each; ++i) {
                of.push_back(s);
                fds.push_back({Open(s, host, port), POLLIN, 0});
            }
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                char b[256];
                if (!(fds[i].revents & (POLLHUP | POLLERR)) &&
                    ::recv(fds[i].fd, b, sizeof b, MSG_DONTWAIT) != 0)
                    continue;
                ::close(fds[i].fd);
                ++closed_;
                fds[i].fd = Open(of[i], host, port);
            }
        }
        for (auto& p : fds)
            if (p.fd >= 0) ::close(p.fd);
    }

    std::atomic<bool> stop_{false}, entered_{true};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

}  // namespace wk::test
