// The TCP session: one listening socket and one I/O thread that accepts,
// reads and writes every connection with poll, woken by an eventfd when a
// block is queued.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/peer/peer_rate.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "platform/system/unique_fd.h"

namespace wk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One connection. The map of connections, id, name, queue and queuedBytes
// are under the session's lock; the I/O thread alone uses the socket, the
// reader and the blocks being written, and does its reads and writes
// without the lock, so a sender never waits for a socket.
struct Conn {
    UniqueFd fd;
    std::string address;  // the peer's, dotted
    uint32_t id = 0;      // 0 until joined
    std::string name;
    std::deque<PeerBlock> queue;  // waiting, filled by senders
    size_t queuedBytes = 0;       // waiting and being written
    size_t queuedBlocks = 0;
    bool closeAfterWrite = false;
    Clock::time_point since = Clock::now();
    // I/O thread only.
    peerwire::FrameReader reader{peerwire::kHostFrameLimit};
    std::deque<PeerBlock> writing;
    size_t offset = 0;  // of the front block already written
    std::vector<uint8_t> in;
    size_t written = 0;  // bytes of whole blocks written in this pass
    size_t writtenBlocks = 0;
    bool failed = false;
    // Since when the front block waits to be taken, and since when a frame
    // from the player is unfinished.
    Clock::time_point writeSince{}, partialSince{};
    PeerRate readRate, blockRate;
    size_t readAllowance = 0;  // bytes this pass may read
};

class TcpSession final : public PeerSession {
  public:
    ~TcpSession() override { Close(); }

