// What the V4L2 back end lists and sets on the in-process fake driver:
// only formats that become bitmaps, the exact frame interval, and the chosen
// format kept across a change of input or standard.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "platform/capture/capture_error.h"
#include "platform/capture/crossbar.h"
#include "platform/capture/v4l2_backend.h"
#include "platform/capture/v4l2_formats.h"
#include "tests/support/fake_v4l2.h"

namespace wk {
namespace {

constexpr const char* kNode = "/fake/video0";

// One size for each pixel format makes one media type for each, so a list of types can be compared
// with a list of formats one to one.
FakeV4l2Format Format(uint32_t pixelFormat) {
    FakeV4l2Format f;
    f.pixelFormat = pixelFormat;
    f.sizes = {{320, 240}};
    return f;
}

// A TV card like vivid's: any size from 16x16 to 1920x1080 in steps of 2,
// the standard's picture after a change of input or standard.
FakeV4l2Config TvCard() {
    FakeV4l2Config c;
    c.card = "TV Card";
    FakeV4l2Format yuyv;
    // The default sizes and intervals must go, so that the range alone describes the card and the
    // frame rate has to come from the standard. The range reads minimum, maximum and step, first
    // for the width and then for the height.
    yuyv.sizes.clear();
    yuyv.intervals.clear();
    yuyv.range = {16, 1920, 2, 16, 1080, 2};
    c.formats = {yuyv};
    // The first input has no standards, so the tests select input 1 or 2 before they set one.
    c.inputs = {{"Webcam", false, 0},
                {"Television", true, V4L2_STD_PAL | V4L2_STD_NTSC | V4L2_STD_SECAM},
                {"S-Video", false, V4L2_STD_PAL | V4L2_STD_NTSC | V4L2_STD_SECAM}};
    c.paced = false;
    return c;
}

std::string SizeText(int32_t w, int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::vector<std::string> Sizes(const std::vector<MediaType>& types) {
    std::vector<std::string> out;
    for (const MediaType& t : types) out.push_back(SizeText(t.width, t.height));
    return out;
}

class V4l2FormatTest : public ::testing::Test {
  protected:
    // The device is added to the current io_ and then opened. A test that opens several
    // configurations replaces io_ first, so that each starts with a new device and an empty call
    // log.
    std::unique_ptr<VideoSource> Open(FakeV4l2Config config) {
        io_->AddDevice(kNode, std::move(config));
        int error = 0;
        auto s = OpenV4l2Device(kNode, io_, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::vector<std::string> CallsLike(const std::string& prefix) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this keeps the calls
        // that begin with the prefix.
        for (const std::string& c : io_->Calls(kNode))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    std::shared_ptr<FakeV4l2Io> io_ = std::make_shared<FakeV4l2Io>();
};

TEST_F(V4l2FormatTest, ListsOnlyPixelFormatsThatBecomeBitmapsInDriverOrder) {
    struct Case {
        uint32_t format;
        bool listed;
    };
    const Case cases[] = {
        {V4L2_PIX_FMT_YUYV, true},    {V4L2_PIX_FMT_VYUY, false},  {V4L2_PIX_FMT_NV12, true},
        {V4L2_PIX_FMT_NV21, false},   {V4L2_PIX_FMT_Y10, false},   {V4L2_PIX_FMT_Y16, true},
        {V4L2_PIX_FMT_RGB332, false}, {V4L2_PIX_FMT_SBGGR8, true}, {V4L2_PIX_FMT_HSV24, false},
        {V4L2_PIX_FMT_HSV32, false},  {V4L2_PIX_FMT_GREY, true},   {V4L2_PIX_FMT_MJPEG, true},
        {V4L2_PIX_FMT_H264, false},   {V4L2_PIX_FMT_BGR24, true},  {V4L2_PIX_FMT_RGB24, true},
    };
    FakeV4l2Config c;
    c.formats.clear();
    std::vector<std::string> expected;
    // The expected list is built in the same order in which the formats go to the driver, so the
    // comparison checks the order as well as the choice.
    for (const Case& k : cases) {
        c.formats.push_back(Format(k.format));
        if (k.listed) expected.push_back(FourCCToText(k.format));
    }
    auto s = Open(c);
    std::vector<std::string> listed;
    for (const MediaType& t : s->MediaTypes()) listed.push_back(FourCCToText(t.pixelFormat));
    EXPECT_EQ(listed, expected);
}

TEST_F(V4l2FormatTest, RefusedPixelFormatLeavesTheDeviceAsItWas) {
    auto s = Open(FakeV4l2Config{});
    MediaType chosen = s->MediaTypes()[1];
    ASSERT_EQ(s->SetFormat(chosen), kCaptureOk);
    MediaType bad = chosen;
    bad.pixelFormat = V4L2_PIX_FMT_H264;  // the fake would fall back to its first format
    EXPECT_EQ(s->SetFormat(bad), kCaptureFormatRefused);
    // The log still has just the first call: the refusal happens before the driver is asked. That
    // matters because a V4L2 driver may answer an unknown format by choosing another one instead
    // of failing.
    EXPECT_EQ(CallsLike("S_FMT"), (std::vector<std::string>{"S_FMT YUYV 640x480"}));
    EXPECT_TRUE(s->CurrentFormat().SameFormat(chosen));
}

TEST_F(V4l2FormatTest, FrameTimeReachesTheDriverAsTheMatchingInterval) {
    // The driver takes the longest interval not longer than the one asked
    // for, so 333333/10000000 would give 1/40.
    struct Case {
        const char* name;
        std::vector<v4l2_fract> offered;
        int64_t frameTime;
        const char* sent;
        int64_t taken;
    };
    // 1/30 s is slightly longer than 333333 units of 100 ns, so the driver's own fraction has to
    // be sent, not the rounded time. The request of 1000000 lies between 1/15 s (666667) and 1/5 s
    // (2000000); the distances are 333333 and 1000000, so 1/15 wins. A request of 2 s gets the
    // slowest interval offered.
    const Case cases[] = {
        {"30 fps", {{1, 40}, {1, 30}, {1, 25}}, 333333, "S_PARM 1/30", 333333},
        {"NTSC rate", {{1, 60}, {1001, 30000}, {1, 15}}, 333667, "S_PARM 1001/30000", 333667},
        {"12.5 fps", {{1, 25}, {2, 25}, {1, 5}}, 800000, "S_PARM 2/25", 800000},
        {"between two: the nearer", {{1, 30}, {1, 15}, {1, 5}}, 1000000, "S_PARM 1/15", 666667},
        {"slower than offered", {{1, 30}, {1, 15}}, 20000000, "S_PARM 1/15", 666667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io_ = std::make_shared<FakeV4l2Io>();
        FakeV4l2Config config;
        config.formats[0].intervals = c.offered;
        auto s = Open(config);
        MediaType t = s->MediaTypes()[0];
        t.avgTimePerFrame = c.frameTime;
        ASSERT_EQ(s->SetFormat(t), kCaptureOk);
        EXPECT_EQ(CallsLike("S_PARM"), (std::vector<std::string>{c.sent}));
        // The current format reports the interval taken, not the one asked for: after a request of
        // 1000000 it reads 666667.
        EXPECT_EQ(s->CurrentFormat().avgTimePerFrame, c.taken);
    }
}

TEST(FractionOfFrameTime, IsTheSimplestFractionThatRoundsBack) {
    // For 333667 the result is 100/2997, not the NTSC fraction 1001/30000, though both round to
    // the same time. The driver's exact fraction therefore cannot be won back from the frame time
    // alone and has to come from its list of intervals.
    const std::pair<int64_t, v4l2_fract> cases[] = {
        {333333, {1, 30}}, {400000, {1, 25}},  {2000000, {1, 5}},  {333667, {100, 2997}},
        {416667, {1, 24}}, {10000000, {1, 1}}, {1, {1, 10000000}}, {50000000, {5, 1}},
    };
    for (const auto& [frameTime, fraction] : cases) {
        const v4l2_fract f = FractionOfFrameTime(frameTime);
        EXPECT_EQ(f.numerator, fraction.numerator) << frameTime;
        EXPECT_EQ(f.denominator, fraction.denominator) << frameTime;
    }
    // Tripling and adding 7 (1, 10, 37, 118 and so on) spreads the round trip over frame times
    // from 100 ns to almost 4 s.
    for (int64_t t = 1; t < 40000000; t = t * 3 + 7)
        EXPECT_EQ(FrameTimeOfFraction(FractionOfFrameTime(t)), t);
}

TEST_F(V4l2FormatTest, SizeRangeOffersTheStandardsPictureAmongTheCommonSizes) {
    auto s = Open(TvCard());
    ASSERT_EQ(s->SetInput(1), kCaptureOk);
    // 720x576, the PAL and SECAM picture, is already a common size, so those standards add
    // nothing. The NTSC picture, 720x480, is not, and must be sorted in between 640x480 and
    // 720x576.
    const std::vector<std::string> common = {"160x120",  "176x144",  "320x240", "352x288",
                                             "640x480",  "720x576",  "800x600", "1024x768",
                                             "1280x720", "1920x1080"};
    struct Case {
        uint64_t standard;
        std::vector<std::string> sizes;
        int64_t frameTime;
    } cases[] = {
        {V4L2_STD_PAL_BG, common, 400000},
        {V4L2_STD_NTSC_M,
         {"160x120", "176x144", "320x240", "352x288", "640x480", "720x480", "720x576", "800x600",
          "1024x768", "1280x720", "1920x1080"},
         333667},
        {V4L2_STD_SECAM_DK, common, 400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        ASSERT_EQ(s->SetStandard(c.standard), kCaptureOk);
        // The list depends on the standard, so it is read again after each change.
        const auto types = s->MediaTypes();
        EXPECT_EQ(Sizes(types), c.sizes);
        // The card offers no intervals of its own, so each type takes the standard's: 1/25 s is
        // 400000 and 1001/30000 s rounds to 333667.
        for (const MediaType& t : types) EXPECT_EQ(t.minTimePerFrame, c.frameTime);
    }
    // An input without standards has no picture of its own: the common sizes.
    ASSERT_EQ(s->SetInput(0), kCaptureOk);
    EXPECT_EQ(Sizes(s->MediaTypes()), common);
}

TEST_F(V4l2FormatTest, StandardChangeShowsInTheCurrentFormat) {
    auto s = Open(TvCard());
    ASSERT_EQ(s->SetInput(1), kCaptureOk);
    // No format is chosen in this test, so the standard's own picture must show. Going back to
    // NTSC at the end proves that the change works in both directions and nothing stale is
    // reported.
    struct Case {
        uint64_t standard;
        int32_t height;
        int64_t frameTime;
    } cases[] = {{V4L2_STD_NTSC_M, 480, 333667},
                 {V4L2_STD_PAL_BG, 576, 400000},
                 {V4L2_STD_NTSC_M, 480, 333667}};
    for (const Case& c : cases) {
        ASSERT_EQ(s->SetStandard(c.standard), kCaptureOk);
        const MediaType now = s->CurrentFormat();
        EXPECT_EQ(SizeText(now.width, now.height), SizeText(720, c.height)) << c.standard;
        EXPECT_EQ(now.avgTimePerFrame, c.frameTime) << c.standard;
    }
}

TEST_F(V4l2FormatTest, RoutingAndStandardsKeepTheChosenFormatAndRate) {
    // The camera apply sets the format first and routes the input after it
    // (first the tuner, then the chosen input); the driver resets the format
    // on each change.
    struct Case {
        const char* name;
        FakeV4l2Config config;
        MediaType chosen;
    };
    // 352x288 is the picture of neither standard, so a reset by the driver would be noticed. The
    // frame time is left unset, which leaves the rate to the standard.
    MediaType tvSize;
    tvSize.pixelFormat = V4L2_PIX_FMT_YUYV;
    tvSize.width = 352;
    tvSize.height = 288;
    // This card has a tuner input but no standards, so changing the input is the only cause of a
    // reset. 640x480 at 15 fps is neither its first size nor its first rate, so a fall back to the
    // defaults would show.
    FakeV4l2Config camera;  // 320x240 and 640x480 at 30, 25, 15 and 5 fps
    camera.inputs = {{"Television", true, 0}, {"S-Video", false, 0}};
    camera.paced = false;
    MediaType cameraSize = tvSize;
    cameraSize.width = 640;
    cameraSize.height = 480;
    cameraSize.avgTimePerFrame = FrameTimeFromFps(15);
    const Case cases[] = {{"TV card", TvCard(), tvSize}, {"capture card", camera, cameraSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io_ = std::make_shared<FakeV4l2Io>();
        auto s = Open(c.config);
        ASSERT_EQ(s->SetFormat(c.chosen), kCaptureOk);
        // The rate is read back after setting, so the later comparison uses what the driver really
        // took.
        const int64_t rate = s->CurrentFormat().avgTimePerFrame;
        auto crossbar = Crossbar::Find(*s);
        ASSERT_TRUE(crossbar.has_value());
        // The tuner is input 1 on the TV card and input 0 on the capture card. The search has no
        // upper limit and needs a configuration with a tuner input.
        int tuner = 0;
        while (crossbar->InputType(tuner) != PhysConn_Video_Tuner) ++tuner;
        const int last = crossbar->InputCount() - 1;
        ASSERT_EQ(crossbar->Route(0, tuner), kCaptureOk);
        ASSERT_EQ(crossbar->Route(0, last), kCaptureOk);
        // Only the TV card's last input has standards. NTSC would bring 720x480 there, which must
        // not replace the chosen 352x288.
        if (c.config.inputs[static_cast<size_t>(last)].standards) {
            ASSERT_EQ(s->SetStandard(V4L2_STD_NTSC_M), kCaptureOk);
        }
        MediaType now = s->CurrentFormat();
        EXPECT_TRUE(now.SameFormat(c.chosen)) << SizeText(now.width, now.height);
        // A rate has to survive only where one was chosen, which is the capture card's 15 fps.
        if (c.chosen.avgTimePerFrame) {
            EXPECT_EQ(now.avgTimePerFrame, rate);
        }
        ASSERT_EQ(s->StartStreaming(), kCaptureOk);
        // A real frame proves that the driver itself has the chosen size, not just the format that
        // the source reports.
        DibBitmap frame;
        ASSERT_EQ(s->ReadFrame(frame, nullptr, 1000), kCaptureOk);
        EXPECT_EQ(SizeText(frame.Width(), frame.Height()),
                  SizeText(c.chosen.width, c.chosen.height));
    }
}

TEST_F(V4l2FormatTest, WithoutAChosenFormatTheInputKeepsItsOwn) {
    auto s = Open(TvCard());
    ASSERT_EQ(s->SetInput(2), kCaptureOk);
    ASSERT_EQ(s->SetStandard(V4L2_STD_NTSC_M), kCaptureOk);
    const MediaType now = s->CurrentFormat();
    EXPECT_EQ(SizeText(now.width, now.height), "720x480");
    // Restoring a format after a change of input or standard is only for one set through
    // SetFormat. Without one, no S_FMT may be sent, and the driver's NTSC picture stands.
    EXPECT_TRUE(CallsLike("S_FMT").empty());
}

}  // namespace
}  // namespace wk
