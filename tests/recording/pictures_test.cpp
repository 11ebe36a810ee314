// Pictures on request in direct-connection mode, read back by real tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/core/globals.h"
#include "tests/recording/camera_fixture.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// Asks a camera for pictures by name, hands it a frame and reads the written files back with
// outside decoders. Request leaves a name and a flag, and the next frame answers them into WwwDir
// for browsers or WapDir for phones. The last two tests skip the request and call the picture
// makers directly. They therefore have to hold the frame canvas themselves, as the frame handler
// does during its pass.
class PicturesTest : public test::CameraFixture {
  protected:
    void SetUp() override {
        CameraFixture::SetUp();
#ifdef WK_WBMPCONV
        fs::copy_file(WK_WBMPCONV, ConverterDir + "wbmpconv.exe",
                      fs::copy_options::overwrite_existing);
#endif
        CfgModeComm = 0;
        // Larger than the sizes requested in these tests, so the picture has to be scaled to
        // match.
        width_ = 640;
        height_ = 480;
    }
    void Request(TObrazKam& cam, bool wap, const std::string& name) {
        // Name and flag change under one lock, so the frame handler cannot pair a new flag with an
        // old name.
        std::lock_guard lock(cam.RequestLock);
        (wap ? cam.WAPRequestName : cam.WWWRequestName) = name;
        (wap ? cam.WAPRequest : cam.WWWRequest) = true;
    }
    // The decoded picture as PPM pixels (top row first).
    static std::string Pixels(const fs::path& jpeg, int* w, int* h) {
        const std::string ppm =
            test::RunCommand("djpeg -pnm " + test::Quote(jpeg) + " 2>/dev/null");
        int maxval = 0, used = 0;
        // The %n is not counted in the result, so 3 means the whole header was read. For a header
        // of P6, 320 240 and 255 on lines of their own, used is 14; one more byte skips the line
        // end, and the pixels begin at 15. If decoding fails the result is empty.
        if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3) return {};
        return ppm.substr(static_cast<size_t>(used) + 1);
    }
    // Light pixels in the rectangle of the time stamp (x, y, 120 x 10).
    static int LightPixels(const std::string& px, int w, int x0, int y0) {
        int n = 0;
        // Looks at 10 rows of 120 pixels, 1200 in all, and at the first of the three colour bytes.
        // The rectangle must lie inside the picture, as no bounds are checked.
        for (int y = y0 + 2; y < y0 + 12; ++y)
            for (int x = x0; x < x0 + 120; ++x)
                n += static_cast<uint8_t>(px[static_cast<size_t>((y * w + x) * 3)]) > 200;
        return n;
    }
};

