// The frame handler's pass: what it does with a frame in each mode, the peer
// frame, snapshots and the pictures published in WWW-server mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "platform/capture/synthetic_pattern.h"
#include "tests/recording/camera_fixture.h"
#include "tests/video/avi_probe.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// Drives a camera's frame handler one frame at a time with Frame, or over a stretch of time with
// Feed, and judges it by what is left behind. That means the files in the output folders, the
// request flags on the camera and the calls noted by the peer and FTP fakes. A request is a flag
// the handler clears once it is answered, so a flag still set shows work that was put off. Loops
// that build a camera per case release it and clear up before the next, because the checks count
// files and calls from zero.
class FrameHandlerTest : public test::CameraFixture {
  protected:
    // Counts the direct entries of a folder, subfolders included. A folder that does not exist
    // counts as 0; without the exists test the iterator would throw.
    static size_t FilesIn(const std::string& dir) {
        size_t n = 0;
        if (fs::exists(dir))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
        return n;
    }
    // Puts the WBMP converter into ConverterDir under the fixed name wbmpconv.exe. If WK_WBMPCONV
    // is not defined at build time, this does nothing.
    static void InstallConverter() {
#ifdef WK_WBMPCONV
        fs::copy_file(WK_WBMPCONV, ConverterDir + "wbmpconv.exe",
                      fs::copy_options::overwrite_existing);
#endif
    }
};

// All kinds of work are made pending at once, so a single frame would show if any of them ran on a
// stopped camera.
TEST_F(FrameHandlerTest, AStoppedCameraIgnoresFrames) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    cam.WWWOn = cam.WAPOn = true;
    {
        // The request name is a string shared with the frame handler, so it is written under
        // RequestLock. The flag is raised afterwards, so whoever sees the flag finds the name
        // already there. The block ends the lock before Frame runs.
        std::lock_guard lock(cam.RequestLock);
        cam.WWWRequestName = "1x320x240x80.jpg";
    }
    cam.WWWRequest = cam.PeerFrameRequest = cam.SnapshotRequest = true;
    cam.Running = false;
    Frame(cam);
    EXPECT_TRUE(cam.WWWRequest);
    EXPECT_TRUE(cam.PeerFrameRequest);
    EXPECT_TRUE(cam.SnapshotRequest);
    // Leaving early must not keep the handler marked as busy.
    EXPECT_FALSE(cam.InFrameHandler.IsSet());
    EXPECT_EQ(FilesIn(WwwDir) + FilesIn(PicturesDir) + FilesIn(FilmsDir), 0u);
    EXPECT_TRUE(PeerCalls().empty());
    // Not even the handler's own copy of the frame was made.
    EXPECT_TRUE(cam.FrameBitmap.Bitmap.Empty());
}

TEST_F(FrameHandlerTest, AFrameWhoseCopyIsInUseIsDroppedWhole) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    cam.SnapshotRequest = true;
    {
        // Frame runs on the thread that already holds this lock, so the handler has to give up at
        // once when the canvas is taken. A handler that waited would hang here.
        std::lock_guard busy(cam.FrameBitmap.Canvas);
        Frame(cam);
    }
    // Dropping the frame may cost time but not the request: the snapshot stays pending and no clip
    // is opened. The next frame, with the canvas free, does both.
    EXPECT_TRUE(cam.SnapshotRequest);
    EXPECT_TRUE(Clips().empty());
    Frame(cam);
    EXPECT_FALSE(cam.SnapshotRequest);
    EXPECT_EQ(Clips().size(), 1u);
}

TEST_F(FrameHandlerTest, APeerGetsTheFrameItAskedForEvenWithoutCompressedRecording) {
    struct Case {
        const char* name;
        bool wwwOn;
        bool compressorStarted;
        bool sent;
    };
    for (const Case& c : {Case{"shared camera, compressor started", true, true, true},
                          Case{"camera not shared", false, true, false},
                          Case{"compression failed: the request waits", true, false, false}}) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The log is searched below for this case's error, so a line from an earlier case must not
        // remain. The error code absorbs the case where there is no log yet.
        fs::remove(LogFileName, ec);
        // Index 1 is the second camera; it shows up as camera 2 in the peer call and as Kam2 in
        // the log.
        TObrazKam& cam = MakeCamera(1);
        if (c.compressorStarted) UseCompressor(cam, width_, height_);
        cam.Compression = false;  // recording is not compressed
        cam.WWWOn = c.wwwOn;
        cam.Motion = true;
        cam.PeerFrameRequest = true;
        Frame(cam);
        const auto calls = PeerCalls();
        ASSERT_EQ(calls.size(), c.sent ? 1u : 0u);
        // The request is cleared by a sent frame alone. It stays set both when the camera is not
        // shared and when compression fails, so a later frame can still answer it.
        EXPECT_EQ(cam.PeerFrameRequest.load(), !c.sent);
        if (c.sent) {
            EXPECT_EQ(calls[0].type, 7u);
            EXPECT_EQ(calls[0].camera, 2u);
            EXPECT_EQ(calls[0].value, 1u);
            EXPECT_GT(calls[0].data.size(), 0u);
            // No new request was made, so this second frame must add no call.
            Frame(cam);
            EXPECT_EQ(PeerCalls().size(), 1u) << "one frame per request";
        }
        const bool logged =
            test::ReadFileBytes(LogFileName).find(" Kam2 Blad kompresji") != std::string::npos;
        // An error is expected in the third case only: shared, but with no compressor started. A
        // camera that is not shared logs nothing.
        EXPECT_EQ(logged, c.wwwOn && !c.compressorStarted);
        // The camera goes first, so it can add no more calls; then the list is emptied under its
        // mutex for the next case.
        cam_.reset();
        std::lock_guard lock(peerMu_);
        peer_.clear();
    }
}

