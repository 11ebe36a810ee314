// The failed-login table's rules under a clock moved by hand.
#include "app/core/failed_logins.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sync/clock.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

FailedLoginRules Unbounded() {
    FailedLoginRules r;
    r.perSecond = 1e6;
    r.burst = 1000000;
    return r;
}

// Fails once for address when its turn has come, moving the clock to it.
ms FailWhenDue(FailedLogins& t, FakeClock& clock, const std::string& address) {
    for (;;) {
        const auto turn = t.Take(address, false);
        if (turn.taken) return turn.wait;
        clock.Advance(turn.wait);
    }
}

TEST(FailedLoginsTest, FailuresOfAnAddressAreAnsweredLaterAndLaterAndEvenARightLoginWaits) {
    // Near the wrap of the tick counter, which must not shorten a delay.
    FakeClock clock(0xffffffffu - 3000);
    FailedLogins t(Unbounded(), &clock);
    std::vector<long> delays;
    for (int i = 0; i < 11; ++i)
        delays.push_back(static_cast<long>(FailWhenDue(t, clock, "a").count()));
    EXPECT_EQ(delays,
              (std::vector<long>{0, 0, 0, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));

    // While the address owes its delay nothing of it is judged, right or
    // wrong; other addresses are not held up.
    for (bool right : {true, false}) {
        const auto turn = t.Take("a", right);
        EXPECT_FALSE(turn.taken);
        EXPECT_EQ(turn.wait, 30000ms);
    }
    EXPECT_TRUE(t.Take("b", false).taken);
    clock.Advance(29999ms);
    EXPECT_FALSE(t.Take("a", true).taken);
    clock.Advance(1ms);
    const auto right = t.Take("a", true);
    EXPECT_TRUE(right.taken);
    EXPECT_EQ(right.wait, 0ms);

    // A good login clears nothing: the next failure still waits the most.
    EXPECT_EQ(t.Failures("a"), 11);
    EXPECT_EQ(FailWhenDue(t, clock, "a"), 30000ms);
}

TEST(FailedLoginsTest, AUserWhoMistypesGetsInAtTheFirstRightTry) {
    FakeClock clock;
    FailedLogins t(Unbounded(), &clock);
    for (int wrong = 1; wrong <= 3; ++wrong) {
        SCOPED_TRACE(wrong);
        const std::string address = "10.0.0." + std::to_string(wrong);
        for (int i = 0; i < wrong; ++i) EXPECT_EQ(t.Take(address, false).wait, 0ms);
        const auto turn = t.Take(address, true);
        EXPECT_TRUE(turn.taken);
        EXPECT_EQ(turn.wait, 0ms);
    }
}

TEST(FailedLoginsTest, QuietAddressesAreForgottenOneByOneAndTheOldestGivesWay) {
    FakeClock clock;
    FailedLoginRules rules = Unbounded();
    rules.maxAddresses = 4;
    rules.forgetAfter = 60s;
    FailedLogins t(rules, &clock);
    for (const char* a : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(t.Take(a, false).taken);
        clock.Advance(10s);
    }
    // A right login keeps "a" the most recently seen.
    EXPECT_TRUE(t.Take("a", true).taken);
    EXPECT_TRUE(t.Take("e", false).taken);  // the table is full: "b" goes
    EXPECT_EQ(t.Addresses(), 4u);
    EXPECT_EQ(t.Failures("b"), 0);
    for (const char* a : {"a", "c", "d", "e"}) EXPECT_EQ(t.Failures(a), 1) << a;

    // After a quiet while, one by one as each grows old.
    clock.Advance(41s);  // "c" was seen 61 s ago, "d" 51 s ago
    EXPECT_TRUE(t.Take("f", true).taken);
    EXPECT_EQ(t.Addresses(), 3u);
    EXPECT_EQ(t.Failures("c"), 0);
    EXPECT_EQ(t.Failures("d"), 1);
    clock.Advance(60s);
    EXPECT_TRUE(t.Take("f", true).taken);
    EXPECT_EQ(t.Addresses(), 0u);
}

TEST(FailedLoginsTest, AllAddressesTogetherFailOnlySoOftenASecond) {
    FakeClock clock;
    FailedLoginRules rules;
    rules.perSecond = 2;
    rules.burst = 3;
    FailedLogins t(rules, &clock);
    int address = 0;
    auto fresh = [&] { return "10.1.0." + std::to_string(++address); };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.Take(fresh(), false).taken);
    // Spent: a right login from a new address waits too, or its quicker
    // answer would give it away.
    for (bool right : {false, true}) {
        const auto turn = t.Take(fresh(), right);
        EXPECT_FALSE(turn.taken);
        EXPECT_EQ(turn.wait, 500ms);
    }
    clock.Advance(500ms);
    EXPECT_TRUE(t.Take(fresh(), true).taken);  // a right login spends nothing
    EXPECT_TRUE(t.Take(fresh(), false).taken);
    EXPECT_FALSE(t.Take(fresh(), false).taken);
    // Over a minute of guessing from ever new addresses: about 2 a second.
    int judged = 0;
    for (int step = 0; step < 600; ++step) {
        clock.Advance(100ms);
        while (t.Take(fresh(), false).taken) ++judged;
    }
    EXPECT_EQ(judged, 120);
}

TEST(SameSecretTest, EveryByteCountsANulIncluded) {
    using namespace std::string_literals;
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Secret42", "Secret42", true},
        {"", "", true},
        {"Secret42\0x"s, "Secret42", false},
        {"Secret42", "Secret42\0"s, false},
        {"\0a"s, "\0b"s, false},
        {"secret42", "Secret42", false},
        {"Secret4", "Secret42", false},
        {"\xff", "\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameSecret(c.a, c.b), c.same) << c.a << "|" << c.b;
}

}  // namespace
}  // namespace wk::test
