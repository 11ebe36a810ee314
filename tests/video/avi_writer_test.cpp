// The clip writer: stream fields, the rate written at closing, key flags,
// pixels that come back as written, and failures the caller can see.
#include "video/avi_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/sync/clock.h"
#include "tests/support/test_name.h"
#include "tests/video/avi_probe.h"
#include "tests/video/frames.h"

namespace wk {
namespace {

using test::ReadAviLayout;

// Gives each test its own folder, a test frame and a clock that moves only when told to, which
// makes measured rates exact. The clock starts at 1000, so a write time of 0 can stand for
// "nothing written yet".
class AviWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentClock(&clock); }
    // The clock is a member of the fixture, so it must be detached before the fixture is
    // destroyed.
    void TearDown() override { SetCurrentClock(nullptr); }
    std::filesystem::path Clip(const std::string& name) const { return dir.path() / name; }

    test::TempDir dir;
    FakeClock clock{1000};
    DibBitmap frame = test::Pattern(64, 48, 0);
};

// One clip and the rate it must end up with. A callerFirst of -1 means the writer's own times are
// used; otherwise the caller's two times replace them before closing.
struct RateCase {
    const char* what;
    int frames;
    uint32_t stepMs;           // between writes on the writer's own clock
    int64_t callerFirst = -1;  // times the caller sets, in ms since 1970
    int64_t callerLast = -1;
    uint32_t expectedRate;
    const char* ffprobeRate;
};

class ClipRate : public AviWriterTest, public ::testing::WithParamInterface<RateCase> {};

// The rate is set when the clip closes, as (frames - 1) * 1000000 / elapsed milliseconds, and it
// overwrites the nominal one at byte 132. Without a measurable interval the nominal rate of 5000
// stays.
TEST_P(ClipRate, IsTheMeasuredRateAtByte132) {
    const RateCase c = GetParam();
    TAviWriter w;
    const DibView ref = frame.View();
    w.Open(&ref, Clip("rate.avi").string(), 5, 0);
    ASSERT_TRUE(w.Active());
    for (int i = 0; i < c.frames; ++i) {
        // The clock moves between writes and not before the first, so 50 frames span 49 steps.
        if (i > 0) clock.Advance(std::chrono::milliseconds(c.stepMs));
        w.WriteBitmap(&ref, false);
    }
    if (c.callerFirst >= 0) {
        // Whole seconds since 1970 do not fit 32 bits; the difference still holds.
        w.SetFirstWriteTime(static_cast<uint32_t>(c.callerFirst));
        w.SetLastWriteTime(static_cast<uint32_t>(c.callerLast));
    }
    // The times must be set before this call, because closing is what uses them.
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.Active());
    const std::string bytes = test::ReadFileBytes(Clip("rate.avi"));
    EXPECT_EQ(test::Le32(bytes, 132), c.expectedRate) << c.what;
    if (!test::HaveFfmpeg()) return;
    const auto probe = test::ProbeStream(Clip("rate.avi"));
    EXPECT_EQ(probe.count("error"), 0u);
    EXPECT_EQ(probe.at("r_frame_rate"), c.ffprobeRate) << c.what;
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(c.frames));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipRate,
    ::testing::Values(RateCase{"one frame keeps the nominal rate", 1, 0, -1, -1, 5000, "5/1"},
                      RateCase{"50 frames over 9800 ms", 50, 200, -1, -1, 5000, "5/1"},
                      RateCase{"50 frames over 8820 ms", 50, 180, -1, -1, 5555, "1111/200"},
                      RateCase{"pre-alarm times in whole seconds", 25, 10, 1700000000000,
                               1700000004000, 6000, "6/1"},
                      RateCase{"no time between first and last", 3, 0, -1, -1, 5000, "5/1"}),
    [](const auto& tpi) { return test::TestNameOf(tpi.param.what); });

TEST(AviWriterRate, CountsIntervalsAndSurvivesTheTickWrap) {
    EXPECT_EQ(TAviWriter::MeasuredRate(50, 0, 9800), 5000u);
    // The tick counter wraps between the two times; unsigned subtraction still gives 0x200 = 512
    // ms, here for a single interval.
    EXPECT_EQ(TAviWriter::MeasuredRate(2, 0xFFFFFF00u, 0x00000100u), 1000000u / 512);
    // Zero means that no rate can be measured, either for lack of a second frame or because no
    // time has passed.
    EXPECT_EQ(TAviWriter::MeasuredRate(1, 0, 1000), 0u);
    EXPECT_EQ(TAviWriter::MeasuredRate(10, 7, 7), 0u);
}

