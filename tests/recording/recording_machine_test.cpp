// The recording state machine against a fake clock: frames every 40 ms,
// recorded at 5 frames a second, motion at known times.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "tests/recording/camera_fixture.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using test::AviHeaderFrames;

class RecordingMachineTest : public test::CameraFixture {
  protected:
    // Frames of each clip by name order, read from their headers.
    std::vector<uint32_t> ClipFrames() {
        std::vector<uint32_t> frames;
        for (const auto& c : Clips()) frames.push_back(AviHeaderFrames(c));
        return frames;
    }
    // Motion recording from the start: no clips, the clock at its start.
    TObrazKam& FreshMotionCamera() {
        cam_.reset();
        fs::remove_all(FilmsDir);
        fs::create_directories(FilmsDir);
        SetTick(1000);
        fedMs_ = 0;
        TObrazKam& cam = MakeCamera();
        SetRecording(cam, 2);
        return cam;
    }
    static std::string Name(int secondsAfterEpoch, const char* suffix = "") {
        return MakeMediaFileName(0, "", "", std::string(suffix) + ".avi",
                                 test::TestEpoch() + std::chrono::seconds(secondsAfterEpoch));
    }
};

struct Span {
    int from, to;  // ms since feeding began, [from, to)
};

struct MotionCase {
    const char* name;
    int clipMaxMs;
    int startMs;  // frames begin this long after the reset
    std::vector<Span> motion;
    int runMs;
    bool ftpOn;
    bool channel3Busy;
    // Clips in name order: the name's second after the epoch, its suffix,
    // and its frames.
    struct Clip {
        int second;
        const char* suffix;
        uint32_t frames;
    };
    std::vector<Clip> clips;
    std::vector<std::string> uploads3, uploads4;  // file names (by clip index "#n")
};

TEST_F(RecordingMachineTest, MotionRecordingCases) {
    // Frame times are 40 ms apart from 40; a recorded frame every 200 ms.
    // The window holds 25 frames (5 s); the post-alarm time is 5 s.
    const std::vector<MotionCase> cases = {
        {"motion 2 s, then none: pre-alarm clip first, motion clip ends 5 s after the last motion",
         600000,
         0,
         {{8000, 10000}},
         17000,
         true,
         false,
         // pre-alarm frames 3040..7840; motion clip 8000..14800 (35 frames)
         {{3, "", 25}, {8, "", 35}},
         {"#0"},
         {"#1"}},
        {"no upload without Zezw FTP",
         600000,
         0,
         {{8000, 10000}},
         17000,
         false,
         false,
         {{3, "", 25}, {8, "", 35}},
         {},
         {}},
        {"a busy clip channel drops both uploads; both clips stay",
         600000,
         0,
         {{8000, 10000}},
         17000,
         true,
         true,
         {{3, "", 25}, {8, "", 35}},
         {},
         {}},
        {"motion in the second the waiting began: two files, the pre-alarm one numbered",
         600000,
         0,
         {{300, 500}},
         6000,
         true,
         false,
         // buffered 40, 240; motion clip 320..5320 (26 frames), ends at 5480;
         // " (2)" sorts first
         {{0, " (2)", 2}, {0, "", 26}},
         {"#0"},
         {"#1"}},
        {"frames begin 6 s after the reset: the window fills again",
         600000,
         6000,
         {{9000, 9200}},
         15000,
         true,
         false,
         // buffered 6040..8840 (15); motion clip 9000..14000 (26), ends at 14160
         {{6, "", 15}, {9, "", 26}},
         {"#0"},
         {"#1"}},
        {"motion longer than the clip length: the next clip begins at once, without a pre-alarm "
         "clip",
         3000,
         0,
         {{2000, 9000}},
         10000,
         true,
         false,
         // pre 40..1840 (10); clips 2000..4800, 5000..7800 (15 each); third open
         {{0, "", 10}, {2, "", 15}, {5, "", 15}, {8, "", 0}},
         {"#0"},
         {"#1", "#2"}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TObrazKam& cam = FreshMotionCamera();
        cam.ClipMaxTime = c.clipMaxMs;
        cam.FtpOn = c.ftpOn;
        cam.AviFtpDir = "/clips/";
        Ftp(3).busy = c.channel3Busy;
        clock_.Advance(std::chrono::milliseconds(c.startMs));
        fedMs_ = c.startMs;
        const auto motion = [&](int64_t t) {
            for (const Span& s : c.motion) {
                if (t >= s.from && t < s.to) return true;
            }
            return false;
        };
        Feed(cam, c.runMs - c.startMs, motion);

        const auto clips = Clips();
        ASSERT_EQ(clips.size(), c.clips.size());
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i].filename().string(), Name(c.clips[i].second, c.clips[i].suffix));
            if (c.clips[i].frames != 0) {
                EXPECT_EQ(AviHeaderFrames(clips[i]), c.clips[i].frames) << clips[i];
            }
        }
        const auto uploaded = [&](int kind) {
            std::vector<std::string> names;
            for (const auto& s : Ftp(kind).Sends()) {
                EXPECT_EQ(s.localDir, FilmsDir);
                EXPECT_EQ(s.remoteDir, "/clips/");
                EXPECT_TRUE(s.fileExisted);
                names.push_back(s.name);
            }
            return names;
        };
        const auto expected = [&](const std::vector<std::string>& refs) {
            std::vector<std::string> names;
            for (const auto& r : refs)
                names.push_back(clips.at(std::stoul(r.substr(1))).filename().string());
            return names;
        };
        EXPECT_EQ(uploaded(3), expected(c.uploads3));
        EXPECT_EQ(uploaded(4), expected(c.uploads4));
        cam_.reset();
    }
}

