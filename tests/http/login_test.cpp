// Logins against the server on loopback over plain sockets, each from a
// loopback address of the test's choosing: the Basic header taken byte for
// byte, and guesses sent all at once from one address judged one at a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/core/failed_logins.h"
#include "app/core/globals.h"
#include "notify/internet.h"
#include "platform/http/basic_auth.h"
#include "platform/system/unique_fd.h"
#include "remote/http_server_api.h"
#include "remote/peer_link_api.h"
#include "tests/http/http_support.h"
#include "tests/peer/peer_test_util.h"
#include "tests/support/simulated_net.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

template <class F>
bool WaitUntil(F done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// One request on a connection of its own from the loopback address from.
struct RawLogin {
    UniqueFd fd;
    std::string got;
    bool closed = false;

    RawLogin(const std::string& from, uint16_t port, const std::string& authorization) {
        fd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string q =
            "GET /login_ok.html HTTP/1.0\r\nAuthorization: " + authorization + "\r\n\r\n";
        EXPECT_EQ(::send(fd.get(), q.data(), q.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(q.size()));
    }
    // True once the status line has come (reads what is there, never waits).
    bool Answered() {
        char buf[4096];
        while (!closed) {
            const ssize_t n = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) closed = true;
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got.find("\r\n") != std::string::npos;
    }
    // The answer's status; -1 closed without one, 0 none in time.
    int Status(std::chrono::milliseconds timeout = 20s) {
        if (!WaitUntil([&] { return Answered() || closed; }, timeout)) return 0;
        return Answered() ? std::atoi(got.c_str() + 9) : -1;
    }
};

std::string Basic(const std::string& userPassword) {
    return http::BasicAuthorization(userPassword);
}

class LoginTest : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        StoreAccount("admin", "Secret12");
        Start(FailedLoginRules{});
    }
    void TearDown() override {
        server_.reset();
        ExeDirFixture::TearDown();
    }
    void Start(FailedLoginRules rules) {
        server_.reset();
        logins_ = std::make_unique<FailedLogins>(rules);
        server_ = std::make_unique<TSerwerHttp>(nullptr, logins_.get());
        server_->BindIP = "127.0.0.1";
        server_->Port = 0;
        server_->HtmlDir = WwwDir;
        server_->WmlDir = WapDir;
        server_->Cameras = &port_;
        ASSERT_TRUE(server_->SetActive(true)) << server_->LastError();
        port_number_ = server_->BoundPort();
    }
    int Ask(const std::string& from, const std::string& authorization) {
        return RawLogin(from, port_number_, authorization).Status();
    }

    FakeCameraPort port_{4};
    std::unique_ptr<FailedLogins> logins_;
    std::unique_ptr<TSerwerHttp> server_;
    uint16_t port_number_ = 0;
};

TEST_F(LoginTest, TheBasicHeaderIsComparedByteForByte) {
    const struct {
        std::string authorization;
        int status;
    } cases[] = {
        {Basic("admin:Secret12"), 200},
        {"basic   " + Basic("admin:Secret12").substr(6) + " ", 200},
        {Basic("admin:Secret12\0x"s), 401},
        {Basic("admin\0:Secret12"s), 401},
        {Basic("admin:Secret1"), 401},
        {Basic("adminSecret12"), 401},
        {Basic("admin:Secret12").erase(6, 1), 401},
        {Basic("admin:Secret12").replace(6, 1, "!"), 401},
        {"Bearer " + Basic("admin:Secret12").substr(6), 401},
        {"BasicYWRtaW46U2VjcmV0MTI=", 401},
    };
    int address = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorization);
        // Each from an address of its own: only the header is tried here.
        EXPECT_EQ(Ask("127.0.1." + std::to_string(++address), c.authorization), c.status);
    }
    EXPECT_EQ(http::ParseBasicAuth(Basic("a:b:c\0"s)),
              std::make_optional(std::make_pair("a"s, "b:c\0"s)));
}

TEST_F(LoginTest, AUserWhoMistypesGetsInAtTheFirstRightTry) {
    for (int wrong = 1; wrong <= 3; ++wrong) {
        SCOPED_TRACE(wrong);
        const std::string from = "127.0.2." + std::to_string(wrong);
        for (int i = 0; i < wrong; ++i) EXPECT_EQ(Ask(from, Basic("admin:secret12")), 401);
        EXPECT_EQ(Ask(from, Basic("admin:Secret12")), 200);
    }
}

