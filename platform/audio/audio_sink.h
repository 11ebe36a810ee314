#pragma once
// Where mixed sound goes: an ALSA device, nowhere, or a recorder for tests.
// Only the output's worker thread calls Open, Write and Close; Available may
// be called from any thread meanwhile.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/pcm.h"

namespace wk {

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // Whether a device can be opened now; the sound set-up asks this once.
    virtual bool Available() = 0;
    // Starts a stream of signed 16-bit interleaved frames.
    virtual bool Open(const AudioFormat& format) = 0;
    // Blocks while the device is full. False when the stream broke.
    virtual bool Write(const int16_t* samples, size_t frames) = 0;
    // Ends the stream: plays out what was written (drain) or drops it.
    virtual void Close(bool drain) = 0;
};

// ALSA playback on the named PCM ("default" reaches PipeWire or PulseAudio
// through their ALSA plug-ins where they run).
std::unique_ptr<AudioSink> MakeAlsaSink(const std::string& device = "default");

// The sink of the program: ALSA on the device named by the environment
// variable WK_AUDIO_DEVICE ("default" when unset), or a silent sink when it
// is "none".
std::unique_ptr<AudioSink> MakeSystemSink();

// Takes every stream and plays nothing; reports no device.
class SilentSink : public AudioSink {
  public:
    bool Available() override { return false; }
    bool Open(const AudioFormat&) override { return true; }
    bool Write(const int16_t*, size_t) override { return true; }
    void Close(bool) override {}
};

}  // namespace wk
