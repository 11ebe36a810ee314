// TV-card inputs of a capture graph's device: the inputs, the video standard
// and the tuner frequency reach the driver, and the frames follow them.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/capture/capture_error.h"
#include "tests/vivid/frame_check.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

// Both lists are walked with one index, so the graph's source must report the inputs in the
// driver's order as well as with the same contents.
TEST(VividInputs, EachCardListsTheDriversInputs) {
    for (int instance : {kTvCard, kWebcam, kNoTuner}) {
        SCOPED_TRACE("vivid instance " + std::to_string(instance));
        auto g = GraphOn(instance);
        ASSERT_TRUE(g);
        Fd fd(NodeOf(instance));
        const auto raw = RawInputs(fd.get());
        const auto ours = g->source().Inputs();
        // A fatal check, because the loop below indexes ours by the length of raw and would read
        // past its end if ours were shorter.
        ASSERT_EQ(ours.size(), raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            SCOPED_TRACE(raw[i].name);
            EXPECT_EQ(ours[i].index, static_cast<int>(raw[i].index));
            EXPECT_EQ(ours[i].name, raw[i].name);
            EXPECT_EQ(ours[i].tuner, raw[i].type == V4L2_INPUT_TYPE_TUNER);
            EXPECT_EQ(ours[i].standards, raw[i].stds);
        }
    }
}

// One video standard with the picture it must give: the height of the frames and their rate. The
// name labels the case in test output through operator<<.
struct StandardCase {
    const char* name;
    v4l2_std_id standard;
    v4l2_std_id other;  // a standard of the other line count, set first
    int lines;
    double fps;

    friend std::ostream& operator<<(std::ostream& os, const StandardCase& c) {
        return os << c.name;
    }
};

using VividStandard = BarsCases<StandardCase, kTvCard>;

// Sets a standard through the source, then looks for its effect in four places: the source's own
// answer, the driver, the graph's format and the frames that arrive.
TEST_P(VividStandard, StandardDecidesPictureSizeAndRate) {
    const StandardCase& c = GetParam();
    auto g = GraphOn(kTvCard);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->source().SetInput(InputIndex(kTvCard, "TV")), kCaptureOk);
    // The tuner cases below expect clean colour bars at kChannel; the bar check at the end of this
    // test needs such a picture.
    ASSERT_EQ(g->source().SetFrequency(TunerOf(g->source()), kChannel), kCaptureOk);
    bool listed = false;
    for (const auto& s : g->source().Standards()) listed = listed || s.id == c.standard;
    EXPECT_TRUE(listed) << "the standard is not among the device's standards";
    // Going through the other standard first makes the next call a real change. For PAL_BG the
    // height goes to 480 and back to 576, so a size left over from earlier use of the device
    // cannot pass for a result.
    ASSERT_EQ(g->source().SetStandard(c.other), kCaptureOk);
    ASSERT_EQ(g->source().SetStandard(c.standard), kCaptureOk);

    uint64_t id = 0;
    ASSERT_EQ(g->source().GetStandard(&id), kCaptureOk);
    EXPECT_EQ(id, c.standard);
    Fd fd(NodeOf(kTvCard));
    // Asked through a separate descriptor, so a standard that was only remembered by the source
    // and never sent to the driver fails here.
    EXPECT_EQ(CurrentStd(fd.get()), c.standard) << "the driver's standard";
    const MediaType now = g->graph.CurrentFormat();
    EXPECT_EQ(now.height, c.lines) << "the format after the change of standard";
    // Frame times count in 100 ns units: 25 fps gives 10000000 / 25 = 400000, and 30000/1001 fps
    // gives 333666.67, rounded to 333667.
    EXPECT_EQ(now.avgTimePerFrame, std::llround(1e7 / c.fps))
        << "the frame time after the change of standard";

    const Captured got = RunGraph(g->graph, 8);  // enough intervals for the mean
    ASSERT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
    for (const DibBitmap& f : got.frames) {
        EXPECT_EQ(f.Width(), 720);
        EXPECT_EQ(f.Height(), c.lines);
    }
    // The size is checked on each frame, the bar pattern on the last one alone.
    EXPECT_EQ(BarsMismatch(got.frames.back().View()), "");
    ExpectFrameSpacing(got.times, 1.0 / c.fps);
}

// PAL_M is the unusual case: a PAL standard with 480 lines and the NTSC rate, so its opposite is a
// 576-line SECAM.
INSTANTIATE_TEST_SUITE_P(
    Standards, VividStandard,
    ::testing::Values(StandardCase{"PAL_BG", V4L2_STD_PAL_BG, V4L2_STD_NTSC_M, 576, 25.0},
                      StandardCase{"NTSC_M", V4L2_STD_NTSC_M, V4L2_STD_PAL_BG, 480, 30000.0 / 1001},
                      StandardCase{"PAL_M", V4L2_STD_PAL_M, V4L2_STD_SECAM_K, 480, 30000.0 / 1001},
                      StandardCase{"SECAM_L", V4L2_STD_SECAM_L, V4L2_STD_NTSC_M_JP, 576, 25.0}),
    CaseName());

