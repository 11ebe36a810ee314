// What keeps players and would-be players from holding the TCP session:
// connections that never join, players whose network vanished, players that
// stop reading or stop in the middle of a frame, and players that flood.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/peer/peer_client.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "tests/notify/netns.h"
#include "tests/peer/idle_connections.h"
#include "tests/peer/peer_test_util.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

class PeerGuardTest : public ::testing::Test {
  protected:
    void Host(PeerHostOptions o, const std::string& bindIP = "127.0.0.1") {
        o.bindIP = bindIP;
        o.sessionName = "WK_jan";
        o.playerName = "WK_";
        PeerSessionEvents ev;
        ev.message = [this](uint32_t from, std::vector<uint8_t> data) {
            std::lock_guard lock(mutex_);
            ++received_[from];
            if (data.size() == 2 && data[0] == 0xff) lastMarker_ = data[1];
            if (!data.empty() && data[0] == 0xee) {
                ++junk_;
                junkBytes_ += data.size();
            }
        };
        ASSERT_EQ(session_->Host(o, ev), 0);
        port_ = session_->ListenPort();
    }
    // The session's thread calls the handler above until it is closed: close
    // it before the members the handler writes go.
    void TearDown() override { session_->Close(); }
    bool HasPlayer(uint32_t id) const {
        for (const auto& p : session_->Players())
            if (p.id == id) return true;
        return false;
    }
    int Received(uint32_t from) {
        std::lock_guard lock(mutex_);
        return received_[from];
    }
    std::pair<int, size_t> Junk() {
        std::lock_guard lock(mutex_);
        return {junk_, junkBytes_};
    }
    std::unique_ptr<PeerSession> session_ = MakeTcpPeerSession();
    int port_ = 0;
    std::mutex mutex_;
    std::map<uint32_t, int> received_;
    int lastMarker_ = 0, junk_ = 0;
    size_t junkBytes_ = 0;
};

