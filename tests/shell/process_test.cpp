// The real program under Xvfb: a second instance, the start checks, an
// unclean end, SIGTERM, the two designs, the tray, and the window manager's
// close of the confirmation. Each test starts its own X display.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/core/texts.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/x_session.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// The tests drive the program from outside: they start it on their own display, wait for lines in
// the trace file it writes, take window ids from those lines and send keys and clicks with
// xdotool. Exit codes, the log and the marker then show how the run ended.
class Process : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Called without an option, permissions() replaces the old bits, so group and others lose
        // their access and the owner keeps full access.
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);
        program_ = InstallProgram(dir_.path());
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (program_.empty()) GTEST_SKIP() << "the program is not built next to the tests";
    }
    void TearDown() override {
        // What the program printed helps when a test failed.
        if (HasFailure())
            std::cerr << "program output:\n"
                      << ReadFileBytes(dir_.path() / "program-output.txt") << "\n";
        ShellFixture::TearDown();
    }
    // Starts an X display; skips the test when one cannot run here.
    bool StartX(int w, int h, bool tray = false) {
        std::string why;
        // The reason is kept and false returned, because GTEST_SKIP leaves just the function it
        // stands in; here the test body would run on.
        if (!x_.Start(w, h, true, tray, &why)) {
            skipWhy_ = why;
            return false;
        }
        return true;
    }
    std::filesystem::path Trace(const char* name) const { return dir_.path() / name; }
    void Launch(ProgramProcess& p, const std::filesystem::path& trace,
                std::vector<std::string> env = {}, std::vector<std::string> args = {}) {
        // A trace left by an earlier run under the same name would satisfy the waits at once.
        std::filesystem::remove(trace);
        // A failed assertion returns from this helper, not from the test, so a caller goes on to
        // its next wait and fails there.
        ASSERT_TRUE(p.Start(program_, args, x_.Display(), trace, env));
    }
    // Brings a window of the trace to the front and types into it.
    void Keys(const std::string& window, const std::string& keys) {
        // With --sync xdotool waits until the window is active; keys sent earlier could reach
        // another window.
        x_.Run("xdotool windowactivate --sync " + window);
        x_.Run("xdotool " + keys);
    }
    std::string LoginWindow(const std::filesystem::path& trace, size_t nth = 1) {
        // The count nth starts at 1 and covers the whole trace, so the login at the start is 1 and
        // later confirmations follow from 2. Field 2 of the line is the window id.
        const std::string line = WaitForTrace(trace, "shown\tFormLogin", 10s, nth);
        EXPECT_FALSE(line.empty()) << "no login window";
        return TraceField(line, 2);
    }
    void LogIn(const std::filesystem::path& trace, const char* password = "Secret12",
               size_t nth = 1) {
        const std::string w = LoginWindow(trace, nth);
        if (nth == 1) {  // later showings keep the user name and start in the password
            Keys(w, "type --delay 5 admin");
            Keys(w, "key Tab");
        }
        // By now the focus is in the password field, either through the Tab above or because a
        // later showing starts there.
        Keys(w, std::string("type --delay 5 ") + password);
        Keys(w, "key Return");
    }
    std::string MainWindow(const std::filesystem::path& trace) {
        return TraceField(WaitForTrace(trace, "shown\tForm1"), 2);
    }
    // Starts the program with stored credentials and logs in; the main
    // window's id once the cameras were asked for, "" when that did not come.
    std::string StartLoggedIn(ProgramProcess& p, const std::filesystem::path& trace,
                              std::vector<std::string> args = {}) {
        StoreCredentials("admin", "Secret12");
        Launch(p, trace, {}, std::move(args));
        const std::string window = MainWindow(trace);
        LogIn(trace);
        // The empty string reports failure to the caller, since the ASSERT macros cannot be used
        // in a function that returns a value.
        return WaitForTrace(trace, "layout\t4").empty() ? std::string() : window;
    }
    void Shot(const char* name) {
        // Without the environment variable no picture is taken, and no test depends on one.
        if (const char* dir = std::getenv("WK_SCREENSHOT_DIR"))
            x_.Screenshot(std::filesystem::path(dir) / (std::string("shell-") + name));
    }
    // A prefix that is not found gives the number of lines, which is greater than any real index.
    // Callers use this both to compare the order of two lines and to prove that a line is absent.
    size_t Position(const std::vector<std::string>& lines, const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        return lines.size();
    }

    XSession x_;
    std::filesystem::path program_;
    std::string skipWhy_;
};

