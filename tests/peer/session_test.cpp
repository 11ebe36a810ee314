// The TCP session itself on loopback: framing, joining and enumeration,
// per-player queues that never hold up a sender, and streams that break
// the framing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/peer/peer_client.h"
#include "platform/peer/peer_message.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "tests/peer/peer_test_util.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// Traces the layout byte by byte: type 0x0107 becomes 07 01 00 00, camera -2 becomes fe ff ff ff,
// then come eight bytes of flag, the data size 3, the data and four zeros, 27 bytes in all.
TEST(PeerMessageTest, LayoutIsLittleEndianWithFourTrailingZeros) {
    const uint8_t data[3] = {0xaa, 0xbb, 0xcc};
    const auto m = BuildPeerMessage(0x0107, -2, 0x0102030405060708LL, data, 3);
    EXPECT_EQ(m,
              std::vector<uint8_t>({0x07, 0x01, 0, 0, 0xfe, 0xff, 0xff, 0xff, 8,    7, 6, 5, 4, 3,
                                    2,    1,    3, 0, 0,    0,    0xaa, 0xbb, 0xcc, 0, 0, 0, 0}));
    // 20 bytes of header, 5000 of data and 4 trailing zeros make 5024.
    EXPECT_EQ(BuildPeerMessage(7, 1, 1, std::vector<uint8_t>(5000).data(), 5000).size(), 5024u);
}

TEST(PeerMessageTest, BlocksThatAreNoMessage) {
    // Makes a block whose size field need not agree with its real length. An empty message has 24
    // bytes, so a total of 20 cuts off the trailing zeros and leaves the bare header.
    auto withSize = [](int32_t size, size_t total) {
        auto b = BuildPeerMessage(3, 1, 0, nullptr, 0);
        b.resize(total, 0);
        // The size field sits at offset 16, low byte first; -1 is written as four bytes of ff.
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<uint8_t>(size >> (8 * i));
        return b;
    };
    // In a block of 24 bytes 4 follow the header, so size 4 is accepted and size 5 is refused. The
    // bare header passes as well, so the parser does not insist on the trailing zeros.
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool message;
    } cases[] = {
        {"12 bytes", std::vector<uint8_t>(12), false},
        {"19 bytes", std::vector<uint8_t>(19), false},
        {"header only", withSize(0, 20), true},
        {"data size -1", withSize(-1, 24), false},
        {"data size one beyond", withSize(5, 24), false},
        {"data size exactly what follows", withSize(4, 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParsePeerMessage(c.block.data(), c.block.size()).has_value(), c.message);
    }
}

TEST(PeerWireTest, FramesSplitAnywhereComeOutWholeAndOversizeBreaksTheStream) {
    std::vector<uint8_t> stream;
    // The three frames carry 0, 100 and 200 bytes of data, so a frame without data is covered too.
    for (int i = 0; i < 3; ++i) {
        auto f = peerwire::EncodeData(static_cast<uint32_t>(i), std::string(100 * i, 'x').data(),
                                      static_cast<size_t>(100 * i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Chunks of 1 and 3 bytes split even the length field, while the last size hands over all
    // three frames in a single call.
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
        peerwire::FrameReader r(1000);
        std::vector<peerwire::Frame> out;
        for (size_t at = 0; at < stream.size(); at += chunk)
            ASSERT_TRUE(r.Feed(stream.data() + at, std::min(chunk, stream.size() - at), out));
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[2].kind, peerwire::kData);
        // 200 bytes of data plus four for the number given to EncodeData ahead of it.
        EXPECT_EQ(out[2].body.size(), 204u);
    }
    // Read low byte first, the first length is 0xfffffff0, far above the reader's limit of 1000.
    // The second is zero, which is refused too.
    const uint8_t huge[] = {0xf0, 0xff, 0xff, 0xff, peerwire::kData};
    const uint8_t empty[] = {0, 0, 0, 0};
    for (auto* bytes : {huge, empty}) {
        peerwire::FrameReader r(1000);
        std::vector<peerwire::Frame> out;
        // Only the four length bytes are fed, so the reader must refuse on the length alone,
        // before any of the body arrives.
        EXPECT_FALSE(r.Feed(bytes, 4, out));
        EXPECT_TRUE(r.Broken());
    }
}

class PeerSessionTest : public ::testing::Test {
  protected:
    // The caller sets limits and timeouts in o, while the address and names are fixed here. Must
    // run before a test uses port_, which is read from the session once it is open.
    void Host(PeerHostOptions o = {}) {
        o.bindIP = "127.0.0.1";
        o.sessionName = "WK_jan";
        o.playerName = "WK_";
        PeerSessionEvents ev;
        // The session may deliver from a thread other than the test's, so received_ is filled
        // under the mutex, and Received takes the same mutex to count.
        ev.message = [this](uint32_t from, std::vector<uint8_t> data) {
            std::lock_guard lock(mutex_);
            received_.emplace_back(from, std::move(data));
        };
        ASSERT_EQ(session_->Host(o, ev), 0);
        port_ = session_->ListenPort();
    }
    size_t Received() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    std::unique_ptr<PeerSession> session_ = MakeTcpPeerSession();
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> received_;
};

TEST_F(PeerSessionTest, EnumerationJoinAndRefusals) {
    Host();
    EXPECT_EQ(PeerClient::Enumerate("127.0.0.1", port_, 5000),
              std::optional<std::string>("WK_jan"));
    PeerClient wrong;
    // Asking for a session by another name gives -2, and the refused client must not show up in
    // the player list below.
    EXPECT_EQ(wrong.Join("127.0.0.1", port_, "WK_ewa", "viewer", 5000), -2);
    PeerClient a;
    ASSERT_EQ(a.Join("127.0.0.1", port_, "WK_jan", "viewer", 5000), 0);
    EXPECT_EQ(a.HostId(), session_->OwnId());
    EXPECT_NE(a.Id(), a.HostId());
    const auto players = session_->Players();
    // The host is itself a player and comes first, so a single joined client makes two. Neither
    // the enumeration nor the refused join has left an entry.
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].name, "WK_");
    EXPECT_EQ(players[1].id, a.Id());
    ASSERT_TRUE(a.Send({1, 2, 3}));
    // Send returning true does not mean that the host has the block yet, so the test waits for it
    // to arrive.
    EXPECT_TRUE(PumpUntil([&] { return Received() == 1; }));
    EXPECT_EQ(received_[0].first, a.Id());
    EXPECT_EQ(received_[0].second, std::vector<uint8_t>({1, 2, 3}));
    // A second session cannot take the same address and port.
    auto other = MakeTcpPeerSession();
    PeerHostOptions o;
    o.bindIP = "127.0.0.1";
    o.port = port_;
    // A port in use and an address that cannot be parsed give the same -4, and a failed Host
    // leaves the object fit for another try.
    EXPECT_EQ(other->Host(o, {}), -4);
    o.bindIP = "not an address";
    EXPECT_EQ(other->Host(o, {}), -4);
    // Nothing listens once the session is closed.
    session_->Close();
    EXPECT_FALSE(session_->IsOpen());
    EXPECT_FALSE(PeerClient::Enumerate("127.0.0.1", port_, 1000));
}

