/*
 * Mixes sounds from many threads into one stream on a worker thread. Play only queues into
 * pending_ and wakes the worker; Run then lets TakePending turn the queue into voices, MixBlock
 * sum one block of them, and the sink write it. The mutex mu_ guards the shared state and is
 * released around conversion and the worker's sink calls, so callers don't wait for the device.
 * The sink is opened when there is something to play and closed once nothing is left.
 */
#include "platform/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace wk {
namespace {

constexpr size_t kBlockFrames = 480;  // 10 ms at 48 kHz
constexpr size_t kMaxVoices = 32;

}  // namespace

AudioOutput::AudioOutput(std::unique_ptr<AudioSink> sink, AudioFormat format)
    : sink_(std::move(sink)), format_(format), worker_([this] { Run(); }) {}

AudioOutput::~AudioOutput() {
    {
        // stop_ is set under the lock so that the worker can't miss the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

bool AudioOutput::DeviceAvailable() {
    return sink_->Available();
}

std::shared_ptr<const PcmSound> AudioOutput::Prepare(const PcmSound& sound) const {
    if (sound.format == format_) return std::make_shared<const PcmSound>(sound);
    return std::make_shared<const PcmSound>(ConvertPcm(sound, format_));
}

void AudioOutput::Play(std::shared_ptr<const PcmSound> sound) {
    if (!sound) return;
    {
        std::lock_guard lock(mu_);
        if (stop_) return;
        pending_.push_back(std::move(sound));
    }
    wake_.notify_one();
}

void AudioOutput::Beep(int hz, int ms) {
    std::shared_ptr<const PcmSound> tone;
    {
        std::lock_guard lock(mu_);
        tone = beep_;
        if (!tone || beepHz_ != hz || beepMs_ != ms) tone.reset();
    }
    // The tone is made once per pitch and length; the same object lets a
    // beep that is still sounding start again instead of piling up.
    if (!tone) {
        // Made without the lock, so two threads may both build a tone; the one stored last is kept
        // for later beeps.
        tone = std::make_shared<const PcmSound>(MakeTone(hz, ms, format_));
        std::lock_guard lock(mu_);
        beep_ = tone;
        beepHz_ = hz;
        beepMs_ = ms;
    }
    Play(std::move(tone));
}

bool AudioOutput::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, timeout, [this] { return IdleLocked(); });
}

int AudioOutput::OpenFailures() const {
    std::lock_guard lock(mu_);
    return openFailures_;
}

// Moves new sounds into the mix; converts outside the lock so callers of Play
// are never held up by it.
void AudioOutput::TakePending(std::unique_lock<std::mutex>& lock) {
    std::vector<std::shared_ptr<const PcmSound>> fresh;
    fresh.swap(pending_);
    std::vector<Voice> ready;
    taking_ = true;  // not idle while the new sounds are neither pending nor playing
    lock.unlock();
    for (auto& s : fresh) {
        Voice v;
        v.pcm =
            s->format == format_ ? s : std::make_shared<const PcmSound>(ConvertPcm(*s, format_));
        v.source = std::move(s);
        ready.push_back(std::move(v));
    }
    lock.lock();
    taking_ = false;
    for (auto& v : ready) {
        // Sounds are matched by the object passed to Play, not by content: the same object starts
        // again, while two equal copies play together. The converted pcm would not do for this, as
        // each conversion makes a new object.
        auto same = std::find_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& w) { return w.source == v.source; });
        if (same != voices_.end()) {
            same->pos = 0;
            continue;
        }
        if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());  // the oldest gives way
        voices_.push_back(std::move(v));
    }
}

// Sums one block of every voice; the block is as long as the longest voice
// still needs, at most kBlockFrames. Finished voices leave the mix.
size_t AudioOutput::MixBlock(std::vector<int16_t>& block) {
    // With 1000 and 200 frames left in two voices, the block has 480 frames; the second voice adds
    // its 200 and then leaves the mix.
    size_t frames = 0;
    for (const Voice& v : voices_)
        frames = std::max(frames, std::min(kBlockFrames, v.pcm->Frames() - v.pos));
    const size_t ch = static_cast<size_t>(format_.channels);
    std::vector<int32_t>& sum = mix_;
    // 32 voices at full scale add up to about a million, which 32 bits hold easily and 16 would
    // not. The clamp below then turns 30000 + 10000 into 32767 instead of a wrapped negative
    // value.
    sum.assign(frames * ch, 0);
    for (Voice& v : voices_) {
        const size_t n = std::min(frames, v.pcm->Frames() - v.pos);
        const int16_t* src = v.pcm->samples.data() + v.pos * ch;
        for (size_t i = 0; i < n * ch; ++i) sum[i] += src[i];
        v.pos += n;
    }
    // A sound without frames leaves here as well, since its position 0 is already its end.
    std::erase_if(voices_, [](const Voice& v) { return v.pos >= v.pcm->Frames(); });
    block.resize(frames * ch);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX));
    return frames;
}

void AudioOutput::Run() {
    std::vector<int16_t> block;
    std::unique_lock lock(mu_);
    for (;;) {
        // While voices remain the condition holds at once, so the loop goes on block by block
        // without sleeping.
        wake_.wait(lock, [this] { return stop_ || !pending_.empty() || !voices_.empty(); });
        if (stop_) break;
        TakePending(lock);
        // The lock was released during the conversion, so a stop may have come in meanwhile.
        if (stop_) break;
        if (!sinkOpen_ && !voices_.empty()) {
            lock.unlock();
            const bool opened = sink_->Open(format_);
            lock.lock();
            if (!opened) {
                ++openFailures_;
                voices_.clear();  // no device: the sounds are dropped
            }
            sinkOpen_ = opened;
        }
        const size_t frames = voices_.empty() ? 0 : MixBlock(block);
        bool broken = false;
        if (frames > 0) {
            // Write may block until the device has room, and Play must be able to queue during
            // that time.
            lock.unlock();
            broken = !sink_->Write(block.data(), frames);
            lock.lock();
        }
        if (broken) voices_.clear();
        // pending_ is tested again because a sound may have arrived during Write; the open stream
        // then carries on with it. A broken stream is dropped, not drained.
        if (sinkOpen_ && voices_.empty() && pending_.empty()) {
            lock.unlock();
            sink_->Close(!broken);
            lock.lock();
            // Cleared only after Close returns, so WaitIdle does not report idle while the device
            // is still playing out.
            sinkOpen_ = false;
        }
        if (IdleLocked()) idle_.notify_all();
    }
    pending_.clear();
    voices_.clear();
    if (sinkOpen_) {
        lock.unlock();
        sink_->Close(false);
        lock.lock();
        sinkOpen_ = false;
    }
    idle_.notify_all();
}

namespace {

std::atomic<AudioOutput*> g_current{nullptr};

}  // namespace

AudioOutput& CurrentAudioOutput() {
    if (AudioOutput* o = g_current.load(std::memory_order_acquire)) return *o;
    // Built on the first call that finds no replacement set; C++ makes this initialization happen
    // once even with several threads.
    static AudioOutput system(MakeSystemSink());
    return system;
}

void SetCurrentAudioOutput(AudioOutput* output) {
    g_current.store(output, std::memory_order_release);
}

}  // namespace wk
