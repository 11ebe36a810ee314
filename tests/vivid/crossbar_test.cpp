// The TV-card input routing of the capture stand-in (a crossbar over the
// device's inputs) on vivid's cards: which connectors it sees, and that a
// route reaches the driver and leaves the chosen capture format alone.
#include "platform/capture/crossbar.h"

#include <gtest/gtest.h>

#include "platform/capture/capture_error.h"
#include "tests/vivid/frame_check.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

TEST(VividCrossbar, EachCardHasTheRoutingItsInputsGive) {
    // A single input has no crossbar; a tuner makes the card a TV card.
    auto webcam = GraphOn(kWebcam);
    ASSERT_TRUE(webcam);
    EXPECT_FALSE(Crossbar::Find(webcam->source()).has_value());

    struct Card {
        int instance;
        std::vector<PhysConn> inputs;
    } cards[] = {
        {kTvCard,
         {PhysConn_None, PhysConn_Video_Tuner, PhysConn_Video_SVideo,
          PhysConn_Video_SerialDigital}},
        {kNoTuner, {PhysConn_Video_SVideo, PhysConn_Video_SerialDigital}},
    };
    for (const Card& card : cards) {
        SCOPED_TRACE("vivid instance " + std::to_string(card.instance));
        auto g = GraphOn(card.instance);
        ASSERT_TRUE(g);
        auto crossbar = Crossbar::Find(g->source());
        ASSERT_TRUE(crossbar.has_value());
        ASSERT_EQ(crossbar->OutputCount(), 1);
        EXPECT_EQ(crossbar->OutputType(0), PhysConn_Video_VideoDecoder);
        ASSERT_EQ(crossbar->InputCount(), static_cast<int>(card.inputs.size()));
        for (int i = 0; i < crossbar->InputCount(); ++i) {
            EXPECT_EQ(crossbar->InputType(i), card.inputs[static_cast<size_t>(i)])
                << "input pin " << i;
            EXPECT_TRUE(crossbar->CanRoute(0, i));
        }
        EXPECT_FALSE(crossbar->CanRoute(0, crossbar->InputCount()));
    }
}

TEST(VividCrossbar, RoutingKeepsTheCaptureFormatSetBeforeIt) {
    // The camera apply sets the capture format first and routes the TV input
    // afterwards: first the tuner (the TV-card probe), then the chosen input.
    // A crossbar switch leaves the capture pin's format alone, so the frames
    // must still have the chosen size.
    ShowBars(kTvCard);
    auto g = GraphOn(kTvCard);
    ASSERT_TRUE(g);
    const int svideo = InputIndex(kTvCard, "S-Video");
    ASSERT_EQ(g->source().SetInput(svideo), kCaptureOk);
    const MediaType chosen = FindType(g->graph.MediaTypes(), V4L2_PIX_FMT_YUYV, 352, 288);
    ASSERT_EQ(chosen.width, 352) << "not listed";
    ASSERT_EQ(g->graph.SetFormat(chosen), kCaptureOk);

    auto crossbar = Crossbar::Find(g->source());
    ASSERT_TRUE(crossbar.has_value());
    int tuner = -1, chosenPin = -1;
    for (int i = 0; i < crossbar->InputCount(); ++i) {
        if (crossbar->InputType(i) == PhysConn_Video_Tuner && tuner < 0) tuner = i;
        if (crossbar->InputType(i) == PhysConn_Video_SVideo && chosenPin < 0) chosenPin = i;
    }
    ASSERT_GE(tuner, 0);
    ASSERT_GE(chosenPin, 0);
    ASSERT_EQ(crossbar->Route(0, tuner), kCaptureOk);
    ASSERT_EQ(crossbar->Route(0, chosenPin), kCaptureOk);

    EXPECT_EQ(g->graph.CurrentFormat().width, 352);
    const Captured got = RunGraph(g->graph, 2);
    ASSERT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
    EXPECT_EQ(got.frames.back().Width(), 352);
    EXPECT_EQ(got.frames.back().Height(), 288);
    Fd fd(NodeOf(kTvCard));
    EXPECT_EQ(CurrentFormat(fd.get()).fmt.pix.width, 352u) << "the driver's format";
    EXPECT_EQ(CurrentInput(fd.get()), svideo);
}

struct RouteCase {
    const char* name;
    PhysConn connector;
    const char* driverInput;  // the driver's name for that input

    friend std::ostream& operator<<(std::ostream& os, const RouteCase& c) { return os << c.name; }
};

using VividInputRouting = BarsCases<RouteCase, kTvCard>;

TEST_P(VividInputRouting, RoutedInputReachesTheDriverAndGivesItsPicture) {
    const RouteCase& c = GetParam();
    const int input = InputIndex(kTvCard, c.driverInput);
    ASSERT_GE(input, 0);
    auto g = GraphOn(kTvCard);
    ASSERT_TRUE(g);
    // Start from another input, so the routing is a real change.
    ASSERT_EQ(g->source().SetInput(input == 0 ? 1 : 0), kCaptureOk);
    auto crossbar = Crossbar::Find(g->source());
    ASSERT_TRUE(crossbar.has_value());
    int pin = -1;
    for (int i = 0; i < crossbar->InputCount() && pin < 0; ++i)
        if (crossbar->InputType(i) == c.connector) pin = i;
    ASSERT_GE(pin, 0) << "no input pin of that connector type";
    ASSERT_EQ(crossbar->Route(0, pin), kCaptureOk);

    int now = -1;
    ASSERT_EQ(g->source().GetInput(&now), kCaptureOk);
    EXPECT_EQ(now, input);
    Fd fd(NodeOf(kTvCard));
    EXPECT_EQ(CurrentInput(fd.get()), input) << "the driver's input";
    if (c.connector == PhysConn_Video_Tuner) {
        ASSERT_EQ(g->source().SetFrequency(TunerOf(g->source()), kChannel), kCaptureOk);
    }

    const MediaType format = g->graph.CurrentFormat();
    const v4l2_format driver = CurrentFormat(fd.get());
    EXPECT_EQ(format.width, static_cast<int32_t>(driver.fmt.pix.width));
    EXPECT_EQ(format.height, static_cast<int32_t>(driver.fmt.pix.height));
    const Captured got = RunGraph(g->graph, 2);
    ASSERT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
    const DibBitmap& f = got.frames.back();
    EXPECT_EQ(f.Width(), static_cast<int32_t>(driver.fmt.pix.width));
    EXPECT_EQ(f.Height(), static_cast<int32_t>(driver.fmt.pix.height));
    EXPECT_EQ(BarsMismatch(f.View()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, VividInputRouting,
                         ::testing::Values(RouteCase{"Tuner", PhysConn_Video_Tuner, "TV"},
                                           RouteCase{"SVideo", PhysConn_Video_SVideo, "S-Video"},
                                           RouteCase{"Hdmi", PhysConn_Video_SerialDigital, "HDMI"},
                                           RouteCase{"Webcam", PhysConn_None, "Webcam"}),
                         CaseName());

}  // namespace
}  // namespace wk::vivid
