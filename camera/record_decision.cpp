/*
 * Works out from a copy of the camera's recording state what one frame changes: it moves the phase
 * and ticks and raises flags but touches no file, so the caller must carry out the flags and store
 * the returned state.
 */
#include "camera/record_decision.h"

#include "platform/sync/clock.h"

namespace wk {

ClipDecision DecideClip(const ClipState& state, uint32_t now, bool motion, bool clipOpen,
                        const ClipLimits& limits) {
    ClipDecision d;
    d.next = state;
    ClipState& s = d.next;
    const auto begin = [&] {
        d.newClip = true;
        d.resetFrameTick = true;
        s.clipStartTick = now;
    };
    if (limits.mode == kRecordContinuous) {
        if (!clipOpen || TicksElapsed(now, s.clipStartTick, limits.clipMaxTime)) begin();
    } else if (limits.mode == kRecordOnMotion && s.alarmPhase == 0) {
        if (motion) {
            s.alarmPhase = 1;
            s.lastMotionTick = now;
            begin();
        }
    } else if (limits.mode == kRecordOnMotion) {
        // Tested before motion, so lasting motion is still cut at clipMaxTime; the new clip gets a
        // fresh postAlarmTime even if motion has stopped.
        if (TicksElapsed(now, s.clipStartTick, limits.clipMaxTime)) {
            d.endMotionClip = true;
            s.lastMotionTick = now;
            begin();
        } else if (motion) {
            s.lastMotionTick = now;
        } else if (TicksElapsed(now, s.lastMotionTick, limits.postAlarmTime)) {
            d.endMotionClip = true;
            s.alarmPhase = 0;
            s.idleStartTick = now;
            s.clipStartTick = now;
            d.resetFrameTick = true;
        }
        // A motion clip that could not be created is tried again.
        if (s.alarmPhase == 1 && !(clipOpen && !d.endMotionClip)) d.newClip = true;
    }
    return d;
}

bool SpaceCheckDue(bool noSpace, uint32_t now, uint32_t lastCheck, double recordInterval) {
    // The interval counts only after noSpace; otherwise lastCheck is ignored.
    return !noSpace || IntervalElapsed(now, lastCheck, recordInterval);
}

}  // namespace wk
