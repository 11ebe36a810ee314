// The pre-alarm window counted on the recording interval's grid: real frame
// ticks come a millisecond early or late, and that must not add a frame.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/fifo.h"

namespace wk {
namespace {

TEST(PreAlarmWindow, HoldsTheWindowOverTheIntervalWhateverTheJitter) {
    struct Case {
        const char* name;
        double interval;
        int jitter[3];  // ms added to successive grid ticks, in turn
        int64_t frames;
    };
    const Case cases[] = {
        {"on the grid", 200, {0, 0, 0}, 25},
        {"a millisecond early and late", 200, {0, -1, 1}, 25},
        {"early on every other frame", 200, {-1, 0, -1}, 25},
        {"three frames a second", 1000.0 / 3, {0, 1, -1}, 15},
        {"early and late by almost a quarter frame", 200, {0, 45, -45}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFifo fifo;
        const char byte = 'f';
        const uint32_t start = 0xFFFFF000u;  // across the wrap of the tick counter
        for (int i = 0; i < 100; ++i) {
            const uint32_t tick = start + static_cast<uint32_t>(std::lround(i * c.interval)) +
                                  static_cast<uint32_t>(c.jitter[i % 3]);
            ASSERT_EQ(fifo.AddToWindow(false, 1, {}, &byte, 5000, tick, c.interval), 0);
            if (i >= c.frames) {
                ASSERT_EQ(fifo.Count(), c.frames) << "frame " << i;
            }
        }
        EXPECT_EQ(fifo.Count(), c.frames);
    }
}

}  // namespace
}  // namespace wk
