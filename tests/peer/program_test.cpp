// The real program with a synthetic camera, inside a network namespace of
// the test's own (its LAN address is there, so the program goes online and
// hosts its session), watched by the peer viewer run in the same namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>

#include "platform/capture/synthetic_camera.h"
#include "tests/peer/child_process.h"
#include "tests/peer/idle_connections.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// Returns the position of the first media type with this size, or -1 if there is none. Install
// stores that position as the camera's Format, which is an index and not a pair of dimensions.
int SyntheticFormatIndex(int width, int height) {
    const auto types = SyntheticMediaTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].width == width && types[i].height == height) return static_cast<int>(i);
    return -1;
}

// SetUp builds the namespace and installs a configured copy of the program, but does not start it.
// A test calls StartProgram, then WaitForSession, and only then View with real requests. Both the
// program and the viewer have to run inside ns_, because address_ exists nowhere else.
class PeerProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = BinaryDir() / "app" / "wyrlakamera";
        viewer_ = BinaryDir() / "tools" / "peer-viewer" / "peer-viewer";
        reg_ = BinaryDir() / "tools" / "wyrlakamera-reg" / "wyrlakamera-reg";
        // The skips here and below come before haveNs_ is set, so TearDown finds neither a process
        // to stop nor a namespace to delete.
        for (const auto& p : {program_, viewer_, reg_})
            if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not built";
        if (::geteuid() != 0 || !HaveProgram("ip")) GTEST_SKIP() << "needs root and ip";
        if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe";
        static std::atomic<int> counter{0};
        // The process id keeps test processes running side by side apart, and the counter
        // separates tests within one process: process 12345 makes wkpeer12345x0, then
        // wkpeer12345x1.
        ns_ = "wkpeer" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
        // The remainder keeps the third part of the address within 0 to 249: process 12345 gives
        // 10.213.95.1.
        address_ = "10.213." + std::to_string(::getpid() % 250) + ".1";
        int rc = 0;
        RunCommand("ip netns add " + ns_ + " 2>&1", &rc);
        // Even root may be denied a new namespace, for instance in a container, so this is a skip
        // and not a failure.
        if (rc != 0) GTEST_SKIP() << "cannot make a network namespace here";
        // Set before the commands below, so that TearDown still removes the namespace when one of
        // them fails and the ASSERT leaves SetUp.
        haveNs_ = true;
        // Both ends of the pair stay inside the namespace.
        for (const std::string& cmd : std::vector<std::string>{
                 "link set lo up", "link add wkva type veth peer name wkvb",
                 "addr add " + address_ + "/30 dev wkva", "link set wkva up", "link set wkvb up",
                 // The program counts as online only with a default route.
                 "route add default dev wkva"}) {
            // The order of the list counts: the pair must exist before it gets an address, and the
            // route comes last because the kernel refuses a route over a device that is down.
            RunCommand("ip -n " + ns_ + " " + cmd + " 2>&1", &rc);
            ASSERT_EQ(rc, 0) << cmd;
        }
        Install();
    }
    void TearDown() override {
        // Empty when SetUp skipped or failed, or when the test never started the program.
        // Otherwise the program gets 10 seconds to end by itself before it is killed.
        if (program_process_) {
            program_process_->Signal(SIGTERM);
            if (!program_process_->Wait(10s)) program_process_->Kill();
            // Printed once the program has stopped, so the log includes what it wrote while
            // shutting down.
            if (HasFailure())
                std::cerr << "program output:\n" << ReadFileBytes(dir_.path() / "program.txt");
        }
        program_process_.reset();
        // Comes after the process is gone, since a namespace lives on while a process is still in
        // it. The veth pair disappears with it.
        if (haveNs_) RunCommand("ip netns del " + ns_ + " 2>&1");
    }
    // Edits the settings file that StartProgram later names in WK_SETTINGS_FILE. The input passes
    // through the shell's printf inside single quotes, so it must hold no quote or percent sign,
    // and its newlines are written as a backslash and n. A failed ASSERT leaves just this call,
    // but gtest then does not run the test body.
    void Reg(const std::string& args, const std::string& input = "") {
        int rc = 0;
        const std::string cmd = (input.empty() ? "" : "printf '" + input + "' | ") + reg_.string() +
                                " --file '" + (dir_.path() / "Rejestr.wk").string() + "' " + args +
                                " 2>&1";
        RunCommand(cmd, &rc);
        ASSERT_EQ(rc, 0) << cmd;
    }
    void Install() {
        // The program is copied so that its Konwerter directory and Run.wk lie beside it in the
        // temporary directory, leaving the build directory untouched.
        std::filesystem::copy_file(program_, dir_.path() / "wyrlakamera");
        std::filesystem::create_directories(dir_.path() / "Konwerter");
        const auto conv = BinaryDir() / "tools" / "wbmpconv" / "wbmpconv.exe";
        // The converter is optional: without it the program is installed all the same.
        if (std::filesystem::exists(conv))
            std::filesystem::copy_file(conv, dir_.path() / "Konwerter" / "wbmpconv.exe");
        Reg("provision --stdin", "jan\\nSecret12\\n");
        Reg("set '\\Software\\Wyrla Kamera\\' 'Connect Mode' --int 1");
        Reg("set '\\Software\\Wyrla Kamera\\' 'Mode Comm' --int 0");
        // The inner single quotes keep the shell from touching the blanks and backslashes of the
        // key, and the trailing blank separates it from the value name that follows. Camera 1 is
        // the one camera set up, which the cases for cameras 2 and 9 rely on.
        const std::string cam = "'\\Software\\Wyrla Kamera\\Kamera 1\\' ";
        Reg("set " + cam + "Active --bool 1");
        Reg("set " + cam + "Device --int 0");
        Reg("set " + cam + "Format --int " + std::to_string(SyntheticFormatIndex(160, 120)));
        Reg("set " + cam + "'System Fps' --int 25");
        Reg("set " + cam + "CodecMPEG4 --int 1");
        Reg("set " + cam + "WWW-zezw --bool 1");
        // As after an unclean end: the cameras start without the login window.
        WriteFileBytes(dir_.path() / "Run.wk", "");
    }
    void StartProgram() {
        program_process_ = std::make_unique<ChildProcess>();
        // Both ip netns exec and env replace themselves with the command they run, so the SIGTERM
        // sent in TearDown reaches the program itself.
        ASSERT_TRUE(program_process_->Start(
            {"ip", "netns", "exec", ns_, "env", "QT_QPA_PLATFORM=offscreen", "WK_SYNTH_CAMERAS=1",
             "WK_SYNTH_SCRIPT=move 1000s; overlay off", "WK_AUDIO_DEVICE=none",
             "WK_SETTINGS_FILE=" + (dir_.path() / "Rejestr.wk").string(),
             // Its own single-instance lock: other tests run the program too.
             "XDG_RUNTIME_DIR=" + dir_.path().string(), (dir_.path() / "wyrlakamera").string()},
            "", dir_.path() / "program.txt"));
    }
    // The viewer inside the namespace; its exit status.
    int View(std::vector<std::string> args, const std::string& password, const char* out,
             std::chrono::seconds timeout = 60s) {
        // The fixed options come first and the caller's args after them. A viewer that cannot
        // start and one that overruns the timeout both give -1, which no real exit status can
        // equal.
        std::vector<std::string> argv{"ip",     "netns",  "exec",   ns_,    viewer_.string(),
                                      "--host", address_, "--port", "47624"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess v;
        if (!v.Start(argv, password + "\n", dir_.path() / out)) return -1;
        auto rc = v.Wait(timeout);
        return rc ? *rc : -1;
    }
    // Asks again and again, each try waiting up to 500 ms with a 100 ms pause after it, for 60
    // seconds at most.
    bool WaitForSession() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            if (View({"--find", "--timeout-ms", "500"}, "", "find.txt") == 0) return true;
            // Stops early if the program has exited. The optional is filled by any exit, even one
            // with status 0.
            if (program_process_->Poll()) return false;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::string Out(const char* name) { return ReadFileBytes(dir_.path() / name); }

    TempDir dir_;
    std::filesystem::path program_, viewer_, reg_;
    std::string ns_, address_;
    bool haveNs_ = false;
    std::unique_ptr<ChildProcess> program_process_;
};

