// The pppd line: the phone book from the peer files, a real pppd's failed
// dial, the hang-up of one entry's link only, and a whole dial-up over a
// pseudo-terminal pair between two namespaces of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "notify/internet.h"
#include "platform/net/dialer.h"
#include "tests/notify/netns.h"
#include "tests/notify/notify_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PppTest : public NetFixture {
  protected:
    fs::path Peers() const { return dir_.path() / "peers"; }
    void Peer(const std::string& entry, const std::string& options) {
        fs::create_directories(Peers());
        WriteFileBytes(Peers() / entry, options);
    }
    std::unique_ptr<Dialer> Line() {
        PppOptions o;
        o.peersDir = Peers().string();
        o.dialTimeoutMs = 30000;
        return MakePppDialer(o);
    }
    // A pppd stood in for by a script.
    fs::path StandIn(const std::string& script) {
        const fs::path fake = dir_.path() / "fake-pppd";
        WriteFileBytes(fake, "#!/bin/sh\n" + script + "\n");
        fs::permissions(fake, fs::perms::owner_all);
        return fake;
    }
    // A process that looks like the pppd of an entry to the hang-up.
    std::unique_ptr<QProcess> FakeLink(const std::string& entry, bool ignoresTerm = false) {
        auto p = std::make_unique<QProcess>();
        const std::string trap = ignoresTerm ? "trap \"\" TERM; " : "";
        p->start("/bin/bash", {"-c", QString::fromStdString("exec -a pppd /bin/sh -c '" + trap +
                                                            "while :; do sleep 0.05; done' file '" +
                                                            (Peers() / entry).string() + "'")});
        EXPECT_TRUE(p->waitForStarted(10000));
        // Started is not yet renamed: wait for the shell to take the name.
        const std::string cmdline = "/proc/" + std::to_string(p->processId()) + "/cmdline";
        EXPECT_TRUE(ProcessUntil([&] { return ReadFileBytes(cmdline).rfind("pppd", 0) == 0; }));
        return p;
    }
};

// Why this user cannot run Debian's pppd ("" when it can): it is setuid
// root and may be run only by root and group dip.
std::string PppdUnusable() {
    const char* pppd = "/usr/sbin/pppd";
    struct stat st {};
    if (::stat(pppd, &st) != 0) return "pppd (ppp) is not installed";
    if (::access(pppd, X_OK) != 0)
        return "this user may not run pppd (it is for root and group dip)";
    if (::geteuid() != 0 && !((st.st_mode & S_ISUID) && st.st_uid == 0))
        return "pppd is not setuid root and this user is not root";
    return "";
}

