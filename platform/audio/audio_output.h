#pragma once
// The sound output: sounds started from any thread are mixed on a worker
// thread of the output's own and written to its sink. Starting a sound never
// waits for the device. Sounds of several cameras play at the same time; a
// sound that is still playing starts again from its beginning.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/pcm.h"

namespace wk {

class AudioOutput {
  public:
    explicit AudioOutput(std::unique_ptr<AudioSink> sink, AudioFormat format = {});
    // Stops the worker; what still plays is dropped.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const AudioFormat& Format() const { return format_; }
    // Whether the sink has a device (the "open the sound device" step).
    bool DeviceAvailable();
    // The sound converted to the output's format, so playing it costs no
    // conversion later.
    std::shared_ptr<const PcmSound> Prepare(const PcmSound& sound) const;

    // Starts the sound and returns at once. When the device cannot be opened
    // the sound is dropped silently.
    void Play(std::shared_ptr<const PcmSound> sound);
    // A sine tone through the same output; returns at once.
    void Beep(int hz, int ms);

    // Waits until nothing plays and the sink is closed; false on time-out.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Streams the sink could not open (a missing device), for diagnostics.
    int OpenFailures() const;

  private:
    struct Voice {
        std::shared_ptr<const PcmSound> source;  // what the caller passed
        std::shared_ptr<const PcmSound> pcm;     // in the output format
        size_t pos = 0;                          // next frame
    };

    void Run();
    void TakePending(std::unique_lock<std::mutex>& lock);
    size_t MixBlock(std::vector<int16_t>& block);
    bool IdleLocked() const {
        return pending_.empty() && !taking_ && voices_.empty() && !sinkOpen_;
    }

    std::unique_ptr<AudioSink> sink_;
    const AudioFormat format_;

    mutable std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<const PcmSound>> pending_;
    std::vector<Voice> voices_;
    bool taking_ = false;
    bool sinkOpen_ = false;
    bool stop_ = false;
    int openFailures_ = 0;
    int beepHz_ = 0, beepMs_ = 0;
    std::shared_ptr<const PcmSound> beep_;
    std::vector<int32_t> mix_;  // worker only

    std::thread worker_;  // last: starts after everything above exists
};

// The program's output over MakeSystemSink(), made at first use, unless a
// test put another in place.
AudioOutput& CurrentAudioOutput();
// nullptr restores the program's output. The caller keeps ownership.
void SetCurrentAudioOutput(AudioOutput* output);

}  // namespace wk