TEST_F(FrameHandlerTest, ASnapshotIsSavedInEveryModeAndAlwaysCleared) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CfgModeComm = static_cast<uint8_t>(mode);
        // Starts from an empty folder, so that the count of one file below belongs to this mode.
        fs::remove_all(PicturesDir);
        fs::create_directories(PicturesDir);
        TObrazKam& cam = MakeCamera();
        cam.CameraName = "Brama";
        cam.SnapshotRequest = true;
        Frame(cam);
        EXPECT_FALSE(cam.SnapshotRequest);
        // The name contains the time, so it can be rebuilt here as long as the clock has not moved
        // since the frame was handled.
        const std::string name = MakeMediaFileName(0, PicturesDir, "Brama", ".jpg", clock_.Now());
        EXPECT_TRUE(fs::exists(name)) << name;
        EXPECT_EQ(FilesIn(PicturesDir), 1u);
        EXPECT_EQ(test::PictureSize("djpeg", name),
                  std::to_string(width_) + " " + std::to_string(height_));
        // A save that fails clears the request too.
        fs::remove_all(PicturesDir);
        // PicturesDir ends in a slash, so parent_path is the folder itself without it. A plain
        // file now stands in the folder's place, and no picture can be created beneath it.
        test::WriteFileBytes(fs::path(PicturesDir).parent_path(), "not a folder");
        cam.SnapshotRequest = true;
        Frame(cam);
        EXPECT_FALSE(cam.SnapshotRequest);
        // Removes that file again, or create_directories would fail for the next mode.
        fs::remove(fs::path(PicturesDir).parent_path());
        cam_.reset();
    }
}

TEST_F(FrameHandlerTest, WwwServerModePublishesAtItsRateWhileTheChannelIsFree) {
    CfgModeComm = 1;
    TObrazKam& cam = MakeCamera();
    cam.WWWOn = true;
    cam.WWWInterval = 1000;
    cam.WWWPictureDir = "/pics/";
    Feed(cam, 10000, {}, false, 5);
    // This is a copy, so its size still holds the old count when the busy channel is checked
    // further down.
    const auto sends = Ftp(1).Sends();
    // 10000 ms at one picture per 1000 ms makes 10, or 11 if one goes out at the very start.
    EXPECT_GE(sends.size(), 10u);
    EXPECT_LE(sends.size(), 11u);
    for (const auto& s : sends) {
        EXPECT_EQ(s.name, "obraz1.jpg");
        EXPECT_EQ(s.localDir, WwwDir);
        EXPECT_EQ(s.remoteDir, "/pics/");
        // Noted at the time of the send: the picture has to be on disk before the channel is told
        // of it.
        EXPECT_TRUE(s.fileExisted);
    }
    EXPECT_EQ(test::PictureSize("djpeg", WwwDir + "obraz1.jpg"), "64 48");

    // A busy channel: no picture goes, and its time-out check waits for the
    // GUI thread, once however many frames asked.
    Ftp(1).busy = true;
    // Three intervals pass, so pictures fall due again and again while the channel is busy.
    Feed(cam, 3000, {}, false, 5);
    EXPECT_EQ(Ftp(1).Sends().size(), sends.size());
    EXPECT_TRUE(Ftp(1).Checks().empty());
    ProcessEvents();
    EXPECT_EQ(Ftp(1).Checks().size(), 1u);
    EXPECT_TRUE(Ftp(2).Sends().empty()) << "WAP is off";
}

