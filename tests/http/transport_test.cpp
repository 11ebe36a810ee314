// The libmicrohttpd listener against hostile clients on loopback, each from
// an address of 127.0.0.0/8 of its own: a crowd of slow connections from one
// address leaves room for every other, a request has a deadline that trickled
// bytes do not extend, and finished connections give back
// their sockets at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/http/http_server.h"
#include "tests/http/slow_clients.h"
#include "tests/support/test_name.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// One connection of the test's own, spoken to a piece at a time.
class Connection {
  public:
    Connection(const std::string& source, uint16_t port)
        : fd_(ConnectFrom(source, "127.0.0.1", port)) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Send(const std::string& text) {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 5000) == 1 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
                                               static_cast<ssize_t>(text.size());
    }
    // The next answer's status line, "" when the server closed or nothing came.
    std::string StatusLine(std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const size_t head = buffer_.find("\r\n\r\n");
            if (head != std::string::npos && buffer_.size() >= head + 4 + 2) {  // body "ok"
                const std::string line = buffer_.substr(0, buffer_.find("\r\n"));
                buffer_.erase(0, head + 4 + 2);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
            char buf[1024];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // True when the server closed the connection within timeout.
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }

  private:
    int fd_;
    std::string buffer_;
};

class TransportTest : public ::testing::Test {
  protected:
    void Start(const http::Limits& limits, const std::string& address = "127.0.0.1") {
        listener_ = http::MakeListener(limits);
        std::string why;
        ASSERT_TRUE(listener_->Start(
            address, 0,
            [this](const http::Request& q, http::Response& r) {
                if (q.path == "/gate") {
                    // Answers only when all expected requests are in.
                    ++atGate_;
                    WaitUntil([this] { return atGate_ >= gate_; }, 5s);
                }
                r.body = "ok";
            },
            &why))
            << why;
        port_ = listener_->Port();
    }
    void TearDown() override {
        if (listener_) listener_->Stop();
    }
    int Ask(const std::string& from) { return AskOnce("", from, "127.0.0.1", port_, "/", 5s); }

    std::unique_ptr<http::Listener> listener_;
    uint16_t port_ = 0;
    std::atomic<int> atGate_{0}, gate_{0};
};

class CrowdTest : public TransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CrowdTest, TwoThousandSlowClientsFromOneAddressLeaveRoomForEveryOther) {
    if (!EnsureDescriptors(5000)) GTEST_SKIP() << "needs 5000 file descriptors";
    // A deadline far off, so only the cap per address keeps the places free.
    http::Limits limits;
    limits.headerDeadline = 60s;
    ASSERT_NO_FATAL_FAILURE(Start(limits, GetParam()));
    const int baseline = SocketCount(getpid());

    SlowClients crowd;
    ASSERT_EQ(crowd.Open("", "127.0.0.2", "127.0.0.1", port_, 2000), 2000);
    crowd.Trickle();
    ASSERT_TRUE(WaitUntil([&] { return crowd.Settled() == 2000; }, 20s)) << crowd.Settled();
    // Connections the accept queue could not take at once are settled by
    // the kernel's SYN-ACK retries, seconds apart.
    ASSERT_TRUE(WaitUntil([&] { return crowd.Held() <= 16; }, 40s)) << crowd.Held();
    EXPECT_EQ(crowd.Held(), 16);

    for (int i = 0; i < 5; ++i) {
        crowd.Trickle();
        EXPECT_EQ(Ask("127.0.0.3"), 200) << "viewer " << i;
    }
    EXPECT_EQ(Ask("127.0.0.2"), 0) << "the crowd's own address is full";
    EXPECT_EQ(crowd.Held(), 16);

    // Once the crowd leaves, its address is served again and every socket
    // is given back without another client coming first.
    crowd.CloseAll();
    EXPECT_TRUE(WaitUntil([&] { return SocketCount(getpid()) == baseline; }))
        << SocketCount(getpid()) - baseline << " sockets still held";
    EXPECT_EQ(Ask("127.0.0.2"), 200);
}

// The listener on an IPv6 socket sees IPv4 clients as mapped addresses; each
// still counts as its own address.
INSTANTIATE_TEST_SUITE_P(Listeners, CrowdTest, ::testing::Values("127.0.0.1", "::ffff:127.0.0.1"),
                         [](const auto& tpi) { return test::TestNameOf(tpi.param); });

