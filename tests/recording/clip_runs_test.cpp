// Simulated runs of continuous and motion recording, read back by ffprobe:
// the clips' codec, size, frame counts and durations.
#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/globals.h"
#include "platform/capture/synthetic_pattern.h"
#include "tests/recording/camera_fixture.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

class ClipRunsTest : public test::CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
        // A skip in SetUp keeps the test body from running, so the tests can rely on ffprobe. The
        // base SetUp comes first because TearDown runs even then.
        if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
        width_ = 320;
        height_ = 240;
    }
    static double Seconds(const std::map<std::string, std::string>& probe) {
        // No clip lasts -1 seconds, so a missing duration fails the comparison in the test.
        return probe.count("duration") ? std::stod(probe.at("duration")) : -1;
    }
};

TEST_F(ClipRunsTest, ContinuousMp43ClipsAtTheRecordingRate) {
    TObrazKam& cam = MakeCamera();
    UseCompressor(cam, width_, height_);
    SetRecording(cam, 1);
    cam.ClipMaxTime = 4000;
    Feed(cam, 10000);
    // Ends the last clip, which has not reached its 4 s, so that it can be read back.
    cam.ResetRecording();
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 3u);
    // 10 s at 5 frames a second are 50 frames; clips of at most 4 s take 20 and 20 and leave 10.
    const int frames[] = {20, 20, 10};
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips[i].string());
        const auto p = test::Probe(clips[i]);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.at("codec_tag_string"), "MP43");
        EXPECT_EQ(p.at("codec_name"), "msmpeg4v3");
        EXPECT_EQ(p.at("width"), "320");
        EXPECT_EQ(p.at("height"), "240");
        EXPECT_EQ(p.at("nb_read_frames"), std::to_string(frames[i]));
        EXPECT_NEAR(Seconds(p), frames[i] / 5.0, 0.05);
    }
    // Key rate 1: every frame stands alone, so any clip and any pre-alarm
    // window starts on a picture.
    for (int key : test::ProbeKeyFrames(clips[0])) EXPECT_EQ(key, 1);
}

TEST_F(ClipRunsTest, MotionSeenByTheDetectorGivesAPreAlarmAndAMotionClip) {
    script_ = *SyntheticScript::Parse("still 8s; move 2s; still 100s; overlay off");
    TObrazKam& cam = MakeCamera();
    UseCompressor(cam, width_, height_);
    SetRecording(cam, 2);
    cam.DREnabled = true;
    cam.DR->SetGlobalSensitivity(4);
    cam.FtpOn = true;
    // No motionAt here: the detector itself has to find the movement between seconds 8 and 10.
    // Feeding 18 s leaves 8 s of stillness, enough for the 5 s after the motion to pass and the
    // clip to end without ResetRecording.
    Feed(cam, 18000, {}, true);
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 2u);
    // Clips() sorts by name, and the checks below rely on the pre-alarm clip coming first.
    const auto pre = test::Probe(clips[0]), motion = test::Probe(clips[1]);
    ASSERT_FALSE(pre.empty());
    ASSERT_FALSE(motion.empty());
    EXPECT_EQ(pre.at("codec_tag_string"), "MP43");
    EXPECT_EQ(motion.at("codec_tag_string"), "MP43");
    // The 5 s before the motion at 5 frames a second.
    EXPECT_EQ(pre.at("nb_read_frames"), "25");
    EXPECT_NEAR(Seconds(pre), 5.0, 0.05);
    // About 2 s of motion and the 5 s after it, give or take a detection tick.
    const int n = std::stoi(motion.at("nb_read_frames"));
    // 7 s at 5 frames a second are 35 frames; the bounds allow two frames, or 400 ms, either way.
    EXPECT_GE(n, 33);
    EXPECT_LE(n, 37);
    EXPECT_NEAR(Seconds(motion), n / 5.0, 0.05);
    // Each clip is sent once, the pre-alarm clip through channel kind 3 and the motion clip
    // through kind 4.
    ASSERT_EQ(Ftp(3).Sends().size(), 1u);
    EXPECT_EQ(Ftp(3).Sends()[0].name, clips[0].filename().string());
    ASSERT_EQ(Ftp(4).Sends().size(), 1u);
    EXPECT_EQ(Ftp(4).Sends()[0].name, clips[1].filename().string());
}

