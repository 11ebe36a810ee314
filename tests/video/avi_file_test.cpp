// The AVI file writer of the platform layer: layout, indexes, dropped
// frames, the OpenDML segments and what happens when the disk refuses.
#include "platform/avi/avi_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "tests/support/file_size_limit.h"
#include "tests/video/avi_probe.h"
#include "tests/video/frames.h"

namespace wk {
namespace {

using test::AviLayout;
using test::ReadAviLayout;

// A row is 64 * 3 = 192 bytes, already a multiple of four, so a 24-bit frame is 192 * 48 = 9216
// bytes without padding. The offsets and decoded sizes below rely on that.
constexpr int kW = 64, kH = 48;

// The frame rate is rate divided by scale, so 5 fps is stored as 5000 / 1000. The scale of 1000
// leaves room for rates with three decimals.
avi::StreamInfo VideoInfo(uint32_t handler, uint32_t fps) {
    avi::StreamInfo i;
    i.fccType = avi::kStreamTypeVideo;
    i.fccHandler = handler;
    i.scale = 1000;
    i.rate = fps * 1000;
    return i;
}

// The stream is a plain pointer obtained from the file object, so it may be used only while file
// is alive. Closing the file does not end that: a write after Close is still answered, with an
// error.
struct OpenClip {
    std::unique_ptr<avi::AviFile> file;
    avi::AviStream* stream = nullptr;
};

// Opens a clip with one 5 fps video stream and sets its format, leaving it ready for samples. The
// order is fixed: the stream and its format must exist before the first write, since both are
// refused afterwards.
OpenClip Create(const std::filesystem::path& path, uint32_t compression = 0,
                const avi::Options& options = {}) {
    OpenClip c;
    int32_t err = 0;
    c.file = avi::AviFile::Open(path.string(), avi::kModeCreateWrite, &err, options);
    EXPECT_EQ(err, avi::kOk);
    if (!c.file) return c;
    c.stream = c.file->CreateStream(VideoInfo(compression, 5));
    const BitmapInfoHeader h = MakeDibHeader(kW, kH, compression);
    EXPECT_EQ(c.stream->SetFormat(&h, sizeof h), avi::kOk);
    return c;
}

// Checks fixed byte positions as well as the parsed layout, because the rate is patched at a known
// offset without walking the file.
TEST(AviFile, HeadersLieWhereReadersAndTheRatePatchExpectThem) {
    test::TempDir dir;
    const auto path = dir.path() / "clip.avi";
    OpenClip c = Create(path);
    const DibBitmap frame = test::Pattern(kW, kH, 0);
    // Position -1 appends after the last sample.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.stream->Write(-1, 1, frame.Bits(), static_cast<uint32_t>(frame.ImageSize()), 0),
                  avi::kOk);
    ASSERT_EQ(c.file->Close(), avi::kOk);

    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(test::Le32(bytes, avi::kFirstStreamRateOffset), 5000u);
    EXPECT_EQ(test::Le32(bytes, avi::kFirstStreamRateOffset - 4), 1000u) << "scale";
    // The RIFF header (12), the hdrl list header (12), the avih chunk (8 + 56), the strl list
    // header (12) and the strh chunk header (8) add up to 108, where the stream header's data
    // begins. Its scale lies 20 bytes further and its rate 24. An extra chunk before it would move
    // them all.
    EXPECT_EQ(test::Fcc(bytes, 108), "vids");
    const AviLayout l = ReadAviLayout(path);
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.riffTypes, std::vector<std::string>{"AVI "});
    EXPECT_EQ(l.avihTotalFrames, 3u);
    EXPECT_EQ(l.avihStreams, 1u);
    EXPECT_EQ(l.avihWidth, static_cast<uint32_t>(kW));
    EXPECT_EQ(l.avihHeight, static_cast<uint32_t>(kH));
    EXPECT_EQ(l.avihFlags & 0x10u, 0x10u) << "has an index";
    EXPECT_EQ(l.strhLength, 3u);
    ASSERT_EQ(l.strf.size(), 40u);
    EXPECT_EQ(test::Le32(l.strf, 4), static_cast<uint32_t>(kW));
    EXPECT_EQ(test::Le32(l.strf, 8), static_cast<uint32_t>(kH)) << "bottom-up";
    EXPECT_FALSE(l.hasIndx);
    ASSERT_EQ(l.idx1.size(), 3u);
    EXPECT_EQ(l.idx1[0].id, "00db") << "uncompressed frames";
    EXPECT_EQ(l.idx1[0].offset, 4u) << "relative to the movi list type";
    // The second chunk follows the four bytes of the list type, the first chunk's 8-byte header
    // and its 9216 bytes of data: 4 + 8 + 9216 = 9228.
    EXPECT_EQ(l.idx1[1].offset, 4u + 8 + kW * 3 * kH);
}

