// The real program under Xvfb offers a newer version from a site in a
// private network namespace of the test; the download is started with a
// click and stalls half way. SIGTERM then ends the program at once: no
// question, and no partial installer left in "Update/".
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "notify/update_install.h"
#include "platform/settings/registry.h"
#include "tests/shell/x_session.h"
#include "tests/update/update_fixture.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ProgramUpdate : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        if (!HaveProgram("python3") || !HaveProgram("xdotool"))
            GTEST_SKIP() << "needs python3 and xdotool";
        std::string why;
        program_ = PrepareNamespaceProgram(dir_.path(), x_, &why);
        if (program_.empty()) GTEST_SKIP() << why;
        site_ = dir_.path() / "site";
        fs::create_directories(site_ / "linux");
        WriteFileBytes(site_ / "last_version.html", "2.9.9.9");
        WriteFileBytes(site_.string() + kInstallerPath, std::string(2 << 20, 'i'));
        WriteFileBytes(site_.string() + kInstallerPath + ".sig", std::string(64, 's'));
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "program output:\n"
                      << ReadFileBytes(dir_.path() / "program-output.txt") << "\ntrace:\n"
                      << ReadFileBytes(dir_.path() / "run.trace") << "\nlog:\n"
                      << ReadFileBytes(LogFileName) << "\n";
        if (const std::string pid = ReadFileBytes(dir_.path() / "server.pid"); !pid.empty())
            ::kill(std::stoi(pid), SIGTERM);
        ExeDirFixture::TearDown();
    }

    // The stored login, an unclean end before (so it starts without
    // asking), LAN mode, and the new-version check at start against the
    // site on 127.0.0.1:8088 of the namespace.
    void Configure() {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        for (auto [name, value] : {std::pair<const char*, std::string>{"ID", "admin"},
                                   {"P", "Secret12"},
                                   {"M", "mark"}}) {
            ASSERT_EQ(ScrambleString(value, +1), 0);
            reg.WriteString(name, value);
        }
        reg.WriteInteger("Connect Mode", 1);
        reg.WriteBool("AutoUpgrade", true);
        reg.WriteString("Update Host", "http://127.0.0.1:8088");
        reg.CloseKey();
        WriteFileBytes(dir_.path() / "Run.wk", "");
    }

    void Launch(ProgramProcess& p) {
        const auto outer = WriteNamespaceLauncher(
            dir_.path(), program_,
            "/usr/bin/python3 '" WK_UPDATE_SERVER "' '" + site_.string() + "' stall 8088",
            dir_.path() / "port", dir_.path() / "server.log", dir_.path() / "server.pid");
        const char* tsan = std::getenv("TSAN_OPTIONS");
        ASSERT_TRUE(p.Start(
            outer, {}, x_.Display(), dir_.path() / "run.trace",
            {"WK_V4L2_DIR=none", "TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + ":exitcode=0",
             "XDG_RUNTIME_DIR=" + dir_.path().string()}));
    }

    // The bytes of the installer downloaded so far (0 while there is none).
    uintmax_t Downloaded() const {
        std::error_code ec;
        uintmax_t largest = 0;
        for (const auto& e : fs::directory_iterator(dir_.path() / "Update", ec))
            if (e.path().extension() != ".sig") largest = std::max(largest, e.file_size(ec));
        return largest;
    }

    XSession x_;
    fs::path program_, site_;
};

TEST_F(ProgramUpdate, SigtermDuringADownloadEndsTheProgramAtOnceAndLeavesNoFile) {
    Configure();
    ProgramProcess p;
    Launch(p);
    // The unclean end before asks for the login first.
    const std::string login = WaitForTrace(dir_.path() / "run.trace", "shown\tFormLogin", 30s);
    ASSERT_FALSE(login.empty()) << "no login window";
    for (const char* keys :
         {"type --delay 5 admin", "key Tab", "type --delay 5 Secret12", "key Return"}) {
        x_.Run("xdotool windowactivate --sync " + TraceField(login, 2));
        x_.Run(std::string("xdotool ") + keys);
    }
    const std::string shown = WaitForTrace(dir_.path() / "run.trace", "shown\tForm3", 30s);
    ASSERT_FALSE(shown.empty()) << "no offer of the new version";
    // "Yes": the left button of the offer.
    x_.Run("xdotool mousemove --window " + TraceField(shown, 2) + " --sync 185 104 click 1");
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (Downloaded() < (1u << 20) && std::chrono::steady_clock::now() < end && p.Running())
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(Downloaded(), 1u << 20) << "the download did not reach half way";

    p.Signal(SIGTERM);
    // A few seconds: the stalled transfer is cut, nobody is asked.
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(Downloaded(), 0u);
    EXPECT_TRUE(fs::is_empty(dir_.path() / "Update"));
}

}  // namespace
}  // namespace wk::test
