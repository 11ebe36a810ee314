// Frames from the webcam input through a capture graph: the chosen format
// and rate reach the driver, and the streaming thread hands every frame to
// the frame handler as a 24-bit bottom-up picture of the test pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/capture/capture_error.h"
#include "tests/vivid/frame_check.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

// The interval is num / den seconds, so 2 and 25 mean 0.08 s, or 12.5 frames per second.
struct CaptureCase {
    const char* name;
    uint32_t pixelFormat;
    int width, height;
    uint32_t num, den;  // frame interval

    // Lets a failing case be printed by its name instead of as raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const CaptureCase& c) { return os << c.name; }
};

using VividCapture = BarsCases<CaptureCase, kWebcam>;

TEST_P(VividCapture, ChosenFormatAndRateGiveBottomUpBars) {
    const CaptureCase& c = GetParam();
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    MediaType type = FindType(g->graph.MediaTypes(), c.pixelFormat, c.width, c.height);
    ASSERT_EQ(type.width, c.width) << "not listed";
    // The frame time as the list gives it, which is what the settings keep.
    const int64_t frameTime =
        static_cast<int64_t>((uint64_t{c.num} * 10000000 + c.den / 2) / c.den);
    // Times are in units of 100 ns, rounded to the nearest: 1/15 s gives (10000000 + 7) / 15 =
    // 666667. The comparison is exact, so another way of rounding would miss the listed value.
    ASSERT_NE(std::find(type.frameTimes.begin(), type.frameTimes.end(), frameTime),
              type.frameTimes.end());
    // The rate is chosen through this field; the rest of the type stays as it was listed.
    type.avgTimePerFrame = frameTime;
    ASSERT_EQ(g->graph.SetFormat(type), kCaptureOk);

    const MediaType now = g->graph.CurrentFormat();
    EXPECT_EQ(now.pixelFormat, c.pixelFormat);
    EXPECT_EQ(now.width, c.width);
    EXPECT_EQ(now.height, c.height);
    EXPECT_EQ(now.avgTimePerFrame, frameTime);
    {
        // What the driver itself now holds.
        Fd fd(NodeOf(kWebcam));
        const v4l2_format f = CurrentFormat(fd.get());
        EXPECT_EQ(FourccText(f.fmt.pix.pixelformat), FourccText(c.pixelFormat));
        EXPECT_EQ(f.fmt.pix.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(f.fmt.pix.height, static_cast<uint32_t>(c.height));
        const v4l2_fract iv = CurrentInterval(fd.get());
        // Compared by cross-multiplying, since the driver may give the same interval as another
        // fraction: 100/1000 equals 1/10. The 64-bit products cannot overflow.
        EXPECT_EQ(uint64_t{iv.numerator} * c.den, uint64_t{c.num} * iv.denominator)
            << "driver interval " << iv.numerator << "/" << iv.denominator;
    }

    const Captured got = RunGraph(g->graph, 5);
    ASSERT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
    ASSERT_EQ(got.frames.size(), 5u);
    EXPECT_FALSE(got.handlerAfterStop);
    for (size_t i = 0; i < got.frames.size(); ++i) {
        const DibBitmap& f = got.frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(f.Width(), c.width);
        ASSERT_EQ(f.Height(), c.height);
        // The stride is checked apart from the size, because a wrong one would shear the picture
        // although width and height are right.
        EXPECT_EQ(got.strides[i], DibStride(c.width));
        // Counted from the first number received, which need not be zero.
        EXPECT_EQ(got.sequences[i], got.sequences.front() + i) << "frame numbers without gaps";
        EXPECT_EQ(BarsMismatch(f.View()), "");
    }
    // The cast comes before the division; in whole numbers 1 / 10 would be 0.
    ExpectFrameSpacing(got.times, static_cast<double>(c.num) / c.den);
}

// Each case has a different pixel format, and the UYVY one has a numerator other than 1, which
// catches code that treats the interval as a plain rate.
INSTANTIATE_TEST_SUITE_P(
    Formats, VividCapture,
    ::testing::Values(CaptureCase{"YUYV_640x360_10fps", V4L2_PIX_FMT_YUYV, 640, 360, 1, 10},
                      CaptureCase{"RGB24_320x180_5fps", V4L2_PIX_FMT_RGB24, 320, 180, 1, 5},
                      CaptureCase{"BGR24_640x480_25fps", V4L2_PIX_FMT_BGR24, 640, 480, 1, 25},
                      CaptureCase{"NV12_640x480_15fps", V4L2_PIX_FMT_NV12, 640, 480, 1, 15},
                      CaptureCase{"UYVY_1280x720_12_5fps", V4L2_PIX_FMT_UYVY, 1280, 720, 2, 25},
                      CaptureCase{"YUV420_320x180_30fps", V4L2_PIX_FMT_YUV420, 320, 180, 1, 30}),
    CaseName());

TEST(VividCaptureFormats, EveryListedPixelFormatDeliversThePicture) {
    // A format the settings window offers must give frames; one that cannot
    // be turned into a bitmap has no place in the list.
    ShowBars(kWebcam);
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    std::set<uint32_t> seen;
    std::string failures;
    int failed = 0, tried = 0, left = 0;
    for (const MediaType& listed : g->graph.MediaTypes()) {
        // Only the first listed size of each pixel format is tried; later entries with the same
        // code are passed over.
        if (!seen.insert(listed.pixelFormat).second) continue;
        // A format without frames costs its time-out; a few name the fault.
        if (failed >= 5) {
            ++left;
            continue;
        }
        ++tried;
        MediaType t = listed;
        // The shortest frame time, so that each format costs as little waiting as possible.
        t.avgTimePerFrame = t.minTimePerFrame;
        const std::string name = FourccText(t.pixelFormat);
        std::string fault;
        // The checks run in order and the first to fail names the fault. The captured result stays
        // in scope for the later branches, and its first frame is touched only once the run is
        // known to have succeeded.
        if (const int r = g->graph.SetFormat(t); r != kCaptureOk) {
            fault = "format refused, " + CaptureErrorText(r);
        } else if (const Captured got = RunGraph(g->graph, 1, 3000); got.error != kCaptureOk) {
            fault = "no frame, " + CaptureErrorText(got.error);
        } else if (const DibBitmap& f = got.frames.front();
                   f.Width() != t.width || f.Height() != t.height) {
            fault = "frame " + std::to_string(f.Width()) + "x" + std::to_string(f.Height());
        } else {
            fault = BrightnessMismatch(f.View());
        }
        if (!fault.empty()) {
            failures += name + ": " + fault + "\n";
            ++failed;
        }
    }
    // Without this an empty or very short list would pass, as there would be nothing to fail.
    EXPECT_GT(tried + left, 10);
    EXPECT_EQ(failures, "") << failed << " of " << tried << " pixel formats tried failed; " << left
                            << " more not tried";
}

TEST(VividCaptureFormats, RefusedFormatLeavesTheDeviceAsItWas) {
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    MediaType ok = FindType(g->graph.MediaTypes(), V4L2_PIX_FMT_YUYV, 640, 360);
    ASSERT_EQ(g->graph.SetFormat(ok), kCaptureOk);
    // A copy that differs only in the pixel format, so the size and rate cannot be the reason for
    // the refusal.
    MediaType bad = ok;
    bad.pixelFormat = V4L2_PIX_FMT_H264;  // vivid has no compressed formats
    EXPECT_LT(g->graph.SetFormat(bad), 0);
    // The old format must stand in the graph, in the driver and in a real run. Each is checked,
    // because a refusal halfway through could leave them disagreeing.
    EXPECT_EQ(g->graph.CurrentFormat().pixelFormat, V4L2_PIX_FMT_YUYV);
    Fd fd(NodeOf(kWebcam));
    EXPECT_EQ(FourccText(CurrentFormat(fd.get()).fmt.pix.pixelformat), "YUYV");
    const Captured got = RunGraph(g->graph, 1);
    ASSERT_EQ(got.error, kCaptureOk);
    EXPECT_EQ(got.frames.front().Width(), 640);
}

TEST(VividCaptureFormats, FormatChangesOnlyWhileStopped) {
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    const auto types = g->graph.MediaTypes();
    ASSERT_EQ(g->graph.SetFormat(FindType(types, V4L2_PIX_FMT_YUYV, 320, 180)), kCaptureOk);
    ASSERT_EQ(g->graph.Run(), kCaptureOk);
    // Changing the format under a running stream must be refused with this particular code, not
    // just any error.
    EXPECT_EQ(g->graph.SetFormat(FindType(types, V4L2_PIX_FMT_YUYV, 640, 480)), kCaptureDeviceBusy);
    ASSERT_EQ(g->graph.Stop(), kCaptureOk);
    Captured got = RunGraph(g->graph, 1);
    ASSERT_EQ(got.error, kCaptureOk);
    // Still the old width: the refused change was not stored to take effect at the next start.
    EXPECT_EQ(got.frames.front().Width(), 320);
    // Stopped, the change goes through and the next run uses it.
    ASSERT_EQ(g->graph.SetFormat(FindType(types, V4L2_PIX_FMT_YUYV, 640, 480)), kCaptureOk);
    got = RunGraph(g->graph, 1);
    ASSERT_EQ(got.error, kCaptureOk);
    EXPECT_EQ(got.frames.front().Width(), 640);
    EXPECT_EQ(got.frames.front().Height(), 480);
}

}  // namespace
}  // namespace wk::vivid
