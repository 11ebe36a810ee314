/*
 * Checks the script text that drives the synthetic camera, from parsing through frame timing to
 * drawn pixels. The tests turn text into a SyntheticScript, ask it which frame numbers move, and
 * draw single frames against a fake clock that stands still until a test advances it. The last
 * test compares the camera's frames with such direct draws. The environment variables and the
 * current clock are process-wide, so the tests that set them clear them again at their end.
 */
#include "platform/capture/synthetic_script.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/capture/synthetic_camera.h"
#include "platform/capture/synthetic_pattern.h"
#include "platform/sync/clock.h"
#include "tests/capture/capture_test_util.h"

namespace wk {
namespace {

// A failed parse is recorded but does not stop the test: the caller goes on with a default script.
// A test that indexes steps must therefore assert their number first.
SyntheticScript MustParse(const char* text) {
    std::string error;
    auto s = SyntheticScript::Parse(text, &error);
    EXPECT_TRUE(s.has_value()) << text << ": " << error;
    return s.value_or(SyntheticScript{});
}

TEST(SyntheticScriptParse, ReadsStepsUnitsAndOptions) {
    const SyntheticScript s =
        MustParse(" still 2s; move 30f , still 500ms; loop; overlay off; noise 5; fast ");
    // Times are kept in seconds, so 500ms becomes 0.5, while 30f stays a count of 30 with inFrames
    // set.
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_FALSE(s.steps[0].moving);
    EXPECT_DOUBLE_EQ(s.steps[0].amount, 2.0);
    EXPECT_TRUE(s.steps[1].moving);
    EXPECT_TRUE(s.steps[1].inFrames);
    EXPECT_DOUBLE_EQ(s.steps[1].amount, 30);
    EXPECT_DOUBLE_EQ(s.steps[2].amount, 0.5);
    EXPECT_TRUE(s.loop);
    EXPECT_FALSE(s.overlay);
    EXPECT_EQ(s.noise, 5);
    EXPECT_TRUE(s.fast);
    // Empty text is a valid script without steps, not an error.
    EXPECT_TRUE(MustParse("").steps.empty());
}

TEST(SyntheticScriptParse, RefusesBadItemsWithTheItemNamed) {
    for (const char* bad :
         {"jump 2s", "still", "still 2x", "move -1s", "noise 300", "overlay maybe", "loop 3"}) {
        std::string error;
        EXPECT_FALSE(SyntheticScript::Parse(bad, &error).has_value()) << bad;
        EXPECT_NE(error.find('"'), std::string::npos) << bad << ": " << error;
    }
}

TEST(SyntheticScriptTiming, MotionLiesExactlyInTheMoveSteps) {
    struct Case {
        const char* script;
        double fps;
        int firstMoving, endMoving;  // [first, end)
    };
    // At 25 fps, 2 s of still is 50 frames and 1.2 s of motion is 30, so frames 50 to 79 move. At
    // 10 fps, 500 ms and 1 s give frames 5 to 14.
    const Case cases[] = {
        {"still 50f; move 30f", 25, 50, 80},
        {"still 2s; move 1.2s", 25, 50, 80},
        {"still 500ms; move 1s; still 10s", 10, 5, 15},
        {"move 3f", 5, 0, 3},
    };
    for (const Case& c : cases) {
        const SyntheticScript s = MustParse(c.script);
        // The longest script ends at frame 115 (5 + 10 + 100), so 200 frames also check that each
        // one stays still after its end.
        for (int n = 0; n < 200; ++n)
            EXPECT_EQ(s.Moving(n, c.fps), n >= c.firstMoving && n < c.endMoving)
                << c.script << " frame " << n;
    }
}

TEST(SyntheticScriptTiming, LoopRepeatsAndAScriptWithoutLoopEndsStill) {
    const SyntheticScript loop = MustParse("still 3f; move 2f; loop");
    for (int n = 0; n < 40; ++n) EXPECT_EQ(loop.Moving(n, 25), n % 5 >= 3) << n;
    // The count includes frame 39 itself: frames 0 to 39 are eight rounds of five with two moving
    // frames each, 16 in all. Leaving out frame 39 would give 15.
    EXPECT_EQ(loop.MovedFrames(39, 25), 16);
    const SyntheticScript once = MustParse("move 4f");
    EXPECT_EQ(once.MovedFrames(1000, 25), 4);
    EXPECT_FALSE(MustParse("still 0f; move 0f; loop").Moving(7, 25));  // an empty loop never spins
}

TEST(SyntheticScriptEnvironment, CameraScriptBeatsTheCommonOneAndBadTextGivesTheDemo) {
    setenv("WK_SYNTH_SCRIPT", "move 1f", 1);
    setenv("WK_SYNTH_SCRIPT_2", "still 1f; move 2f", 1);
    EXPECT_EQ(SyntheticScript::FromEnvironment(1).steps.size(), 1u);
    EXPECT_EQ(SyntheticScript::FromEnvironment(2).steps.size(), 2u);
    // The common script is still set here, yet bad text in the camera's own variable leads to the
    // demo and not to "move 1f".
    setenv("WK_SYNTH_SCRIPT_2", "wobble", 1);
    const SyntheticScript demo = SyntheticScript::FromEnvironment(2);
    EXPECT_TRUE(demo.loop);
    EXPECT_EQ(demo.steps.size(), SyntheticScript::Demo().steps.size());
    unsetenv("WK_SYNTH_SCRIPT");
    unsetenv("WK_SYNTH_SCRIPT_2");
}

class SyntheticPicture : public ::testing::Test {
  protected:
    DibBitmap Frame(const SyntheticScript& s, int64_t n, int32_t w = 320, int32_t h = 240) {
        DibBitmap b(w, h);
        DrawSyntheticFrame(b, s, n, 25, 1, clock_.Now());
        return b;
    }
    // The overlay shows the time, so a running clock would make two draws of one frame differ.
    FakeClock clock_{0, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))};
};