TEST_F(ClipRunsTest, UncompressedRecordingWritesPlainFramesFromTheFirstOn) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 2);
    // Motion is set by hand with the detector off, so it begins exactly at 6000 ms.
    Feed(cam, 7000, [](int64_t t) { return t >= 6000; });
    cam.ResetRecording();  // while recording: the pre-alarm frames get their clip
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 2u);
    for (const auto& clip : clips) {
        const auto p = test::Probe(clip);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.at("codec_name"), "rawvideo");
        EXPECT_EQ(p.at("width"), "320");
    }
    // Nearly 6 s passed before the motion, but only the last 5 s are kept: 5 times 5 frames.
    EXPECT_EQ(test::Probe(clips[0]).at("nb_read_frames"), "25");
    EXPECT_EQ(test::Probe(clips[1]).at("nb_read_frames"), "6");  // 6000, 6200, .. 7000
}

// Each camera compresses and writes on its own streaming thread; neither
// waits for the other, and neither's clip takes anything of the other's.
TEST_F(ClipRunsTest, TwoCamerasRecordAtTheSameTime) {
    script_ = *SyntheticScript::Parse("move 100s; overlay off");
    MakeCamera(0);
    // MakeCamera keeps a single camera and would replace the first, so the second is set up by
    // hand with the same steps and shares the window.
    auto second = std::make_unique<TObrazKam>(window_.get(), 1);
    second->Running = true;
    second->SetLiveChecked(true);
    second->ResetRecording();
    TObrazKam* cams[] = {cam_.get(), second.get()};
    for (TObrazKam* cam : cams) {
        UseCompressor(*cam, width_, height_);
        SetRecording(*cam, 1);
    }
    constexpr int kFrames = 15;
    // Three parties: two streaming threads and the test thread. They meet twice a round, once
    // after the clock has moved and once after both frames are handled, so the clock never
    // advances while a camera is working on a frame.
    std::barrier step(3);
    std::vector<std::thread> streams;
    for (TObrazKam* cam : cams)
        streams.emplace_back([&, cam] {
            // Each thread draws into its own bitmap; the fixture's frame_ would be overwritten by
            // the other camera.
            DibBitmap frame(width_, height_);
            for (int i = 0; i < kFrames; ++i) {
                step.arrive_and_wait();  // the clock has moved on
                // Five frames at 25 a second are 200 ms of script time, the same step the clock
                // takes each round.
                DrawSyntheticFrame(frame, script_, i * 5, 25, cam->CameraNumber(), clock_.Now());
                VideoFrame f;
                f.bitmap = frame.View();
                cam->SimpleGraberBuffer(f);
                step.arrive_and_wait();
            }
        });
    for (int i = 0; i < kFrames; ++i) {
        // Equal to the recording interval at 5 frames a second, so each of the 15 frames is due
        // and the clip holds them all.
        clock_.Advance(std::chrono::milliseconds(200));
        step.arrive_and_wait();
        step.arrive_and_wait();
    }
    for (auto& t : streams) t.join();
    // Done after the joins, when no streaming thread can still be inside a camera.
    for (TObrazKam* cam : cams) cam->ResetRecording();
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 2u);
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.string());
        const auto p = test::Probe(clip);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.at("codec_tag_string"), "MP43");
        EXPECT_EQ(p.at("nb_read_frames"), std::to_string(kFrames));
    }
    second.reset();
}

TEST_F(ClipRunsTest, ACompressorThatCannotStartIsReported) {
    struct Case {
        const char* name;
        uint32_t fourcc;
        int result;
        const char* fourccText;
    };
    for (const Case& c : {Case{"MP43", MakeFourCC('M', 'P', '4', '3'), 0, "MP43"},
                          Case{"no such codec", MakeFourCC('Z', 'Z', 'Z', 'Z'), -1, ""}}) {
        SCOPED_TRACE(c.name);
        TObrazKam& cam = MakeCamera();
        std::string text;
        // The text is filled in both cases, with the compressor's description on success and the
        // codec's error text on failure, as the branches below check.
        EXPECT_EQ(cam.InitCompressor(MakeDibHeader(320, 240, c.fourcc), 5, 10000, 1, text),
                  c.result);
        EXPECT_EQ(cam.FourCCText, c.fourccText);
        EXPECT_FALSE(text.empty());
        if (c.result != 0) {
            EXPECT_EQ(text, CodecErrorText(cam.VideoCoDec->LastError()));
        } else {
            EXPECT_EQ(text, cam.VideoCoDec->Description());
        }
        EXPECT_EQ(cam.CompData, nullptr);
        // The next pass calls MakeCamera, which replaces the window before the camera, so the old
        // camera has to be gone by then.
        cam_.reset();
    }
}

}  // namespace
}  // namespace wk
