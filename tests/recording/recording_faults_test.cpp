// The recording when things go wrong: no room on the disk, a free space that
// cannot be read, a clip that cannot be created, the recordings folder
// removed, a full disk in the middle of a clip, a hung upload channel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <utime.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "camera/fifo.h"
#include "tests/recording/camera_fixture.h"
#include "tests/support/file_size_limit.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using test::AviHeaderFrames;

class RecordingFaultsTest : public test::CameraFixture {
  protected:
    static void MakeOld(const fs::path& p, time_t when) {
        utimbuf t{when, when};
        utime(p.c_str(), &t);
    }
    std::string Status(TObrazKam& cam) {
        ProcessEvents();
        return cam.StatusText(1);
    }
};

TEST_F(RecordingFaultsTest, FreeSpaceDecidesWhetherAnythingIsWritten) {
    struct Case {
        const char* name;
        int64_t freeBytes;  // what the free-space source says
        int result;         // of RecordFrame on every frame
        bool recorded;      // a clip was written
        bool oldClipKept;   // the other camera's old clip survived
        int statusRow;
    };
    const Case cases[] = {
        {"enough room", int64_t{5} << 30, 0, true, true, 39},
        {"too little and nothing to delete but an old clip: it goes, still too little", 500000000,
         -3, false, false, 132},
        {"free space unreadable: nothing deleted, recording goes on", -1, 0, true, true, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(FilmsDir);
        fs::create_directories(FilmsDir);
        const fs::path old = fs::path(FilmsDir) / "Kam2 2000_01_01 00_00_00.avi";
        test::WriteFileBytes(old, "old clip");
        MakeOld(old, 946684800);
        SetFreeSpaceSource([&](const std::string&) { return c.freeBytes; });
        TObrazKam& cam = MakeCamera();
        cam.SetStatusText(1, Txt(39));
        SetRecording(cam, 1);
        for (int i = 0; i < 5; ++i) {
            clock_.Advance(std::chrono::milliseconds(200));
            Frame(cam);
            EXPECT_EQ(cam.RecordFrame(), c.result) << "frame " << i;
            EXPECT_EQ(cam.LastDiskFree, c.freeBytes);
        }
        EXPECT_EQ(fs::exists(old), c.oldClipKept);
        EXPECT_EQ(!cam.CurrentClipName().empty(), c.recorded);
        EXPECT_EQ(Status(cam), Txt(c.statusRow));
        cam_.reset();
    }
    // Room again: the clip begins and the status is back.
    SetFreeSpaceSource([](const std::string&) { return int64_t{500000000}; });
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    Feed(cam, 400);
    EXPECT_EQ(Status(cam), Txt(132));
    SetFreeSpaceSource([](const std::string&) { return int64_t{5} << 30; });
    Feed(cam, 400);
    EXPECT_EQ(Status(cam), Txt(39));
    EXPECT_FALSE(cam.CurrentClipName().empty());
}

TEST_F(RecordingFaultsTest, AFullDiskIsLookedAtOncePerFrameIntervalAndNothingIsCompressed) {
    // Too little room and nothing to delete: 50 captured frames in two
    // seconds at 5 recorded frames a second. The free space is read (and
    // the cleanup run) once per recording interval, not for every captured
    // frame, and no frame is compressed for a clip that cannot be written.
    std::atomic<int> reads{0};
    std::atomic<int64_t> freeBytes{500000000};
    SetFreeSpaceSource([&](const std::string&) {
        ++reads;
        return freeBytes.load();
    });
    TObrazKam& cam = MakeCamera();
    UseCompressor(cam, width_, height_);
    SetRecording(cam, 1, 5.0);
    Feed(cam, 40);
    const int perCheck = reads;
    ASSERT_GT(perCheck, 0);
    const uint32_t compressedBefore = cam.VideoCoDec->FrameNum();
    EXPECT_LE(compressedBefore, 1u);
    Feed(cam, 2000);
    EXPECT_LE(reads, perCheck * (2000 / 200 + 2));
    EXPECT_EQ(cam.VideoCoDec->FrameNum(), compressedBefore);
    EXPECT_TRUE(cam.CurrentClipName().empty());
    EXPECT_EQ(Status(cam), Txt(132));
    // Room again: within an interval the clip begins and frames are compressed.
    freeBytes = int64_t{5} << 30;
    Feed(cam, 600);
    EXPECT_FALSE(cam.CurrentClipName().empty());
    EXPECT_GE(cam.VideoCoDec->FrameNum(), compressedBefore + 2);
    EXPECT_EQ(Status(cam), Txt(39));
}

TEST_F(RecordingFaultsTest, TheCleanupKeepsTheClipBeingWritten) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    Feed(cam, 1000);
    const std::string open = cam.CurrentClipName();
    ASSERT_FALSE(open.empty());
    // The open clip is the oldest file; an older-than-everything other clip
    // must go instead.
    MakeOld(open, 946684800);
    const fs::path other = fs::path(FilmsDir) / "Kam2 2001_01_01 00_00_00.avi";
    test::WriteFileBytes(other, "other");
    MakeOld(other, 978307200);
    SetFreeSpaceSource(
        [&](const std::string&) { return fs::exists(other) ? int64_t{1} : int64_t{5} << 30; });
    Feed(cam, 400);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(open));
    EXPECT_EQ(cam.CurrentClipName(), open);
    EXPECT_EQ(TObrazKam::ClipFilesInUse(), std::vector<std::string>{open});
}