// This is a macro because GTEST_SKIP has to return from the test body itself. The do-while makes
// it one statement, and the variable arguments leave the default for the tray in force.
#define START_X_OR_SKIP(...)                                \
    do {                                                    \
        if (!StartX(__VA_ARGS__)) GTEST_SKIP() << skipWhy_; \
    } while (0)

TEST_F(Process, ASecondInstanceShowsItsMessageAndEndsWhileTheFirstRunsOn) {
    START_X_OR_SKIP(800, 600);
    StoreCredentials("admin", "Secret12");
    ProgramProcess first, second;
    Launch(first, Trace("first.trace"));
    // Waiting for the first login window settles which process is the first instance; starting
    // both at once would be a race.
    LoginWindow(Trace("first.trace"));

    // The file and the removed directory are probes: by the time the message is up, the second
    // instance has deleted setup.exe and made WAP again, so that work comes before its instance
    // check ends the run.
    WriteFileBytes(dir_.path() / "setup.exe", "old installer");
    std::filesystem::remove_all(dir_.path() / "WAP");
    Launch(second, Trace("second.trace"));
    const std::string message = WaitForTrace(Trace("second.trace"), "message");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(TraceField(message, 1), Txt(11));
    EXPECT_EQ(TraceField(message, 2), Txt(12));
    EXPECT_TRUE(x_.WaitFor("xdotool search --name '^Wyrla Kamera - Informacja$'", 5s))
        << "the message box is not on the screen";
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "setup.exe"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "WAP"));
    std::this_thread::sleep_for(300ms);
    Shot("second-instance.png");
    Keys(TraceField(WaitForTrace(Trace("second.trace"), "shown\tMessageBox"), 2), "key Return");
    EXPECT_EQ(second.Wait(5s), std::optional<int>(1));

    EXPECT_TRUE(first.Running());
    // The log is still empty here: the second instance left no line when it ended, and the first
    // has not written one while it waits at its login.
    EXPECT_TRUE(LogText().empty());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(5s), std::optional<int>(0));
    // The single closing line comes from the first instance, which was ended by SIGTERM before
    // anyone had logged in.
    EXPECT_EQ(CountInLog(" --- Zamknięcie --- "), 1);
}

TEST_F(Process, AFailedProbeShowsWhyAndEndsWithoutAClosingLineOrMarker) {
    START_X_OR_SKIP(800, 600);
    StoreCredentials("admin", "Secret12");
    // The second text is built around the value of the variable: "8.1" stands between the two
    // message texts. The first case has a different opening and no version.
    const std::pair<const char*, std::string> cases[] = {
        {"WK_DX_PROBE=none", std::string(Txt(191)) + Txt(193)},
        {"WK_DX_PROBE=8.1", std::string(Txt(192)) + "8.1" + Txt(193)},
    };
    for (const auto& [env, text] : cases) {
        ProgramProcess p;
        Launch(p, Trace("probe.trace"), {env});
        const std::string message = WaitForTrace(Trace("probe.trace"), "message");
        ASSERT_FALSE(message.empty()) << env;
        EXPECT_EQ(TraceField(message, 2), text) << env;
        Keys(TraceField(WaitForTrace(Trace("probe.trace"), "shown\tMessageBox"), 2), "key Return");
        EXPECT_EQ(p.Wait(5s), std::optional<int>(1)) << env;
        // Position equal to the number of lines means that the main window was not shown. The
        // process has ended, so both reads see the same trace.
        EXPECT_EQ(Position(TraceLines(Trace("probe.trace")), "shown\tForm1"),
                  TraceLines(Trace("probe.trace")).size());
    }
    EXPECT_EQ(CountInLog("Zamknięcie"), 0);
    EXPECT_EQ(CountInLog("Uruchomienie"), 0);
    EXPECT_FALSE(MarkerExists());
}

