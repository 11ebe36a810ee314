// The cleanup of the oldest clips, on a fake free-space figure and on a real
// small tmpfs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "tests/media/media_test_util.h"

namespace wk {
namespace {

namespace fs = std::filesystem;

// 2005-03-01 12:00:00 UTC (the tests run with TZ=UTC).
constexpr time_t kBase = 1109678400;

void SetAge(const std::string& path, time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class Cleanup : public test::ExeDirFixture {
  protected:
    void TearDown() override {
        ResetMediaHooks();
        test::ExeDirFixture::TearDown();
    }
    // A clip of size bytes with last-write time kBase + age seconds.
    std::string Clip(const std::string& name, time_t age, size_t size = 1000) {
        const std::string path = FilmsDir + name;
        test::WriteFileBytes(path, std::string(size, 'x'));
        SetAge(path, kBase + age);
        return path;
    }
    // Free space: capacity less the clips in the films folder; counts reads.
    void FakeDisk(int64_t capacity) {
        SetFreeSpaceSource([this, capacity](const std::string& folder) -> int64_t {
            ++reads_;
            EXPECT_EQ(folder, FilmsDir);
            int64_t used = 0;
            for (const auto& e : fs::directory_iterator(FilmsDir))
                used += static_cast<int64_t>(e.file_size());
            return capacity - used;
        });
    }
    std::vector<std::string> Left() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(FilmsDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int reads_ = 0;
};

TEST_F(Cleanup, DeletesOldestFirstUntilThereIsRoom) {
    Clip("c.avi", 300);
    Clip("a.avi", 100);
    Clip("d.avi", 400);
    Clip("b.avi", 200);
    Clip("old.jpg", 0);     // other extensions stay
    FakeDisk(5000 + 1500);  // 5 files of 1000: 1500 free, 2500 wanted
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 2500), 0);
    EXPECT_EQ(Left(), (std::vector<std::string>{"c.avi", "d.avi", "old.jpg"}));
}

TEST_F(Cleanup, OldestFileFollowsTwoSecondStepsAndNameOrderOnTies) {
    Clip("z.avi", 10);
    Clip("y.AVI", 11);  // same two-second step; any case of the extension
    Clip("x.avi", 13);
    fs::create_directories(FilmsDir + "dir.avi");  // not a file
    SetAge(FilmsDir + "dir.avi", kBase);
    std::string oldest;
    ASSERT_TRUE(FindOldestFile(FilmsDir, "avi", {}, &oldest));
    EXPECT_EQ(oldest, FilmsDir + "y.AVI");
    // The folder may come without its trailing separator: one separator in the result.
    ASSERT_TRUE(FindOldestFile(dir_.str() + "/Filmy", "avi", {}, &oldest));
    EXPECT_EQ(oldest, FilmsDir + "y.AVI");
    EXPECT_FALSE(FindOldestFile(FilmsDir, "mp4", {}, &oldest));
    EXPECT_TRUE(oldest.empty());
}

TEST_F(Cleanup, NeverDeletesTheClipBeingWrittenOrUploaded) {
    const std::string recording = Clip("rec.avi", 0);
    const std::string uploading = Clip("up.avi", 50);
    Clip("older.avi", 60);
    Clip("newer.avi", 90);
    const int fd = open(recording.c_str(), O_WRONLY | O_APPEND);  // still being written
    ASSERT_GE(fd, 0);
    FakeDisk(4600);
    // The names come as the cameras hold them: a doubled separator, a path through "..".
    const std::vector<std::string> inUse = {dir_.str() + "/Filmy//rec.avi",
                                            FilmsDir + "../Filmy/up.avi"};
    EXPECT_TRUE(IsFileInUse(recording, inUse));
    EXPECT_FALSE(IsFileInUse(FilmsDir + "older.avi", inUse));
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 2500, inUse), 0);
    EXPECT_EQ(Left(), (std::vector<std::string>{"rec.avi", "up.avi"}));
    // Only the two in use are left: no room can be made, nothing else goes.
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 3500, inUse), -1);
    EXPECT_EQ(Left(), (std::vector<std::string>{"rec.avi", "up.avi"}));
    close(fd);
}

