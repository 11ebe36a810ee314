// What the program leaves for others to see: a conversion's own result, the
// log file's mode, the pre-alarm window's length, and a start without a
// display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OwnFiles : public test::ExeDirFixture {
  protected:
    // A converter whose end follows the base name: "exit3x..." ends with
    // status 3, "pause4x..." after 4 s with 0, anything else at once with 0.
    void InstallConverter() {
        const std::string script = ConverterDir + "wbmpconv.exe";
        test::WriteFileBytes(
            script,
            "#!/bin/sh\n"
            "printf converted > \"$6\"\n"
            "case \"$5\" in\n"
            "  exit*) exit \"$(echo \"$5\" | sed 's/^exit\\([0-9]*\\)x.*/\\1/')\" ;;\n"
            "  pause*) sleep \"$(echo \"$5\" | sed 's/^pause\\([0-9]*\\)x.*/\\1/')\" ;;\n"
            "esac\n"
            "exit 0\n");
        chmod(script.c_str(), 0755);
    }
};

TEST_F(OwnFiles, AConversionIsJudgedByItsOwnConvertersEnd) {
    InstallConverter();
    struct Case {
        const char* base;
        int result;
    };
    const Case cases[] = {
        {"madex96x64x50", 0},
        {"exit3x96x64x50", -4},  // refused its input
        {"exit4x96x64x50", -4},  // could not write its output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(RunConverter(c.base, 96, 64, 10s), c.result);
    }
    // Another camera's slow conversion neither holds up nor decides this one.
    ASSERT_EQ(ConvertJpgToWbmp("pause4x96x64x50", 96, 64), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunConverter("exit3x96x64x50", 96, 64, 10s), -4);
    EXPECT_EQ(RunConverter("madex96x64x50", 96, 64, 10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "waited for the other converter";
    EXPECT_EQ(RunConverter("pause1x96x64x50", 96, 64, 100ms), -3) << "not ended in time";
    EXPECT_TRUE(WaitForConverters(15s));
}

TEST_F(OwnFiles, TheLogIsForTheOwnerAloneWhateverTheUmask) {
    const mode_t old = umask(0);
    WriteLog("first line");
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(LogFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A log an older run left readable to all is closed to others too.
    chmod(LogFileName.c_str(), 0644);
    WriteLog("second line");
    ASSERT_EQ(stat(LogFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(test::ReadFileBytes(LogFileName).find("second line"), std::string::npos);
}

#ifdef WK_PROGRAM
// Runs the program with an environment of its own; its exit status and
// what it wrote to standard error.
int RunWithoutDisplay(const fs::path& dir, const std::vector<std::string>& env,
                      const std::vector<std::string>& args, std::string* err) {
    const std::string errFile = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argStore{WK_PROGRAM};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = env;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, WK_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(20ms);  // polling the child's end, bounded by the deadline
    }
    *err = test::ReadFileBytes(errFile);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OwnFiles, AStartWithoutADisplayEndsWithStatusOneAndALineOfOurOwn) {
    const std::string home = "HOME=" + dir_.str();
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir_.str();
    const std::string settings = "WK_SETTINGS_FILE=" + (dir_.path() / "Rejestr.wk").string();
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {"DISPLAY where nothing listens",
         {"DISPLAY=:987", home, runtime, settings, "PATH=/usr/bin:/bin"},
         {},
         "nie można otworzyć ekranu"},
        {"no DISPLAY at all, in English",
         {home, runtime, settings, "PATH=/usr/bin:/bin"},
         {"ang"},
         "cannot open the display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(RunWithoutDisplay(dir_.path(), c.env, c.args, &err), 1) << err;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
}
#endif

}  // namespace
}  // namespace wk