TEST_F(TransportTest, ARequestHasADeadlineThatBytesDoNotExtend) {
    http::Limits limits;
    limits.headerDeadline = 1s;
    ASSERT_NO_FATAL_FAILURE(Start(limits));

    // A byte every 50 ms, never the end of the request: cut, not answered.
    struct Slow {
        const char* what;
        const char* start;
        const char* byte;
    } slow[] = {
        {"headers", "GET /kam1.html HTTP/1.1\r\n", "X"},
        {"posted body", "POST /login_ok.html HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n",
         "a"},
    };
    SlowClients silent;
    ASSERT_EQ(silent.Open("", "127.0.0.3", "127.0.0.1", port_, 3), 3);
    for (const Slow& c : slow) {
        Connection trickler("127.0.0.2", port_);
        ASSERT_TRUE(trickler.Send(c.start)) << c.what;
        bool closed = false;
        for (int i = 0; i < 200 && !closed; ++i) {
            trickler.Send(c.byte);
            closed = trickler.ClosedWithin(50ms);
        }
        EXPECT_TRUE(closed) << "trickled " << c.what << " kept the connection for 10 s";
        EXPECT_EQ(trickler.StatusLine(1s), "") << c.what;
    }
    // Connections that never send a byte are cut as well.
    EXPECT_TRUE(WaitUntil([&] { return silent.Held() == 0; }));

    // Headers in pieces, whole within the deadline: answered.
    Connection pieces("127.0.0.4", port_);
    for (const char* piece : {"GET /kam1.html HTT", "P/1.1\r\nHo", "st: a\r\n", "\r\n"}) {
        ASSERT_TRUE(pieces.Send(piece));
        std::this_thread::sleep_for(50ms);  // the gaps between the pieces
    }
    EXPECT_EQ(pieces.StatusLine(), "HTTP/1.1 200 OK");
}

// Answers to a POST keep the connection open for a next request.
TEST_F(TransportTest, AKeptConnectionWaitsIdleForItsNextRequestButNotForEver) {
    http::Limits limits;
    limits.headerDeadline = 1s;
    limits.idleSeconds = 3;
    ASSERT_NO_FATAL_FAILURE(Start(limits));
    const std::string post =
        "POST /login_ok.html HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\na=1";

    // Idle longer than the header deadline, within the idle time: served.
    Connection kept("127.0.0.2", port_);
    ASSERT_TRUE(kept.Send(post));
    EXPECT_EQ(kept.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_FALSE(kept.ClosedWithin(2000ms));
    ASSERT_TRUE(kept.Send(post));
    EXPECT_EQ(kept.StatusLine(), "HTTP/1.1 200 OK");

    // A next request trickled a byte at a time: cut after the idle time and
    // the deadline, though every byte restarts the library's idle timer.
    Connection trickler("127.0.0.3", port_);
    ASSERT_TRUE(trickler.Send(post));
    EXPECT_EQ(trickler.StatusLine(), "HTTP/1.1 200 OK");
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
        trickler.Send(i == 0 ? "GET / HTTP/1.1\r\n" : "X");
        closed = trickler.ClosedWithin(50ms);
    }
    EXPECT_TRUE(closed) << "a trickled next request kept the connection for 10 s";
}

TEST_F(TransportTest, FinishedConnectionsGiveBackTheirSocketsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start(http::Limits{}));
    const int baseline = SocketCount(getpid());
    // Twelve answers that all end after the last connection came, so no
    // later client wakes the listener to tidy up.
    constexpr int kAskers = 12;
    gate_ = kAskers;
    std::vector<std::future<int>> askers;
    for (int i = 0; i < kAskers; ++i)
        askers.push_back(std::async(std::launch::async, [this] {
            return AskOnce("", "127.0.0.6", "127.0.0.1", port_, "/gate", 10s);
        }));
    for (auto& a : askers) EXPECT_EQ(a.get(), 200);
    EXPECT_TRUE(WaitUntil([&] { return SocketCount(getpid()) == baseline; }, 5s))
        << SocketCount(getpid()) - baseline << " finished sockets still held";
}

}  // namespace
}  // namespace wk::test