TEST_F(RecordingMachineTest, ResetWritesThePreAlarmFramesOnlyWhileRecording) {
    struct Case {
        const char* name;
        int motionFrom;  // ms; frames run to 7000
        size_t clips;
    };
    for (const Case& c :
         std::vector<Case>{{"reset while waiting discards the buffer", 100000, 0},
                           {"reset while recording writes a pre-alarm clip", 6000, 2}}) {
        SCOPED_TRACE(c.name);
        TObrazKam& cam = FreshMotionCamera();
        cam.FtpOn = true;
        Feed(cam, 7000, [&](int64_t t) { return t >= c.motionFrom; });
        cam.ResetRecording();
        EXPECT_EQ(Clips().size(), c.clips);
        EXPECT_EQ(cam.Fifo->Count(), 0);
        EXPECT_EQ(cam.AlarmPhase, 0);
        EXPECT_TRUE(cam.IgnoreNextMotion);
        EXPECT_FALSE(cam.Motion);
        EXPECT_TRUE(cam.AviFileName.empty());
        EXPECT_TRUE(cam.CurrentClipName().empty());
        EXPECT_TRUE(Ftp(3).Sends().empty()) << "no upload follows a reset";
        EXPECT_TRUE(Ftp(4).Sends().empty());
        cam_.reset();
    }
}

TEST_F(RecordingMachineTest, ContinuousClipsAcrossTheTickWrap) {
    // The tick counter wraps 500 ms into the run.
    SetTick(0xFFFFFFFFu - 500);
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    cam.ClipMaxTime = 2000;
    cam.FtpOn = true;
    fedMs_ = 0;
    Feed(cam, 1000);
    ASSERT_EQ(Clips().size(), 1u) << "the first frame opens a clip, whatever the uptime";
    EXPECT_EQ(cam.CurrentClipName(), Clips()[0].string());
    Feed(cam, 4000);
    cam.ResetRecording();
    // 40..1840, 2040..3840, 4040..4840
    EXPECT_EQ(ClipFrames(), (std::vector<uint32_t>{10, 10, 5}));
    EXPECT_TRUE(Ftp(3).Sends().empty()) << "continuous clips are never uploaded";
    EXPECT_TRUE(Ftp(4).Sends().empty());
}

TEST_F(RecordingMachineTest, LateFramesDoNotSlowTheRecordingRate) {
    // A 25 fps camera whose frames come 39 and 41 ms apart: a frame is due
    // every 200 ms, and one that is due just after a frame came is taken
    // from the next one without moving the grid.
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    for (int i = 1; i <= 250; ++i) {
        clock_.Advance(std::chrono::milliseconds(i % 2 ? 39 : 41));
        Frame(cam);
    }
    cam.ResetRecording();
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_EQ(AviHeaderFrames(Clips()[0]), 50u) << "10 s at 5 frames a second";
}

TEST_F(RecordingMachineTest, ModeNoneWritesNothing) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 0);
    Feed(cam, 2000, [](int64_t) { return true; });
    EXPECT_TRUE(Clips().empty());
    EXPECT_EQ(cam.Fifo->Count(), 0);
}

}  // namespace
}  // namespace wk