TEST_F(RecordingFaultsTest, AClipThatCannotBeCreatedIsReportedAndTriedAgain) {
    // A regular file where the recordings folder should be: nothing can be
    // created below it (also for root).
    const std::string blocker = ExeDir + "/blocker";
    test::WriteFileBytes(blocker, "x");
    FilmsDir = blocker + "/Filmy/";
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TObrazKam& cam = MakeCamera();
        SetRecording(cam, mode);
        const auto motion = [](int64_t) { return true; };
        Feed(cam, 600, motion);
        EXPECT_EQ(Status(cam), Txt(133));
        EXPECT_TRUE(cam.CurrentClipName().empty());
        EXPECT_EQ(cam.RecordFrame(), -1);

        fs::remove(blocker);
        Feed(cam, 1200, motion);  // past the retry time
        EXPECT_EQ(Status(cam), Txt(39));
        ASSERT_FALSE(cam.CurrentClipName().empty());
        EXPECT_TRUE(fs::exists(cam.CurrentClipName()));
        cam_.reset();
        fs::remove_all(blocker);
        test::WriteFileBytes(blocker, "x");
    }
}

TEST_F(RecordingFaultsTest, ARemovedRecordingsFolderIsMadeAgainAndRecordingGoesOn) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    Feed(cam, 2000);
    const std::string first = cam.CurrentClipName();
    fs::remove_all(FilmsDir);
    Feed(cam, 2000);
    const std::string second = cam.CurrentClipName();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    cam.ResetRecording();
    ASSERT_TRUE(fs::exists(second));
    // 1 s until the loss is seen, then a clip of the remaining second or so.
    EXPECT_GE(AviHeaderFrames(second), 4u);
    test::ExpectDecodedFrames(second, AviHeaderFrames(second));
}

using test::FileSizeLimit;

TEST_F(RecordingFaultsTest, AFullDiskInTheMiddleOfAClipKeepsTheEarlierClipsAndTheCamera) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    cam.ClipMaxTime = 2000;  // 10 frames of 9 KB a clip
    Feed(cam, 4100);
    const auto before = Clips();
    ASSERT_EQ(before.size(), 3u);
    {
        FileSizeLimit full(60000);  // the third clip fills up after a few frames
        Feed(cam, 1900);
        EXPECT_EQ(Status(cam), Txt(133));
        EXPECT_TRUE(cam.Running);
    }
    Feed(cam, 4000);
    cam.ResetRecording();
    const auto clips = Clips();
    ASSERT_GE(clips.size(), 5u);
    for (const auto& clip : {clips[0], clips[1], clips[3], clips[4]}) {
        SCOPED_TRACE(clip.string());
        EXPECT_EQ(AviHeaderFrames(clip), 10u);
        test::ExpectDecodedFrames(clip, 10);
    }
    EXPECT_EQ(Status(cam), Txt(39));
}

TEST_F(RecordingFaultsTest, ABufferThatRanOutOfMemoryStillGivesItsFramesToThePreAlarmClip) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 2);
    int blocks = 0;
    cam.Fifo = std::make_unique<TFifo>([&](TFifo::Allocation what, size_t) {
        return what != TFifo::Allocation::Block ||
               ++blocks != 6;  // the sixth frame finds no memory
    });
    Feed(cam, 3000);
    EXPECT_EQ(Status(cam), Txt(130));
    EXPECT_EQ(cam.Fifo->Count(), 5);
    EXPECT_FALSE(cam.Fifo->Ok());
    Feed(cam, 7000, [](int64_t t) { return t < 3500; });  // motion, then the post-alarm time
    const auto clips = Clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(AviHeaderFrames(clips[0]), 5u) << "the frames held before the failure";
    EXPECT_TRUE(cam.Fifo->Ok()) << "the clip end cleared it";
    EXPECT_EQ(Status(cam), Txt(39));
}

TEST_F(RecordingFaultsTest, ClipUploadsNeverStopAStalledChannelOnTheStreamingThread) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 2);
    cam.FtpOn = true;
    Ftp(3).busy = true;  // stalled since an earlier alarm
    std::thread streaming(
        [&] { Feed(cam, 12000, [](int64_t t) { return t >= 6000 && t < 6500; }); });
    streaming.join();
    EXPECT_TRUE(Ftp(3).Sends().empty());
    EXPECT_TRUE(Ftp(4).Sends().empty()) << "both clips of an alarm go together";
    EXPECT_TRUE(Ftp(3).Checks().empty()) << "no time-out check ran on the streaming thread";
    ProcessEvents();
    ASSERT_EQ(Ftp(3).Checks().size(), 1u);
    EXPECT_EQ(Ftp(3).Checks()[0], std::this_thread::get_id());
    EXPECT_EQ(Clips().size(), 2u) << "both clips stay in the recordings folder";
}

}  // namespace
}  // namespace wk