TEST_F(AviWriterTest, StreamFieldsFollowTheReferenceAndTheCodec) {
    TAviWriter w;
    const DibView ref = frame.View();
    w.Open(&ref, Clip("fields.avi").string(), 7, FourCCFromText("MJPG"));
    // The data contains zero bytes, so the length has to be passed and cannot be taken from the
    // string. It is not a complete picture either: the writer stores compressed data without
    // reading it.
    w.WriteFrame(5, "\xff\xd8\x00\x00\x01", true);
    w.Close();
    const auto l = ReadAviLayout(Clip("fields.avi"));
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.strhType, "vids");
    EXPECT_EQ(l.strhHandler, "MJPG");
    EXPECT_EQ(l.strhScale, 1000u);
    EXPECT_EQ(l.strhRate, 7000u);
    ASSERT_EQ(l.strf.size(), 40u);
    EXPECT_EQ(test::Le32(l.strf, 4), 64u);
    EXPECT_EQ(test::Le32(l.strf, 8), 48u);
    EXPECT_EQ(test::Le16(l.strf, 14), 24u);
    EXPECT_EQ(test::Fcc(l.strf, 16), "MJPG");
    // The image size remains that of the uncompressed picture, 64 * 3 * 48 = 9216, even though the
    // codec is MJPG.
    EXPECT_EQ(test::Le32(l.strf, 20), 64u * 3 * 48);
}

TEST_F(AviWriterTest, KeyFlagsReachTheIndex) {
    TAviWriter w;
    const DibView ref = frame.View();
    w.Open(&ref, Clip("keys.avi").string(), 5, FourCCFromText("XXXX"));
    for (const bool key : {true, false, false, true}) w.WriteFrame(4, "abcd", key);
    w.Close();
    // A closed writer can be opened again for another clip, and nothing of the first may carry
    // over.
    w.Open(&ref, Clip("raw.avi").string(), 5, 0);
    w.WriteBitmap(&ref, false);
    w.Close();
    const auto l = ReadAviLayout(Clip("keys.avi"));
    ASSERT_EQ(l.idx1.size(), 4u);
    EXPECT_EQ(l.idx1[0].flags, 16u);
    EXPECT_EQ(l.idx1[1].flags, 0u);
    EXPECT_EQ(l.idx1[2].flags, 0u);
    EXPECT_EQ(l.idx1[3].flags, 16u);
    const auto raw = ReadAviLayout(Clip("raw.avi"));
    ASSERT_EQ(raw.idx1.size(), 1u);
    // The key flag is passed on as given, so an uncompressed frame written with false is not
    // marked as a key frame.
    EXPECT_EQ(raw.idx1[0].flags, 0u);
    EXPECT_EQ(raw.idx1[0].id, "00db");
}

// The parameter is the picture width, which decides the row padding: 64 pixels are 192 bytes and
// need none, while 35 pixels are 105 bytes, which a DIB rounds up to 108.
class UncompressedRoundTrip : public AviWriterTest, public ::testing::WithParamInterface<int> {};

// PPM holds RGB rows from the top down, while the clip holds padded BGR rows from the bottom up.
// Equal bytes at the end therefore prove that order, channels and padding are right together.
TEST_P(UncompressedRoundTrip, DecodesToTheVeryPixelsOfTheNetpbmFixture) {
    if (!test::HaveFfmpeg() || !test::HaveProgram("ppmmake"))
        GTEST_SKIP() << "ffmpeg or netpbm not installed";
    const int width = GetParam(), height = 24;
    std::filesystem::path fixture;
    ASSERT_TRUE(test::MakeNetpbmFixture(dir.path(), width, height, &fixture));
    int w = 0, h = 0;
    std::string rgb;
    ASSERT_TRUE(test::ReadPpm(test::ReadFileBytes(fixture), w, h, rgb));
    const DibBitmap picture = test::BitmapFromRgb(w, h, rgb);
    const DibView v = picture.View();

    TAviWriter writer;
    writer.Open(&v, Clip("fixture.avi").string(), 5, 0);
    for (int i = 0; i < 3; ++i) writer.WriteBitmap(&v, false);
    ASSERT_TRUE(writer.Close());

    int rc = 0;
    const std::string err = test::RunCommand(
        "ffmpeg -nostdin -v error -y -i " + test::Quote(Clip("fixture.avi")) +
            " -f image2 -c:v ppm " + test::Quote(dir.path() / "out%d.ppm") + " 2>&1",
        &rc);
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    // ffmpeg numbers its output images from 1.
    for (int i = 1; i <= 3; ++i) {
        int ow = 0, oh = 0;
        std::string out;
        ASSERT_TRUE(test::ReadPpm(
            test::ReadFileBytes(dir.path() / ("out" + std::to_string(i) + ".ppm")), ow, oh, out));
        EXPECT_EQ(ow, width);
        EXPECT_EQ(oh, height);
        EXPECT_TRUE(out == rgb) << "frame " << i << " differs from the fixture";
    }
}

