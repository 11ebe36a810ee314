// The TV card's input routing inside the camera apply, against the
// in-process V4L2 driver's inputs.
#include "camera/tv_input.h"

#include <gtest/gtest.h>

#include "app/core/texts.h"
#include "camera/camera_apply.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "platform/capture/crossbar.h"
#include "settings/camera_page.h"
#include "settings/config_form.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

// The path under which the fake device is added and its driver calls are read back, so both must
// use the same one.
constexpr const char* kNode = "/fake/video0";

FakeV4l2Input Input(const char* name, bool tuner = false) {
    FakeV4l2Input in;
    in.name = name;
    in.tuner = tuner;
    // A plain "Camera 0" without a tuner reports no TV standards, as a webcam does; every other
    // input reports some.
    in.standards = tuner || std::string(name) != "Camera 0" ? 0xFF : 0;
    return in;
}

// The result is 0 when the input was routed, 1 when the device is no TV card and nothing was done,
// and -21 when a TV card lacks the chosen input.
struct TVCase {
    const char* name;
    std::vector<FakeV4l2Input> inputs;
    int choice;                       // "TVCardInput": 0 composite, 1 S-video, -1 none
    int result;                       // of ApplyTVSettings
    std::vector<std::string> routes;  // the S_INPUT calls, in order
};

class TVInputTest : public CameraFixture {};

TEST_F(TVInputTest, RoutesTheChosenInputOfTVCardsOnly) {
    // What makes a TV card is an input with a tuner: two video inputs alone give 1 and no calls.
    // On a TV card the tuner is selected first and the chosen input after it, so S-video as the
    // third input gives 0 and then 2. When the choice cannot be met, the tuner call has already
    // been made.
    const TVCase cases[] = {
        {"webcam", {Input("Camera 0")}, 0, 1, {}},
        {"capture card without tuner", {Input("Composite1"), Input("S-Video")}, 0, 1, {}},
        {"TV card, composite",
         {Input("Television", true), Input("Composite1"), Input("S-Video")},
         0,
         0,
         {"S_INPUT 0", "S_INPUT 1"}},
        {"TV card, S-video",
         {Input("Television", true), Input("Composite1"), Input("S-Video")},
         1,
         0,
         {"S_INPUT 0", "S_INPUT 2"}},
        {"TV card without composite",
         {Input("Television", true), Input("S-Video")},
         0,
         -21,
         {"S_INPUT 0"}},
        {"TV card, nothing chosen",
         {Input("Television", true), Input("Composite1")},
         -1,
         -21,
         {"S_INPUT 0"}},
    };
    for (const TVCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeV4l2Config config;
        config.inputs = c.inputs;
        // No synthetic cameras, so the fake node is device 0, the one the setting names.
        UseDevices(0, {{kNode, config}});
        CameraSetting s;
        s.device = 0;
        s.tvInput = c.choice;
        Configure(0, s);
        messages_.clear();
        // The log keeps the lines of earlier cases, so the count is taken before Show and compared
        // as a difference.
        const int reports = CountInLog(" Blad konfiguracji kamery 1: -21");
        Show(1);
        TObrazKam* k = ObrazyKam->Camera(0);
        std::vector<std::string> routes;
        // Read before ApplyTVSettings is called directly below, which would add its own S_INPUT
        // calls.
        for (const std::string& call : io_->Calls(kNode))
            if (call.rfind("S_INPUT", 0) == 0) routes.push_back(call);
        EXPECT_EQ(routes, c.routes);
        // A result of 1 is no failure: a device without TV inputs starts as usual. Only the
        // negative code keeps the camera from running, with one message and one log line.
        if (c.result >= 0) {
            EXPECT_TRUE(k->Running);
            EXPECT_TRUE(messages_.empty());
        } else {
            EXPECT_FALSE(k->Running);
            EXPECT_EQ(messages_, (std::vector<std::string>{Txt(220)}));
            EXPECT_EQ(CountInLog(" Blad konfiguracji kamery 1: -21"), reports + 1);
        }
        // The routine itself, on a graph that holds the device again.
        ASSERT_EQ(k->FilterGraph->SetDevice(*ObrazyKam->DevEnum, 0), 0);
        EXPECT_EQ(ApplyTVSettings(*k, CameraPage().tvInput), c.result);
        // The set must be gone before the next case puts another device in its place.
        FreeCameras();
    }
}

// A device whose input calls fail in an unexpected way: swallowed by the
// routing, so the device counts as no TV card.
class ThrowingInputs : public VideoSource {
  public:
    const DeviceInfo& Device() const override { return info_; }
    std::vector<MediaType> MediaTypes() override { return {}; }
    int SetFormat(const MediaType&) override { return 0; }
    MediaType CurrentFormat() override { return {}; }
    int StartStreaming() override { return 0; }
    int ReadFrame(DibBitmap&, double*, int) override { return -1; }
    void Interrupt() override {}
    void StopStreaming() override {}
    // The one call that matters here; the rest of the interface just answers with empty or
    // successful results.
    std::vector<VideoInput> Inputs() override { throw std::runtime_error("driver"); }

  private:
    DeviceInfo info_;
};

TEST_F(TVInputTest, FailureInsideTheRoutingIsSwallowed) {
    CameraSetting s;
    // An inactive camera gets its panel but no device, which leaves the graph free for the source
    // set below.
    s.active = false;
    Configure(0, s);
    Show(1);
    TObrazKam* k = ObrazyKam->Camera(0);
    k->FilterGraph->SetSource(std::make_unique<ThrowingInputs>());
    // Starts as true, so the false checked below must have been written by SetTVInput.
    bool done = true;
    k->SetTVInput(PhysConn_Video_Tuner, done);
    EXPECT_FALSE(done);
    EXPECT_FALSE(IsTVDevice(*k));
    // The same answer as for a webcam, so the camera apply carries on instead of reporting an
    // error.
    EXPECT_EQ(ApplyTVSettings(*k, CameraPage().tvInput), 1);
}

// List positions outside the two known ones, below and above, give no connector.
TEST(TVInputConnectorTest, ItemsMapToConnectorTypes) {
    EXPECT_EQ(TVInputConnector(0), PhysConn_Video_Composite);
    EXPECT_EQ(TVInputConnector(1), PhysConn_Video_SVideo);
    EXPECT_EQ(TVInputConnector(-1), PhysConn_None);
    EXPECT_EQ(TVInputConnector(2), PhysConn_None);
}

}  // namespace
}  // namespace wk::test
