/*
 * Exercises a flag that marks a job as running: claiming it, releasing it through a scope guard,
 * and waiting for it to clear from another thread or until a time-out.
 */
#include "platform/sync/busy_flag.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace wk {
namespace {

using namespace std::chrono_literals;

TEST(BusyFlag, TrySetRefusesASecondJob) {
    BusyFlag busy;
    EXPECT_FALSE(busy);
    EXPECT_TRUE(busy.TrySet());
    EXPECT_FALSE(busy.TrySet());
    busy.Clear();
    EXPECT_TRUE(busy.TrySet());
}

TEST(BusyFlag, TheGuardClearsOnEveryWayOut) {
    BusyFlag busy;
    try {
        BusyFlag::Guard g(busy);
        EXPECT_TRUE(busy.IsSet());
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(busy.IsSet());
    // An adopting guard takes over a flag that is already set, so the claim is made first and the
    // guard only does the clearing.
    ASSERT_TRUE(busy.TrySet());
    { BusyFlag::Guard adopted(busy, BusyFlag::kAdopt); }
    EXPECT_FALSE(busy.IsSet());
}

TEST(BusyFlag, AWaiterWakesWhenAnotherThreadClears) {
    BusyFlag busy(true);
    auto waiter = std::async(std::launch::async, [&] { return busy.WaitClearFor(60s); });
    // Gives the waiter time to block first; should it start late, it finds the flag clear and
    // still returns true.
    std::this_thread::sleep_for(10ms);
    busy.Clear();
    // Far below the time-out: the wait ended on the clear, not by timing out.
    ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(BusyFlag, AWaitTimesOutWhileTheFlagStaysSet) {
    BusyFlag busy(true);
    EXPECT_FALSE(busy.WaitClearFor(20ms));
    EXPECT_TRUE(busy.IsSet());
    busy.Assign(false);
    EXPECT_TRUE(busy.WaitClearFor(0ms));
}

}  // namespace
}  // namespace wk
