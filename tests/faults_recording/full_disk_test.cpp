// A disk that fills up under the recording: a real, tiny tmpfs as the
// recordings folder, so writes fail with ENOSPC as on a full disk. Also a
// converter that fails while an older picture of the same name is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "tests/recording/camera_fixture.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// A tmpfs of its own, detached again at the end.
class SmallDisk {
  public:
    SmallDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        const std::string options = std::string("size=") + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // Fills the disk, then gives back about `room` bytes.
    void FillLeaving(off_t room) {
        const fs::path filler = at_ / "filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        static const char block[4096] = {};
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block, sizeof block);
            if (n <= 0) break;
            size += n;
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd, size > room ? size - room : 0), 0);
        ::close(fd);
    }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

class FullDiskTest : public test::CameraFixture {
  protected:
    std::string Log() const { return test::ReadFileBytes(LogFileName); }
    std::string Status(TObrazKam& cam) {
        ProcessEvents();
        return cam.StatusText(1);
    }
    void MotionOnAFullDisk(int fillAt, off_t room, bool preAlarmKept, bool motionKept);
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// Motion from 3 s to 3.5 s of a camera that records on motion; the disk
// fills up at fillAt ms, with `room` bytes left. One camera a test, as the
// panel set makes one.
void FullDiskTest::MotionOnAFullDisk(int fillAt, off_t room, bool preAlarmKept, bool motionKept) {
    SmallDisk disk(dir_.path() / "disk", "512k");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.Why();
    FilmsDir = (dir_.path() / "disk").string() + "/";
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 2);
    cam.FtpOn = true;
    const auto motion = [](int64_t t) { return t >= 3000 && t < 3500; };
    Feed(cam, fillAt, motion);
    disk.FillLeaving(room);
    Feed(cam, 10000 - fillAt, motion);  // the clip ends about 8.5 s in
    cam.ResetRecording();

    const auto pre = Ftp(3).Sends(), post = Ftp(4).Sends();
    for (const auto& clip : Clips()) EXPECT_GT(fs::file_size(clip), 0u) << clip;
    EXPECT_EQ(Clips().size(), size_t{preAlarmKept} + size_t{motionKept});
    ASSERT_EQ(pre.size(), size_t{preAlarmKept}) << Log();
    ASSERT_EQ(post.size(), size_t{motionKept}) << Log();
    for (const auto& send : {pre, post}) {
        if (send.empty()) continue;
        const fs::path kept = fs::path(FilmsDir) / send[0].name;
        ASSERT_TRUE(fs::exists(kept));
        if (!test::HaveProgram("ffprobe")) continue;
        const auto probe = test::Probe(kept);
        ASSERT_TRUE(probe.count("nb_read_frames")) << kept << " does not open";
        EXPECT_GE(std::stoi(probe.at("nb_read_frames")), 1) << kept;
    }
    if (preAlarmKept && test::HaveProgram("ffprobe")) {
        const auto probe = test::Probe(fs::path(FilmsDir) / pre[0].name);
        EXPECT_LT(std::stoi(probe.at("nb_read_frames")), 15)
            << "the disk filled up in the middle of the pre-alarm clip";
    }
    // The log tells it once a clip, with the system's reason, not once a frame.
    const std::string log = Log();
    EXPECT_GE(Count(log, "No space left on device"), 1u) << log;
    EXPECT_LE(Count(log, "No space left on device"), 2u) << log;
    cam.Running = false;
}

TEST_F(FullDiskTest, ClipsThatGotNoFrameAreRemovedAndNeverHandedOn) {
    MotionOnAFullDisk(2800, 0, false, false);
}

TEST_F(FullDiskTest, APreAlarmClipThatGotNoFrameIsRemovedWhileTheMotionClipGoesOn) {
    MotionOnAFullDisk(8000, 0, false, true);
}

TEST_F(FullDiskTest, APreAlarmClipThatGotSomeFramesIsClosedSoItDecodes) {
    MotionOnAFullDisk(8000, 100 * 1024, true, true);
}

TEST_F(FullDiskTest, AClipThatCannotBeCreatedIsLoggedWithTheSystemsReason) {
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    ::unlink(LogFileName.c_str());
    fs::permissions(FilmsDir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(FilmsDir.c_str(), W_OK) == 0) {
        // Root writes anyway: a read-only tmpfs refuses everyone.
        SmallDisk disk(dir_.path() / "ro", "64k");
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        ASSERT_EQ(::mount(nullptr, (dir_.path() / "ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                          nullptr),
                  0);
        FilmsDir = (dir_.path() / "ro").string() + "/";
        Feed(cam, 2000);
        EXPECT_EQ(Status(cam), Txt(133));
        const std::string log = Log();
        EXPECT_EQ(Count(log, "Read-only file system"), 1u) << log;
        cam.ResetRecording();
        return;
    }
    Feed(cam, 2000);
    EXPECT_EQ(Status(cam), Txt(133));
    EXPECT_EQ(Count(Log(), "Permission denied"), 1u) << Log();
}

TEST_F(FullDiskTest, TooLittleRoomIsLoggedOnceWhenItComesAndOnceWhenItGoes) {
    // Under the 1 GB the recording keeps free, and nothing to delete.
    auto free = std::make_shared<std::atomic<int64_t>>(500000000);
    SetFreeSpaceSource([free](const std::string&) { return free->load(); });
    TObrazKam& cam = MakeCamera();
    SetRecording(cam, 1);
    Feed(cam, 3000);
    EXPECT_EQ(Status(cam), Txt(132));
    *free = int64_t{5} << 30;
    Feed(cam, 1000);
    EXPECT_EQ(Status(cam), Txt(39));
    const std::string log = Log();
    EXPECT_EQ(Count(log, "No space left on device"), 1u) << log;
    EXPECT_EQ(Count(log, "Nagrywanie znowu dziala"), 1u) << log;
    cam.ResetRecording();
}

TEST_F(FullDiskTest, AFailedConversionLeavesNoOlderPhonePictureToServe) {
    const std::string script = ConverterDir + "wbmpconv.exe";
    // Writes something where the picture goes, then reports its failure.
    test::WriteFileBytes(script, "#!/bin/sh\nprintf broken > \"$6\"\nexit 3\n");
    ::chmod(script.c_str(), 0755);
    TObrazKam& cam = MakeCamera();
    Frame(cam);
    test::WriteFileBytes(WapDir + "1x96x64x50.wbmp", "an older picture");
    std::lock_guard pass(cam.FrameBitmap.Canvas);  // as inside the frame handler
    EXPECT_EQ(cam.PrepareWAPImg("1x96x64x50.wbmp", "wbmp", 96, 64, 50), 0);
    EXPECT_FALSE(fs::exists(WapDir + "1x96x64x50.wbmp"));
}

}  // namespace
}  // namespace wk
