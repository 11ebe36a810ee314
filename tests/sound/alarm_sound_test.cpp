/*
 * Checks the alarm sounds of the sixteen cameras: loading them from the language's folder, playing
 * one on motion at most every 2 s, and the plain beep. The fixture gives each test a temporary
 * program folder, a fake clock and an output that writes to a recording sink. A test writes WAV
 * files, loads them into the global list, asks for sounds and then compares the recorded streams
 * with the list. The clock moves only by hand, while the output plays on in real time, so results
 * are read only after it has fallen idle.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/globals.h"
#include "camera/sound.h"
#include "platform/audio/audio_output.h"
#include "platform/sync/clock.h"
#include "tests/sound/sound_test_util.h"
#include "tests/sound/wav_bytes.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program folder with a recording sound output and a clock moved by hand.
class AlarmSoundTest : public test::ExeDirFixture {
  protected:
    void SetUp() override {
        test::ExeDirFixture::SetUp();
        SetCurrentClock(&clock_);
        NewOutput();
        ClearAlarmSounds();
    }
    // Starts with an empty recording. The global pointer is cleared before the old output is
    // destroyed, so nothing can reach a dead one. sink_ stays a plain pointer because the output
    // takes ownership; it is valid only until the next call or TearDown.
    void NewOutput() {
        SetCurrentAudioOutput(nullptr);
        output_.reset();
        auto owned = std::make_unique<RecordingSink>();
        sink_ = owned.get();
        output_ = std::make_unique<AudioOutput>(std::move(owned));
        SetCurrentAudioOutput(output_.get());
    }
    void TearDown() override {
        ClearAlarmSounds();
        SetCurrentAudioOutput(nullptr);
        output_.reset();
        SetCurrentClock(nullptr);
        test::ExeDirFixture::TearDown();
    }

    // The sound folder depends on the language, so the folders are set again after LangIndex
    // changes. It builds on the current ExeDir, so a test with a folder of its own must set that
    // first.
    void UseLanguage(int lang) {
        LangIndex = lang;
        SetProgramFolders(ExeDir);
    }
    // "Kam1.wav" to "Kam16.wav", each its own pitch, in folder.
    static void WriteSounds(const fs::path& folder, int missing = 0, int broken = 0) {
        fs::create_directories(folder);
        // Pitches run from 350 Hz for Kam1 to 1100 Hz for Kam16, so no two files hold the same
        // samples. Counting from 1 lets 0 in missing or broken mean no such file.
        for (int i = 1; i <= kAlarmSoundCount; ++i) {
            if (i == missing) continue;
            test::WavSpec w;
            w.data = test::Samples16(MakeTone(300 + 50 * i, 120, {22050, 1}).samples);
            const std::string bytes =
                i == broken ? std::string("not a wave file") : test::MakeWav(w);
            test::WriteFileBytes(folder / ("Kam" + std::to_string(i) + ".wav"), bytes);
        }
    }
    // Waiting for idle first makes the list complete. Sounds still playing together would share
    // one stream.
    std::vector<RecordingSink::Stream> Played() {
        EXPECT_TRUE(output_->WaitIdle(10s));
        return sink_->Streams();
    }

    FakeClock clock_{0};
    RecordingSink* sink_ = nullptr;
    std::unique_ptr<AudioOutput> output_;
};

TEST_F(AlarmSoundTest, LoadsAllSixteenOrFailsWhole) {
    struct Case {
        const char* name;
        int lang;
        const char* folder;  // where the files are
        int missing = 0, broken = 0;
        bool device = true;
        int result;
        size_t items;   // in the list afterwards
        size_t loaded;  // of them with their sound
        const char* error = "";
    };
    // Loading goes in order and stops at the first bad file, whose entry stays in the list without
    // a sound. With camera 7 missing that gives 7 items, 6 of them loaded; in the wrong folder 1
    // item and none loaded. Without a device no file is tried, so the list is empty.
    const Case cases[] = {
        {"all sixteen, Polish", 0, "Audio", 0, 0, true, 0, 16, 16},
        {"camera 7 missing", 0, "Audio", 7, 0, true, -1, 7, 6, "Kam7.wav"},
        {"camera 7 not a wave file", 0, "Audio", 0, 7, true, -1, 7, 6, "Kam7.wav"},
        {"the last one missing", 0, "Audio", 16, 0, true, -1, 16, 15, "Kam16.wav"},
        {"no sound device", 0, "Audio", 0, 0, false, -1, 0, 0, "no sound device"},
        {"English reads Audio_ang", 1, "Audio_ang", 0, 0, true, 0, 16, 16},
        {"Norwegian reads Audio_nor", 2, "Audio_nor", 0, 0, true, 0, 16, 16},
        {"English does not read the Polish folder", 1, "Audio", 0, 0, true, -1, 1, 0,
         "Audio_ang/Kam1.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir exe;
        // Sets ExeDir, which UseLanguage reads on the next line; the other way round the row would
        // look in the fixture's folder.
        SetProgramFolders(exe.str());
        UseLanguage(c.lang);
        WriteSounds(exe.path() / c.folder, c.missing, c.broken);
        NewOutput();
        sink_->SetAvailable(c.device);

        SoundOK = LoadAlarmSoundsImpl() == 0;  // as the main window does
        EXPECT_EQ(SoundOK, c.result == 0);
        EXPECT_NE(AlarmSoundsError().find(c.error), std::string::npos) << AlarmSoundsError();
        const auto& list = AlarmSoundList();
        ASSERT_EQ(list.size(), c.items);
        size_t loaded = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].Name, "Kam" + std::to_string(i + 1));
            if (!list[i].Wave) continue;
            ++loaded;
            EXPECT_EQ(list[i].Wave->format, output_->Format());  // made ready for the device
        }
        EXPECT_EQ(loaded, c.loaded);

        // A failed load silences every camera, also those whose sound loaded.
        std::optional<uint32_t> last[kAlarmSoundCount];
        // Each camera starts with an empty last tick, so the 2 s gap cannot be the reason for a
        // refusal here.
        for (int cam = 0; cam < kAlarmSoundCount; ++cam)
            EXPECT_EQ(PlayMotionSound(cam, true, last[cam]), c.result == 0);
        // Sixteen sounds started together may be mixed into one stream, so only whether something
        // played is checked, not how many.
        EXPECT_EQ(Played().empty(), c.result != 0);
    }
}

// The sound of a motion alarm plays at most once per 2 s per camera. Every
// run waits for the output to fall idle, so each sound that played is one
// stream of the recording sink, and its samples tell whose it was.
TEST_F(AlarmSoundTest, MotionSoundPlaysAtMostOncePerTwoSecondsPerCamera) {
    struct Run {
        uint32_t atMs;  // from the start tick
        int camera = 0;
        bool played;
        bool voiceOn = true;
    };
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<Run> runs;
    };
    // The gap must be more than 2000 ms, so on a 200 ms grid the sound returns after 2200 ms: at
    // 2000 the difference is exactly 2000 and fails, at 2200 it plays, at 4200 it fails again and
    // at 4400 it plays.
    std::vector<Run> every200ms;
    for (uint32_t t = 0; t <= 5000; t += 200)
        every200ms.push_back({t, 0, t == 0 || t == 2200 || t == 4400});
    // The start 0xFFFFFF00 lies 256 ms before the wrap. The run at 1500 ms sees tick 1244, yet the
    // unsigned difference is still 1500, so it stays silent. Start 0 shows that a last tick of 0
    // counts as a real time, not as "never played".
    const std::vector<Case> cases = {
        {"runs 1 s apart, then 2.5 s after the first",
         5000,
         {{0, 0, true}, {1000, 0, false}, {2500, 0, true}}},
        {"2000 ms is not more than 2000 ms",
         5000,
         {{0, 0, true}, {2000, 0, false}, {2001, 0, true}}},
        {"a lasting motion seen every 200 ms", 5000, every200ms},
        {"the first sound plays at tick 0", 0, {{0, 0, true}, {1999, 0, false}}},
        {"across the wrap of the tick counter",
         0xFFFFFF00u,
         {{0, 0, true}, {1500, 0, false}, {2001, 0, true}}},
        {"each camera keeps its own time",
         5000,
         {{0, 0, true},
          {500, 1, true},
          {1000, 0, false},
          {2001, 0, true},
          {2400, 1, false},
          {2600, 1, true},
          {2700, 15, true}}},
        {"sound off plays nothing and starts no gap",
         5000,
         {{0, 2, false, false}, {100, 2, true}, {200, 2, false, false}, {2200, 2, true}}},
    };
    WriteSounds(AudioDir);
    ASSERT_EQ(LoadAlarmSoundsImpl(), 0) << AlarmSoundsError();
    SoundOK = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewOutput();
        // The subtraction wraps in 32 bits, so the clock only ever moves forward. Going from tick
        // 10000 to 5000 means advancing by 4294962296 ms.
        clock_.Advance(std::chrono::milliseconds(static_cast<uint32_t>(c.start - GetTickCount())));
        std::optional<uint32_t> lastSoundTick[kAlarmSoundCount];
        std::vector<int> expected;  // cameras whose sound played, in order
        uint32_t elapsed = 0;
        for (const Run& r : c.runs) {
            // Both values are unsigned, so the runs of a case must be in rising order of atMs.
            clock_.Advance(std::chrono::milliseconds(r.atMs - elapsed));
            elapsed = r.atMs;
            SCOPED_TRACE("at " + std::to_string(r.atMs) + " ms, camera index " +
                         std::to_string(r.camera));
            // The last tick goes in by reference and is written when a sound plays. The array
            // lives for one case, so no gap carries over into the next.
            EXPECT_EQ(PlayMotionSound(r.camera, r.voiceOn, lastSoundTick[r.camera]), r.played);
            if (r.played) {
                EXPECT_EQ(lastSoundTick[r.camera], GetTickCount());
                expected.push_back(r.camera);
            }
            // Stops the case at the first wrong count. It also keeps the index into streams below
            // in range.
            ASSERT_EQ(Played().size(), expected.size());
        }
        const auto streams = Played();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(streams[i].samples,
                      AlarmSoundList()[static_cast<size_t>(expected[i])].Wave->samples)
                << "stream " << i << " is not the sound of camera index " << expected[i];
    }
}

TEST_F(AlarmSoundTest, MotionSoundNeedsTheLoadedSounds) {
    WriteSounds(AudioDir);
    std::optional<uint32_t> last;
    EXPECT_FALSE(PlayMotionSound(0, true, last)) << "SoundOK is false before the load";
    ASSERT_EQ(LoadAlarmSoundsImpl(), 0);
    SoundOK = true;
    EXPECT_FALSE(last.has_value());
    // SoundOK stays true while the list becomes empty, so the call after it passes the check and
    // finds no sound.
    ClearAlarmSounds();
    EXPECT_TRUE(PlayMotionSound(0, true, last));  // counts as played; nothing to play
    // The two indices just outside 0 to 15 must be ignored without a sound.
    PlayAlarmSound(-1);
    PlayAlarmSound(16);
    EXPECT_TRUE(Played().empty());
}

TEST_F(AlarmSoundTest, BeepIsAShortToneThroughTheSameOutputWithoutSounds) {
    AlarmBeep();
    const auto streams = Played();
    ASSERT_EQ(streams.size(), 1u);
    const PcmSound beep{streams[0].format, streams[0].samples};
    EXPECT_EQ(beep.Frames(), static_cast<size_t>(output_->Format().rate / 10));  // 100 ms
    // A tone crosses zero twice per cycle: 1000 Hz for 100 ms is 100 cycles, so 200 crossings,
    // with 2 to spare for the ends.
    EXPECT_NEAR(test::ZeroCrossings(beep, 0), 200, 2);                           // 1000 Hz
}

}  // namespace
}  // namespace wk