// Writing position 3 right after 0 makes the writer fill positions 1 and 2 with zero-length
// chunks. Sample numbers then still stand for time, and the length is 4 although two samples carry
// data.
TEST(AviFile, SkippedPositionsBecomeEmptySamplesThatKeepTheTimeline) {
    test::TempDir dir;
    const auto path = dir.path() / "gaps.avi";
    OpenClip c = Create(path, FourCCFromText("XXXX"));
    const char data[] = "abc";
    ASSERT_EQ(c.stream->Write(0, 1, data, 3, avi::kIndexKeyFrame), avi::kOk);
    ASSERT_EQ(c.stream->Write(3, 1, data, 3, 0), avi::kOk);
    // Position 2 has already been filled as a gap, so it counts as the past; the refused write
    // must not change the length.
    EXPECT_EQ(c.stream->Write(2, 1, data, 3, 0), avi::kErrUnsupported)
        << "no rewriting of the past";
    EXPECT_EQ(c.stream->Length(), 4);
    ASSERT_EQ(c.file->Close(), avi::kOk);
    const AviLayout l = ReadAviLayout(path);
    ASSERT_TRUE(l.valid);
    ASSERT_EQ(l.idx1.size(), 4u);
    EXPECT_EQ(l.idx1[0].id, "00dc");
    const uint32_t sizes[] = {l.idx1[0].size, l.idx1[1].size, l.idx1[2].size, l.idx1[3].size};
    EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 4), (std::vector<uint32_t>{3, 0, 0, 3}));
    EXPECT_EQ(l.idx1[0].flags, avi::kIndexKeyFrame);
    EXPECT_EQ(l.idx1[1].flags, 0u);
    EXPECT_EQ(l.strhLength, 4u);
    // The first chunk starts at 4 and holds 3 bytes, so the next one would start at 4 + 8 + 3 =
    // 15; the pad byte moves it to 16.
    EXPECT_EQ(l.idx1[1].offset % 2, 0u) << "odd chunks are padded";
}

TEST(AviFile, ReadersKeepTheTimeOfFramesAfterAGap) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    test::TempDir dir;
    const auto path = dir.path() / "dropped.avi";
    OpenClip c = Create(path);
    const DibBitmap frame = test::Pattern(kW, kH, 0);
    for (const int at : {0, 1, 4})
        ASSERT_EQ(c.stream->Write(at, 1, frame.Bits(), static_cast<uint32_t>(frame.ImageSize()), 0),
                  avi::kOk);
    ASSERT_EQ(c.file->Close(), avi::kOk);
    int rc = 0;
    const std::string pts = test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " +
            test::Quote(path) + " 2>&1",
        &rc);
    // At 5 fps the time stamps count frames. The empty samples at 2 and 3 yield no packets, yet
    // the frame after them keeps the stamp 4 instead of moving up to 2.
    EXPECT_EQ(pts, "0\n1\n4\n");
    std::string errors;
    EXPECT_FALSE(test::DecodeBgr24(path, &errors).empty()) << errors;
}