    int Host(const PeerHostOptions& options, PeerSessionEvents events) override {
        Close();
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) return -4;
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options.port));
        if (options.port < 0 || options.port > 65535 ||
            ::inet_pton(AF_INET, options.bindIP.c_str(), &a.sin_addr) != 1)
            return -4;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -4;
        if (::listen(fd.get(), 128) != 0) return -4;
        socklen_t len = sizeof a;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
        UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wake) return -4;

        std::lock_guard lock(mutex_);
        options_ = options;
        events_ = std::move(events);
        listen_ = std::move(fd);
        wake_ = std::move(wake);
        port_ = ntohs(a.sin_port);
        ownId_ = NextId();
        conns_.clear();
        stop_ = false;
        open_ = true;
        thread_ = std::thread([this] { Run(); });
        return 0;
    }

    void Close() override {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stop_ = true;
            Wake();
            t = std::move(thread_);
        }
        t.join();
        std::lock_guard lock(mutex_);
        conns_.clear();
        listen_.reset();
        wake_.reset();
        open_ = false;
    }

    bool IsOpen() const override { return open_.load(); }
    int ListenPort() const override {
        std::lock_guard lock(mutex_);
        return port_;
    }
    uint32_t OwnId() const override {
        std::lock_guard lock(mutex_);
        return ownId_;
    }

    std::vector<PeerPlayer> Players() const override {
        std::lock_guard lock(mutex_);
        std::vector<PeerPlayer> list;
        if (!open_) return list;
        list.push_back({ownId_, options_.playerName});
        for (const auto& [key, c] : conns_)
            if (c.id) list.push_back({c.id, c.name});
        return list;
    }

    bool Send(uint32_t player, PeerBlock block) override {
        if (!block) return false;
        uint32_t own = 0;
        {
            std::lock_guard lock(mutex_);
            if (!Find(player)) return false;
            own = ownId_;
        }
        // Framed outside the lock: a capture thread may be sending a frame.
        auto framed = std::make_shared<const std::vector<uint8_t>>(
            peerwire::EncodeData(own, block->data(), block->size()));
        std::lock_guard lock(mutex_);
        Conn* c = Find(player);
        if (!c) return false;
        if (c->queuedBlocks >= options_.queueBlocks ||
            c->queuedBytes + framed->size() > options_.queueBytes) {
            ++dropped_;
            return false;
        }
        c->queuedBytes += framed->size();
        ++c->queuedBlocks;
        c->queue.push_back(std::move(framed));
        Wake();
        return true;
    }

    void Drop(uint32_t player) override {
        std::lock_guard lock(mutex_);
        if (Conn* c = Find(player)) {
            dropRequests_.push_back(c->id);
            Wake();
        }
    }

    uint64_t DroppedBlocks() const override { return dropped_.load(); }

  private:
    uint32_t NextId() {
        // Ids that a peer cannot guess from the previous session.
        static std::atomic<uint32_t> counter{
            static_cast<uint32_t>(Clock::now().time_since_epoch().count() & 0x00ffffff)};
        uint32_t id = 0;
        while (id == 0) id = (counter.fetch_add(1) * 2654435761u) ^ 0x5a5a0000u;
        return id;
    }
    Conn* Find(uint32_t id) {
        if (id == 0) return nullptr;
        for (auto& [key, c] : conns_)
            if (c.id == id) return &c;
        return nullptr;
    }
    void Wake() {
        if (!wake_) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    }
    int JoinedCount() const {
        int n = 1;
        for (const auto& [key, c] : conns_)
            if (c.id) ++n;
        return n;
    }
    // Queues a control frame in front of nothing; control frames are never
    // dropped for a full queue.
    void QueueControl(Conn& c, std::vector<uint8_t> frame) {
        c.queuedBytes += frame.size();
        ++c.queuedBlocks;
        c.queue.push_back(std::make_shared<const std::vector<uint8_t>>(std::move(frame)));
    }
    void Broadcast(std::vector<uint8_t> frame, uint32_t except) {
        auto block = std::make_shared<const std::vector<uint8_t>>(std::move(frame));
        for (auto& [key, c] : conns_)
            if (c.id && c.id != except) {
                c.queuedBytes += block->size();
                ++c.queuedBlocks;
                c.queue.push_back(block);
            }
    }

    using Pending = std::vector<std::function<void()>>;

    void Remove(int key, Pending& pending) {
        auto it = conns_.find(key);
        if (it == conns_.end()) return;
        if (it->second.id) {
            PeerPlayer p{it->second.id, it->second.name};
            Broadcast(peerwire::EncodeId(peerwire::kPlayerDel, p.id), p.id);
            if (events_.deleted) pending.push_back([f = events_.deleted, p] { f(p); });
        }
        conns_.erase(it);
    }

    void Handle(int key, Conn& c, peerwire::Frame& f, Pending& pending, std::vector<int>& gone) {
        using namespace peerwire;
        if (c.closeAfterWrite) return;
        if (c.id == 0) {
            if (f.kind == kEnum) {
                QueueControl(
                    c, Encode(kSession, options_.sessionName.data(), options_.sessionName.size()));
                c.closeAfterWrite = true;
                return;
            }
            auto join = f.kind == kJoin ? DecodeJoin(f.body) : std::nullopt;
            if (!join) {
                gone.push_back(key);
                return;
            }
            if (join->first != options_.sessionName || JoinedCount() >= options_.maxPlayers) {
                const uint8_t why =
                    join->first != options_.sessionName ? kRefusedName : kRefusedFull;
                QueueControl(c, Encode(kRefused, &why, 1));
                c.closeAfterWrite = true;
                return;
            }
            c.id = NextId();
            c.name = join->second;
            QueueControl(c, EncodeIds(kWelcome, c.id, ownId_));
            QueueControl(c, EncodeIdName(kPlayerAdd, ownId_, options_.playerName));
            for (auto& [k, o] : conns_)
                if (o.id && o.id != c.id) QueueControl(c, EncodeIdName(kPlayerAdd, o.id, o.name));
            Broadcast(EncodeIdName(kPlayerAdd, c.id, c.name), c.id);
            if (events_.added)
                pending.push_back([fn = events_.added, p = PeerPlayer{c.id, c.name}] { fn(p); });
            return;
        }
        // Joined players only send data to the host.
        if (f.kind != kData || f.body.size() < 4) {
            gone.push_back(key);
            return;
        }
        // Beyond a sane rate blocks go no further: a flood must not keep the
        // GUI thread busy.
        if (!c.blockRate.Take(1, Clock::now())) return;
        if (events_.message) {
            std::vector<uint8_t> data(f.body.begin() + 4, f.body.end());
            pending.push_back([fn = events_.message, id = c.id, d = std::move(data)]() mutable {
                fn(id, std::move(d));
            });
        }
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<Conn*> polled;
        std::vector<int> keys;
        uint8_t buffer[16384];
        int nextKey = 1;
        for (;;) {
            Pending pending;
            bool lost = false;
            milliseconds timeout(500);
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                std::vector<int> gone;
                const auto now = Clock::now();
                // A dropped player still gets what was queued for it (its
                // last answer), for a few seconds at most.
                for (uint32_t id : dropRequests_)
                    for (auto& [k, c] : conns_)
                        if (c.id == id && !c.closeAfterWrite) {
                            c.closeAfterWrite = true;
                            c.since = now;
                        }
                dropRequests_.clear();
                const milliseconds stall(options_.stallMs);
                for (auto& [k, c] : conns_) {
                    const auto age = now - c.since;
                    const bool player = c.id != 0 && !c.closeAfterWrite;
                    if ((c.id == 0 && !c.closeAfterWrite &&
                         age > milliseconds(options_.handshakeMs)) ||
                        (c.closeAfterWrite && age > std::chrono::seconds(5)) ||
                        (c.closeAfterWrite && c.queue.empty() && c.writing.empty()) ||
                        // A player that stopped reading, or stopped in the
                        // middle of a frame, only holds its place.
                        (player && !c.writing.empty() && now - c.writeSince > stall) ||
                        (player && c.reader.Partial() && now - c.partialSince > stall))
                        gone.push_back(k);
                }
                for (int k : gone) Remove(k, pending);
                fds.clear();
                polled.clear();
                keys.clear();
                fds.push_back({wake_.get(), POLLIN, 0});
                fds.push_back({listen_.get(), POLLIN, 0});
                for (auto& [k, c] : conns_) {
                    if (c.writing.empty() && !c.queue.empty()) c.writeSince = now;
                    while (!c.queue.empty()) {
                        c.writing.push_back(std::move(c.queue.front()));
                        c.queue.pop_front();
                    }
                    short ev = 0;
                    c.readAllowance = 0;
                    if (!c.closeAfterWrite) {
                        // A player over its byte rate is not read until it
                        // may send a buffer's worth again.
                        const auto wait = c.readRate.Until(sizeof buffer, now);
                        if (wait.count() == 0) {
                            ev |= POLLIN;
                            c.readAllowance = static_cast<size_t>(
                                std::min<double>(sizeof buffer, c.readRate.Available(now)));
                        } else {
                            timeout = std::min(timeout, wait);
                        }
                    }
                    if (!c.writing.empty()) ev |= POLLOUT;
                    fds.push_back({c.fd.get(), ev, 0});
                    polled.push_back(&c);
                    keys.push_back(k);
                }
            }
            for (auto& p : pending) p();
            pending.clear();
            if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) < 0) {
                if (errno == EINTR) continue;
                lost = true;
            }
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] ssize_t n = ::read(wake_.get(), &v, sizeof v);
            }
            if (fds[1].revents & (POLLERR | POLLNVAL)) lost = true;
            // The socket work, without the lock.
            for (size_t i = 0; i < polled.size(); ++i) {
                Conn& c = *polled[i];
                const short re = fds[i + 2].revents;
                c.in.clear();
                c.written = 0;
                c.writtenBlocks = 0;
                if (re & (POLLERR | POLLNVAL)) {
                    c.failed = true;
                    continue;
                }
                // Hung up while not being read: nothing more will come.
                if ((re & POLLHUP) && c.readAllowance == 0) {
                    c.failed = true;
                    continue;
                }
                if (re & (POLLIN | POLLHUP)) {
                    const ssize_t n = ::recv(c.fd.get(), buffer, c.readAllowance, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        c.failed = true;
                        continue;
                    }
                    if (n > 0) {
                        c.in.assign(buffer, buffer + n);
                        c.readRate.Use(static_cast<double>(n));
                    }
                }
                if (re & POLLOUT) {
                    while (!c.writing.empty()) {
                        const auto& b = *c.writing.front();
                        const ssize_t n = ::send(c.fd.get(), b.data() + c.offset,
                                                 b.size() - c.offset, MSG_NOSIGNAL);
                        if (n < 0) {
                            if (errno != EAGAIN && errno != EINTR) c.failed = true;
                            break;
                        }
                        c.offset += static_cast<size_t>(n);
                        if (c.offset < b.size()) break;
                        c.written += b.size();
                        ++c.writtenBlocks;
                        c.offset = 0;
                        c.writing.pop_front();
                        c.writeSince = Clock::now();
                    }
                }
            }
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                std::vector<int> gone;
                for (size_t i = 0; i < polled.size(); ++i) {
                    Conn& c = *polled[i];
                    c.queuedBytes -= std::min(c.queuedBytes, c.written);
                    c.queuedBlocks -= std::min(c.queuedBlocks, c.writtenBlocks);
                    if (c.failed) {
                        gone.push_back(keys[i]);
                        continue;
                    }
                    if (c.in.empty()) continue;
                    std::vector<peerwire::Frame> frames;
                    const bool wasPartial = c.reader.Partial();
                    if (!c.reader.Feed(c.in.data(), c.in.size(), frames)) {
                        gone.push_back(keys[i]);
                        continue;
                    }
                    if (c.reader.Partial() && (!wasPartial || !frames.empty()))
                        c.partialSince = Clock::now();
                    for (auto& f : frames) Handle(keys[i], c, f, pending, gone);
                }
                if (fds[1].revents & POLLIN) Accept(nextKey);
                std::sort(gone.begin(), gone.end());
                gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
                for (int k : gone) Remove(k, pending);
                if (lost) {
                    open_ = false;
                    stop_ = true;
                    if (events_.lost) pending.push_back(events_.lost);
                }
            }
            for (auto& p : pending) p();
            if (lost) return;
        }
    }

    void Accept(int& nextKey) {
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            UniqueFd fd(::accept4(listen_.get(), reinterpret_cast<sockaddr*>(&from), &len,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) break;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            MakeRoomFor(text);
            SetPlayerSocketOptions(fd.get());
            Conn c;
            c.fd = std::move(fd);
            c.address = text;
            c.readRate.Start(options_.bytesPerSecond, c.since);
            c.blockRate.Start(options_.blocksPerSecond, c.since);
            conns_.emplace(nextKey++, std::move(c));
        }
    }

    // Closes a connection still waiting to join when those of the address,
    // or all, have taken their places: the oldest of that address, or else
    // the oldest of the address that holds the most. Whoever holds places
    // without joining cannot keep a viewer from another address out.
    void MakeRoomFor(const std::string& address) {
        std::map<std::string, int> count;
        int waiting = 0;
        for (const auto& [k, c] : conns_)
            if (c.id == 0 && !c.closeAfterWrite) {
                ++count[c.address];
                ++waiting;
            }
        std::string from;
        if (count[address] >= std::max(options_.maxWaitingPerAddress, 1)) {
            from = address;
        } else if (waiting >= std::max(options_.maxWaiting, 1)) {
            int most = 0;
            for (const auto& [a, n] : count)
                if (n > most) most = n;
            for (const auto& [k, c] : conns_)  // oldest first
                if (c.id == 0 && !c.closeAfterWrite && count[c.address] == most) {
                    from = c.address;
                    break;
                }
        } else {
            return;
        }
        for (auto it = conns_.begin(); it != conns_.end(); ++it)
            if (it->second.id == 0 && !it->second.closeAfterWrite && it->second.address == from) {
                conns_.erase(it);
                return;
            }
    }

    // Keepalive and a user time-out, so a player whose network vanished
    // does not keep its place.
    void SetPlayerSocketOptions(int fd) const {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (options_.keepIdleS > 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &options_.keepIdleS, sizeof(int));
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &options_.keepIntervalS, sizeof(int));
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &options_.keepCount, sizeof(int));
        }
        if (options_.userTimeoutMs > 0) {
            const unsigned ms = static_cast<unsigned>(options_.userTimeoutMs);
            ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
        }
    }

    mutable std::mutex mutex_;
    PeerHostOptions options_;
    PeerSessionEvents events_;
    UniqueFd listen_, wake_;
    int port_ = 0;
    uint32_t ownId_ = 0;
    std::map<int, Conn> conns_;
    std::vector<uint32_t> dropRequests_;
    std::thread thread_;
    bool stop_ = false;
    std::atomic<bool> open_{false};
    std::atomic<uint64_t> dropped_{0};
};

std::mutex g_factoryMutex;
PeerSessionFactory g_factory;

}  // namespace

std::unique_ptr<PeerSession> MakeTcpPeerSession() {
    return std::make_unique<TcpSession>();
}

void SetPeerSessionFactory(PeerSessionFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<PeerSession> MakePeerSession() {
    {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            if (auto s = g_factory()) return s;
    }
    return MakeTcpPeerSession();
}

int DefaultPeerPort() {
    if (const char* v = std::getenv("WK_PEER_PORT")) {
        char* end = nullptr;
        const long p = std::strtol(v, &end, 10);
        if (end != v && *end == 0 && p >= 0 && p <= 65535) return static_cast<int>(p);
    }
    return 47624;
}

}  // namespace wk