TEST_F(SyntheticPicture, IsAPureFunctionOfFrameScriptAndClock) {
    SyntheticScript s = MustParse("still 10f; move 10f; noise 4");
    const DibBitmap a = Frame(s, 15), b = Frame(s, 15);
    EXPECT_EQ(test::MeanAbsDiff(a.View(), b.View()), 0.0);
}

TEST_F(SyntheticPicture, ChangesOnlyWhileMovingWhenTheOverlayIsOff) {
    const SyntheticScript s = MustParse("still 10f; move 10f; overlay off");
    EXPECT_EQ(test::MeanAbsDiff(Frame(s, 3).View(), Frame(s, 4).View()), 0.0);
    EXPECT_EQ(test::MeanAbsDiff(Frame(s, 20).View(), Frame(s, 25).View()),
              0.0);  // still after the end
    // The first pair is frame 9, the last still one, against frame 10, so the very first moving
    // frame must already differ.
    for (int n = 10; n < 20; ++n)
        EXPECT_GT(test::MeanAbsDiff(Frame(s, n - 1).View(), Frame(s, n).View()), 0.0) << n;
    const SyntheticObject o = SyntheticObjectAt(s, 15, 25, 320, 240);
    const SyntheticObject p = SyntheticObjectAt(s, 16, 25, 320, 240);
    EXPECT_NE(o.centerX, p.centerX);
    EXPECT_GE(o.centerX - o.radius, 0);
    EXPECT_LE(o.centerX + o.radius, 320);
}

TEST_F(SyntheticPicture, OverlayShowsTheFrameCounterAndTheClock) {
    SyntheticScript s = MustParse("still 100f");
    const DibBitmap a = Frame(s, 1);
    EXPECT_GT(test::MeanAbsDiff(a.View(), Frame(s, 2).View()), 0.0);  // counter
    // The same frame number is drawn before and after the advance, which leaves the clock as the
    // only cause of a difference.
    const DibBitmap before = Frame(s, 1);
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_GT(test::MeanAbsDiff(before.View(), Frame(s, 1).View()), 0.0);  // clock
    // The overlay sits in a black box at the top left, the rest is the pattern.
    const uint8_t* corner = a.ScanLine(0);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

TEST_F(SyntheticPicture, WorksAtTheSmallestAndOddSizes) {
    const SyntheticScript s = MustParse("move 5f; noise 3");
    for (auto [w, h] : {std::pair{1, 1}, {7, 5}, {161, 121}}) {
        DibBitmap b(w, h);
        DrawSyntheticFrame(b, s, 3, 25, 16, clock_.Now());
        EXPECT_EQ(b.Width(), w);
    }
}

// The camera draws only what moved since its last frame, yet every frame it
// hands out equals a full draw of that frame, also after the bitmap was
// written to, swapped for another or its clock moved on.
TEST_F(SyntheticPicture, TheCameraRedrawsOnlyWhatMovesYetEveryFrameEqualsAFullDraw) {
    // The camera takes the time from the current clock, and Frame from clock_, so both must be the
    // same object. It is a member of the fixture and has to be uninstalled before the fixture goes
    // away.
    SetCurrentClock(&clock_);
    struct Case {
        const char* script;
        int32_t w, h;
    } const cases[] = {
        {"move 30f; fast", 640, 480},
        {"still 3f; move 4f; loop; fast", 160, 120},  // the disc crosses the overlay
        {"move 20f; overlay off; fast", 320, 240},
        {"move 10f; noise 3; fast", 176, 144},
    };
    for (const Case& c : cases) {
        const SyntheticScript s = MustParse(c.script);
        auto cam = OpenSyntheticCamera(1, s);
        MediaType t = SyntheticMediaTypes()[0];
        t.width = c.w;
        t.height = c.h;
        ASSERT_EQ(cam->SetFormat(t), 0) << c.script;
        ASSERT_EQ(cam->StartStreaming(), 0);
        DibBitmap frame, other;
        // Fourteen frames cover two full rounds of the looping script, three still and four moving
        // frames each.
        for (int64_t n = 0; n < 14; ++n) {
            // Frame 9 goes into the other bitmap, so at n == 10 the first one still holds picture
            // 8, two frames behind.
            DibBitmap* into = n == 9 ? &other : &frame;
            if (n == 5) {
                uint8_t* p = frame.ScanLine(c.h / 2) + 3 * (c.w / 2);
                p[0] = p[1] = p[2] = 77;  // a write through the bitmap
            }
            if (n == 7) clock_.Advance(std::chrono::seconds(1));
            // The bitmap held picture 10 and now holds picture 9, so redrawing only the step from
            // 10 to 11 would leave traces.
            if (n == 11) frame = other;  // another picture in the same pixels
            double when = 0;
            ASSERT_EQ(cam->ReadFrame(*into, &when, 1000), 0);
            const DibBitmap want = Frame(s, n, c.w, c.h);
            EXPECT_EQ(test::MeanAbsDiff(into->View(), want.View()), 0.0)
                << c.script << " frame " << n;
        }
        cam->StopStreaming();
    }
    SetCurrentClock(nullptr);
}

}  // namespace
}  // namespace wk