// 64: rows need no padding; 35: every row carries one pad byte.
INSTANTIATE_TEST_SUITE_P(Widths, UncompressedRoundTrip, ::testing::Values(64, 35),
                         [](const auto& tpi) { return "Width" + std::to_string(tpi.param); });

// A writer that failed to open accepts the calls of a normal recording, does nothing and reports
// success, so a recording loop needs no special case. Callers learn of the failure from Active and
// OpenErrorText.
TEST_F(AviWriterTest, AMissingFolderLeavesTheWriterInactiveAndCreatesNothing) {
    TAviWriter w;
    const DibView ref = frame.View();
    const auto path = dir.path() / "missing" / "clip.avi";
    w.Open(&ref, path.string(), 5, 0);
    EXPECT_FALSE(w.Active());
    EXPECT_EQ(w.OpenErrorText(), "Can't open file " + path.string() + " for writing");
    EXPECT_TRUE(w.WriteBitmap(&ref, false));
    EXPECT_TRUE(w.WriteFrame(3, "abc", true));
    EXPECT_EQ(w.FirstWriteTime(), 0u);
    // Setting times must do no harm here, although there is no clip to apply them to.
    w.SetFirstWriteTime(1);
    w.SetLastWriteTime(5000);
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST_F(AviWriterTest, NoReferenceNoStreamAndNoFile) {
    TAviWriter w;
    // Size and format come from the reference picture, so without one the open fails before a file
    // is created.
    w.Open(nullptr, Clip("noref.avi").string(), 5, 0);
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.OpenErrorText().empty());
    EXPECT_FALSE(std::filesystem::exists(Clip("noref.avi")));
    const DibView ref = frame.View();
    w.Open(&ref, Clip("norate.avi").string(), 0, 0);
    EXPECT_FALSE(w.Active()) << "a stream without a rate";
}

TEST_F(AviWriterTest, FailedWritesAreCountedAndLeaveTheTimesAlone) {
    TAviWriter w;
    const DibView ref = frame.View();
    w.Open(&ref, "/dev/full", 5, 0);
    if (!w.Active()) GTEST_SKIP() << "no /dev/full";
    for (int i = 0; i < 4; ++i) {
        clock.Advance(std::chrono::milliseconds(200));
        // The return value stays true on a full disk; the failure shows in FailedWrites and in the
        // result of Close.
        EXPECT_TRUE(w.WriteBitmap(&ref, false));
    }
    EXPECT_EQ(w.FailedWrites(), 4u);
    // A failed frame still uses up its position, so frames written later would keep their place in
    // time.
    EXPECT_EQ(w.FrameCount(), 4) << "positions move on";
    // The times belong to successful writes, and there were none, so both stay at 0 although the
    // clock has moved.
    EXPECT_EQ(w.FirstWriteTime(), 0u);
    EXPECT_EQ(w.LastWriteTime(), 0u);
    EXPECT_FALSE(w.Close());
}

// Destroying an open writer finishes headers and index but does not apply the measured rate. Ten
// frames 100 ms apart would measure 9 * 1000000 / 900 = 10000, yet the file keeps 5000.
TEST_F(AviWriterTest, AWriterNeverClosedCompletesItsClipWithTheNominalRate) {
    {
        TAviWriter w;
        const DibView ref = frame.View();
        w.Open(&ref, Clip("dropped.avi").string(), 5, 0);
        for (int i = 0; i < 10; ++i) {
            clock.Advance(std::chrono::milliseconds(100));
            w.WriteBitmap(&ref, false);
        }
    }
    const auto l = ReadAviLayout(Clip("dropped.avi"));
    EXPECT_TRUE(l.valid);
    EXPECT_EQ(l.strhRate, 5000u);
    EXPECT_EQ(l.strhLength, 10u);
}