TEST_F(PeerProgramTest, TheProgramsSessionAnswersAsTheViewerExpects) {
    StartProgram();
    ASSERT_TRUE(WaitForSession()) << Out("find.txt");
    EXPECT_EQ(Out("find.txt"), "session WK_jan\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* password;
        int status;
    };
    const std::string avi = (dir_.path() / "peer.avi").string();
    // Status 4 stands for a refused login and 6 for a camera that delivers nothing. The name "jan
    // " has a trailing blank, so it passes only if names are trimmed, which must not happen. The
    // short --timeout-ms keeps the cases without frames from waiting long.
    const Case cases[] = {
        {"frames of camera 1",
         {"--user", "jan", "--camera", "1", "--frames", "25", "--avi", avi},
         "Secret12",
         0},
        {"a wrong password",
         {"--user", "jan", "--camera", "1", "--frames", "1", "--avi", avi},
         "secret12",
         4},
        {"name and password apart",
         {"--user", "jan ", "--camera", "1", "--frames", "1", "--avi", avi},
         "Secret12",
         4},
        {"camera 2 is not running",
         {"--user", "jan", "--camera", "2", "--frames", "1", "--avi", avi, "--timeout-ms", "1500"},
         "Secret12",
         6},
        {"camera 9 is not in the layout",
         {"--user", "jan", "--camera", "9", "--frames", "1", "--avi", avi, "--timeout-ms", "1500"},
         "Secret12",
         6},
    };
    // The cases share one running program, so a refused viewer must not spoil the answer to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(View(c.args, c.password, "view.txt"), c.status) << Out("view.txt");
        if (c.status == 0) {
            int rc = 0;
            const std::string probe = RunCommand(
                "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=width,height,nb_read_frames -of csv=p=0 '" +
                    avi + "'",
                &rc);
            // The 25 is the number given to --frames in the first case, counted by decoding.
            EXPECT_EQ(probe, "160,120,25\n");
            const std::string md5 =
                RunCommand("ffmpeg -v error -i '" + avi + "' -f framemd5 - 2>&1", &rc);
            std::set<std::string> distinct;
            std::istringstream lines(md5);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line[0] != '#')
                    distinct.insert(line.substr(line.rfind(',') + 1));
            EXPECT_GT(distinct.size(), 10u) << "the picture does not move";
        }
    }
    // Any exit counts as a failure here, a clean one too: the program must outlive every viewer
    // above.
    EXPECT_FALSE(program_process_->Poll().has_value()) << "the program ended";
}

