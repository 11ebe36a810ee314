#pragma once
// The recording's decisions for one captured frame, as plain functions of
// the camera's recording state, the time, the motion and the limits. The
// camera applies them (TObrazKam::RecordFrame); the clip writing stays
// there.
#include <cstdint>

namespace wk {

// Record modes ("Zapis").
inline constexpr uint8_t kRecordNone = 0, kRecordContinuous = 1, kRecordOnMotion = 2;

struct ClipState {
    uint8_t alarmPhase = 0;  // on motion: 0 waiting (pre-alarm buffering), 1 a clip runs
    uint32_t clipStartTick = 0;
    uint32_t lastMotionTick = 0;
    uint32_t idleStartTick = 0;
};

struct ClipLimits {
    uint8_t mode = kRecordNone;
    uint32_t clipMaxTime = 600000;  // ms a clip may run
    uint32_t postAlarmTime = 5000;  // ms a motion clip runs on after the last motion
};

struct ClipDecision {
    ClipState next;
    bool endMotionClip = false;   // close the motion clip and write the pre-alarm frames
    bool newClip = false;         // close any clip and begin the next one
    bool resetFrameTick = false;  // the next frame is recorded at once
};

// clipOpen: a clip file is being written now.
ClipDecision DecideClip(const ClipState& state, uint32_t now, bool motion, bool clipOpen,
                        const ClipLimits& limits);

// Whether this frame reads the free space: every frame while there was
// room; once per recording interval after there was too little and nothing
// could be deleted (noSpace), so a full disk costs neither a cleanup nor a
// compression on every captured frame.
bool SpaceCheckDue(bool noSpace, uint32_t now, uint32_t lastCheck, double recordInterval);

}  // namespace wk
