// The program killed in the middle of a clip: the clips before it stay
// whole, and the open one plays up to the last second or so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/globals.h"
#include "tests/recording/camera_fixture.h"

extern char** environ;

namespace wk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kChildFolder = "WK_RECORDING_CHILD";
constexpr int kClipMs = 2000;
constexpr int kRecordFps = 5;  // a frame every 200 ms of the 40 ms capture

class KillTest : public test::CameraFixture {};

// Run by the test below in a process of its own: records in real time until
// it is killed.
TEST_F(KillTest, ChildRecordsUntilKilled) {
    const char* folder = std::getenv(kChildFolder);
    if (!folder) GTEST_SKIP() << "only as the recording process of KilledWhileRecording";
    SetCurrentClock(nullptr);
    FilmsDir = std::string(folder) + "/";
    width_ = 320;
    height_ = 240;
    script_ = SyntheticScript::Demo();
    TObrazKam& cam = MakeCamera();
    UseCompressor(cam, width_, height_, kRecordFps);
    SetRecording(cam, 1, kRecordFps);
    cam.ClipMaxTime = kClipMs;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; std::chrono::steady_clock::now() - start < 60s; ++n) {
        Frame(cam);
        std::this_thread::sleep_until(start + n * 40ms);
    }
    FAIL() << "was not killed";
}

TEST_F(KillTest, KilledWhileRecording) {
    if (!test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
    const fs::path films = dir_.path() / "child";
    fs::create_directories(films);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildFolder) + "=" + films.string());
    env.push_back("TMPDIR=" + dir_.str());  // the child's own folders go with ours
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KillTest.ChildRecordsUntilKilled";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);

    // Two whole clips and most of a third, then the kill.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto clips = [&] {
        std::vector<fs::path> c;
        for (const auto& e : fs::directory_iterator(films))
            if (e.path().extension() == ".avi") c.push_back(e.path());
        std::sort(c.begin(), c.end());
        return c;
    };
    std::chrono::steady_clock::time_point thirdSeen{};
    while (std::chrono::steady_clock::now() < deadline) {
        if (clips().size() >= 3 && thirdSeen == std::chrono::steady_clock::time_point{})
            thirdSeen = std::chrono::steady_clock::now();
        if (thirdSeen != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() - thirdSeen >= 1800ms)
            break;
        std::this_thread::sleep_for(20ms);
    }
    const double openSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - thirdSeen).count();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recording process ended by itself";

    const auto all = clips();
    ASSERT_EQ(all.size(), 3u) << "killed before the third clip was old enough";
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        SCOPED_TRACE(all[i].string());
        const auto p = test::Probe(all[i]);
        ASSERT_FALSE(p.empty()) << "a finished clip must open";
        EXPECT_EQ(p.at("codec_tag_string"), "MP43");
        // Real time: a late frame now and then costs one, and the measured
        // rate keeps the clip as long as it really was.
        EXPECT_NEAR(std::stoi(p.at("nb_read_frames")), kClipMs / 1000 * kRecordFps, 2);
        EXPECT_NEAR(std::stod(p.at("duration")), kClipMs / 1000.0, 0.4);
    }
    const auto open = test::Probe(all.back());
    ASSERT_FALSE(open.empty()) << "the clip open at the kill must still decode";
    const int written = static_cast<int>(openSeconds * kRecordFps);
    EXPECT_GE(std::stoi(open.at("nb_read_frames")), written - kRecordFps)
        << "decodable up to the last second";
}

}  // namespace
}  // namespace wk
