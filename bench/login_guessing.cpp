// Password guessing against a running program, as an outsider on its
// network would: 400 wrong web logins sent at once from one address
// (answers counted over 10 s), then a peer that joins, sends one guess,
// waits 50 ms for an answer and leaves, over and over for a while, with the
// right password as guess 100. Prints what was answered and judged.
//
//   bench_login_guessing HOST HTTP_PORT PEER_PORT USER PASSWORD [WEB_FROM] [SECONDS=20]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/http/basic_auth.h"
#include "platform/peer/peer_client.h"
#include "platform/peer/peer_message.h"
#include "platform/system/unique_fd.h"

using namespace wk;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

UniqueFd Request(const std::string& from, const std::string& host, int port,
                 const std::string& login) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (!from.empty()) {
        ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    }
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    const std::string q =
        "GET /login_ok.html HTTP/1.0\r\nAuthorization: " + http::BasicAuthorization(login) +
        "\r\n\r\n";
    if (::send(fd.get(), q.data(), q.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(q.size()))
        return {};
    return fd;
}

void Web(const std::string& host, int port, const std::string& user, const std::string& from) {
    constexpr int kGuesses = 400;
    std::vector<UniqueFd> fds;
    for (int i = 0; i < kGuesses; ++i) {
        UniqueFd fd = Request(from, host, port, user + ":guess" + std::to_string(i));
        if (fd) fds.push_back(std::move(fd));
    }
    const auto start = Clock::now();
    std::vector<bool> done(fds.size(), false);
    // Only a status line is an answer; a connection closed without one was
    // turned away (the server's cap per address) and judged nothing.
    int answered = 0, refused = 0, at1 = 0, at5 = 0;
    while (Clock::now() - start < 10s) {
        std::vector<pollfd> p;
        for (auto& f : fds) p.push_back({f.get(), POLLIN, 0});
        ::poll(p.data(), p.size(), 100);
        for (size_t i = 0; i < p.size(); ++i)
            if (!done[i] && (p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                done[i] = true;
                char head[5] = {};
                const ssize_t n = ::recv(fds[i].get(), head, sizeof head, 0);
                if (n == 5 && std::string(head, 5) == "HTTP/")
                    ++answered;
                else
                    ++refused;
            }
        const auto t = Clock::now() - start;
        if (t < 1s) at1 = answered;
        if (t < 5s) at5 = answered;
    }
    std::printf(
        "web: %zu wrong logins sent at once from one address; answered within 1 s: %d, "
        "5 s: %d, 10 s: %d; turned away unanswered: %d\n",
        fds.size(), at1, at5, answered, refused);
}

void Peer(const std::string& host, int port, const std::string& user, const std::string& password,
          int seconds) {
    const auto start = Clock::now();
    int sent = 0, judged = 0, joinFailed = 0;
    int foundAt = 0;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        PeerClient c;
        if (c.Join(host, port, "WK_" + user, "guesser", 2000) != 0) {
            ++joinFailed;
            continue;
        }
        ++sent;
        const std::string login = user + (sent == 100 ? password : "guess" + std::to_string(sent));
        c.Send(BuildPeerMessage(kPeerLoginRequest, 0, 0, login.data(),
                                static_cast<uint32_t>(login.size())));
        const auto until = Clock::now() + 50ms;
        while (Clock::now() < until) {
            auto e = c.Receive(5);
            if (!e || e->kind != PeerClient::Event::Data) {
                if (e && e->kind == PeerClient::Event::Closed) break;
                continue;
            }
            auto m = ParsePeerMessage(e->data.data(), e->data.size());
            if (m && (m->MsgType == kPeerLoginAccepted || m->MsgType == kPeerLoginRejected)) {
                ++judged;
                if (m->MsgType == kPeerLoginAccepted) foundAt = sent;
                break;
            }
        }
        c.Disconnect();
    }
    std::printf(
        "peer: one guess per connection for %d s: %d guesses sent, %d answered within "
        "50 ms, %d joins refused; the right password (guess 100) %s\n",
        seconds, sent, judged, joinFailed, foundAt ? "was recognised" : "was not recognised");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s HOST HTTP_PORT PEER_PORT USER PASSWORD [WEB_FROM] [SECONDS]\n",
                     argv[0]);
        return 2;
    }
    const std::string host = argv[1], user = argv[4], password = argv[5];
    const std::string from = argc > 6 ? argv[6] : "";
    const int seconds = argc > 7 ? std::max(1, std::atoi(argv[7])) : 20;
    Peer(host, std::atoi(argv[3]), user, password, seconds);
    Web(host, std::atoi(argv[2]), user, from);
    return 0;
}