// Colour means the bars match in full, Grey that their brightness matches with hardly any chroma
// left, and Noise that not even the brightness matches.
enum class Reception { Colour, Grey, Noise };

struct TuningCase {
    const char* name;
    uint32_t frequency;
    Reception reception;
    uint32_t status;  // the input's status bits vivid reports

    friend std::ostream& operator<<(std::ostream& os, const TuningCase& c) { return os << c.name; }
};

using VividTuner = BarsCases<TuningCase, kTvCard>;

// Tunes on, beside and between channels, and expects the frequency to be read back unchanged from
// both the source and the driver before the picture is judged.
TEST_P(VividTuner, FrequencyReachesTheTunerAndDecidesThePicture) {
    const TuningCase& c = GetParam();
    auto g = GraphOn(kTvCard);
    ASSERT_TRUE(g);
    const int tvInput = InputIndex(kTvCard, "TV");
    ASSERT_EQ(g->source().SetInput(tvInput), kCaptureOk);
    const int tuner = TunerOf(g->source());
    ASSERT_GE(tuner, 0);
    TunerInfo info;
    ASSERT_EQ(g->source().GetTuner(tuner, &info), kCaptureOk);
    // The case frequencies are in 62.5 kHz steps, 16 to the MHz. They can be compared with the
    // tuner's range only if the tuner does not count in V4L2's finer low unit.
    EXPECT_FALSE(info.lowUnits);
    EXPECT_LE(info.rangeLow, c.frequency);
    EXPECT_GE(info.rangeHigh, c.frequency);

    ASSERT_EQ(g->source().SetFrequency(tuner, c.frequency), kCaptureOk);
    uint32_t now = 0;
    ASSERT_EQ(g->source().GetFrequency(tuner, &now), kCaptureOk);
    EXPECT_EQ(now, c.frequency);
    Fd fd(NodeOf(kTvCard));
    EXPECT_EQ(CurrentFrequency(fd.get()), c.frequency) << "the driver's frequency";
    // RawInputs puts input i at position i, so the input number serves as the index. V4L2 keeps
    // the signal bits valid for the current input only, which is why the TV input is selected
    // first.
    EXPECT_EQ(RawInputs(fd.get())[static_cast<size_t>(tvInput)].status, c.status)
        << "the input's status";

    const Captured got = RunGraph(g->graph, 2);
    ASSERT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
    const DibView f = got.frames.back().View();
    switch (c.reception) {
        case Reception::Colour:
            EXPECT_EQ(BarsMismatch(f), "");
            break;
        case Reception::Grey:
            EXPECT_LE(MaxChroma(f), 16) << "colour is lost near a channel";
            EXPECT_EQ(BrightnessMismatch(f), "");
            break;
        case Reception::Noise:
            // The comparison is reversed here: an empty text means the bars were found, which
            // would be wrong for noise.
            EXPECT_NE(BrightnessMismatch(f), "") << "no bars between channels";
            break;
    }
}

// Offsets are in steps of 1/16 MHz: 6 * 16 = 96 steps is 6 MHz, the next channel; 8 steps is half
// a MHz; 3 * 16 = 48 steps is 3 MHz, halfway between the two channels.
INSTANTIATE_TEST_SUITE_P(Frequencies, VividTuner,
                         ::testing::Values(TuningCase{"OnChannel", kChannel, Reception::Colour, 0},
                                           TuningCase{"NextChannel", kChannel + 6 * 16,
                                                      Reception::Colour, 0},
                                           TuningCase{"HalfMHzOff", kChannel + 8, Reception::Grey,
                                                      V4L2_IN_ST_COLOR_KILL},
                                           TuningCase{"ThreeMHzOff", kChannel + 3 * 16,
                                                      Reception::Noise, V4L2_IN_ST_NO_H_LOCK}),
                         CaseName());

TEST(VividInputs, WebcamHasNoStandardOrTunerAndKeepsWorking) {
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    const auto inputs = g->source().Inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_FALSE(inputs[0].tuner);
    // This call and the tuner calls after it must be refused with a negative code.
    EXPECT_LT(g->source().SetStandard(V4L2_STD_PAL), 0);
    TunerInfo info;
    EXPECT_LT(g->source().GetTuner(0, &info), 0);
    EXPECT_LT(g->source().SetFrequency(0, kChannel), 0);
    // A frame must still arrive after the refused calls, which shows that they left the graph
    // usable.
    EXPECT_EQ(RunGraph(g->graph, 1).error, kCaptureOk);
}

}  // namespace
}  // namespace wk::vivid