// The first sample settles the headers, so later attempts to add a stream or alter the format are
// refused. Bad arguments and a closed file have error codes of their own.
TEST(AviFile, StreamsAndFormatsAreFixedOnceSamplesFlow) {
    test::TempDir dir;
    OpenClip c = Create(dir.path() / "fixed.avi");
    const char data[4] = {};
    ASSERT_EQ(c.stream->Write(-1, 1, data, 4, 0), avi::kOk);
    EXPECT_EQ(c.file->CreateStream(VideoInfo(0, 5)), nullptr);
    const BitmapInfoHeader h = MakeDibHeader(8, 8);
    EXPECT_EQ(c.stream->SetFormat(&h, sizeof h), avi::kErrUnsupported);
    // One call carries one sample; a count of 2 is a bad parameter, as is a null buffer with a
    // length.
    EXPECT_EQ(c.stream->Write(-1, 2, data, 4, 0), avi::kErrBadParam);
    EXPECT_EQ(c.stream->Write(-1, 1, nullptr, 4, 0), avi::kErrBadParam);
    EXPECT_EQ(c.file->Close(), avi::kOk);
    // Closing twice is allowed and reports success again.
    EXPECT_EQ(c.file->Close(), avi::kOk);
    EXPECT_EQ(c.stream->Write(-1, 1, data, 4, 0), avi::kErrClosed);
}

TEST(AviFile, AClipWithoutFramesIsStillAFile) {
    test::TempDir dir;
    const auto path = dir.path() / "empty.avi";
    OpenClip c = Create(path);
    ASSERT_EQ(c.file->Close(), avi::kOk);
    const AviLayout l = ReadAviLayout(path);
    EXPECT_TRUE(l.valid);
    EXPECT_EQ(l.strhLength, 0u);
    EXPECT_TRUE(l.idx1.empty());
}

TEST(AviFile, OpenRefusesWhatItCannotCreate) {
    test::TempDir dir;
    int32_t err = 0;
    EXPECT_EQ(avi::AviFile::Open((dir.path() / "no/such/dir/x.avi").string(), avi::kModeCreateWrite,
                                 &err),
              nullptr);
    EXPECT_EQ(err, avi::kErrFileOpen);
    EXPECT_EQ(avi::AviFile::Open((dir.path() / "x.avi").string(), avi::kModeWrite, &err), nullptr);
    EXPECT_EQ(err, avi::kErrBadParam);
    // The unsuitable mode has to be refused before the file is created, so nothing may be left on
    // disk.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.avi"));
}

// With a small RIFF limit, a short clip spreads over several segments and exercises the OpenDML
// indexes without gigabytes of data. The old-style fields describe the first segment, while the
// stream length and dmlh count the whole clip.
TEST(AviFile, PastTheRiffLimitTheClipContinuesInOpenDmlSegments) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    test::TempDir dir;
    const auto path = dir.path() / "long.avi";
    avi::Options options;
    // A frame takes 9216 + 8 = 9224 bytes. Four come to 36896, and a fifth would reach 46120, past
    // the limit.
    options.riffLimit = 40000;  // about four 9 KiB frames per segment
    OpenClip c = Create(path, 0, options);
    std::vector<DibBitmap> frames;
    for (int i = 0; i < 15; ++i) {
        frames.push_back(test::Pattern(kW, kH, i));
        ASSERT_EQ(c.stream->Write(-1, 1, frames.back().Bits(),
                                  static_cast<uint32_t>(frames.back().ImageSize()), 0),
                  avi::kOk);
    }
    ASSERT_EQ(c.file->Close(), avi::kOk);

    const AviLayout l = ReadAviLayout(path);
    ASSERT_TRUE(l.valid);
    ASSERT_GE(l.riffTypes.size(), 3u);
    for (size_t i = 1; i < l.riffTypes.size(); ++i) EXPECT_EQ(l.riffTypes[i], "AVIX");
    EXPECT_TRUE(l.hasIndx);
    // The indx chunk has one entry per segment, pointing to that segment's own standard index, so
    // both counts equal the number of RIFF chunks.
    EXPECT_EQ(l.indxEntries, l.riffTypes.size());
    EXPECT_EQ(l.standardIndexes, l.riffTypes.size());
    EXPECT_EQ(l.dmlhFrames, 15u);
    EXPECT_EQ(l.strhLength, 15u);
    EXPECT_EQ(l.moviChunks, 15u);
    EXPECT_LT(l.idx1.size(), 15u) << "idx1 covers the first segment only";
    EXPECT_EQ(l.avihTotalFrames, l.idx1.size());

    const auto probe = test::ProbeStream(path);
    // at() throws on a missing key, but gtest evaluates the message only when the check fails, and
    // then the key exists.
    EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.at("nb_read_frames"), "15");
    std::string errors;
    const std::string decoded = test::DecodeBgr24(path, &errors);
    ASSERT_EQ(decoded.size(), 15u * kW * kH * 3) << errors;
    // Decoded frames lie back to back, so frame i starts at i * 9216.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(test::Psnr(frames[static_cast<size_t>(i)],
                             decoded.data() + static_cast<size_t>(i) * kW * kH * 3),
                  99.0)
            << i;
}

