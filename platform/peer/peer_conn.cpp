#include "platform/peer/peer_conn.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace wk::peerconn {

using std::chrono::milliseconds;

void Start(PeerConn& c, const std::string& address, const PeerHostOptions& o) {
    c.address = address;
    c.readRate.Start(o.bytesPerSecond, c.since);
    c.blockRate.Start(o.blocksPerSecond, c.since);
    const int fd = c.fd.get();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Keepalive and a user time-out, so a player whose network vanished
    // does not keep its place.
    if (o.keepIdleS > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &o.keepIdleS, sizeof(int));
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &o.keepIntervalS, sizeof(int));
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &o.keepCount, sizeof(int));
    }
    if (o.userTimeoutMs > 0) {
        const unsigned ms = static_cast<unsigned>(o.userTimeoutMs);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
    }
}

bool Expired(const PeerConn& c, Clock::time_point now, const PeerHostOptions& o) {
    const auto age = now - c.since;
    if (c.closeAfterWrite)
        return age > std::chrono::seconds(5) || (c.queue.empty() && c.writing.empty());
    if (c.id == 0) return age > milliseconds(o.handshakeMs);
    // A player that stopped reading, or stopped in the middle of a frame,
    // only holds its place.
    const milliseconds stall(o.stallMs);
    return (!c.writing.empty() && now - c.writeSince > stall) ||
           (c.reader.Partial() && now - c.partialSince > stall);
}

short Prepare(PeerConn& c, Clock::time_point now, milliseconds& timeout) {
    if (c.writing.empty() && !c.queue.empty()) c.writeSince = now;
    while (!c.queue.empty()) {
        c.writing.push_back(std::move(c.queue.front()));
        c.queue.pop_front();
    }
    short ev = 0;
    c.readAllowance = 0;
    if (!c.closeAfterWrite) {
        // A player over its byte rate is not read until it may send a
        // chunk's worth again.
        const auto wait = c.readRate.Until(kReadChunk, now);
        if (wait.count() == 0) {
            ev |= POLLIN;
            c.readAllowance =
                static_cast<size_t>(std::min<double>(kReadChunk, c.readRate.Available(now)));
        } else {
            timeout = std::min(timeout, wait);
        }
    }
    if (!c.writing.empty()) ev |= POLLOUT;
    return ev;
}

void Transfer(PeerConn& c, short re) {
    c.in.clear();
    c.written = 0;
    c.writtenBlocks = 0;
    // Hung up while not being read: nothing more will come.
    if ((re & (POLLERR | POLLNVAL)) || ((re & POLLHUP) && c.readAllowance == 0)) {
        c.failed = true;
        return;
    }
    if (re & (POLLIN | POLLHUP)) {
        c.in.resize(c.readAllowance);
        const ssize_t n = ::recv(c.fd.get(), c.in.data(), c.in.size(), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            c.failed = true;
            return;
        }
        c.in.resize(n > 0 ? static_cast<size_t>(n) : 0);
        c.readRate.Use(static_cast<double>(c.in.size()));
    }
    if (!(re & POLLOUT)) return;
    while (!c.writing.empty()) {
        const auto& b = *c.writing.front();
        const ssize_t n =
            ::send(c.fd.get(), b.data() + c.offset, b.size() - c.offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) c.failed = true;
            return;
        }
        c.offset += static_cast<size_t>(n);
        if (c.offset < b.size()) return;
        c.written += b.size();
        ++c.writtenBlocks;
        c.offset = 0;
        c.writing.pop_front();
        c.writeSince = Clock::now();
    }
}

bool TakeFrames(PeerConn& c, std::vector<peerwire::Frame>& frames) {
    if (c.in.empty()) return true;
    const bool wasPartial = c.reader.Partial();
    if (!c.reader.Feed(c.in.data(), c.in.size(), frames)) return false;
    if (c.reader.Partial() && (!wasPartial || !frames.empty())) c.partialSince = Clock::now();
    return true;
}

// The oldest of that address, or else the oldest of the address that
// holds the most: whoever holds places without joining cannot keep a
// viewer from another address out.
int WaitingToClose(const std::map<int, PeerConn>& conns, const std::string& address,
                   const PeerHostOptions& o) {
    auto waiting = [](const PeerConn& c) { return c.id == 0 && !c.closeAfterWrite; };
    std::map<std::string, int> count;
    int all = 0;
    for (const auto& [k, c] : conns)
        if (waiting(c)) {
            ++count[c.address];
            ++all;
        }
    std::string from;
    if (count[address] >= std::max(o.maxWaitingPerAddress, 1)) {
        from = address;
    } else if (all >= std::max(o.maxWaiting, 1)) {
        int most = 0;
        for (const auto& [a, n] : count) most = std::max(most, n);
        for (const auto& [k, c] : conns)  // keys grow: the oldest first
            if (waiting(c) && count[c.address] == most) {
                from = c.address;
                break;
            }
    } else {
        return 0;
    }
    for (const auto& [k, c] : conns)
        if (waiting(c) && c.address == from) return k;
    return 0;
}

}  // namespace wk::peerconn
