/*
 * Keeps one list of prepared sounds, indexed by camera, and plays from it through the current
 * audio output. Loading stops at the first failure and leaves the reason in g_error.
 * PlayMotionSound limits how often a camera sounds before it calls PlayAlarmSound, and exceptions
 * from playback end here.
 */
#include "camera/sound.h"

#include <exception>

#include "app/core/globals.h"
#include "platform/audio/audio_output.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

std::vector<AlarmSound> g_sounds;
std::string g_error;

int LoadFailed(std::string why) {
    g_error = std::move(why);
    return -1;
}

}  // namespace

int LoadAlarmSoundsImpl() {
    g_sounds.clear();
    g_error.clear();
    try {
        AudioOutput& output = CurrentAudioOutput();
        if (!output.DeviceAvailable()) return LoadFailed("no sound device");
        for (int i = 1; i <= kAlarmSoundCount; ++i) {
            // Added before loading, so a failed file leaves its item with a null Wave: if Kam3.wav
            // fails, the list ends at index 2.
            g_sounds.push_back({"Kam" + std::to_string(i), nullptr});
            const std::string path = AudioDir + "Kam" + std::to_string(i) + ".wav";
            PcmSound pcm;
            std::string why;
            if (!LoadWavFile(path, &pcm, &why)) return LoadFailed(path + ": " + why);
            g_sounds.back().Wave = output.Prepare(pcm);
        }
    } catch (const std::exception& e) {
        return LoadFailed(e.what());
    }
    return 0;
}

const std::string& AlarmSoundsError() {
    return g_error;
}

const std::vector<AlarmSound>& AlarmSoundList() {
    return g_sounds;
}

void ClearAlarmSounds() {
    g_sounds.clear();
    g_error.clear();
}

void PlayAlarmSound(int cameraIndex) {
    if (cameraIndex < 0 || static_cast<size_t>(cameraIndex) >= g_sounds.size()) return;
    try {
        CurrentAudioOutput().Play(g_sounds[static_cast<size_t>(cameraIndex)].Wave);
    } catch (...) {
        // An alarm never fails because of its sound.
    }
}

bool PlayMotionSound(int cameraIndex, bool voiceOn, std::optional<uint32_t>& lastSoundTick) {
    if (!voiceOn || !SoundOK) return false;
    const uint32_t now = GetTickCount();
    // Asking for 2001 ms means more than the 2000 ms gap must pass; an empty lastSoundTick skips
    // the test.
    if (lastSoundTick && !TicksElapsed(now, *lastSoundTick, kAlarmSoundGapMs + 1)) return false;
    // Set before playing, so a failed playback also uses up the gap.
    lastSoundTick = now;
    PlayAlarmSound(cameraIndex);
    return true;
}

void AlarmBeep() {
    try {
        CurrentAudioOutput().Beep(kAlarmBeepHz, kAlarmBeepMs);
    } catch (...) {
    }
}

}  // namespace wk
