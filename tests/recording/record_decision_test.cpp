// The recording's clip decision as a table: state, time, motion and limits
// in; the next state and what to do with the clips out.
#include "camera/record_decision.h"

#include <gtest/gtest.h>

namespace wk::test {
namespace {

// Runs the clip decision on plain values, with no camera, clock or files. A row holds the state,
// tick, motion flag and open-clip flag that go into DecideClip, then the three flags and the next
// state that must come out. No state passes from one row to the next, so a row's starting state
// stands for the whole history before it. A second table checks in the same way when SpaceCheckDue
// allows another look at the disk.
struct ClipCase {
    const char* name;
    uint8_t mode;
    // The four numbers are alarmPhase, clipStartTick, lastMotionTick and idleStartTick. A clip
    // ended at 6000 after motion at 4000 therefore leaves {0, 6000, 4000, 6000}.
    ClipState state;
    uint32_t now;
    // clipOpen is kept apart from the state because the two can disagree. In the last row
    // alarmPhase is 1 but no clip is open, so newClip is expected again while clipStartTick stays
    // 3000.
    bool motion, clipOpen;
    // Expected:
    bool endMotionClip, newClip, resetFrameTick;
    ClipState next;
};

// Clips of at most 10 s; a motion clip runs on 2 s after the last motion.
constexpr ClipLimits Limits(uint8_t mode) {
    // Both limits are inclusive: a clip begun at 1000 goes on at 10999 and is replaced at 11000,
    // and motion last seen at 4000 holds its clip at 5999 but not at 6000.
    return {mode, 10000, 2000};
}

TEST(RecordDecision, ClipsBeginAndEndByModeTimeAndMotion) {
    // In the tick wrap row the clip's age is 5000 - 0xFFFFF000 in unsigned arithmetic, which is
    // 4096 + 5000 = 9096 ms and still under 10000. Comparing the ticks directly instead of their
    // difference would break this row.
    const ClipCase cases[] = {
        {"no recording changes nothing",
         kRecordNone,
         {0, 100, 200, 300},
         50000,
         true,
         false,
         false,
         false,
         false,
         {0, 100, 200, 300}},
        {"continuous without a clip begins one",
         kRecordContinuous,
         {0, 0, 0, 0},
         1000,
         false,
         false,
         false,
         true,
         true,
         {0, 1000, 0, 0}},
        {"continuous inside the clip time goes on",
         kRecordContinuous,
         {0, 1000, 0, 0},
         10999,
         false,
         true,
         false,
         false,
         false,
         {0, 1000, 0, 0}},
        {"continuous at the clip time begins the next",
         kRecordContinuous,
         {0, 1000, 0, 0},
         11000,
         false,
         true,
         false,
         true,
         true,
         {0, 11000, 0, 0}},
        {"continuous across the tick wrap",
         kRecordContinuous,
         {0, 0xFFFFF000u, 0, 0},
         5000,
         false,
         true,
         false,
         false,
         false,
         {0, 0xFFFFF000u, 0, 0}},
        {"waiting without motion buffers on",
         kRecordOnMotion,
         {0, 0, 0, 500},
         3000,
         false,
         false,
         false,
         false,
         false,
         {0, 0, 0, 500}},
        {"motion begins a motion clip",
         kRecordOnMotion,
         {0, 0, 0, 500},
         3000,
         true,
         false,
         false,
         true,
         true,
         {1, 3000, 3000, 500}},
        {"motion inside the clip moves the last motion",
         kRecordOnMotion,
         {1, 3000, 3000, 500},
         4000,
         true,
         true,
         false,
         false,
         false,
         {1, 3000, 4000, 500}},
        {"quiet for less than the post-alarm time goes on",
         kRecordOnMotion,
         {1, 3000, 4000, 500},
         5999,
         false,
         true,
         false,
         false,
         false,
         {1, 3000, 4000, 500}},
        {"quiet for the post-alarm time ends the clip and waits",
         kRecordOnMotion,
         {1, 3000, 4000, 500},
         6000,
         false,
         true,
         true,
         false,
         true,
         {0, 6000, 4000, 6000}},
        {"a motion clip at the clip time ends and the next begins",
         kRecordOnMotion,
         {1, 3000, 12000, 500},
         13000,
         true,
         true,
         true,
         true,
         true,
         {1, 13000, 13000, 500}},
        {"a motion clip that could not be created is tried again",
         kRecordOnMotion,
         {1, 3000, 4000, 500},
         4500,
         true,
         false,
         false,
         true,
         false,
         {1, 3000, 4500, 500}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipDecision d = DecideClip(c.state, c.now, c.motion, c.clipOpen, Limits(c.mode));
        // These are EXPECT checks, so one wrong field does not hide the others, and the trace
        // names the row.
        EXPECT_EQ(d.endMotionClip, c.endMotionClip);
        EXPECT_EQ(d.newClip, c.newClip);
        EXPECT_EQ(d.resetFrameTick, c.resetFrameTick);
        EXPECT_EQ(d.next.alarmPhase, c.next.alarmPhase);
        EXPECT_EQ(d.next.clipStartTick, c.next.clipStartTick);
        EXPECT_EQ(d.next.lastMotionTick, c.next.lastMotionTick);
        EXPECT_EQ(d.next.idleStartTick, c.next.idleStartTick);
    }
}

TEST(RecordDecision, AFullDiskIsLookedAtOncePerRecordingInterval) {
    struct Case {
        // Without noSpace the ticks do not matter: the first row is due with no time passed at
        // all.
        bool noSpace;
        uint32_t now, lastCheck;
        double interval;
        bool due;
    };
    // Across the wrap, 100 - 0xFFFFFF00 gives 356 ms, which is past 200. In the last row 66 ms
    // have passed against 66.667, so cutting the interval down to a whole 66 would make the check
    // due too early.
    const Case cases[] = {
        {false, 1000, 1000, 200, true},       // room: every frame
        {true, 1199, 1000, 200, false},       // full: not before the interval
        {true, 1200, 1000, 200, true},        // full: once it has passed
        {true, 100, 0xFFFFFF00u, 200, true},  // across the tick wrap
        {true, 1066, 1000, 66.667, false},    // a fractional interval
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceCheckDue(c.noSpace, c.now, c.lastCheck, c.interval), c.due)
            << c.noSpace << " " << c.now << " " << c.lastCheck;
}

}  // namespace
}  // namespace wk::test