TEST_F(LoginTest, GuessesSentAtOnceFromOneAddressAreJudgedOneAtATime) {
    // Delays long enough that nothing owed ends during the test.
    FailedLoginRules rules;
    rules.firstDelay = rules.maxDelay = std::chrono::hours(1);
    rules.perSecond = 1000;
    rules.burst = 1000;
    Start(rules);
    // As many as one address may have open at once, less the right login
    // below: more are refused at connect by the cap per address.
    constexpr int kGuesses = 15;
    std::vector<std::unique_ptr<RawLogin>> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.push_back(std::make_unique<RawLogin>("127.0.3.1", port_number_,
                                                     Basic("admin:guess" + std::to_string(i))));
    auto answered = [&] {
        int n = 0;
        for (auto& g : guesses) n += g->Answered();
        return n;
    };
    // The free tries are answered, the fourth failure owes its delay, and
    // every other guess waits for its turn.
    ASSERT_TRUE(WaitUntil([&] { return server_->LoginsWaiting() == kGuesses - 3; }))
        << server_->LoginsWaiting();
    ASSERT_TRUE(WaitUntil([&] { return answered() == 3; })) << answered();
    EXPECT_EQ(server_->LoginsWaiting(), kGuesses - 3);
    EXPECT_EQ(logins_->Failures("127.0.3.1"), 4);
    // The right password from there waits as well; another address is
    // served at once.
    RawLogin right("127.0.3.1", port_number_, Basic("admin:Secret12"));
    ASSERT_TRUE(WaitUntil([&] { return server_->LoginsWaiting() == kGuesses - 2; }));
    EXPECT_FALSE(right.Answered());
    EXPECT_EQ(Ask("127.0.3.2", Basic("admin:Secret12")), 200);

    // Stopping wakes them all; what was not judged is refused or closed.
    server_->SetActive(false);
    for (RawLogin* l : {&right, guesses.back().get(), guesses.front().get()}) {
        const int status = l->Status();
        EXPECT_TRUE(status == 401 || status == -1) << status;
    }
    EXPECT_EQ(logins_->Failures("127.0.3.1"), 4);
    EXPECT_EQ(server_->LoginsWaiting(), 0);
}

TEST_F(LoginTest, WebFailuresHoldUpThePeerLoginOfTheSameAddressAndAGoodLoginClearsNothing) {
    FailedLoginRules rules;
    rules.firstDelay = rules.maxDelay = std::chrono::hours(1);
    Start(rules);
    for (const char* password : {"a", "b", "c", "Secret12"})
        EXPECT_EQ(Ask("127.0.0.1", Basic(std::string("admin:") + password)),
                  *password == 'S' ? 200 : 401);
    RawLogin fourth("127.0.0.1", port_number_, Basic("admin:d"));
    ASSERT_TRUE(WaitUntil([&] { return logins_->Failures("127.0.0.1") == 4; }));

    // The peer link of the same program, counting in the same table.
    ::setenv("WK_PEER_PORT", "0", 1);
    auto net = std::make_shared<SimulatedConnection>();
    net->Set(true, "127.0.0.1");
    SetConnectionBackendFactory(SimulatedFactory(net));
    {
        TInternet internet;
        auto* link = new TDX_Play(&internet);
        internet.Logins = logins_.get();
        internet.PeerReadUser = [](std::string& u) {
            u = "admin";
            return 0;
        };
        internet.PeerReadPassword = [](std::string& p) {
            p = "Secret12";
            return 0;
        };
        ASSERT_EQ(link->Open("", 0, true, "WK_admin", "WK_"), 0);
        TestPeer peer;
        ASSERT_EQ(peer.Join(link->ListenPort(), "viewer", "WK_admin"), 0);
        peer.Send(kPeerLoginRequest, 0, "adminSecret12");
        EXPECT_TRUE(PumpUntil([&] { return internet.PeerLoginsWaiting() == 1; }));
        EXPECT_FALSE(peer.Next(0ms));
        EXPECT_FALSE(link->IsAccepted(peer.client.Id()));
    }
    SetConnectionBackendFactory({});
    ::unsetenv("WK_PEER_PORT");
    server_->SetActive(false);
    EXPECT_NE(fourth.Status(), 200);
}

}  // namespace
}  // namespace wk::test