// Opening /dev/full succeeds on Linux while writes to it fail with ENOSPC, which imitates a disk
// with no room left from the first byte.
TEST(AviFile, AFullDiskCountsEveryFailedWriteAndNothingBreaks) {
    int32_t err = 0;
    auto file = avi::AviFile::Open("/dev/full", avi::kModeCreateWrite, &err);
    if (!file) GTEST_SKIP() << "no /dev/full";
    avi::AviStream* s = file->CreateStream(VideoInfo(0, 5));
    const BitmapInfoHeader h = MakeDibHeader(kW, kH);
    s->SetFormat(&h, sizeof h);
    const DibBitmap frame = test::Pattern(kW, kH, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->Write(-1, 1, frame.Bits(), static_cast<uint32_t>(frame.ImageSize()), 0),
                  avi::kErrFileWrite);
    EXPECT_EQ(file->FailedWrites(), 3u);
    EXPECT_EQ(file->LastErrno(), ENOSPC);
    // The failure must also show at closing, for callers that ignored the single write results.
    EXPECT_NE(file->Close(), avi::kOk);
}

using test::FileSizeLimit;

TEST(AviFile, AWritePastTheFileSizeLimitLeavesTheFramesBeforeItReadable) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    test::TempDir dir;
    const auto path = dir.path() / "limited.avi";
    const DibBitmap frame = test::Pattern(kW, kH, 1);
    int written = 0;
    uint32_t failed = 0;
    {
        // Since c is declared after the limit, it is destroyed first, so the clip's whole life
        // falls under the limit. At 9224 bytes per frame, at most six frames fit in 60000 bytes.
        FileSizeLimit limit(60000);  // room for the headers and a few frames
        OpenClip c = Create(path);
        for (int i = 0; i < 10; ++i)
            if (c.stream->Write(-1, 1, frame.Bits(), static_cast<uint32_t>(frame.ImageSize()), 0) ==
                avi::kOk)
                ++written;
        EXPECT_NE(c.file->Close(), avi::kOk) << "the index no longer fits";
        failed = c.file->FailedWrites();
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 10);
    // At least, not equal: work other than the ten sample writes may fail too and be counted, such
    // as the index at closing.
    EXPECT_GE(failed, static_cast<uint32_t>(10 - written));
    EXPECT_LE(std::filesystem::file_size(path), 60000u);
    const AviLayout l = ReadAviLayout(path);
    EXPECT_TRUE(l.valid) << "whole chunks only, sizes patched";
    EXPECT_EQ(l.strhLength, static_cast<uint32_t>(written));
    // Readers trust this flag to look for idx1, so it has to be cleared when the index could not
    // be written.
    EXPECT_EQ(l.avihFlags & 0x10u, 0u) << "no index claimed that is not there";
    const auto probe = test::ProbeStream(path);
    EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(written));
    std::string errors;
    EXPECT_EQ(test::DecodeBgr24(path, &errors).size(), static_cast<size_t>(written) * kW * kH * 3)
        << errors;
}

}  // namespace
}  // namespace wk