TEST_F(PicturesTest, RequestsAreAnsweredAtTheirSizeAndQuality) {
    struct Case {
        const char* name;
        bool wap;
        const char* request;
        const char* file;       // in WwwDir or WapDir; "" none
        const char* converter;  // to PNM
        const char* size;
        bool cleared;
    };
    // The last three numbers of a name are width, height and quality. A quality of 100 comes out
    // as 99, and the file is named after the value used, not the one asked for. Requests that
    // cannot be read stay pending and write nothing.
    const Case cases[] = {
        {"browser JPEG", false, "1x320x240x80.jpg", "1x320x240x80.jpg", "djpeg", "320 240", true},
        {"the file takes the name rebuilt from the values", false, "1x320x240x100.jpg",
         "1x320x240x99.jpg", "djpeg", "320 240", true},
        {"a name that does not parse waits", false, "1x320x240x80", "", "", "", false},
        {"phone WBMP", true, "1x96x64x50.wbmp", "1x96x64x50.wbmp", "wbmptopbm", "96 64", true},
        {"phone GIF", true, "1x120x90x50.gif", "1x120x90x50.gif", "giftopnm", "120 90", true},
        {"phone JPEG", true, "1x160x120x60.jpg", "1x160x120x60.jpg", "djpeg", "160 120", true},
        {"an extension no picture has waits", true, "1x96x64x50.png", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObrazKam& cam = MakeCamera();
        cam.WWWOn = cam.WAPOn = true;
        Request(cam, c.wap, c.request);
        std::thread([&] { Frame(cam); }).join();  // on a streaming thread, as in the program
        EXPECT_EQ(!(c.wap ? cam.WAPRequest : cam.WWWRequest), c.cleared);
        const std::string dir = c.wap ? WapDir : WwwDir;
        if (*c.file) {
            ASSERT_TRUE(fs::exists(dir + c.file));
            if (test::HaveProgram(c.converter)) {
                EXPECT_EQ(test::PictureSize(c.converter, dir + c.file), c.size);
            }
        } else {
            // A request that waits must not leave a partial file either.
            EXPECT_TRUE(fs::is_empty(dir));
        }
        cam_.reset();
        // Empties the folder, so the next case cannot find this one's picture.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

TEST_F(PicturesTest, TheJpegHasTheRequestedQuality) {
    if (!test::HaveProgram("identify")) GTEST_SKIP() << "identify (imagemagick) is not installed";
    TObrazKam& cam = MakeCamera();
    cam.WWWOn = true;
    for (int q : {20, 50, 80}) {
        const std::string name = "1x320x240x" + std::to_string(q) + ".jpg";
        Request(cam, false, name);
        Frame(cam);
        // The quality is estimated from the tables inside the JPEG, so this checks the encoding
        // and not just the file name.
        EXPECT_EQ(test::RunCommand("identify -format %Q " + test::Quote(WwwDir + name)),
                  std::to_string(q));
    }
}

TEST_F(PicturesTest, TheTimeStampIsDrawnOnlyInLiveView) {
    script_.steps = {};
    width_ = 320;
    height_ = 240;
    TObrazKam& cam = MakeCamera();
    cam.WWWOn = cam.WAPOn = true;
    // A black frame: the stamp is the only light there is.
    for (bool live : {true, false}) {
        SCOPED_TRACE(live);
        cam.SetLiveChecked(live);
        frame_.SetSize(width_, height_);
        frame_.Fill(0, 0, 0);
        // Set after the live view is switched, because a stopped camera would ignore the frame and
        // answer neither request.
        cam.Running = true;
        Request(cam, false, "1x320x240x90.jpg");
        Request(cam, true, "1x320x240x90.jpg");
        VideoFrame f;
        f.bitmap = frame_.View();
        // The frame goes straight to the handler, because Frame would draw the test pattern over
        // the black picture.
        std::thread([&] { cam.SimpleGraberBuffer(f); }).join();
        int w = 0, h = 0;
        const std::string www = Pixels(WwwDir + "1x320x240x90.jpg", &w, &h);
        // The width stays 0 if nothing was decoded, and counting pixels in an empty string would
        // read out of bounds.
        ASSERT_EQ(w, 320);
        const std::string wap = Pixels(WapDir + "1x320x240x90.jpg", &w, &h);
        ASSERT_EQ(w, 320);
        EXPECT_EQ(LightPixels(www, w, 10, 10) > 100, live) << "browser picture, stamp at (10, 10)";
        EXPECT_EQ(LightPixels(wap, w, 0, 0) > 100, live) << "phone picture, stamp at (0, 0)";
        // A spot away from the stamp stays dark, so the light counted above does come from the
        // stamp.
        EXPECT_EQ(LightPixels(www, w, 160, 120), 0);
    }
}

TEST_F(PicturesTest, AFailedPictureLeavesNoOlderOneToServe) {
    TObrazKam& cam = MakeCamera();
    // Gives the camera a frame to work from. It has to come before the lock below, as the handler
    // drops a frame when the canvas is taken.
    Frame(cam);
    test::WriteFileBytes(WwwDir + "old.jpg", "an older picture");
    std::lock_guard pass(cam.FrameBitmap.Canvas);  // as inside the frame handler
    // A size of 0 x 0 cannot be made into a picture. The maker still returns 0, and the file of
    // that name must be gone, or the old picture would be served as the new one.
    EXPECT_EQ(cam.PrepareWWWImg("old.jpg", 0, 0, 50), 0);
    EXPECT_FALSE(fs::exists(WwwDir + "old.jpg"));
    test::WriteFileBytes(WapDir + "old.wbmp", "an older picture");
    EXPECT_EQ(cam.PrepareWAPImg("old.wbmp", "wbmp", 0, 0, 50), 0);
    EXPECT_FALSE(fs::exists(WapDir + "old.wbmp"));
}

TEST_F(PicturesTest, TheMakersRefuseWhatTheyCannotDo) {
    TObrazKam& cam = MakeCamera();
    Frame(cam);
    std::lock_guard pass(cam.FrameBitmap.Canvas);
    // The name would lead out of WwwDir into the program folder, so it is refused with -1 and
    // nothing is written there.
    EXPECT_EQ(cam.PrepareWWWImg("../outside.jpg", 320, 240, 50), -1);
    EXPECT_FALSE(fs::exists(ExeDir + "/outside.jpg"));
    // The extension argument is valid, but the name itself has no dot, and that is enough to
    // refuse it.
    EXPECT_EQ(cam.PrepareWAPImg("nodot", "jpg", 96, 64, 50), -1);
    EXPECT_EQ(cam.PrepareWAPImg("1x96x64x50.png", "png", 96, 64, 50), 0)
        << "nothing written, but answered";
    EXPECT_TRUE(fs::is_empty(WapDir));
    {
        // The maker's own work bitmap is in use. It returns -1 at once; waiting would hang, since
        // this same thread holds the lock.
        std::lock_guard busy(cam.WWWBitmap.Canvas);
        EXPECT_EQ(cam.PrepareWWWImg("1x320x240x50.jpg", 320, 240, 50), -1);
    }
    {
        std::lock_guard busy(cam.WAPBitmap.Canvas);
        EXPECT_EQ(cam.PrepareWAPImg("1x96x64x50.jpg", "jpg", 96, 64, 50), -1);
    }
    EXPECT_TRUE(fs::is_empty(WwwDir));
}

}  // namespace
}  // namespace wk