TEST_F(PeerSessionTest, APlayerThatStopsReadingLosesBlocksAndNeverHoldsUpAnother) {
    PeerHostOptions o;
    // Eight blocks of 64 KiB are 512 KiB, below the 1 MiB byte limit, so the block count is the
    // limit that the slow player's queue meets first.
    o.queueBlocks = 8;
    o.queueBytes = 1 << 20;
    Host(o);
    PeerClient slow, fast;
    ASSERT_EQ(slow.Join("127.0.0.1", port_, "WK_jan", "slow", 5000), 0);
    ASSERT_EQ(fast.Join("127.0.0.1", port_, "WK_jan", "fast", 5000), 0);
    // The slow player's socket buffers are kept small, so its queue fills.
    const int small = 4096;
    ::setsockopt(slow.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // 400 blocks of 64 KiB make 25 MiB, meant to be far more than the slow player's queue and
    // socket buffers can take in, so that some sends are refused.
    constexpr int kBlocks = 400;
    const auto block = std::make_shared<const std::vector<uint8_t>>(64 * 1024, 0x5a);
    std::atomic<int> fastGot{0};
    // Reads on a thread of its own because the test thread is busy sending. It gives up when
    // nothing comes for 10 seconds or the connection closes, so the join below cannot wait forever
    // on a silent session.
    std::thread reader([&] {
        while (fastGot < kBlocks) {
            auto e = fast.Receive(10000);
            if (!e || e->kind == PeerClient::Event::Closed) return;
            if (e->kind == PeerClient::Event::Data) ++fastGot;
        }
    });
    // A capture thread's sends: every one returns at once; the fast player
    // is only ever a few blocks behind.
    int refused = 0;
    for (int i = 0; i < kBlocks; ++i) {
        // The slow player gets one try per block and a refusal is just counted. The fast player's
        // send is repeated until accepted, so none of its blocks may be missing. If Send waited
        // for the slow player, this loop would stall.
        if (!session_->Send(slow.Id(), block)) ++refused;
        while (!session_->Send(fast.Id(), block)) std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(fastGot, kBlocks);
    EXPECT_GT(refused, 0);
    // At least, not exactly: refused counts the slow player's losses alone, while refusals to the
    // fast player before a retry may add to the session's own count.
    EXPECT_GE(session_->DroppedBlocks(), static_cast<uint64_t>(refused));
}

TEST_F(PeerSessionTest, BrokenStreamsAreDroppedWithoutHarm) {
    PeerHostOptions o;
    // The silent case ends only when the handshake time runs out, so it is cut to 200 ms, well
    // inside the 10 seconds the read below allows.
    o.handshakeMs = 200;
    Host(o);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: say nothing at all
    } cases[] = {
        {"a length of 4 GiB", {0xff, 0xff, 0xff, 0xff, peerwire::kData}},
        {"a length just above the limit", {0x01, 0x00, 0x01, 0x00, peerwire::kJoin}},  // 64 KiB + 1
        {"a zero length", {0, 0, 0, 0}},
        {"data before joining", peerwire::EncodeData(1, "x", 1)},
        {"a malformed join", peerwire::Encode(peerwire::kJoin, "\x09", 1)},
        {"silence", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A raw connection that speaks no proper join.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (!c.bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a connection already closed into an error, where
            // otherwise SIGPIPE would end the whole test program.
            ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.bytes.size()));
        }
        // The host closes it: the read sees the end.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char b;
        // Zero means that the host closed in an orderly way and sent nothing first. A timeout or a
        // reset would give -1, and an answer would give 1.
        EXPECT_EQ(::recv(fd, &b, 1, 0), 0);
        ::close(fd);
    }
    // The one player left is the host: no broken connection has become a player.
    EXPECT_EQ(session_->Players().size(), 1u);
    PeerClient ok;
    // After all the broken streams, the same session must still accept a proper join.
    EXPECT_EQ(ok.Join("127.0.0.1", port_, "WK_jan", "viewer", 5000), 0);
}

}  // namespace
}  // namespace wk::test
