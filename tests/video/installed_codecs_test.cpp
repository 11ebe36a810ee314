// The compressors of this system through the wrapper, each checked against
// ffmpeg: the clip it makes decodes, key frames stand alone, and MP43 comes
// back close to its source.
#include <gtest/gtest.h>

#include "platform/sync/clock.h"
#include "tests/video/avi_probe.h"
#include "tests/video/frames.h"
#include "video/avi_writer.h"
#include "video/video_codec.h"

namespace wk {
namespace {

struct Packet {
    std::vector<uint8_t> data;
    bool key;
};

// The camera's way of starting a compressor: 24-bit input of w x 3 x h bytes,
// key-frame control on, data rate 1024, scale 1000000 / fps, one frame.
bool StartCompressor(TVideoCoDec& codec, uint32_t fourcc, int w, int h, uint32_t keyRate,
                     int fps = 5) {
    BitmapInfoHeader in = MakeDibHeader(w, h);
    // Bitmap rows are padded to four bytes, which this product leaves out. The widths used in
    // these tests are multiples of four, so a row of 64 pixels is 192 bytes with no padding and
    // the product is the full picture size.
    in.biSizeImage = static_cast<uint32_t>(w * 3 * h);
    BitmapInfoHeader out = in;
    out.biCompression = fourcc;
    // Ends a run the codec may still have before its formats are replaced.
    codec.CompressEnd();
    codec.SetKeyFrameControl(true);
    codec.Init(in, out, 10000, keyRate);
    // At the default 5 fps the scale is 200000. The division is a whole-number one, so fps must
    // not be 0.
    codec.SetFramesInfo(1024, 1000000 / fps, 1);
    return codec.CompressBegin();
}

// Stops at the first frame that yields no data and returns the packets made so far. Callers must
// therefore check the count before they index into the result.
std::vector<Packet> Compress(TVideoCoDec& codec, const std::vector<DibBitmap>& frames) {
    std::vector<Packet> out;
    for (const DibBitmap& f : frames) {
        bool key = false;
        uint32_t size = 0;
        const uint8_t* p = codec.CompressFrame(f.Bits(), key, size);
        EXPECT_NE(p, nullptr) << CodecErrorText(codec.LastError());
        if (p == nullptr) break;
        // Copies the bytes, so a packet stays valid whatever the codec does with its buffer on the
        // next frame or after CompressEnd.
        out.push_back({std::vector<uint8_t>(p, p + size), key});
    }
    return out;
}

// Frames arrive 200 ms apart, as from a 5 fps camera, so the measured rate is 5.
void WriteClip(const std::filesystem::path& path, const DibBitmap& ref, uint32_t fourcc,
               const std::vector<Packet>& packets) {
    FakeClock clock(5000);
    // Set before the writer opens, so that the whole clip is timed by this clock. It is a local
    // object, hence the reset to null after Close, before it goes out of scope.
    SetCurrentClock(&clock);
    TAviWriter w;
    const DibView v = ref.View();
    // The reference bitmap only supplies the picture format. None of its pixels are written as a
    // frame.
    w.Open(&v, path.string(), 5, fourcc);
    EXPECT_TRUE(w.Active());
    for (const Packet& p : packets) {
        w.WriteFrame(static_cast<uint32_t>(p.data.size()), p.data.data(), p.key);
        clock.Advance(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(w.Close());
    SetCurrentClock(nullptr);
    // 5 fps is expected as 5000. The check runs for each clip, including one that holds a single
    // packet.
    EXPECT_EQ(test::ReadAviLayout(path).strhRate, 5000u);
}

// The codes in the order of enumeration, as text that a test can compare with a plain literal.
std::vector<std::string> Listed() {
    TVideoCoDec codec;
    std::vector<CodecListEntry> list;
    codec.EnumCodecs(list);
    std::vector<std::string> codes;
    for (const auto& e : list) codes.push_back(FourCCToText(e.fourcc));
    return codes;
}

TEST(InstalledCodecs, ListTheEncodersOfTheLibraryByFourCC) {
    const std::vector<std::string> codes = Listed();
    for (const char* c :
         {"MP43", "DIV3", "MP42", "XVID", "FMP4", "MJPG", "H264", "FFV1", "CVID", "MSVC"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), c), codes.end()) << c;
    // Their frames need a header kept outside the stream: no key frame alone decodes.
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "HFYU"), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "WMV2"), codes.end());
    TVideoCoDec codec;
    std::vector<CodecListEntry> list;
    const int found = codec.EnumCodecs(list);
    // The returned count and the filled list must agree.
    EXPECT_EQ(found, static_cast<int>(list.size()));
}