TEST_F(Process, AfterSigkillTheNextStartLogsInSilentlyAndAsksOverTheCameras) {
    START_X_OR_SKIP(800, 600);
    {
        // The block destroys the first process object before the second start.
        ProgramProcess p;
        ASSERT_FALSE(StartLoggedIn(p, Trace("run1.trace")).empty());
        EXPECT_TRUE(MarkerExists());
        std::this_thread::sleep_for(300ms);
        Shot("main-800x600.png");
        p.Signal(SIGKILL);
        // A death by signal is reported the way a shell does it: 128 + 9 = 137 for SIGKILL.
        EXPECT_EQ(p.Wait(5s), std::optional<int>(128 + SIGKILL));
    }
    // SIGKILL cannot be handled, so the program had no chance to remove the marker; the next start
    // finds it there.
    EXPECT_TRUE(MarkerExists());
    ProgramProcess p;
    Launch(p, Trace("run2.trace"));
    const std::string login = LoginWindow(Trace("run2.trace"));
    const auto lines = TraceLines(Trace("run2.trace"));
    // The login line is surely in the trace, as LoginWindow waited for it. If the layout line were
    // absent, its position would be the line count and the comparison would fail.
    EXPECT_LT(Position(lines, "layout\t4"), Position(lines, "shown\tFormLogin"))
        << "the cameras must run before the login is asked";
    // Both runs wrote a start line. At the end there is just one closing line, because the killed
    // run could not write its own.
    EXPECT_EQ(CountInLog("Uruchomienie"), 2);
    std::this_thread::sleep_for(300ms);  // let both windows paint
    Shot("login-over-cameras.png");
    // Cancelling this login ends the program in an orderly way: exit code 0, a closing line and no
    // marker.
    Keys(login, "key Escape");
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
    EXPECT_FALSE(MarkerExists());
    EXPECT_EQ(CountInLog(" --- Zamknięcie --- "), 1);
}

TEST_F(Process, SigtermEndsInOrderWithoutTheConfirmation) {
    START_X_OR_SKIP(800, 600);
    ProgramProcess p;
    ASSERT_FALSE(StartLoggedIn(p, Trace("run.trace"), {"ang"}).empty());
    // Starting at 1 keeps a command that sets no result from passing as a success; xdotool gives 0
    // when it finds the window.
    int rc = 1;
    x_.Run("xdotool search --name '^Wyrl Camera$'", &rc);
    EXPECT_EQ(rc, 0) << "the English title";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
    const auto lines = TraceLines(Trace("run.trace"));
    // The confirmation on closing uses the same login window, so a second such line would mean
    // that SIGTERM had asked for it. The one line counted is the login at the start.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("shown\tFormLogin", 0) == 0; }),
        1);
    EXPECT_FALSE(MarkerExists());
    EXPECT_EQ(CountInLog(" --- Zamknięcie --- "), 1);
}

// The display size is the input, the window size the expected result; shot names the optional
// picture.
struct ScreenCase {
    int w, h;
    int windowW, windowH;
    const char* shot;
};