TEST_F(PeerGuardTest, ConnectionsThatNeverJoinKeepNoViewerOut) {
    struct Case {
        const char* what;
        std::vector<std::string> sources;
        int each;
    } cases[] = {
        {"64 from one address", {"127.0.0.2"}, 64},
        {"2 from each of 12 addresses", {}, 2},
    };
    for (int i = 0; i < 12; ++i) cases[1].sources.push_back("127.0.1." + std::to_string(i + 1));
    Host({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdleConnections idle(c.sources, c.each, "127.0.0.1", port_);
        ASSERT_TRUE(PumpUntil([&] { return idle.Closed() > 100; }))
            << "the host does not close waiting connections";
        int found = 0, joined = 0;
        for (int round = 0; round < 10; ++round) {
            if (PeerClient::Enumerate("127.0.0.1", port_, 5000) ==
                std::optional<std::string>("WK_jan"))
                ++found;
            PeerClient viewer;
            if (viewer.Join("127.0.0.1", port_, "WK_jan", "viewer", 5000) == 0 &&
                viewer.Send({1, 2, 3}) && PumpUntil([&] { return Received(viewer.Id()) == 1; }))
                ++joined;
            viewer.Disconnect();
            ASSERT_TRUE(PumpUntil([&] { return session_->Players().size() == 1; }));
        }
        EXPECT_EQ(found, 10);
        EXPECT_EQ(joined, 10);
    }
}

TEST_F(PeerGuardTest, PlayersThatStallArePutOutAndOthersStay) {
    PeerHostOptions o;
    o.stallMs = 300;
    o.maxPlayers = 8;
    Host(o);
    PeerClient quiet;
    ASSERT_EQ(quiet.Join("127.0.0.1", port_, "WK_jan", "quiet", 5000), 0);
    const auto frame = peerwire::EncodeData(session_->OwnId(), "request", 7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // sent after one whole frame
        bool flooded;                // sent more than it reads
    } cases[] = {
        {"three bytes of a length", {8, 0, 0}, false},
        {"half a frame", std::vector<uint8_t>(frame.begin(), frame.begin() + 9), false},
        {"reads nothing it is sent", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerClient p;
        ASSERT_EQ(p.Join("127.0.0.1", port_, "WK_jan", "player", 5000), 0);
        const int small = 4096;
        ::setsockopt(p.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(p.Send({1}));
        if (!c.bytes.empty()) {
            ASSERT_EQ(::send(p.Fd(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.bytes.size()));
        }
        const auto block = std::make_shared<const std::vector<uint8_t>>(256 * 1024, 0x5a);
        EXPECT_TRUE(PumpUntil([&] {
            if (c.flooded) session_->Send(p.Id(), block);
            return !HasPlayer(p.Id());
        })) << "still in the session";
        EXPECT_EQ(Received(p.Id()), 1);
    }
    // Silence is no stall: the quiet player keeps its place.
    EXPECT_TRUE(HasPlayer(quiet.Id()));
    ASSERT_TRUE(quiet.Send({2}));
    EXPECT_TRUE(PumpUntil([&] { return Received(quiet.Id()) == 1; }));
}

TEST_F(PeerGuardTest, AFloodReachesTheHandlerOnlyAtTheAllowedRate) {
    PeerHostOptions o;
    o.blocksPerSecond = 100;
    o.bytesPerSecond = 256 * 1024;
    o.maxPlayers = 4;  // the flooders of two cases may overlap
    Host(o);
    PeerClient other;
    ASSERT_EQ(other.Join("127.0.0.1", port_, "WK_jan", "other", 5000), 0);
    struct Case {
        const char* what;
        size_t blockBytes;
        int blocks;
        bool dropped;  // over the block rate; else only read slower
    } cases[] = {
        {"small blocks", 24, 3000, true},
        {"blocks of 64 KiB", peerwire::kHostFrameLimit - 5, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerClient flooder;
        ASSERT_EQ(flooder.Join("127.0.0.1", port_, "WK_jan", "flooder", 5000), 0);
        const auto before = Junk();
        const auto start = std::chrono::steady_clock::now();
        std::thread t([&] {
            const std::vector<uint8_t> junk(c.blockBytes, 0xee);
            for (int i = 0; i < c.blocks; ++i)
                if (!flooder.Send(junk, 20000)) break;
        });
        // Another player is heard during the flood.
        const int otherBefore = Received(other.Id());
        ASSERT_TRUE(other.Send({7}));
        EXPECT_TRUE(PumpUntil([&] { return Received(other.Id()) == otherBefore + 1; }));
        t.join();
        // A marker of this case behind the flood, sent until one gets
        // through: by then the host has read all of the flood.
        const uint8_t tag = static_cast<uint8_t>(&c - cases + 1);
        auto nextMarker = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::lock_guard lock(mutex_);
                if (lastMarker_ == tag) return true;
                if (std::chrono::steady_clock::now() >= nextMarker) {
                    flooder.Send({0xff, tag});
                    nextMarker += 100ms;
                }
                return false;
            },
            30s));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int got = Junk().first - before.first;
        const size_t bytes = Junk().second - before.second;
        // A burst of one second's worth, then the rate.
        EXPECT_LE(got, static_cast<int>(o.blocksPerSecond * (seconds + 1)));
        EXPECT_LE(bytes, static_cast<size_t>(o.bytesPerSecond * (seconds + 1)) + c.blockBytes);
        if (c.dropped) {
            EXPECT_GT(got, 0);
            EXPECT_LT(got, c.blocks / 2);
        } else {
            EXPECT_EQ(got, c.blocks) << "blocks within the rate are all delivered";
        }
        EXPECT_TRUE(HasPlayer(flooder.Id()));
    }
}

// The host in one namespace, its players in another, joined by a veth
// pair whose far end can be taken down: the players' network vanishes.
TEST_F(PeerGuardTest, PlayersWhoseNetworkVanishedLoseTheirPlaces) {
    NetNs host("gh"), away("ga");
    if (!host.ok() || !away.ok()) GTEST_SKIP() << "needs root and network namespaces";
    ASSERT_TRUE(host.Ip("link add wkph type veth peer name wkpa"));
    ASSERT_TRUE(host.Ip("link set wkpa netns " + away.name()));
    ASSERT_TRUE(host.Ip("addr add 10.215.7.1/24 dev wkph") && host.Ip("link set wkph up"));
    ASSERT_TRUE(away.Ip("addr add 10.215.7.2/24 dev wkpa") && away.Ip("link set wkpa up"));
    PeerHostOptions o;
    o.keepIdleS = 1;
    o.keepIntervalS = 1;
    o.keepCount = 2;
    o.userTimeoutMs = 2000;
    ASSERT_TRUE(host.Inside([&] { Host(o, "10.215.7.1"); }));
    ASSERT_GT(port_, 0);
    PeerClient idle, watching;
    ASSERT_TRUE(away.Inside([&] {
        for (int i = 0; i < 100 && idle.Join("10.215.7.1", port_, "WK_jan", "idle", 1000) != 0; ++i)
            std::this_thread::sleep_for(50ms);  // until the link carries traffic
        ASSERT_EQ(watching.Join("10.215.7.1", port_, "WK_jan", "watching", 5000), 0);
    }));
    ASSERT_TRUE(idle.Joined());
    // Full: a third player is refused.
    PeerClient third;
    ASSERT_TRUE(away.Inside(
        [&] { EXPECT_EQ(third.Join("10.215.7.1", port_, "WK_jan", "third", 5000), -3); }));
    ASSERT_TRUE(away.Ip("link set wkpa down"));
    // One is idle (found by keepalive), one is being sent frames (found by
    // the user time-out).
    const auto frame = std::make_shared<const std::vector<uint8_t>>(1000, 1);
    EXPECT_TRUE(PumpUntil(
        [&] {
            session_->Send(watching.Id(), frame);
            return session_->Players().size() == 1;
        },
        30s))
        << "the vanished players keep their places";
    ASSERT_TRUE(away.Ip("link set wkpa up"));
    PeerClient back;
    ASSERT_TRUE(
        away.Inside([&] { EXPECT_EQ(back.Join("10.215.7.1", port_, "WK_jan", "back", 5000), 0); }));
    session_->Close();
}

}  // namespace
}  // namespace wk::test
