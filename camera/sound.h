#pragma once
// The cameras' alarm sounds: "Kam1.wav" to "Kam16.wav" in AudioDir, loaded
// once when the main window is first activated and played on motion without
// waiting for their end. GUI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pcm.h"

namespace wk {

inline constexpr int kAlarmSoundCount = 16;
inline constexpr uint32_t kAlarmSoundGapMs = 2000;  // a camera's sound at most this often
inline constexpr int kAlarmBeepHz = 1000;
inline constexpr int kAlarmBeepMs = 100;

struct AlarmSound {
    std::string Name;                      // "Kam" + camera number
    std::shared_ptr<const PcmSound> Wave;  // nullptr when its file failed to load
};

// Opens the sound device of CurrentAudioOutput() and loads the 16 sounds
// from AudioDir. 0 when the device opened and all 16 loaded, -1 otherwise;
// the items added before a failure stay in the list. The caller sets SoundOK
// from the result.
int LoadAlarmSoundsImpl();
// Why the last load failed; "" after a load that succeeded.
const std::string& AlarmSoundsError();
// The list in load order: item i is the sound of camera index i.
const std::vector<AlarmSound>& AlarmSoundList();
// Empties the list (tests start from a known state).
void ClearAlarmSounds();

// Starts the sound of a camera index; a missing item plays nothing. Errors
// are swallowed.
void PlayAlarmSound(int cameraIndex);

// The sound of a motion alarm: with voiceOn and SoundOK, when this camera
// has played no sound yet or more than kAlarmSoundGapMs passed since
// lastSoundTick (tick difference, wrap-safe), lastSoundTick := now and the
// camera's sound starts. True when it was started. lastSoundTick is the
// camera's LastSoundTick; nullopt until its first sound.
bool PlayMotionSound(int cameraIndex, bool voiceOn, std::optional<uint32_t>& lastSoundTick);

// The motion alarm's beep, 1000 Hz for 100 ms, through the same output;
// returns at once.
void AlarmBeep();

}  // namespace wk
