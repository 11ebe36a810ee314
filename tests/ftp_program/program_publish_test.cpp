// The real program in WWW-server mode with its synthetic camera, publishing
// to a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/settings/registry.h"
#include "settings/settings_store.h"
#include "tests/ftp/ftp_server.h"
#include "tests/shell/x_session.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns a picture size into the index that the camera's "Format" setting holds. Both dimensions
// must match, the first match wins, and -1 means the synthetic camera offers no such size.
int SyntheticFormat(int width, int height) {
    const std::vector<MediaType> types = SyntheticMediaTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].width == width && types[i].height == height) return static_cast<int>(i);
    return -1;
}

class ProgramPublish : public ExeDirFixture {
  protected:
    // The base SetUp comes first because everything below is laid out in dir_. A missing tool or
    // display skips the test instead of failing it; after a skip the test body is not run, but
    // TearDown still is.
    void SetUp() override {
        ExeDirFixture::SetUp();
        std::string why;
        if (!HaveFtpServer(false, &why)) GTEST_SKIP() << why;
        // The permanent connection counts as up only with a network address.
        if (RunCommand("ip -4 -o addr show scope global 2>/dev/null").empty())
            GTEST_SKIP() << "no network address: the program would stay offline";
        // A runtime folder of its own: the single-instance lock lives there,
        // so other tests' programs do not count as a running instance.
        const fs::path run = dir_.path() / "run";
        fs::create_directories(run);
        // Replaces the mode with exactly 0700, as a runtime folder must be closed to other users.
        fs::permissions(run, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        program_ = InstallProgram(dir_.path());
        if (program_.empty()) GTEST_SKIP() << "the program is not built next to the tests";
        if (!x_.Start(1024, 768, true, false, &why)) GTEST_SKIP() << why;
        for (const char* d : {"WWW", "WAP"})
            fs::copy(SourceDir() / "resources" / d, dir_.path() / d,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // An assertion and not a skip: a usable server was found above, so failing to start one
        // now is a real failure.
        ASSERT_TRUE(server_.Start(dir_.path() / "ftproot", {}, &why)) << why;
    }
    void TearDown() override {
        // Printed before the base TearDown, while the folder with these files is still in use by
        // the fixture.
        if (HasFailure())
            std::cerr << "program output:\n"
                      << ReadFileBytes(dir_.path() / "program-output.txt") << "\nlog:\n"
                      << ReadFileBytes(LogFileName) << "\ntrace:\n"
                      << ReadFileBytes(dir_.path() / "program.trace") << "\n";
        ExeDirFixture::TearDown();
    }
    // Writes the account and the first camera to the registry. It has to run before the program
    // starts and after SetUp has started the server, whose port it stores.
    void Settings() {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        // The text is taken by value because ScrambleString changes it in place; a non-zero result
        // would leave the value unwritten. The FTP password below is stored the same way, while
        // the FTP user stays plain.
        auto put = [&](const char* name, std::string text) {
            ASSERT_EQ(ScrambleString(text, +1), 0);
            reg.WriteString(name, text);
        };
        put("ID", "admin");
        put("P", "Secret12");
        put("M", "mark");
        reg.WriteInteger("Connect Mode", 1);
        reg.WriteInteger("Mode Comm", 1);
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteBool("Active", true);
        reg.WriteInteger("Device", 0);
        reg.WriteInteger("Format", SyntheticFormat(320, 240));
        reg.WriteInteger("System Fps", 10);
        reg.WriteInteger("CodecMPEG4", 0);
        reg.WriteBool("WWW-zezw", true);
        reg.WriteBool("WAP-zezw", true);
        reg.WriteBool("WAP 1.0", false);
        reg.WriteBool("WAP 1.2.1", true);
        reg.WriteInteger("WAP 1.2.1-obraz", 2);
        reg.WriteString("FTP host", "127.0.0.1");
        reg.WriteString("FTP user", "kamera");
        std::string password = "haslo";
        ASSERT_EQ(ScrambleString(password, +1), 0);
        reg.WriteString("FTP password", password);
        reg.WriteInteger("FTP port", server_.Port());
        // This value is the first part of the published paths: with the account "admin" the
        // browser pages are looked for in www/dodadodizar_users/admin.
        reg.WriteString("FTP kat", "www");
        reg.CloseKey();
    }
    // Types the account stored by Settings into the login window. The window's id is field 2 of
    // the trace line the program writes when the form is shown, so nothing is typed before the
    // form exists.
    void LogIn(const fs::path& trace) {
        const std::string line = WaitForTrace(trace, "shown\tFormLogin", 20s);
        ASSERT_FALSE(line.empty()) << "no login window";
        const std::string w = TraceField(line, 2);
        // xdotool sends keys to the active window, so the login window is activated again before
        // each step; otherwise a change of focus between steps would send the password elsewhere.
        for (const char* keys :
             {"type --delay 5 admin", "key Tab", "type --delay 5 Secret12", "key Return"}) {
            x_.Run("xdotool windowactivate --sync " + w);
            x_.Run(std::string("xdotool ") + keys);
        }
    }

    // Under the thread checker, Qt's image pool races among its own threads
    // while the main window is made (why the shell's tests stay out of that
    // run): its reports are printed but do not change the exit status.
    void StartAndLogIn(ProgramProcess& p, const fs::path& trace) {
        const char* tsan = std::getenv("TSAN_OPTIONS");
        ASSERT_TRUE(p.Start(
            program_, {}, x_.Display(), trace,
            {"WK_V4L2_DIR=none", "TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + ":exitcode=0"}));
        LogIn(trace);
    }

    XSession x_;
    fs::path program_;
    FtpServerProcess server_;
};

TEST_F(ProgramPublish, TheProgramPublishesPagesAndPicturesOfItsCamera) {
    Settings();
    const fs::path trace = dir_.path() / "program.trace";
    ProgramProcess p;
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn(p, trace));
    const fs::path pictures = server_.Root() / "www/dodadodizar_users/admin";
    const fs::path wap = server_.Root() / "www/dodadodizar_users/wap/admin";
    const auto done = [&] {
        return fs::exists(pictures / "obraz1.jpg") && fs::exists(wap / "obraz1.jpg") &&
               fs::exists(wap / "obraz4.wml");
    };
    const auto end = std::chrono::steady_clock::now() + 40s;
    while (!done() && std::chrono::steady_clock::now() < end && p.Running())
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(done()) << "published: " << ::testing::PrintToString(Tree(server_.Root()));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), std::optional<int>(0));

    std::set<std::string> expected = {
        "www/dodadodizar_users/php_ver.php",        "www/dodadodizar_users/index.html",
        "www/dodadodizar_users/wap/index.wml",      "www/dodadodizar_users/wap/index_bw.wml",
        "www/dodadodizar_users/admin/obraz1.jpg",   "www/dodadodizar_users/wap/admin/obraz1.jpg",
        "www/dodadodizar_users/wap/admin/menu.wml",
    };
    for (const char* f : {"dvr_mini.html", "tlo_dvr_mini.jpg", "obraz_x4.html", "obraz1.html",
                          "obraz2.html", "obraz3.html", "obraz4.html"})
        expected.insert(std::string("www/dodadodizar_users/admin/") + f);
    for (int n = 1; n <= 4; ++n)
        expected.insert("www/dodadodizar_users/wap/admin/obraz" + std::to_string(n) + ".wml");
    EXPECT_EQ(Tree(server_.Root()), expected);
    // The static files went up byte for byte; the built pages left no copy.
    EXPECT_TRUE(ReadFileBytes(pictures / "tlo_dvr_mini.jpg") ==
                ReadFileBytes(dir_.path() / "WWW/tlo_dvr_mini.jpg"));
    EXPECT_FALSE(fs::exists(dir_.path() / "WWW/obraz_x4.html"));
    EXPECT_FALSE(fs::exists(dir_.path() / "WAP/menu.wml"));
    // The page names its camera's picture, which is there.
    EXPECT_NE(ReadFileBytes(pictures / "obraz1.html").find(R"(src="obraz1.jpg")"),
              std::string::npos);
    EXPECT_NE(ReadFileBytes(wap / "obraz1.wml").find(R"(src="obraz1.jpg")"), std::string::npos);
}

// A server that takes the connection and never answers: publishing waits
// for it beside the window, whose clock goes on ticking, and the end of the
// program does not wait for it either.
TEST_F(ProgramPublish, ASilentServerNeverStopsTheWindowsClock) {
    FtpServerProcess silent;
    std::string why;
    ASSERT_TRUE(silent.Start(dir_.path() / "silent", {"--silent"}, &why)) << why;
    Settings();
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
        reg.WriteInteger("FTP port", silent.Port());
        reg.CloseKey();
    }
    const fs::path trace = dir_.path() / "program.trace";
    ProgramProcess p;
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn(p, trace));
    // The clock's ticks (program time, ms) once the four panels are up.
    const auto ticks = [&] {
        std::vector<long long> t;
        const std::string text = ReadFileBytes(trace);
        const size_t layout = text.find("layout\t4\n");
        if (layout == std::string::npos) return t;
        for (size_t at = text.find("clock\t", layout); at != std::string::npos;
             at = text.find("clock\t", at + 1))
            t.push_back(std::atoll(text.c_str() + at + 6));
        return t;
    };
    // Six seconds of ticks, while the first publication waits for its 30 s.
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::vector<long long> seen;
    while (std::chrono::steady_clock::now() < end && p.Running()) {
        seen = ticks();
        if (seen.size() >= 2 && seen.back() - seen.front() >= 6000) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(seen.size(), 2u) << "the clock stopped once the cameras were shown";
    EXPECT_GE(seen.back() - seen.front(), 6000) << "the clock stopped";
    long long longest = 0;
    for (size_t i = 1; i < seen.size(); ++i) longest = std::max(longest, seen[i] - seen[i - 1]);
    // A tick a second: a gap of two seconds would be a second without one.
    EXPECT_LT(longest, 2000) << "the window did not answer for " << longest << " ms";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), std::optional<int>(0));
    EXPECT_TRUE(Tree(server_.Root()).empty());
}

}  // namespace
}  // namespace wk::test
