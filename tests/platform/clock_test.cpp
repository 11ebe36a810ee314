/*
 * Checks tick arithmetic over the 32-bit wrap and the replacement of the process-wide clock by a
 * fake one.
 */
#include "platform/sync/clock.h"

#include <gtest/gtest.h>

namespace wk {
namespace {

TEST(TicksElapsed, SurvivesTheWrapOfTheCounter) {
    struct Case {
        uint32_t now, since, ms;
        bool elapsed;
    };
    const Case cases[] = {
        {1000, 0, 1000, true},       {999, 0, 1000, false},
        {5, 0xFFFFFFF0u, 20, true},  // 21 ms across the wrap
        {5, 0xFFFFFFF0u, 22, false}, {0, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicksElapsed(c.now, c.since, c.ms), c.elapsed)
            << c.now << " " << c.since << " " << c.ms;
}

TEST(FakeClock, BecomesTheCurrentClockUntilReset) {
    // Starts on the last tick before the wrap, so advancing by 2 gives 1.
    FakeClock fake(0xFFFFFFFFu);
    SetCurrentClock(&fake);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    fake.Advance(std::chrono::milliseconds(2));
    EXPECT_EQ(GetTickCount(), 1u);
    // The fake lives on this stack frame, so it must be uninstalled before the test returns.
    SetCurrentClock(nullptr);
    EXPECT_EQ(&CurrentClock(), &SystemClock());
}

}  // namespace
}  // namespace wk
