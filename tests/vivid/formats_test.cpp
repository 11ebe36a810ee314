// The media types our back end lists: the driver's formats, sizes and frame
// rates, in an order that stays put, since the settings keep an index.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <set>

#include "platform/capture/capture_error.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

// Turns a frame interval of num/den seconds into 100 ns units, rounded to nearest by adding half
// of den before the division. 1001/30000 gives (10010000000 + 15000) / 30000 = 333667, where plain
// truncation would give 333666. The product is 64-bit, so no 32-bit num can overflow it; den must
// not be 0.
int64_t FrameTime(uint32_t num, uint32_t den) {
    return static_cast<int64_t>((uint64_t{num} * 10000000 + den / 2) / den);
}

// Holds format and size only; frame times are left out, so the tests compare them separately.
std::string Name(const MediaType& t) {
    return FourccText(t.pixelFormat) + " " + std::to_string(t.width) + "x" +
           std::to_string(t.height);
}

TEST(VividFormats, WebcamListIsTheDriversFormatsSizesAndRates) {
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    Fd fd(NodeOf(kWebcam));
    const auto types = g->graph.MediaTypes();
    // Formats that cannot become a bitmap are left out of the list (another
    // test streams every listed one); the common ones must be there.
    std::set<uint32_t> listed;
    for (const auto& t : types) listed.insert(t.pixelFormat);
    for (uint32_t common :
         {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUV420,
          V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_GREY})
        EXPECT_TRUE(listed.count(common)) << "common format " << common << " missing";
    // One expected entry per listed format and size, in the driver's order,
    // with every frame time the driver offers for it.
    std::vector<MediaType> expected;
    // RawFormats gives one row per frame rate, and rows of one format and size are expected to be
    // adjacent. A new entry starts when either changes from the last one, so three rates of one
    // size become one entry with three frame times.
    for (const auto& r : RawFormats(fd.get())) {
        if (!listed.count(r.fourcc)) continue;
        if (expected.empty() || expected.back().pixelFormat != r.fourcc ||
            expected.back().width != static_cast<int32_t>(r.width) ||
            expected.back().height != static_cast<int32_t>(r.height)) {
            MediaType t;
            t.pixelFormat = r.fourcc;
            t.width = static_cast<int32_t>(r.width);
            t.height = static_cast<int32_t>(r.height);
            expected.push_back(t);
        }
        expected.back().frameTimes.push_back(FrameTime(r.num, r.den));
    }
    ASSERT_GT(expected.size(), 20u) << "vivid's webcam offers many formats and sizes";

    // Stops here on a length mismatch, since the loop indexes expected by the length of types.
    ASSERT_EQ(types.size(), expected.size());
    for (size_t i = 0; i < types.size(); ++i) {
        // The driver's rates need not come in ascending order, so a sorted copy is compared; its
        // front is then the shortest frame time and its back the longest.
        auto want = expected[i];
        std::sort(want.frameTimes.begin(), want.frameTimes.end());
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + Name(want));
        EXPECT_EQ(Name(types[i]), Name(want));
        EXPECT_EQ(types[i].frameTimes, want.frameTimes) << "frame times, fastest first";
        EXPECT_EQ(types[i].minTimePerFrame, want.frameTimes.front());
        EXPECT_EQ(types[i].maxTimePerFrame, want.frameTimes.back());
        EXPECT_EQ(types[i].formatType, FormatType::VideoInfo);
        const BitmapInfoHeader h = types[i].BitmapHeader();
        EXPECT_EQ(h.biWidth, want.width);
        EXPECT_EQ(h.biHeight, want.height);
    }
}

TEST(VividFormats, ListStaysTheSameAcrossOpensAndUse) {
    ShowBars(kWebcam);
    DeviceEnumerator devices;
    const int index = DeviceIndexOf(devices, kWebcam);
    const auto before = devices.MediaTypes(index);
    ASSERT_FALSE(before.empty());
    // Choosing the last entry and streaming from it changes the device's
    // state, not its list.
    {
        // The block destroys this graph before the list is read again.
        auto g = GraphOn(kWebcam);
        ASSERT_TRUE(g);
        MediaType last = before.back();
        last.avgTimePerFrame = last.maxTimePerFrame;
        ASSERT_EQ(g->graph.SetFormat(last), kCaptureOk);
        ASSERT_EQ(RunGraph(g->graph, 1).error, kCaptureOk);
    }
    // A new enumerator is used so that the second list cannot come from anything the first one
    // kept. The index is reused, which relies on the device order not changing in between.
    const auto after = DeviceEnumerator().MediaTypes(index);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(Name(after[i]), Name(before[i])) << "entry " << i;
        EXPECT_EQ(after[i].frameTimes, before[i].frameTimes) << "entry " << i;
    }
}

struct StandardCase {
    const char* name;
    v4l2_std_id standard;
    int lines;
    // In 100 ns units: 400000 is 25 frames a second, 333667 is 30000/1001.
    int64_t frameTime;

    friend std::ostream& operator<<(std::ostream& os, const StandardCase& c) {
        return os << c.name;
    }
};

class VividStandardFormats : public ::testing::TestWithParam<StandardCase> {};

TEST_P(VividStandardFormats, TvInputOffersTheStandardsFullPicture) {
    const StandardCase& c = GetParam();
    auto g = GraphOn(kTvCard);
    ASSERT_TRUE(g);
    // The list is read only after both the input and the standard are set, because the expected
    // height follows the standard: 576 lines for PAL_BG and SECAM_L, 480 for NTSC_M.
    ASSERT_EQ(g->source().SetInput(InputIndex(kTvCard, "TV")), kCaptureOk);
    ASSERT_EQ(g->source().SetStandard(c.standard), kCaptureOk);
    const auto types = g->graph.MediaTypes();
    std::string listed;
    for (const auto& t : types)
        if (t.pixelFormat == V4L2_PIX_FMT_YUYV) listed += Name(t) + ", ";
    const MediaType full = FindType(types, V4L2_PIX_FMT_YUYV, 720, c.lines);
    // FindType returns width 0 when nothing matches, so this width check is the test for a hit.
    ASSERT_EQ(full.width, 720) << "720x" << c.lines << " is not among: " << listed;
    EXPECT_EQ(full.minTimePerFrame, c.frameTime);
}

INSTANTIATE_TEST_SUITE_P(Standards, VividStandardFormats,
                         ::testing::Values(StandardCase{"PAL_BG", V4L2_STD_PAL_BG, 576, 400000},
                                           StandardCase{"NTSC_M", V4L2_STD_NTSC_M, 480, 333667},
                                           StandardCase{"SECAM_L", V4L2_STD_SECAM_L, 576, 400000}),
                         CaseName());

}  // namespace
}  // namespace wk::vivid