TEST(InstalledCodecs, Mp43TakesEveryCommonCaptureSizeAndItsCodeInAnyCase) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {720, 576}}) {
        // A new codec for each size, so that no format or state carries over from the one before.
        TVideoCoDec codec;
        EXPECT_TRUE(StartCompressor(codec, FourCCFromText("MP43"), w, h, 1)) << w << "x" << h;
        EXPECT_EQ(codec.Description(), "Microsoft MPEG-4 V3 (MP43)");
        codec.CompressEnd();
    }
    TVideoCoDec lower;
    // Same codec as above, asked for by its lower-case code.
    EXPECT_TRUE(StartCompressor(lower, FourCCFromText("mp43"), 64, 48, 1));
}

struct BadFormat {
    int w, h, bits;
    int32_t error;
};

TEST(InstalledCodecs, FormatsTheCodecCannotTakeFailAtBeginWithATableText) {
    // Each case departs from a usable format in one respect: two odd sides, a depth of 32 bits,
    // and no width. The two size cases expect -201 and the depth case -200.
    const BadFormat cases[] = {{321, 241, 24, -201}, {320, 240, 32, -200}, {0, 240, 24, -201}};
    for (const BadFormat& c : cases) {
        TVideoCoDec codec;
        BitmapInfoHeader in = MakeDibHeader(c.w, c.h);
        in.biBitCount = static_cast<uint16_t>(c.bits);
        BitmapInfoHeader out = in;
        out.biCompression = FourCCFromText("MP43");
        // Init reports nothing here. The refusal shows at CompressBegin, and LastError then holds
        // the code.
        codec.Init(in, out, 10000, 1);
        EXPECT_FALSE(codec.CompressBegin());
        EXPECT_EQ(codec.LastError(), c.error) << c.w << "x" << c.h << "x" << c.bits;
        EXPECT_NE(CodecErrorText(codec.LastError()), "Unknown error");
    }
}