// Connections that never join, from one address of the namespace and
// reopened as soon as they are closed, while a viewer from another address
// finds the session and watches.
TEST_F(PeerProgramTest, IdleConnectionsFromOneAddressKeepNoViewerOut) {
    StartProgram();
    ASSERT_TRUE(WaitForSession()) << Out("find.txt");
    const std::string attacker = address_.substr(0, address_.rfind('.')) + ".2";
    int rc = 0;
    RunCommand("ip -n " + ns_ + " addr add " + attacker + "/30 dev wkvb 2>&1", &rc);
    ASSERT_EQ(rc, 0);
    IdleConnections idle({attacker}, 64, address_, 47624, ns_);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (idle.Closed() < 100 && idle.Entered() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(idle.Entered());
    ASSERT_GE(idle.Closed(), 100) << "the program does not close waiting connections";
    const std::string avi = (dir_.path() / "peer.avi").string();
    int found = 0, watched = 0;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        if (View({"--find", "--timeout-ms", "5000"}, "", "find.txt") == 0) ++found;
        if (View({"--user", "jan", "--camera", "1", "--frames", "5", "--avi", avi}, "Secret12",
                 "view.txt") == 0)
            ++watched;
    }
    EXPECT_EQ(found, kRounds) << Out("find.txt");
    EXPECT_EQ(watched, kRounds) << Out("view.txt");
    idle.Stop();
    EXPECT_FALSE(program_process_->Poll().has_value()) << "the program ended";
}

}  // namespace
}  // namespace wk::test
