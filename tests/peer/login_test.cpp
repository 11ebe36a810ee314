// Peer logins counted by address on loopback: a guesser that joins, guesses
// once and leaves gets no more guesses judged than a patient one, and a
// user who mistypes once still gets in at the first right try.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/failed_logins.h"
#include "notify/internet.h"
#include "platform/peer/peer_message.h"
#include "platform/sync/clock.h"
#include "remote/peer_link_api.h"
#include "tests/peer/peer_test_util.h"
#include "tests/support/simulated_net.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

class PeerLoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("WK_PEER_PORT", "0", 1);
        net_->Set(true, "127.0.0.1");
        SetConnectionBackendFactory(SimulatedFactory(net_));
    }
    // The connection object and its link, counting failures in a table of
    // these rules under that clock.
    void Open(FailedLoginRules rules, const Clock* clock = nullptr) {
        logins_ = std::make_unique<FailedLogins>(rules, clock);
        internet_ = std::make_unique<TInternet>();
        link_ = new TDX_Play(internet_.get());
        internet_->Logins = logins_.get();
        internet_->PeerReadUser = [](std::string& u) {
            u = "jan";
            return 0;
        };
        internet_->PeerReadPassword = [](std::string& p) {
            p = "Secret12";
            return 0;
        };
        ASSERT_EQ(link_->Open("", 0, true, "WK_jan", "WK_"), 0);
        port_ = link_->ListenPort();
    }
    void TearDown() override {
        internet_.reset();
        SetConnectionBackendFactory({});
        ::unsetenv("WK_PEER_PORT");
    }
    std::unique_ptr<TestPeer> Join() {
        auto p = std::make_unique<TestPeer>();
        EXPECT_EQ(p->Join(port_), 0);
        EXPECT_TRUE(PumpUntil([&] { return link_->Players() == 2; }));
        EXPECT_EQ(link_->PlayerAddress(p->client.Id()), "127.0.0.1");
        return p;
    }
    void Leave(std::unique_ptr<TestPeer> p) {
        p.reset();
        EXPECT_TRUE(PumpUntil(
            [&] { return link_->Players() == 1 && internet_->PeerLoginsWaiting() == 0; }));
    }
    int Failures() { return logins_->Failures("127.0.0.1"); }

    std::shared_ptr<SimulatedConnection> net_ = std::make_shared<SimulatedConnection>();
    std::unique_ptr<FailedLogins> logins_;
    std::unique_ptr<TInternet> internet_;
    TDX_Play* link_ = nullptr;
    int port_ = 0;
};

TEST_F(PeerLoginTest, OneGuessPerConnectionFindsNoPasswordInAMinute) {
    // The program's rules under a clock the guesser moves: 50 ms to wait for
    // an answer per connection, as a fast guesser does, for a minute.
    FakeClock clock;
    Open(FailedLoginRules{}, &clock);
    constexpr int kRightAt = 100;
    int sent = 0;
    bool found = false;  // the right password, sent as guess 100
    for (auto elapsed = 0ms; elapsed < 60s; elapsed += 50ms) {
        auto p = Join();
        const int before = Failures();
        const bool right = ++sent == kRightAt;
        p->Send(kPeerLoginRequest, 0, right ? "janSecret12" : "jan" + std::to_string(sent));
        // Judged at once, or waiting for the address's turn.
        ASSERT_TRUE(PumpUntil([&] {
            return Failures() > before || internet_->PeerLoginsWaiting() > 0 ||
                   link_->IsAccepted(p->client.Id());
        }));
        clock.Advance(50ms);
        if (auto a = p->Next(0ms); a && a->type == kPeerLoginAccepted) found = true;
        Leave(std::move(p));
    }
    EXPECT_FALSE(found);
    // Three free tries, then one each time a delay has passed (0.5, 1, 2, 4,
    // 8, 16, then every 30 s): 10, or 11 when a turn comes within a guess's
    // 50 ms.
    EXPECT_LE(Failures(), 11);
    EXPECT_GE(Failures(), 10);
    RecordProperty("judged_in_a_minute", Failures());
}

TEST_F(PeerLoginTest, WhileTheAddressOwesADelayEvenTheRightLoginWaitsAndLeavingGivesUpTheTurn) {
    FailedLoginRules rules;
    rules.firstDelay = rules.maxDelay = std::chrono::hours(1);
    Open(rules);
    for (int i = 1; i <= 4; ++i) {
        auto p = Join();
        p->Send(kPeerLoginRequest, 0, "guess" + std::to_string(i));
        ASSERT_TRUE(PumpUntil([&] { return Failures() == i; }));
        if (i <= 3) {  // the free tries are answered at once
            auto a = p->Next();
            ASSERT_TRUE(a);
            EXPECT_EQ(a->type, kPeerLoginRejected);
        }
        Leave(std::move(p));
    }
    for (int i = 0; i < 5; ++i) {
        auto p = Join();
        p->Send(kPeerLoginRequest, 0, "janSecret12");
        ASSERT_TRUE(PumpUntil([&] { return internet_->PeerLoginsWaiting() == 1; }));
        EXPECT_FALSE(p->Next(0ms));
        Leave(std::move(p));
    }
    EXPECT_EQ(Failures(), 4);
}

TEST_F(PeerLoginTest, AUserWhoMistypesGetsInAtTheFirstRightTry) {
    Open(FailedLoginRules{});
    for (int wrong = 1; wrong <= 3; ++wrong) {
        SCOPED_TRACE(wrong);
        auto p = Join();
        for (int i = 0; i < wrong; ++i) {
            p->Send(kPeerLoginRequest, 0, "janSecret21");
            auto a = p->Next();
            ASSERT_TRUE(a);
            EXPECT_EQ(a->type, kPeerLoginRejected);
        }
        p->Send(kPeerLoginRequest, 0, "janSecret12");
        auto a = p->Next();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type, kPeerLoginAccepted);
        Leave(std::move(p));
        // Another address: this one's count is not the test's point.
        logins_ = std::make_unique<FailedLogins>();
        internet_->Logins = logins_.get();
    }
}

}  // namespace
}  // namespace wk::test
