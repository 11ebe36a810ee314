/*
 * Checks the audio output, which takes sounds from callers, converts and mixes them on a thread of
 * its own and hands the result to a sink. Most tests give it a recording sink and read back the
 * streams, one for each time the device was opened. Play returns at once, so a test must call
 * WaitIdle before it looks at what was recorded. Further sinks hold the thread in a write, lend a
 * recorder that outlives the output, or drive real ALSA into a file.
 */
#include "platform/audio/audio_output.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "tests/sound/sound_test_util.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 10s;  // only reached when something hangs

// A device that holds the sound thread in its first write until let go.
class GateSink : public RecordingSink {
  public:
    // Only writes before Release are held, as open_ is never set back. The lock is dropped before
    // the base class records the frames, so it guards just the two flags.
    bool Write(const int16_t* samples, size_t frames) override {
        {
            std::unique_lock lock(m_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
        }
        return RecordingSink::Write(samples, frames);
    }
    // False means the sound thread did not reach the device within kWait.
    bool WaitEntered() {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, kWait, [this] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// A frame is one sample per channel, so a stereo sound of 1000 frames holds 2000 samples, all
// equal.
std::shared_ptr<const PcmSound> Constant(size_t frames, int16_t value, AudioFormat f = {}) {
    auto s = std::make_shared<PcmSound>();
    s->format = f;
    s->samples.assign(frames * static_cast<size_t>(f.channels), value);
    return s;
}

// The order of the members matters: sink takes the pointer while owned still has it, and output,
// built last, takes the ownership and leaves owned null.
struct Recorded {
    std::unique_ptr<RecordingSink> owned = std::make_unique<RecordingSink>();
    RecordingSink* sink = owned.get();
    AudioOutput output{std::move(owned)};
};

TEST(AudioOutput, PlaysASoundExactlyAndClosesTheDeviceAfterIt) {
    Recorded r;
    // Prepare converts to the output's format beforehand, so the recorded samples can be compared
    // one for one.
    const auto sound = r.output.Prepare(MakeTone(440, 250, {22050, 1}));
    EXPECT_EQ(sound->format, r.output.Format());
    r.output.Play(sound);
    ASSERT_TRUE(r.output.WaitIdle(kWait));
    const auto streams = r.sink->Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].format, r.output.Format());
    EXPECT_EQ(streams[0].samples, sound->samples);
    // Drained means the device was closed after playing out what it still held, so the end of the
    // sound is not cut.
    EXPECT_TRUE(streams[0].drained);
}

TEST(AudioOutput, ConvertsASoundOfAnotherFormatOnItsOwnThread) {
    Recorded r;
    r.output.Play(std::make_shared<const PcmSound>(MakeTone(440, 500, {22050, 1})));
    ASSERT_TRUE(r.output.WaitIdle(kWait));
    const auto streams = r.sink->Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].samples.size(), 24000u * 2);  // 0.5 s at 48 kHz stereo
}

// The caller is never held by the device; sounds that overlap are mixed
// with clipping, and a sound started again while it plays restarts.
TEST(AudioOutput, NeverWaitsForTheDeviceAndMixesWhatOverlaps) {
    auto owned = std::make_unique<GateSink>();
    GateSink* sink = owned.get();
    AudioOutput output(std::move(owned));
    const auto a = Constant(2000, 20000);
    const auto b = Constant(1000, 15000);

    // Runs on a second thread so that the test can time the calls and report a Play that blocks.
    auto plays = std::async(std::launch::async, [&] {
        output.Play(a);
        // By now the first block of 480 frames of a is in the device. What follows piles up behind
        // it and must come out mixed from the next block on.
        EXPECT_TRUE(sink->WaitEntered());  // the sound thread now hangs in the device
        output.Play(a);
        output.Play(b);
        output.Beep(1000, 20);
        output.Beep(1000, 20);
    });
    ASSERT_EQ(plays.wait_for(kWait), std::future_status::ready) << "Play waited for the device";
    sink->Release();
    ASSERT_TRUE(output.WaitIdle(kWait));

    const auto streams = sink->Streams();
    ASSERT_EQ(streams.size(), 1u);
    const PcmSound got{output.Format(), streams[0].samples};
    const std::vector<int16_t> left = test::Channel(got, 0);
    const PcmSound tone = MakeTone(1000, 20, output.Format());
    // 480 frames of a, then a again from its start mixed with b and one beep.
    ASSERT_EQ(left.size(), 480u + 2000u);
    for (size_t i = 0; i < left.size(); ++i) {
        // The sum is built in int and clipped at the end, as the mixer must do: a and b alone give
        // 35000, which becomes 32767. Two beeps were asked for, but only one is added, since the
        // second restarts the first. Samples are interleaved, so the left one of frame j is at 2 *
        // j.
        int expect = 20000;
        if (i >= 480) {
            const size_t j = i - 480;
            if (j < 1000) expect += 15000;
            if (j < tone.Frames()) expect += tone.samples[2 * j];
        }
        ASSERT_EQ(left[i], std::clamp(expect, -32768, 32767)) << "frame " << i;
    }
}