// The helper takes the owning pointer by reference, closes the clip and leaves the pointer null,
// so the caller cannot go on using a closed writer.
TEST_F(AviWriterTest, CloseDropsTheWriterInOneStep) {
    auto w = std::make_unique<TAviWriter>();
    const DibView ref = frame.View();
    w->Open(&ref, Clip("owned.avi").string(), 5, 0);
    w->WriteBitmap(&ref, false);
    CloseAviWriter(w);
    EXPECT_EQ(w, nullptr);
    EXPECT_TRUE(ReadAviLayout(Clip("owned.avi")).valid);
}

TEST_F(AviWriterTest, WritesPastTheFileSizeLimitShortenTheClipAndAreCounted) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const DibView ref = frame.View();
    TAviWriter w;
    int32_t frames = 0;
    uint32_t failed = 0;
    {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the
        // write fail with an error that the writer can count.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        // Only the soft limit is lowered, so the old value can be restored without privileges. At
        // 9224 bytes per frame, 50000 bytes hold at most five frames.
        lower.rlim_cur = 50000;
        setrlimit(RLIMIT_FSIZE, &lower);
        w.Open(&ref, Clip("short.avi").string(), 5, 0);
        for (int i = 0; i < 8; ++i) {
            clock.Advance(std::chrono::milliseconds(200));
            EXPECT_TRUE(w.WriteBitmap(&ref, false));
        }
        frames = w.FrameCount();
        // Read before Close, so that failures while closing do not count as lost frames in the sum
        // below.
        failed = w.FailedWrites();
        w.Close();
        // The limit holds for the whole process and is inherited by its children, so it must be
        // lifted before ffmpeg writes its decoded output.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(frames, 8);
    EXPECT_GT(failed, 0u);
    // FrameCount includes failed frames, so the readable ones are the eight attempts less the
    // failures.
    const int written = 8 - static_cast<int>(failed);
    auto probe = test::ProbeStream(Clip("short.avi"));
    EXPECT_EQ(probe.count("error"), 0u) << probe["error"];
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(written));
    std::string errors;
    EXPECT_EQ(test::DecodeBgr24(Clip("short.avi"), &errors).size(),
              static_cast<size_t>(written) * 64 * 48 * 3)
        << errors;
}

// Two cameras record at once; one clip ends while the other goes on.
TEST_F(AviWriterTest, TwoWritersOnTwoThreadsCloseAndWriteIndependently) {
    // The fixture's clock is taken out of use before the threads start, so the two writers do not
    // share it.
    SetCurrentClock(nullptr);
    const DibView ref = frame.View();
    TAviWriter a, b;
    a.Open(&ref, Clip("a.avi").string(), 5, 0);
    b.Open(&ref, Clip("b.avi").string(), 5, FourCCFromText("XXXX"));
    ASSERT_TRUE(a.Active() && b.Active());
    // Set by one thread and read by the other, hence atomic.
    std::atomic<bool> aClosed{false};
    std::thread ta([&] {
        for (int i = 0; i < 20; ++i) a.WriteBitmap(&ref, false);
        a.Close();
        aClosed = true;
    });
    // Keeps writing until the first clip is closed, and at least 40 times, so that the other
    // writer's Close falls among these writes. If it closes early, the minimum still gives a clip
    // worth checking.
    std::thread tb([&] {
        int i = 0;
        while (!aClosed || i < 40) b.WriteFrame(64, ref.bits, (i++ % 5) == 0);
    });
    ta.join();
    tb.join();
    b.Close();
    // Both clips are closed by now, so the count of users shared by the writers has to be back at
    // zero.
    EXPECT_TRUE(avi::AVIFileUsers() == 0);
    const auto la = ReadAviLayout(Clip("a.avi"));
    const auto lb = ReadAviLayout(Clip("b.avi"));
    EXPECT_TRUE(la.valid);
    EXPECT_TRUE(lb.valid);
    EXPECT_EQ(la.strhLength, 20u);
    // The number of writes depends on thread timing, so only the lower bound is fixed; the index
    // must match whatever length came out.
    EXPECT_GE(lb.strhLength, 40u);
    EXPECT_EQ(lb.idx1.size(), lb.strhLength);
}

}  // namespace
}  // namespace wk