class EveryCodec : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryCodec, MakesClipsFfmpegDecodesWithKeyFramesThatStandAlone) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const std::string code = GetParam();
    const uint32_t fourcc = FourCCFromText(code);
    const std::vector<std::string> listed = Listed();
    // A missing encoder skips the case instead of failing it. DIVX and WMV1 are tried here
    // although the list test does not demand them.
    if (std::find(listed.begin(), listed.end(), code) == listed.end())
        GTEST_SKIP() << code << " not in this library";
    test::TempDir dir;
    std::vector<DibBitmap> frames;
    for (int i = 0; i < 6; ++i) frames.push_back(test::Pattern(64, 48, i));

    TVideoCoDec codec;
    // A key rate of 3 puts key frames at packets 0 and 3. The checks leave the packets between
    // them free to be key frames or not.
    ASSERT_TRUE(StartCompressor(codec, fourcc, 64, 48, 3)) << CodecErrorText(codec.LastError());
    const std::vector<Packet> packets = Compress(codec, frames);
    codec.CompressEnd();
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_TRUE(packets[0].key);
    EXPECT_TRUE(packets[3].key);

    const auto clip = dir.path() / "clip.avi";
    WriteClip(clip, frames[0], fourcc, packets);
    const auto probe = test::ProbeStream(clip);
    // The message after the check is evaluated only when the check fails. The error entry exists
    // then, so at() cannot throw.
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.at("codec_tag_string"), code);
    EXPECT_EQ(probe.at("nb_read_frames"), "6");
    const auto layout = test::ReadAviLayout(clip);
    ASSERT_EQ(layout.idx1.size(), 6u);
    // 16 is the key frame bit of an AVI index entry. The index must say the same as the codec did
    // for each packet.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(layout.idx1[i].flags == 16, packets[i].key) << i;

    std::string errors;
    const std::string decoded = test::DecodeBgr24(clip, &errors);
    // One picture is 64 x 48 x 3 = 9216 bytes, so six make 55296. This must hold before the loop
    // below reads at those offsets.
    ASSERT_EQ(decoded.size(), 6u * 64 * 48 * 3) << errors;
    // Psnr returns 99 only for identical pictures here: a single byte off by one already gives
    // about 88. FFV1 must therefore be exact, while 18 dB lets the lossy codecs be off by about 32
    // levels on average (root mean square).
    const double floor = code == "FFV1" ? 99.0 : 18.0;
    for (size_t i = 0; i < 6; ++i)
        EXPECT_GE(test::Psnr(frames[i], decoded.data() + i * 64 * 48 * 3), floor) << i;

    // A clip of only the second key frame: nothing it needs lies elsewhere.
    const auto alone = dir.path() / "alone.avi";
    WriteClip(alone, frames[0], fourcc, {packets[3]});
    const std::string single = test::DecodeBgr24(alone, &errors);
    ASSERT_EQ(single.size(), 64u * 48 * 3) << errors;
    // The only picture of this clip is the fourth source frame, so it is compared with frames[3].
    EXPECT_GE(test::Psnr(frames[3], single.data()), floor);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EveryCodec,
                         ::testing::Values("MP43", "DIV3", "MP42", "XVID", "FMP4", "DIVX", "H264",
                                           "MJPG", "WMV1", "FFV1", "CVID", "MSVC"),
                         [](const auto& tpi) { return std::string(tpi.param); });

TEST(InstalledCodecs, Mp43ClipOfARealSourceDecodesCloseToItWithEveryFrameKey) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    test::TempDir dir;
    constexpr int w = 320, h = 240, n = 10;
    const auto raw = dir.path() / "source.bgr";
    int rc = 0;
    // The size and frame count in this command repeat w, h and n and must change together with
    // them.
    test::RunCommand(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=5 -frames:v 10 -f rawvideo "
        "-pix_fmt bgr24 " +
            test::Quote(raw) + " 2>&1",
        &rc);
    ASSERT_EQ(rc, 0);
    const std::string source = test::ReadFileBytes(raw);
    // 320 x 240 x 3 x 10 = 2304000 bytes. A shorter file would make the slicing below read past
    // its end.
    ASSERT_EQ(source.size(), static_cast<size_t>(w * h * 3 * n));
    std::vector<DibBitmap> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(
            test::BitmapFromBgr(w, h, source.data() + static_cast<size_t>(i) * w * h * 3));

    TVideoCoDec codec;
    ASSERT_TRUE(StartCompressor(codec, FourCCFromText("MP43"), w, h, 1));
    const std::vector<Packet> packets = Compress(codec, frames);
    ASSERT_EQ(packets.size(), static_cast<size_t>(n));
    const auto clip = dir.path() / "mp43.avi";
    WriteClip(clip, frames[0], FourCCFromText("MP43"), packets);

    const auto probe = test::ProbeStream(clip);
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
    // The name tells which decoder ffprobe chose, the tag is the code stored in the file. Both
    // have to be right.
    EXPECT_EQ(probe.at("codec_name"), "msmpeg4v3");
    EXPECT_EQ(probe.at("codec_tag_string"), "MP43");
    EXPECT_EQ(probe.at("width"), "320");
    EXPECT_EQ(probe.at("height"), "240");
    const std::string flags = test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " +
        test::Quote(clip));
    // One line per packet, each marked as a key frame, because the key rate is 1. The lambda may
    // use n without capturing it, as n is a constant.
    EXPECT_EQ(flags, [] {
        std::string s;
        for (int i = 0; i < n; ++i) s += "K_\n";
        return s;
    }());
    for (const auto& e : test::ReadAviLayout(clip).idx1) EXPECT_EQ(e.flags, 16u);

    std::string errors;
    const std::string decoded = test::DecodeBgr24(clip, &errors);
    ASSERT_EQ(decoded.size(), source.size()) << errors;
    for (int i = 0; i < n; ++i) {
        // A result of 25 dB means a mean squared error of about 206, or some 14 levels per
        // channel.
        const double psnr = test::Psnr(frames[static_cast<size_t>(i)],
                                       decoded.data() + static_cast<size_t>(i) * w * h * 3);
        // 4:2:0 alone costs this picture's sharp colour edges 27 dB; a flipped
        // picture or swapped channels fall far below.
        EXPECT_GE(psnr, 25.0) << "frame " << i << ": orientation, colour order or quality";
    }
}