TEST(AudioOutput, DropsSoundsWhileThereIsNoDeviceAndPlaysWhenItIsBack) {
    Recorded r;
    r.sink->SetOpenFails(true);
    r.output.Play(Constant(100, 1));
    r.output.Beep(1000, 100);
    ASSERT_TRUE(r.output.WaitIdle(kWait));
    EXPECT_TRUE(r.sink->Streams().empty());
    // At least one, since both sounds may fall into the same attempt to open the device.
    EXPECT_GE(r.output.OpenFailures(), 1);

    r.sink->SetOpenFails(false);
    r.output.Play(Constant(100, 1));
    ASSERT_TRUE(r.output.WaitIdle(kWait));
    // One stream: the sounds asked for without a device were dropped, not kept for later.
    EXPECT_EQ(r.sink->Streams().size(), 1u);
}

// Lends the test's recorder to an output, so it outlives the output.
class LentSink : public AudioSink {
  public:
    explicit LentSink(RecordingSink& to) : to_(to) {}
    bool Available() override { return to_.Available(); }
    bool Open(const AudioFormat& f) override { return to_.Open(f); }
    bool Write(const int16_t* s, size_t n) override { return to_.Write(s, n); }
    void Close(bool drain) override { to_.Close(drain); }

  private:
    RecordingSink& to_;
};

TEST(AudioOutput, ClosesTheDeviceWhenDestroyedWhilePlaying) {
    RecordingSink sink;
    {
        AudioOutput output(std::make_unique<LentSink>(sink));
        output.Play(Constant(48000 * 60, 1));  // a minute of sound
        output.Beep(1000, 100);
    }
    EXPECT_FALSE(sink.IsOpen());
}

TEST(AudioOutput, ReportsWhetherTheSinkHasADevice) {
    EXPECT_TRUE(AudioOutput(std::make_unique<RecordingSink>(true)).DeviceAvailable());
    EXPECT_FALSE(AudioOutput(std::make_unique<RecordingSink>(false)).DeviceAvailable());
    EXPECT_FALSE(AudioOutput(std::make_unique<SilentSink>()).DeviceAvailable());
    // Names a sound card by number 97, which a machine is not expected to have.
    EXPECT_FALSE(AudioOutput(MakeAlsaSink("hw:97")).DeviceAvailable());
}

// The real ALSA back end, on alsa-lib's file plug-in: what the output plays
// lands in a WAV file that ffmpeg reads back sample for sample.
TEST(AlsaSink, WritesThePlayedSoundToTheDevice) {
    test::TempDir dir;
    const auto file = dir.path() / "played.wav";
    AudioOutput output(MakeAlsaSink("file:FILE=" + file.string() + ",FORMAT=wav"));
    if (!output.DeviceAvailable()) GTEST_SKIP() << "alsa-lib has no file plug-in configured";
    const auto sound = output.Prepare(MakeTone(660, 300, {22050, 1}));
    output.Play(sound);
    // The file is read while the output still exists, so this relies on the device being closed
    // once the output is idle.
    ASSERT_TRUE(output.WaitIdle(kWait));
    EXPECT_EQ(output.OpenFailures(), 0);

    // Skipping only here keeps the checks above in force on a machine without ffmpeg.
    if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
    const std::string info = test::RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 '" +
        file.string() + "'");
    EXPECT_EQ(info, "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    int rc = -1;
    const std::string raw = test::RunCommand(
        "ffmpeg -v error -i '" + file.string() + "' -f s16le -c:a pcm_s16le -", &rc);
    ASSERT_EQ(rc, 0);
    // The samples are compared as raw bytes with ffmpeg's little-endian output, so the test
    // expects a little-endian machine.
    const std::string expect(reinterpret_cast<const char*>(sound->samples.data()),
                             sound->samples.size() * sizeof(int16_t));
    EXPECT_EQ(raw, expect);
}

}  // namespace
}  // namespace wk