bool KernelHasPpp() {
    const int fd = ::open("/dev/ppp", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST_F(PppTest, ThePhoneBookIsThePeerFiles) {
    EXPECT_TRUE(Line()->Entries().empty());  // no folder yet: an empty phone book
    Peer("Plus", "");
    Peer("Orange Free", "");
    Peer(".hidden", "");
    Peer("provider~", "");
    fs::create_directories(Peers() / "folder");
    EXPECT_EQ(Line()->Entries(), (std::vector<std::string>{"Orange Free", "Plus"}));

    // The connection object chooses among them by exact name.
    CfgConnectMode = 3;
    SetConnectionBackendFactory([this](int) {
        ConnectionBackend b;
        b.probe = std::make_unique<SimulatedConnection>();
        b.dialer = Line();
        return b;
    });
    TInternet internet;
    EXPECT_EQ(internet.SetDialUpEntry("Plus"), 0);
    EXPECT_EQ(internet.DialUpEntry(), "Plus");
    EXPECT_EQ(internet.SetDialUpEntry("plus"), -1);
    EXPECT_EQ(internet.DialUpEntry(), "");
}

// A real pppd that cannot bring the link up: its status and the message of
// the status table; the entry reaches it as one argument, not a command.
TEST_F(PppTest, AFailedDialGivesPppdsStatusAndItsMessage) {
    if (const std::string why = PppdUnusable(); !why.empty()) GTEST_SKIP() << why;
    const std::string entry = "Orange; touch marker";
    Peer(entry, "/dev/null\nnoauth\nlocal\nconnect /bin/false\nmaxfail 1\n");
    bool dialing = false;
    std::string error;
    const int code = Line()->Dial(
        entry, [&] { dialing = true; }, error);
    EXPECT_TRUE(dialing);
    EXPECT_NE(code, 0);
    EXPECT_EQ(error, "pppd " + entry + ": " + PppExitText(code));
    EXPECT_FALSE(fs::exists(dir_.path() / "marker"));
    EXPECT_FALSE(fs::exists("marker"));
}

// pppd stood in for by small scripts: what it is given, and how its end
// becomes the dial's result.
TEST_F(PppTest, TheDialRunsPppdWithTheEntryAsOneArgumentAndReadsItsEnd) {
    const fs::path args = dir_.path() / "args";
    const struct {
        const char* name;
        std::string script;
        int timeoutMs;
        int code;  // -1: any code but 0
        std::string error;
    } cases[] = {
        {"the link comes up", "printf '%s\\n' \"$@\" > '" + args.string() + "'; exit 0", 30000, 0,
         ""},
        {"authentication refused", "exit 19", 30000, 19, "pppd Orange Free: " + PppExitText(19)},
        {"pppd never returns", "exec sleep 30", 300, -1, "pppd Orange Free: dial timed out"},
    };
    Peer("Orange Free", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PppOptions o;
        o.pppd = StandIn(c.script).string();
        o.peersDir = Peers().string();
        o.dialTimeoutMs = c.timeoutMs;
        int dialing = 0;
        std::string error = "old";
        const int code = MakePppDialer(o)->Dial(
            "Orange Free", [&] { ++dialing; }, error);
        EXPECT_EQ(dialing, 1);
        if (c.code >= 0) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_NE(code, 0);
        }
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(ReadFileBytes(args), "file\n" + (Peers() / "Orange Free").string() + "\nupdetach\n");

    PppOptions missing;
    missing.pppd = (dir_.path() / "no-such-pppd").string();
    missing.peersDir = Peers().string();
    std::string error;
    EXPECT_EQ(MakePppDialer(missing)->Dial("Orange Free", {}, error), 1);
    EXPECT_EQ(error.rfind("pppd cannot be started: ", 0), 0u) << error;
    // A name that is not a plain file name never reaches pppd.
    EXPECT_EQ(MakePppDialer(missing)->Dial("../Orange", {}, error), 2);
}

TEST_F(PppTest, AHangUpEndsThatEntrysLinkOnly) {
    Peer("Orange", "");
    Peer("Plus", "");
    Peer("Stubborn", "");
    auto orange = FakeLink("Orange");
    auto plus = FakeLink("Plus");
    auto stubborn = FakeLink("Stubborn", true);
    PppOptions o;
    o.peersDir = Peers().string();
    o.killAfterMs = 300;
    const auto dialer = MakePppDialer(o);
    EXPECT_EQ(dialer->HangUp("Orange"), 0);
    EXPECT_TRUE(orange->waitForFinished(10000));
    EXPECT_EQ(plus->state(), QProcess::Running);
    // A pppd that ignores SIGTERM is killed.
    EXPECT_EQ(dialer->HangUp("Stubborn"), 0);
    EXPECT_TRUE(stubborn->waitForFinished(10000));
    EXPECT_EQ(stubborn->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(plus->state(), QProcess::Running);
    EXPECT_EQ(dialer->HangUp("Orange"), 0);  // nothing left to end
    EXPECT_EQ(dialer->HangUp("Plus"), 0);
    EXPECT_TRUE(plus->waitForFinished(10000));
}

// True once the process has ended (gone, or a zombie nobody reaped yet).
bool Gone(pid_t pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z' ||
           stat[paren + 2] == 'X';
}

// A pppd that ignores SIGTERM and has a child that does too: a dial at its
// bound, and a stopped dial, still end, and take the child with them.
TEST_F(PppTest, ADialThatIgnoresSigtermIsKilledWithItsChildren) {
    const fs::path started = dir_.path() / "started", pids = dir_.path() / "pids";
    const std::string script = "trap '' TERM\nsleep 600 &\necho $$ $! > '" + pids.string() +
                               "'\n: > '" + started.string() + "'\nwhile :; do sleep 0.1; done";
    const struct {
        const char* name;
        int timeoutMs;
        bool stop;
        std::string error;
    } cases[] = {
        {"at the dial's bound", 300, false, "pppd Orange: dial timed out"},
        {"stopped", 600000, true, "pppd Orange: dial stopped"},
    };
    Peer("Orange", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(started);
        PppOptions o;
        o.pppd = StandIn(script).string();
        o.peersDir = Peers().string();
        o.dialTimeoutMs = c.timeoutMs;
        o.killAfterMs = 300;
        const auto line = MakePppDialer(o);
        const auto stop = [&] { return c.stop && fs::exists(started); };
        std::string error;
        auto dial =
            std::async(std::launch::async, [&] { return line->Dial("Orange", {}, error, stop); });
        if (dial.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "the dial did not end";
            std::istringstream in(ReadFileBytes(pids));
            pid_t group = 0;
            if (in >> group && group > 0) ::kill(-group, SIGKILL);
        }
        EXPECT_NE(dial.get(), 0);
        EXPECT_EQ(error, c.error);
        std::istringstream in(ReadFileBytes(pids));
        pid_t shell = 0, child = 0;
        ASSERT_TRUE(in >> shell >> child);
        EXPECT_TRUE(ProcessUntil([&] { return Gone(shell) && Gone(child); }));
    }
}

// The connection object over the pppd line. A line that fails at once is
// dialled once however many alarms need it, and logged once; a dial that
// will not end is cut by the worker's forced stop and by the object's end.
TEST_F(PppTest, TheConnectionObjectRestsAFailedLineAndCutsADialThatWillNotEnd) {
    const fs::path starts = dir_.path() / "starts", started = dir_.path() / "started";
    PppOptions o;
    o.peersDir = Peers().string();
    o.killAfterMs = 300;
    Peer("Line", "");
    SetConnectionBackendFactory([&](int) {
        ConnectionBackend b;
        b.probe = std::make_unique<SimulatedConnection>();  // offline
        b.dialer = MakePppDialer(o);
        return b;
    });

    o.pppd = StandIn("echo x >> '" + starts.string() + "'; exit 10").string();
    auto internet = Make(3, "Line");
    std::thread alarms([&] {
        for (int i = 0; i < 50; ++i) EXPECT_EQ(internet->Connect(), 10);
    });
    alarms.join();
    EXPECT_EQ(ReadFileBytes(starts), "x\n");
    const std::string line = " pppd Line: " + PppExitText(10) + "\r\n";
    const std::string log = Log();
    EXPECT_EQ(log.find(line), log.size() - line.size()) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;  // one line

    o.pppd = StandIn("trap '' TERM\n: > '" + started.string() + "'\nwhile :; do sleep 0.1; done")
                 .string();
    internet = Make(3, "Line");
    std::atomic<bool> cancelled{false};
    auto dial = std::async(std::launch::async, [&] { return internet->Connect(&cancelled); });
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(started); }));
    cancelled = true;
    ASSERT_EQ(dial.wait_for(30s), std::future_status::ready);
    EXPECT_NE(dial.get(), 0);
    EXPECT_FALSE(internet->Dialing());

    // A cut dial says nothing about the line: the next one dials.
    fs::remove(started);
    TInternet* net = internet.get();
    dial = std::async(std::launch::async, [net] { return net->Connect(); });
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(started); }));
    internet.reset();  // returns once the dial has ended
    ASSERT_EQ(dial.wait_for(0s), std::future_status::ready);
    EXPECT_NE(dial.get(), 0);
}