TEST_F(Cleanup, InUseSourceOfThePanelsIsAskedEveryPass) {
    Clip("a.avi", 0);
    Clip("b.avi", 10);
    Clip("c.avi", 20);
    int asked = 0;
    SetInUseFilesSource([&] {
        ++asked;
        return std::vector<std::string>{FilmsDir + "a.avi"};
    });
    FakeDisk(3600);
    EXPECT_TRUE(IsFileInUse(FilmsDir + "a.avi"));
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 1500), 0);
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.avi", "c.avi"}));
    EXPECT_GE(asked, 2);
}

TEST_F(Cleanup, EmptyFolderGivesUpAfterAHundredFailedPasses) {
    FakeDisk(100);
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 1000), -1);
    EXPECT_EQ(reads_, 101);  // the last read finds the counter past 100
}

TEST_F(Cleanup, RoomEnoughAlreadyDeletesNothing) {
    Clip("a.avi", 0);
    FakeDisk(10000);
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 5000), 0);
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.avi"}));
}

TEST_F(Cleanup, UnreadableFreeSpaceDeletesNothingAndLogsOnce) {
    Clip("a.avi", 0);
    Clip("b.avi", 10);
    SetFreeSpaceSource([](const std::string&) -> int64_t { return -1; });
    EXPECT_EQ(DeleteOldestFiles(FilmsDir, "avi", 5000), -1);
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.avi", "b.avi"}));
    const std::string log = test::ReadFileBytes(LogFileName);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(FilmsDir), std::string::npos);
    // The real source: a folder that does not exist cannot be measured.
    ResetMediaHooks();
    EXPECT_EQ(DiskFreeSpace(dir_.str() + "/nowhere"), -1);
    EXPECT_GT(DiskFreeSpace(FilmsDir), 0);
}

// On a 16 MB tmpfs in a mount namespace of its own: the test binary runs
// itself again inside it, where WK_TMPFS_DIR names the mount.
TEST(CleanupOnTmpfs, FreesRealSpaceOldestFirstAndKeepsOpenAndUploadingClips) {
    const char* mount = std::getenv("WK_TMPFS_DIR");
    if (!mount) {
        if (geteuid() != 0 || !test::HaveProgram("unshare"))
            GTEST_SKIP() << "needs root and unshare";
        test::TempDir dir;
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        int rc = 0;
        const std::string out = test::RunCommand(
            "unshare -m sh -c 'mount -t tmpfs -o size=16m wk " + dir.str() +
                " && WK_TMPFS_DIR=" + dir.str() + " exec \"$0\" --gtest_filter=CleanupOnTmpfs.*' " +
                test::Quote(self) + " 2>&1",
            &rc);
        if (out.find("mount:") != std::string::npos || out.find("unshare:") != std::string::npos)
            GTEST_SKIP() << "no private tmpfs here: " << out;
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    const std::string folder = std::string(mount) + "/Filmy/";
    fs::create_directories(folder);
    const size_t mb = 1 << 20;
    std::vector<std::string> clips;
    for (int i = 0; i < 6; ++i) {
        clips.push_back(folder + "Kam1 clip" + std::to_string(i) + ".avi");
        test::WriteFileBytes(clips.back(), std::string(2 * mb, 'c'));
        SetAge(clips.back(), kBase + 100 * i);
    }
    const int fd =
        open(clips[0].c_str(), O_WRONLY | O_APPEND);  // the oldest is still being recorded
    ASSERT_GE(fd, 0);
    const int64_t free0 = DiskFreeSpace(folder);
    ASSERT_GT(free0, 0);
    // Room for 5 MB more: three clips must go, the oldest ones not in use.
    const int64_t wanted = free0 + 5 * static_cast<int64_t>(mb);
    EXPECT_EQ(DeleteOldestFiles(folder, "avi", wanted, {clips[0], clips[1]}), 0);
    EXPECT_GT(DiskFreeSpace(folder), wanted);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fs::exists(clips[static_cast<size_t>(i)]), i < 2 || i == 5) << i;
    close(fd);
}

}  // namespace
}  // namespace wk
