// JPEG and GIF pictures, read back by libjpeg-turbo's and giflib's own tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "tests/media/media_test_util.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// The marker segments of a JPEG up to the scan: (marker, payload).
std::vector<std::pair<int, std::string>> Segments(const std::string& j) {
    // The walk starts at 2, past the start-of-image marker, which has no length field. Each
    // segment's length is big-endian and counts its own two bytes: a length of 16 means 14 bytes
    // of payload and a next marker 18 bytes further on. It stops at the scan header (0xDA), since
    // the coded data after it is not split into such segments.
    std::vector<std::pair<int, std::string>> out;
    size_t p = 2;
    while (p + 4 <= j.size() && static_cast<uint8_t>(j[p]) == 0xFF) {
        const int marker = static_cast<uint8_t>(j[p + 1]);
        const size_t len = static_cast<size_t>(static_cast<uint8_t>(j[p + 2]) << 8 |
                                               static_cast<uint8_t>(j[p + 3]));
        out.emplace_back(marker, j.substr(p + 4, len - 2));
        if (marker == 0xDA) break;
        p += 2 + len;
    }
    return out;
}

std::string Payloads(const std::string& jpeg, int marker) {
    // Joining the payloads makes the result the same whether a writer puts its tables in one
    // segment or spreads them over several.
    std::string all;
    for (const auto& [m, data] : Segments(jpeg))
        if (m == marker) all += data;
    return all;
}

