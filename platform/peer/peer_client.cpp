#include "platform/peer/peer_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace wk {
namespace {

using Clock = std::chrono::steady_clock;

// Never below 0, because poll takes a negative time-out as "wait forever". Working from an end
// time lets several waits share one limit.
int Left(Clock::time_point end) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::max<long long>(ms, 0));
}

// When this returns false, some of the bytes may already have been sent.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, Left(end)) <= 0) return false;
    }
    return true;
}

}  // namespace

// The host must be a dotted IPv4 address; names are not looked up. An empty result stands for
// every kind of failure.
UniqueFd PeerClient::Connect(const std::string& host, int port, int timeoutMs) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
        return {};
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return {};
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (errno != EINPROGRESS) return {};
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        // The socket also becomes writable when the connection attempt fails, so only SO_ERROR
        // tells the outcome.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return {};
    }
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// False with *closed unset means that no whole frame came in time; false with it set means that
// the connection is over and nothing is left to hand out.
bool PeerClient::ReadFrame(int timeoutMs, peerwire::Frame& out, bool* closed) {
    *closed = false;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[65536];
    // One recv may bring several frames. With three, the first is returned now and the next two
    // calls do not touch the socket.
    while (ready_.empty()) {
        if (!fd_) {
            *closed = true;
            return false;
        }
        pollfd p{fd_.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, Left(end));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // The order matters: n is checked before it is cast, as -1 would become a huge size.
        if (n <= 0 || !reader_.Feed(buffer, static_cast<size_t>(n), ready_)) {
            if (ready_.empty()) {
                fd_.reset();
                *closed = true;
                return false;
            }
            // The frames are handed out first; once ready_ is empty, the missing fd_ reports the
            // close.
            fd_.reset();  // what came before the break still counts
        }
    }
    out = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return true;
}

std::optional<std::string> PeerClient::Enumerate(const std::string& host, int port, int timeoutMs) {
    // A throwaway client, whose connection closes when it goes out of scope.
    PeerClient c;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    c.fd_ = Connect(host, port, timeoutMs);
    // Left(end) is what connecting has left of the time, so all the steps together keep to
    // timeoutMs.
    if (!c.fd_ || !WriteAll(c.fd_.get(), peerwire::Encode(peerwire::kEnum, nullptr, 0), Left(end)))
        return std::nullopt;
    peerwire::Frame f;
    bool closed = false;
    if (!c.ReadFrame(Left(end), f, &closed) || f.kind != peerwire::kSession) return std::nullopt;
    return std::string(f.body.begin(), f.body.end());
}

int PeerClient::Join(const std::string& host, int port, const std::string& session,
                     const std::string& player, int timeoutMs) {
    // Drops the state of an earlier session, so the first frame read below belongs to this one.
    Disconnect();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    fd_ = Connect(host, port, timeoutMs);
    if (!fd_) return -1;
    if (!WriteAll(fd_.get(), peerwire::EncodeJoin(session, player), Left(end))) return -1;
    peerwire::Frame f;
    bool closed = false;
    if (!ReadFrame(Left(end), f, &closed)) return -4;
    if (f.kind == peerwire::kRefused) {
        Disconnect();
        // f was moved out of ready_, so it survives the Disconnect above. A refusal without a
        // reason counts as -2.
        return !f.body.empty() && f.body[0] == peerwire::kRefusedFull ? -3 : -2;
    }
    if (f.kind != peerwire::kWelcome || f.body.size() != 8) {
        Disconnect();
        return -4;
    }
    // The body is two 32-bit ids: first this player's, then the host's. Player frames that arrived
    // with the welcome stay in ready_ for Receive, which alone fills players_.
    id_ = peerwire::ReadU32(f.body.data());
    hostId_ = peerwire::ReadU32(f.body.data() + 4);
    return 0;
}

bool PeerClient::Send(const std::vector<uint8_t>& data, int timeoutMs) {
    if (!fd_) return false;
    return WriteAll(fd_.get(), peerwire::EncodeData(hostId_, data.data(), data.size()), timeoutMs);
}

std::optional<PeerClient::Event> PeerClient::Receive(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        peerwire::Frame f;
        bool closed = false;
        if (!ReadFrame(Left(end), f, &closed)) {
            if (closed) return Event{};
            return std::nullopt;
        }
        Event e;
        using namespace peerwire;
        if (f.kind == kData && f.body.size() >= 4) {
            e.kind = Event::Data;
            e.id = ReadU32(f.body.data());
            e.data.assign(f.body.begin() + 4, f.body.end());
            return e;
        }
        if (f.kind == kPlayerAdd && f.body.size() >= 4) {
            e.kind = Event::PlayerAdded;
            e.id = ReadU32(f.body.data());
            e.name.assign(f.body.begin() + 4, f.body.end());
            players_.push_back({e.id, e.name, {}});
            return e;
        }
        if (f.kind == kPlayerDel && f.body.size() >= 4) {
            e.kind = Event::PlayerDeleted;
            e.id = ReadU32(f.body.data());
            std::erase_if(players_, [&](const PeerPlayer& p) { return p.id == e.id; });
            return e;
        }
        // Anything else from the host is ignored.
    }
}

void PeerClient::Disconnect() {
    fd_.reset();
    id_ = hostId_ = 0;
    ready_.clear();
    // A fresh reader, or half a frame from the old connection would be put in front of the next
    // one's first bytes.
    reader_ = peerwire::FrameReader(peerwire::kClientFrameLimit);
    players_.clear();
}

}  // namespace wk