class ProcessScreens : public Process, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ProcessScreens, TheFirstMonitorChoosesTheDesign) {
    const ScreenCase& c = GetParam();
    START_X_OR_SKIP(c.w, c.h);
    ProgramProcess p;
    const std::string window = StartLoggedIn(p, Trace("run.trace"));
    ASSERT_FALSE(window.empty());
    // Laid out once the window has its design's width.
    EXPECT_TRUE(x_.WaitFor(
        "xwininfo -id " + window + " | grep -q 'Width: " + std::to_string(c.windowW) + "$'", 5s));
    const std::string info = x_.Run("xwininfo -id " + window);
    // The window must sit exactly at the origin, without an offset from the window manager. The
    // line ends in the searches for the sizes keep 800 from matching a longer number such as 8000.
    EXPECT_NE(info.find("Absolute upper-left X:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: " + std::to_string(c.windowW) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(c.windowH) + "\n"), std::string::npos) << info;
    Shot(c.shot);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Designs, ProcessScreens,
                         ::testing::Values(ScreenCase{1024, 768, 1024, 768, "main-1024x768.png"},
                                           ScreenCase{1280, 720, 800, 600, "main-1280x720.png"}),
                         [](const auto& tpi) {
                             return "Screen" + std::to_string(tpi.param.w) + "x" +
                                    std::to_string(tpi.param.h);
                         });

TEST_F(Process, MinimiseHidesTheWindowAndATrayDoubleClickBringsItBack) {
    START_X_OR_SKIP(1280, 720, true);
    ProgramProcess p;
    const std::string window = StartLoggedIn(p, Trace("run.trace"));
    ASSERT_FALSE(window.empty());
    // The minimise button of the small design: (734, 8), 28 x 17.
    x_.Run("xdotool mousemove 748 16 click 1");
    // The wait accepts any tray line, and the comparison then demands "hidden", so a wrong first
    // state fails.
    ASSERT_EQ(WaitForTrace(Trace("run.trace"), "tray\t", 5s), "tray\thidden");
    // Being unmapped is not enough, as a normally minimised window is too; the window list below
    // must also lack it.
    EXPECT_NE(x_.Run("xwininfo -id " + window).find("IsUnMapped"), std::string::npos);
    EXPECT_EQ(x_.Run("wmctrl -l").find("Wyrla Kamera"), std::string::npos)
        << "still in the task list";

    // Our icon's window inside the tray: WM_CLASS of the program, small.
    std::istringstream tree(x_.Run("xwininfo -root -tree"));
    int cx = -1, cy = -1;
    for (std::string l; std::getline(tree, l);) {
        if (l.find("(\"wyrlakamera\" \"wyrlakamera\")") == std::string::npos) continue;
        int w = 0, h = 0, ax = 0, ay = 0, rx = 0, ry = 0;
        const size_t at = l.find(")  ");
        if (at == std::string::npos) continue;
        // After the class names, xwininfo prints the size, the place relative to the parent and
        // the absolute place. For "22x22+1+1  +1250+690" the centre is 1250 + 11 = 1261 and 690 +
        // 11 = 701. The limit of 64 leaves out large windows of the same class, such as the main
        // window.
        if (std::sscanf(l.c_str() + at + 3, "%dx%d+%d+%d  +%d+%d", &w, &h, &rx, &ry, &ax, &ay) ==
                6 &&
            w < 64)
            cx = ax + w / 2, cy = ay + h / 2;
    }
    // The coordinates start at -1 and keep that value when no line of the tree matched.
    ASSERT_GE(cx, 0) << "no tray icon found";
    x_.Run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) +
           " click --repeat 2 --delay 60 1");
    // The second tray line is asked for, since "hidden" was the first and is still in the trace.
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "tray\t", 5s, 2), "tray\trestored");
    EXPECT_TRUE(x_.WaitFor("xwininfo -id " + window + " | grep -q IsViewable", 5s));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
}