class PictureOutput : public test::ExeDirFixture {
  protected:
    std::string Pic(const std::string& name) { return PicturesDir + name; }
    std::string Run(const std::string& cmd, int* rc = nullptr) { return test::RunCommand(cmd, rc); }
    // No temporary files left beside the pictures.
    void ExpectNoLeftovers() {
        for (const auto& e : fs::directory_iterator(PicturesDir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    DibBitmap picture_ = test::TestPicture();
};

TEST_F(PictureOutput, JpegIsBaselineJfifWithTheQuantTablesOfCjpegAtTheClampedQuality) {
    if (!test::HaveProgram("cjpeg") || !test::HaveProgram("djpeg"))
        GTEST_SKIP() << "libjpeg-turbo-progs missing";
    const std::string ppm = Pic("source.ppm");
    test::WriteFileBytes(ppm, test::ToPpm(picture_.View()));
    // Each pair is the quality asked for and the one that should take effect. Asking for 0 must
    // match cjpeg at 1, and 150 must match it at 100.
    const std::pair<int, int> cases[] = {{0, 1},   {1, 1},     {10, 10},  {50, 50},
                                         {75, 75}, {100, 100}, {150, 100}};
    for (const auto& [asked, used] : cases) {
        const std::string name = Pic("q" + std::to_string(asked) + ".jpg");
        ASSERT_EQ(SaveJpegFile(picture_.View(), name, asked), 0) << asked;
        const std::string ours = test::ReadFileBytes(name);
        ASSERT_GT(ours.size(), 100u);
        EXPECT_EQ(ours.substr(0, 2), "\xFF\xD8");
        // The explicit length of 5 keeps the closing NUL, which a plain literal would lose.
        EXPECT_EQ(Payloads(ours, 0xE0).substr(0, 5), std::string("JFIF\0", 5)) << asked;
        // The frame header holds precision (1 byte), height (2) and width (2), so the component
        // count sits at index 5. A progressive file would use another marker and leave this string
        // empty.
        const std::string sof = Payloads(ours, 0xC0);  // baseline, not progressive
        ASSERT_GE(sof.size(), 6u) << asked;
        EXPECT_EQ(static_cast<uint8_t>(sof[5]), 3) << "colour components";
        const std::string theirs =
            Run("cjpeg -baseline -quality " + std::to_string(used) + " " + test::Quote(ppm));
        // The quantisation tables follow from the quality setting and not from the pixels, so
        // equal bytes mean the same quality scale as cjpeg.
        EXPECT_EQ(Payloads(ours, 0xDB), Payloads(theirs, 0xDB)) << "quality " << asked;
        int rc = 0;
        const std::string decoded = Run("djpeg -pnm " + test::Quote(name), &rc);
        ASSERT_EQ(rc, 0);
        // Coarse settings lose too much detail for one fixed limit, so pixels are compared only
        // from an effective quality of 50 up.
        if (used >= 50) {
            EXPECT_LT(test::PpmDiff(decoded, picture_.View()), 4.0) << asked;
        }
    }
    ExpectNoLeftovers();
}

TEST_F(PictureOutput, JpegFromEveryImageFormatKeepsItsColours) {
    if (!test::HaveProgram("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 90));
    const QImage::Format formats[] = {QImage::Format_RGB888, QImage::Format_BGR888,
                                      QImage::Format_RGB32,  QImage::Format_ARGB32,
                                      QImage::Format_RGB16,  QImage::Format_Grayscale8};
    for (QImage::Format f : formats) {
        const QImage img = source.convertToFormat(f);
        const std::string name = Pic("fmt" + std::to_string(static_cast<int>(f)) + ".jpg");
        ASSERT_EQ(SaveJpegFile(img, name, 90), 0) << f;
        int w = 0, h = 0;
        const std::string px = test::PpmPixels(Run("djpeg -pnm " + test::Quote(name)), &w, &h);
        ASSERT_EQ(w, 64) << f;  // colour (P6) even for a grey image
        ASSERT_EQ(h, 48);
        // The wanted colour comes from the converted image, not from the source, because 16-bit
        // and grey formats change it before the JPEG is written. The picture is one flat colour,
        // so the first decoded pixel can be held against the one at (10, 10).
        const QColor want = img.pixelColor(10, 10);
        EXPECT_NEAR(static_cast<uint8_t>(px[0]), want.red(), 6) << f;
        EXPECT_NEAR(static_cast<uint8_t>(px[1]), want.green(), 6) << f;
        EXPECT_NEAR(static_cast<uint8_t>(px[2]), want.blue(), 6) << f;
    }
}

TEST_F(PictureOutput, FailedWritesGiveMinusOneAndKeepThePreviousPicture) {
    EXPECT_EQ(SaveJpegFile(picture_.View(), dir_.str() + "/missing/a.jpg", 75), -1);
    EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
    // Empty pictures are refused before anything appears under the target name, for a DibView and
    // a QImage alike.
    EXPECT_EQ(SaveJpegFile(DibView{}, Pic("empty.jpg"), 75), -1);
    EXPECT_EQ(SaveJpegFile(QImage(), Pic("empty.jpg"), 75), -1);
    EXPECT_EQ(SaveGifFile(QImage(), Pic("empty.gif")), -1);
    EXPECT_FALSE(fs::exists(Pic("empty.jpg")));
    // A folder in the way is not replaced.
    fs::create_directories(Pic("dir.jpg"));
    EXPECT_EQ(SaveJpegFile(picture_.View(), Pic("dir.jpg"), 75), -1);
    EXPECT_TRUE(fs::is_directory(Pic("dir.jpg")));

    // A write that runs out of room (file size limit) leaves the old picture whole.
    const std::string name = Pic("snap.jpg");
    ASSERT_EQ(SaveJpegFile(test::TestPicture(16, 16).View(), name, 75), 0);
    const std::string before = test::ReadFileBytes(name);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process; when it is
    // ignored, the write fails with an error that the savers can report.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Ten bytes over the small 16 by 16 picture leaves room for the old file but not for a 320 by
    // 240 one at quality 100. Lowering just the soft limit lets it be raised again without
    // privileges.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int jpeg = SaveJpegFile(picture_.View(), name, 100);
    const int gif = SaveGifFile(picture_.View(), name);
    // Limit and signal handler go back before the checks, so that neither the checks nor later
    // tests run under them.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(jpeg, -1);
    EXPECT_EQ(gif, -1);
    EXPECT_EQ(test::ReadFileBytes(name), before);
    ExpectNoLeftovers();
}

TEST_F(PictureOutput, GifHasOneImageOfThePictureSize) {
    if (!test::HaveProgram("giftext") || !test::HaveProgram("giftopnm"))
        GTEST_SKIP() << "giflib-tools/netpbm missing";
    const std::string name = Pic("www.gif");
    ASSERT_EQ(SaveGifFile(picture_.View(), name), 0);
    int rc = 0;
    const std::string info = Run("giftext " + test::Quote(name), &rc);
    ASSERT_EQ(rc, 0) << info;
    EXPECT_NE(info.find("Screen Size - Width = 320, Height = 240"), std::string::npos) << info;
    EXPECT_NE(info.find("Image #1"), std::string::npos);
    // giftext numbers the images from 1, so a missing "#2" proves a single image.
    EXPECT_EQ(info.find("Image #2"), std::string::npos);
    EXPECT_NE(info.find("terminated normally"), std::string::npos);
    const std::string ppm = Run("giftopnm " + test::Quote(name) + " 2>/dev/null", &rc);
    ASSERT_EQ(rc, 0);
    // The limit is much wider than for JPEG, since the loss here comes from having few colours.
    EXPECT_LT(test::PpmDiff(ppm, picture_.View()), 20.0);  // a fixed palette with dithering
    // The same picture gives the same file.
    ASSERT_EQ(SaveGifFile(picture_.View(), Pic("again.gif")), 0);
    EXPECT_EQ(test::ReadFileBytes(name), test::ReadFileBytes(Pic("again.gif")));
    // From a QImage as well.
    QImage img(33, 17, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_EQ(SaveGifFile(img, Pic("small.gif")), 0);
    EXPECT_NE(Run("giftext " + test::Quote(Pic("small.gif"))).find("Width = 33, Height = 17"),
              std::string::npos);
    ExpectNoLeftovers();
}

}  // namespace
}  // namespace wk
