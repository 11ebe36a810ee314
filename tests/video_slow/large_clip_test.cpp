// A clip past 2 GiB stays one valid file that readers follow to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"
#include "video/avi_writer.h"

namespace wk {
namespace {

constexpr int kW = 640, kH = 480;
// 2 GiB is 2,147,483,648 bytes, which the pixels alone pass within frame 2331, so a lower count
// than that would no longer test the limit.
constexpr int kFrames = 2400;  // 921,600 bytes each: 2.2 GB

// The size is the one in the segment's header, which does not include the eight bytes of tag and
// size before the type.
struct Segment {
    std::string type;
    uint64_t size;
};

// The top-level RIFF segments, read by seeking from header to header.
std::vector<Segment> ReadSegments(const std::string& path, uint64_t* end) {
    std::vector<Segment> segments;
    FILE* f = std::fopen(path.c_str(), "rb");
    // The end is left untouched when the file cannot be opened, so the caller sets it beforehand.
    if (f == nullptr) return segments;
    uint64_t at = 0;
    uint8_t head[12];
    // Stops at a short read or at the first header that is not RIFF. Stray bytes after the last
    // segment thus leave the end short of the file size, which the caller checks.
    while (fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(head, 1, 12, f) == 12 &&
           std::memcmp(head, "RIFF", 4) == 0) {
        uint32_t size = 0;
        std::memcpy(&size, head + 4, 4);
        segments.push_back({std::string(reinterpret_cast<char*>(head) + 8, 4), size});
        // Chunks are padded to even lengths: a size of 5 takes 8 + 5 + 1 = 14 bytes. The sum is
        // made in 64 bits so that it cannot wrap.
        at += 8 + uint64_t{size} + (size & 1u);
    }
    std::fclose(f);
    *end = at;
    return segments;
}

TEST(LargeClip, PastTwoGibibytesIsOneFileReadToItsLastFrame) {
    if (!test::HaveProgram("ffprobe") || !test::HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    test::TempDir dir;
    const std::string path = (dir.path() / "long.avi").string();
    DibBitmap frame(kW, kH);
    frame.Fill(40, 90, 160);
    const DibView v = frame.View();
    TAviWriter w;
    w.Open(&v, path, 25, 0);
    ASSERT_TRUE(w.Active());
    for (int i = 0; i < kFrames; ++i) {
        // The frame number in the first pixels of the top row.
        std::memcpy(frame.ScanLine(0), &i, sizeof i);
        w.WriteBitmap(&v, false);
    }
    EXPECT_EQ(w.FailedWrites(), 0u);
    ASSERT_TRUE(w.Close());

    uint64_t end = 0;
    const std::vector<Segment> segments = ReadSegments(path, &end);
    EXPECT_EQ(end, std::filesystem::file_size(path)) << "the segments cover the file";
    EXPECT_GT(end, uint64_t{2} << 30);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].type, "AVI ");
    for (size_t i = 1; i < segments.size(); ++i) EXPECT_EQ(segments[i].type, "AVIX");
    for (const Segment& p : segments) EXPECT_LE(p.size, uint64_t{1} << 31);

    int rc = 0;
    // The two numbers have different sources: the packets are counted by reading the file through,
    // while the frame count is what the file declares.
    const std::string count = test::RunCommand(
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
        "stream=nb_read_packets,nb_frames -of "
        "default=noprint_wrappers=1 '" +
            path + "' 2>&1",
        &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(count.find("nb_read_packets=" + std::to_string(kFrames)), std::string::npos) << count;
    EXPECT_NE(count.find("nb_frames=" + std::to_string(kFrames)), std::string::npos) << count;

    // The last frame decodes and is the last one written.
    const std::string last = (dir.path() / "last.bgr").string();
    // The comma in the filter is escaped because ffmpeg would otherwise read it as the start of
    // another filter; the single quotes keep the backslash from the shell.
    const std::string err =
        test::RunCommand("ffmpeg -nostdin -v error -y -i '" + path + "' -vf 'select=eq(n\\," +
                             std::to_string(kFrames - 1) +
                             ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + last + "' 2>&1",
                         &rc);
    EXPECT_EQ(rc, 0) << err;
    const std::string pixels = test::ReadFileBytes(last);
    // Exactly one picture. Raw output begins with the top row, where the frame number was written.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kW) * kH * 3) << err;
    int stamp = -1;
    std::memcpy(&stamp, pixels.data(), sizeof stamp);
    EXPECT_EQ(stamp, kFrames - 1);
}

}  // namespace
}  // namespace wk
