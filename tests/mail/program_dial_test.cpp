// The real program in dial-up-on-demand mode, its synthetic camera moving so
// the e-mail alarm needs the line again and again. pppd is a stand-in bound
// over /usr/sbin/pppd in a mount and network namespace of the test's own
// (offline there: only loopback), the program under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "tests/mail/mail_fixture.h"
#include "tests/shell/x_session.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ProgramDial : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        if (geteuid() != 0 || !HaveProgram("unshare") || !fs::is_directory("/etc/ppp/peers"))
            GTEST_SKIP() << "needs root, unshare and /etc/ppp/peers (ppp) for a private mount "
                            "and network namespace";
        program_ = InstallProgram(dir_.path());
        if (program_.empty()) GTEST_SKIP() << "the program is not built next to the tests";
        std::string why;
        if (!x_.Start(800, 600, false, false, &why)) GTEST_SKIP() << why;
        Configure();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "program output:\n"
                      << ReadFileBytes(dir_.path() / "program-output.txt") << "\nlog:\n"
                      << ReadFileBytes(LogFileName) << "\n";
        ExeDirFixture::TearDown();
    }

    // Mode 3 with the entry "Line", and camera 1 on the synthetic camera
    // with motion detection and the e-mail alarm.
    void Configure() {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        for (const auto& [name, value] :
             {std::pair{"ID", "admin"}, std::pair{"P", "Secret12"}, std::pair{"M", "mark"}}) {
            std::string secret = value;
            ASSERT_EQ(ScrambleString(secret, +1), 0);
            reg.WriteString(name, secret);
        }
        reg.WriteInteger("Connect Mode", 3);
        reg.WriteString("DialUp", "Line");
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(RegKeyPath + "Kamera 1\\", true));
        for (const auto& [name, value] : {std::pair{"Device", 0}, std::pair{"Format", 2},
                                          std::pair{"DR-czułość", 4}, std::pair{"SMTP port", 2525}})
            reg.WriteInteger(name, value);
        for (const char* on : {"Active", "Zezw email"}) reg.WriteBool(on, true);
        reg.WriteString("Email adres", "alarm@dom.test");
        reg.WriteString("SMTP host", "127.0.0.1");
        reg.CloseKey();
        WriteFileBytes(dir_.path() / "Run.wk", "");
    }

    // The program with pppd replaced by the script.
    void Launch(ProgramProcess& p, const std::string& pppd) {
        const fs::path standIn = dir_.path() / "pppd", peers = dir_.path() / "peers";
        WriteFileBytes(standIn, "#!/bin/sh\n" + pppd + "\n");
        fs::permissions(standIn, fs::perms::owner_all);
        fs::create_directories(peers);
        WriteFileBytes(peers / "Line", "");
        const fs::path inner = dir_.path() / "in-namespace.sh";
        WriteFileBytes(inner, "set -e\nip link set lo up\nmount --bind '" + standIn.string() +
                                  "' /usr/sbin/pppd\nmount --bind '" + peers.string() +
                                  "' /etc/ppp/peers\nexec \"$@\"\n");
        const fs::path outer = dir_.path() / "wyrlakamera-in-namespace";
        WriteFileBytes(outer, "#!/bin/sh\nexec unshare -n -m --propagation private /bin/sh '" +
                                  inner.string() + "' '" + program_.string() + "' \"$@\"\n");
        fs::permissions(outer, fs::perms::owner_all);
        const char* tsan = std::getenv("TSAN_OPTIONS");
        ASSERT_TRUE(p.Start(outer, {}, x_.Display(), dir_.path() / "run.trace",
                            {"WK_SYNTH_SCRIPT=still 1s; move 60s",
                             "TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + ":exitcode=0",
                             "XDG_RUNTIME_DIR=" + dir_.path().string()}));
    }
    size_t Count(const fs::path& file, const std::string& what) {
        const std::string text = ReadFileBytes(file);
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    XSession x_;
    fs::path program_;
};

// A line that fails at once is dialled once for the alarms of many seconds
// of motion, and logged once.
TEST_F(ProgramDial, AFailingLineIsNotRedialledByEveryAlarm) {
    const fs::path starts = dir_.path() / "starts";
    ProgramProcess p;
    Launch(p, "echo x >> '" + starts.string() + "'; exit 10");
    ASSERT_TRUE(WaitFor([&] { return Count(starts, "x") >= 1; }, 90s)) << "no dial";
    // Without the rest the alarms of these seconds dial again and again.
    EXPECT_FALSE(WaitFor([&] { return Count(starts, "x") >= 2; }, 5s));
    EXPECT_EQ(Count(LogFileName, "pppd Line: "), 1u);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(90s), std::optional<int>(0));
}

// A pppd that ignores SIGTERM and never ends: the program's own end cuts
// the dial and the program ends in order.
TEST_F(ProgramDial, SigtermEndsTheProgramWhileADialHangs) {
    const fs::path started = dir_.path() / "started";
    ProgramProcess p;
    Launch(p, "trap '' TERM\necho $$ > '" + started.string() + "'\nwhile :; do sleep 0.1; done");
    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(started).empty(); }, 90s)) << "no dial";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(60s), std::optional<int>(0));
    const pid_t pppd = std::stoi(ReadFileBytes(started));
    EXPECT_TRUE(WaitFor([&] { return ::kill(pppd, 0) != 0; }, 10s)) << "pppd still runs";
}

}  // namespace
}  // namespace wk::test