// pppd against pppd over a socat pty pair: the provider in one namespace,
// this program's line in another.
TEST_F(PppTest, ADialOnDemandBringsTheLinkUpAndTheHangUpTakesItDown) {
    if (const std::string why = PppdUnusable(); !why.empty()) GTEST_SKIP() << why;
    if (!HaveProgram("socat")) GTEST_SKIP() << "socat is not installed";
    if (!KernelHasPpp()) GTEST_SKIP() << "this kernel has no PPP support (/dev/ppp)";
    NetNs isp("isp"), home("home");
    if (!isp.ok() || !home.ok()) GTEST_SKIP() << "network namespaces cannot be made here";

    const fs::path ispTty = dir_.path() / "tty-isp", homeTty = dir_.path() / "tty-home";
    QProcess socat;
    socat.start("socat", {QString::fromStdString("pty,raw,echo=0,link=" + ispTty.string()),
                          QString::fromStdString("pty,raw,echo=0,link=" + homeTty.string())});
    ASSERT_TRUE(socat.waitForStarted(10000));
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(ispTty) && fs::exists(homeTty); }));
    QProcess provider;
    provider.start("ip", {"netns", "exec", QString::fromStdString(isp.name()), "/usr/sbin/pppd",
                          QString::fromStdString(ispTty.string()), "nodetach", "noauth", "local",
                          "10.77.0.1:10.77.0.2"});
    ASSERT_TRUE(provider.waitForStarted(10000));

    Peer("Line", homeTty.string() +
                     "\nnoauth\nlocal\ndefaultroute\n10.77.0.2:10.77.0.1\n"
                     "maxfail 1\n");
    Peer("Other", "");
    auto other = FakeLink("Other");
    std::shared_ptr<OnlineProbe> probe;
    ASSERT_TRUE(home.Inside([&] { probe = MakeRouteProbe(); }));
    SetConnectionBackendFactory([&](int) {
        struct Forward : OnlineProbe {
            std::shared_ptr<OnlineProbe> p;
            NetState Check() override { return p->Check(); }
        };
        ConnectionBackend b;
        auto f = std::make_unique<Forward>();
        f->p = probe;
        b.probe = std::move(f);
        b.dialer = Line();
        return b;
    });
    auto internet = Make(3, "Line");
    ASSERT_EQ(internet->DialUpEntry(), "Line");
    int connecting = 0, states = 0;
    internet->OnDialUp_Connecting = [&](QObject*) { ++connecting; };
    internet->OnStateChanged = [&](QObject*) { ++states; };

    int result = -99;
    ASSERT_TRUE(home.Inside([&] { result = internet->Connect(); }));  // pppd runs in "home"
    EXPECT_EQ(result, 0) << Log();
    EXPECT_TRUE(internet->Online());
    EXPECT_EQ(internet->GetLocalIP(), "10.77.0.2");
    EXPECT_TRUE(ProcessUntil([&] { return connecting == 1 && states == 1; }));

    EXPECT_EQ(internet->Disconnect(), 0);
    EXPECT_FALSE(internet->Online());
    EXPECT_EQ(internet->GetLocalIP(), "");
    EXPECT_TRUE(ProcessUntil([&] { return states == 2; }));
    EXPECT_EQ(other->state(), QProcess::Running);  // another entry's link stays
    other->kill();
    other->waitForFinished(10000);
    provider.terminate();
    provider.waitForFinished(10000);
    socat.terminate();
    socat.waitForFinished(10000);
}

}  // namespace
}  // namespace wk::test