TEST_F(FrameHandlerTest, WwwServerModePublishesTheWapPictureOfTheFirstVersionOn) {
    InstallConverter();
    struct Case {
        const char* name;
        bool wap10, wap121, wap20;
        int format121, format20;
        const char* file;       // uploaded; "" none
        const char* converter;  // reads it
    };
    // The versions are tried in the order 1.0, 1.2.1, 2.0, and the first one on decides alone. The
    // first row has 1.2.1 on as well with format 2, yet wbmp is wanted. The second has 2.0 on with
    // format 2 (jpg), yet the 1 of 1.2.1 gives gif.
    const Case cases[] = {
        {"WAP 1.0 is always wbmp", true, true, false, 2, 2, "obraz1.wbmp", "wbmptopbm"},
        {"WAP 1.2.1 as gif", false, true, true, 1, 2, "obraz1.gif", "giftopnm"},
        {"WAP 2.0 as jpg", false, false, true, 0, 2, "obraz1.jpg", "djpeg"},
        {"no version on: nothing, but the time moves on", false, false, false, 0, 0, "", ""},
    };
    CfgModeComm = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTick(100000);  // an uptime past the interval
        TObrazKam& cam = MakeCamera();
        cam.WAPOn = true;
        cam.WAP10 = c.wap10;
        cam.WAP121 = c.wap121;
        cam.WAP20 = c.wap20;
        cam.WAP121Format = c.format121;
        cam.WAP20Format = c.format20;
        cam.WAPWidth = 96;
        cam.WAPHeight = 64;
        cam.WAPInterval = 10000;
        cam.WAPPictureDir = "/wap/";
        Frame(cam);
        const auto sends = Ftp(2).Sends();
        // Checked for all rows: with no version on, the time still moves on, so the camera does
        // not try again at the next frame.
        EXPECT_EQ(cam.LastWAPFtpTick, clock_.TickCount());
        if (*c.file == 0) {
            EXPECT_TRUE(sends.empty());
        } else {
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_EQ(sends[0].name, c.file);
            EXPECT_EQ(sends[0].remoteDir, "/wap/");
            EXPECT_TRUE(sends[0].fileExisted) << "the converter had finished";
            // Reading the picture back needs an outside program; the checks above hold without it.
            if (test::HaveProgram(c.converter)) {
                EXPECT_EQ(test::PictureSize(c.converter, WapDir + c.file), "96 64");
            }
        }
        // 2000 ms is well short of the 10000 ms interval, so the count may not grow.
        Feed(cam, 2000, {}, false, 5);
        EXPECT_EQ(Ftp(2).Sends().size(), sends.size()) << "not again before the interval";
        cam_.reset();
        fs::remove_all(WapDir);
        fs::create_directories(WapDir);
    }
}

TEST_F(FrameHandlerTest, DirectModePublishesNothing) {
    CfgModeComm = 0;
    TObrazKam& cam = MakeCamera();
    cam.WWWOn = cam.WAPOn = cam.WAP121 = true;
    Feed(cam, 3000, {}, false, 5);
    EXPECT_TRUE(Ftp(1).Sends().empty());
    EXPECT_TRUE(Ftp(2).Sends().empty());
    // A picture made but never sent would show up only in the folders, so they are counted too.
    EXPECT_EQ(FilesIn(WwwDir) + FilesIn(WapDir), 0u);
}

TEST_F(FrameHandlerTest, AClipHoldsThePictureWhateverTheRowsOfTheHandedFrame) {
    if (!test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        int width;
        uint32_t stride;
    };
    // 50 pixels are 150 bytes, a bitmap row 152: such a frame is copied;
    // 52 pixels fill whole bitmap rows and are read in place.
    for (const Case& c : {Case{"tight rows", 50, 150}, Case{"bitmap rows", 52, 156}}) {
        SCOPED_TRACE(c.name);
        width_ = c.width;
        height_ = 40;
        TObrazKam& cam = MakeCamera();
        SetRecording(cam, 1);
        std::string expected;
        for (int i = 0; i < 3; ++i) {
            // The comparison below needs all three frames in the clip, so they must not come
            // faster than the recording takes them. The pattern moves on by 5 frames of 1/25 s,
            // which is the same 200 ms.
            clock_.Advance(std::chrono::milliseconds(200));
            frame_.SetSize(width_, height_);
            DrawSyntheticFrame(frame_, script_, i * 5, 25, 1, clock_.Now());
            const DibView dib = frame_.View();
            std::string rows;  // bottom-up, as handed
            const size_t row = static_cast<size_t>(width_) * 3;
            // The handed buffer starts with the bottom row, while the expected bytes are gathered
            // from the top row down, as the decoder returns them. A picture recorded upside down
            // would therefore not match.
            for (int y = height_ - 1; y >= 0; --y) {
                rows.append(reinterpret_cast<const char*>(dib.ScanLine(y)), row);
                rows.append(c.stride - row, '\0');
            }
            for (int y = 0; y < height_; ++y)
                expected.append(reinterpret_cast<const char*>(dib.ScanLine(y)), row);
            VideoFrame f;
            // The view points into rows and does not own them, so rows must live until the handler
            // returns.
            f.bitmap =
                DibView{width_, height_, c.stride, reinterpret_cast<const uint8_t*>(rows.data())};
            cam.SimpleGraberBuffer(f);
        }
        // Ends the clip, so that the file is complete before it is decoded.
        cam.ResetRecording();
        const auto clips = Clips();
        ASSERT_EQ(clips.size(), 1u);
        // Byte for byte equality is possible because no compressor is set up: the clip is recorded
        // without loss.
        EXPECT_EQ(test::DecodeBgr24(clips[0]), expected);
        cam_.reset();
        fs::remove_all(FilmsDir);
        fs::create_directories(FilmsDir);
    }
}

}  // namespace
}  // namespace wk
