// The TCP session: one listening socket and one I/O thread that accepts,
// reads and writes every connection with poll, woken by an eventfd when a
// block is queued.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/peer/peer_conn.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "platform/system/unique_fd.h"

namespace wk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using Conn = PeerConn;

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

    // Waits for the I/O thread, and with it for any handler still running, so it must not be
    // called from a handler. Blocks still queued are not sent.
    void Close() override {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            // Also true after a lost session: Run has returned by then, but its thread still has
            // to be joined.
            if (!thread_.joinable()) return;
            stop_ = true;
            Wake();
            t = std::move(thread_);
        }
        // Joined without the lock, because Run needs it to see stop_. The sockets and connections
        // are released only afterwards, as the thread works on them until it ends.
        t.join();
        std::lock_guard lock(mutex_);
        conns_.clear();
        listen_.reset();
        wake_.reset();
        open_ = false;
    }

    // Atomic, so no lock is needed; it is already false when the lost handler runs.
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
        list.push_back({ownId_, options_.playerName, {}});
        for (const auto& [key, c] : conns_)
            if (c.id) list.push_back({c.id, c.name, c.address});
        return list;
    }

    // True means queued, not delivered. A false for a full queue is counted in dropped_; one for
    // an unknown player is not.
    bool Send(uint32_t player, PeerBlock block) override {
        if (!block) return false;
        uint32_t own = 0;
        {
            std::lock_guard lock(mutex_);
            // Only a cheap early test that avoids framing a block for nobody.
            if (!Find(player)) return false;
            own = ownId_;
        }
        // Framed outside the lock: a capture thread may be sending a frame.
        auto framed = std::make_shared<const std::vector<uint8_t>>(
            peerwire::EncodeData(own, block->data(), block->size()));
        std::lock_guard lock(mutex_);
        // Looked up again: the player may have left while the lock was free, and an old pointer
        // would then dangle.
        Conn* c = Find(player);
        if (!c) return false;
        // The framed size counts, as that is what is held in memory, along with blocks being
        // written. With a limit of 1000 bytes and 900 outstanding, a frame of 150 is refused
        // because 1050 exceeds it.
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
            // Only a request, noted by id; the I/O thread carries it out. The deleted handler
            // therefore runs later, on that thread.
            dropRequests_.push_back(c->id);
            Wake();
        }
    }

    uint64_t DroppedBlocks() const override { return dropped_.load(); }

  private:
    // Multiplying by an odd number and the xor are both one-to-one on 32 bits, so different
    // counter values give different ids until the counter wraps. The counter is shared by all
    // sessions in the process.
    uint32_t NextId() {
        // Ids that a peer cannot guess from the previous session.
        static std::atomic<uint32_t> counter{
            static_cast<uint32_t>(Clock::now().time_since_epoch().count() & 0x00ffffff)};
        // 0 marks a connection that has not joined, so the loop skips it.
        uint32_t id = 0;
        while (id == 0) id = (counter.fetch_add(1) * 2654435761u) ^ 0x5a5a0000u;
        return id;
    }
    // The lock must be held, and the pointer is good only as long as it is. Id 0 is refused
    // because it would match the first connection that has not joined.
    Conn* Find(uint32_t id) {
        if (id == 0) return nullptr;
        for (auto& [key, c] : conns_)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Called with the lock held, since Close resets wake_. Several wakes before the thread reads
    // them merge into one.
    void Wake() {
        if (!wake_) return;
        const uint64_t one = 1;
        // The result can be ignored: the write fails only when the counter is nearly full, and
        // then poll returns anyway.
        [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    }
    int JoinedCount() const {
        // Starts at 1 for the host itself, so maxPlayers 4 leaves room for three others.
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
        // One block is shared by all the queues instead of being copied; it is const, so no reader
        // can change it for the others.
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
            PeerPlayer p{it->second.id, it->second.name, it->second.address};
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
                pending.push_back(
                    [fn = events_.added, p = PeerPlayer{c.id, c.name, c.address}] { fn(p); });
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
                for (auto& [k, c] : conns_)
                    if (peerconn::Expired(c, now, options_)) gone.push_back(k);
                for (int k : gone) Remove(k, pending);
                fds.clear();
                polled.clear();
                keys.clear();
                fds.push_back({wake_.get(), POLLIN, 0});
                fds.push_back({listen_.get(), POLLIN, 0});
                for (auto& [k, c] : conns_) {
                    const short ev = peerconn::Prepare(c, now, timeout);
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
            for (size_t i = 0; i < polled.size(); ++i)
                peerconn::Transfer(*polled[i], fds[i + 2].revents);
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
                    std::vector<peerwire::Frame> frames;
                    if (!peerconn::TakeFrames(c, frames)) {
                        gone.push_back(keys[i]);
                        continue;
                    }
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
            char address[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            // All places taken, or those of the address: the oldest waiting
            // connection makes room.
            if (const int k = peerconn::WaitingToClose(conns_, address, options_)) conns_.erase(k);
            Conn c;
            c.fd = std::move(fd);
            peerconn::Start(c, address, options_);
            conns_.emplace(nextKey++, std::move(c));
        }
    }

    // Guards the members below except the two atomics, which are also read without it.
    mutable std::mutex mutex_;
    PeerHostOptions options_;
    PeerSessionEvents events_;
    UniqueFd listen_, wake_;
    int port_ = 0;
    uint32_t ownId_ = 0;
    // Keyed by connection number, because the player id is 0 until the join.
    std::map<int, Conn> conns_;
    std::vector<uint32_t> dropRequests_;
    std::thread thread_;
    bool stop_ = false;
    std::atomic<bool> open_{false};
    // Not set back by Host, so it counts over all sessions of this object.
    std::atomic<uint64_t> dropped_{0};
};

std::mutex g_factoryMutex;
PeerSessionFactory g_factory;

}  // namespace

std::unique_ptr<PeerSession> MakeTcpPeerSession() {
    return std::make_unique<TcpSession>();
}

// An empty factory brings the TCP session back.
void SetPeerSessionFactory(PeerSessionFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<PeerSession> MakePeerSession() {
    {
        // The factory runs with this lock held, so it must not call MakePeerSession or
        // SetPeerSessionFactory. If it returns null, the TCP session is used.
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
        // The whole text must be a number in range: "80x", an empty value and 70000 all fall back
        // to the default. 0 is accepted and lets the system choose the port in Host.
        if (end != v && *end == 0 && p >= 0 && p <= 65535) return static_cast<int>(p);
    }
    return 47624;
}

}  // namespace wk