// Black, white and mid grey come back at their own levels: a codec whose
// pictures carry full-range levels (MJPG) must be given full-range pixels,
// or black turns dark grey (16) and white light grey (235). The fast
// limited-range converter of the others may land a few levels low.
TEST(InstalledCodecs, BlackWhiteAndGreyKeepTheirLevels) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const std::vector<std::string> listed = Listed();
    for (const char* code : {"MJPG", "MP43", "XVID", "H264"}) {
        if (std::find(listed.begin(), listed.end(), code) == listed.end()) continue;
        const uint32_t fourcc = FourCCFromText(code);
        std::vector<DibBitmap> frames;
        // The key rate of 1 below codes each level on its own, so none leans on the picture before
        // it.
        for (const int level : {0, 255, 128}) {
            DibBitmap f(64, 48);
            f.Fill(static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                   static_cast<uint8_t>(level));
            frames.push_back(std::move(f));
        }
        TVideoCoDec codec;
        // A failed ASSERT leaves the whole test, so the codes after this one are then not tried.
        ASSERT_TRUE(StartCompressor(codec, fourcc, 64, 48, 1)) << code;
        const std::vector<Packet> packets = Compress(codec, frames);
        codec.CompressEnd();
        ASSERT_EQ(packets.size(), frames.size()) << code;
        test::TempDir dir;
        const auto clip = dir.path() / "levels.avi";
        WriteClip(clip, frames[0], fourcc, packets);
        std::string errors;
        const std::string decoded = test::DecodeBgr24(clip, &errors);
        ASSERT_EQ(decoded.size(), frames.size() * 64 * 48 * 3) << code << ": " << errors;
        for (size_t i = 0; i < frames.size(); ++i) {
            // The fill is one grey, so the first byte stands for each byte of the picture.
            const uint8_t want = frames[i].Bits()[0];
            int far = 0;
            for (size_t k = 0; k < 64 * 48 * 3; ++k) {
                const int got = static_cast<uint8_t>(decoded[i * 64 * 48 * 3 + k]);
                // A tolerance of 8 passes small rounding losses but catches a wrong range: black
                // at 16 is off by 16, and white at 235 by 20.
                if (std::abs(got - want) > 8) ++far;
            }
            // Bytes 99 to 101 are the blue, green and red of pixel 33 in the top row, shown as a
            // sample.
            EXPECT_EQ(far, 0) << code << " level " << int{want} << " came back as "
                              << int{static_cast<uint8_t>(decoded[i * 64 * 48 * 3 + 99])} << "/"
                              << int{static_cast<uint8_t>(decoded[i * 64 * 48 * 3 + 100])} << "/"
                              << int{static_cast<uint8_t>(decoded[i * 64 * 48 * 3 + 101])};
        }
    }
}

}  // namespace
}  // namespace wk