// The same login window appears four times: 1 at the start, 2 closed by the window manager, 3
// ended by Esc, 4 with the wrong and then the right password. The "ended" lines use the same
// numbers. The "close" lines run one behind, because the login at the start has none.
TEST_F(Process, TheConfirmationClosedByTheWindowManagerOrEscOrAWrongPasswordKeepsTheProgram) {
    START_X_OR_SKIP(800, 600);
    if (!HaveProgram("wmctrl")) GTEST_SKIP() << "wmctrl is not installed";
    ProgramProcess p;
    ASSERT_FALSE(StartLoggedIn(p, Trace("run.trace")).empty());
    // The close button of the small design starts at (766, 8), so this point lies inside it.
    auto clickClose = [&] { x_.Run("xdotool mousemove 780 16 click 1"); };

    clickClose();
    // With -i the argument is a window id, not a title; -c asks the window to close and does not
    // kill the program.
    x_.Run("wmctrl -i -c " + LoginWindow(Trace("run.trace"), 2));
    // The first "ended" is the start login's OK; the window manager's close is cancel.
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "ended\tFormLogin", 5s, 2), "ended\tFormLogin\t2");
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "close\t", 5s, 1), "close\trefused");
    EXPECT_TRUE(p.Running()) << "closed by the window manager's close";

    clickClose();
    const std::string third = LoginWindow(Trace("run.trace"), 3);
    // The change-password window of the small design's login, then back.
    x_.Run("xdotool mousemove 516 360 click 1");
    const std::string change =
        TraceField(WaitForTrace(Trace("run.trace"), "shown\tFormChangePassword"), 2);
    ASSERT_FALSE(change.empty());
    // The current password and a new one typed twice are submitted, then the window is left with
    // Esc. The stored password stays as it was: Secret12 still ends the program at the end of this
    // test.
    Keys(change, "type --delay 5 Secret12");
    Keys(change, "key Tab");
    Keys(change, "type --delay 5 ab-c");
    Keys(change, "key Tab");
    Keys(change, "type --delay 5 ab-c");
    Keys(change, "key Return");
    std::this_thread::sleep_for(150ms);
    Shot("change-password.png");
    Keys(change, "key Escape");
    EXPECT_FALSE(WaitForTrace(Trace("run.trace"), "ended\tFormChangePassword", 5s).empty());
    // The login window stayed open beneath the change-password window and needs its own Esc.
    Keys(third, "key Escape");
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "ended\tFormLogin", 5s, 3), "ended\tFormLogin\t2");
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "close\t", 5s, 2), "close\trefused");
    EXPECT_TRUE(p.Running()) << "closed by Esc";

    clickClose();
    LogIn(Trace("run.trace"), "Wrong1", 4);
    // The wrong password leaves the window open: the next key presses reach it.
    EXPECT_TRUE(p.Running()) << "closed with a wrong password";
    // A timeout of zero looks at the trace as it stands, because no such line is expected to
    // arrive.
    EXPECT_TRUE(WaitForTrace(Trace("run.trace"), "ended\tFormLogin", 0ms, 4).empty())
        << "the window ended";
    Shot("close-confirmation-wrong-password.png");
    // With the confirmation still open the run has not ended, so there is no closing line yet and
    // the marker remains.
    EXPECT_EQ(CountInLog("Zamknięcie"), 0);
    EXPECT_TRUE(MarkerExists());

    // This finds the line of the window that is already open; no new showing is waited for.
    const std::string w = LoginWindow(Trace("run.trace"), 4);
    Keys(w, "key ctrl+a BackSpace");  // the wrong password stays until cleared
    Keys(w, "type --delay 5 Secret12");
    Keys(w, "key Return");
    EXPECT_EQ(p.Wait(10s), std::optional<int>(0));
    // The window of the wrong password stayed and ended with the right one.
    EXPECT_EQ(WaitForTrace(Trace("run.trace"), "ended\tFormLogin", 0ms, 4), "ended\tFormLogin\t1");
    // There is no fifth ending, so the right password did not bring up another login on the way
    // out.
    EXPECT_TRUE(WaitForTrace(Trace("run.trace"), "ended\tFormLogin", 0ms, 5).empty());
    EXPECT_EQ(CountInLog(" --- Zamknięcie --- "), 1);
    EXPECT_FALSE(MarkerExists());
}

}  // namespace
}  // namespace wk::test
