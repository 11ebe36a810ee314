// The real program, its synthetic camera moving, sends the motion alarm to
// an SMTP server: both run in a private network namespace of the test (a
// LAN connection there, the server on its loopback), the program under Xvfb.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "app/core/texts.h"
#include "platform/settings/registry.h"
#include "tests/mail/mail_fixture.h"
#include "tests/shell/x_session.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// "Złodziej w garażu" in UTF-8.
const std::string kAlarmText = "Z\xc5\x82odziej w gara\xc5\xbcu";

class ProgramAlarm : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        if (!HaveAiosmtpd()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        std::string why;
        program_ = PrepareNamespaceProgram(dir_.path(), x_, &why);
        if (program_.empty()) GTEST_SKIP() << why;
        out_ = dir_.path() / "mail";
        std::filesystem::create_directories(out_);
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "program output:\n"
                      << ReadFileBytes(dir_.path() / "program-output.txt") << "\nserver:\n"
                      << ReadFileBytes(out_ / "server.log") << "\nlog:\n"
                      << ReadFileBytes(LogFileName) << "\n";
        // The server was started by the namespace's script; it is ours to end.
        if (const std::string pid = ReadFileBytes(out_ / "server.pid"); !pid.empty())
            ::kill(std::stoi(pid), SIGTERM);
        ExeDirFixture::TearDown();
    }

    void Put(Registry& reg, const char* name, std::string secret) {
        ASSERT_EQ(ScrambleString(secret, +1), 0);
        reg.WriteString(name, secret);
    }

    // The stored login, an unclean end before (so the cameras start without
    // asking), LAN mode, and cameras 1 to cameras on synthetic cameras with
    // motion detection and the e-mail alarm (with AUTH LOGIN when auth).
    void Configure(bool tls, int cameras = 1, bool auth = true) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        Put(reg, "ID", "admin");
        Put(reg, "P", "Secret12");
        Put(reg, "M", "mark");
        reg.WriteInteger("Connect Mode", 1);
        reg.CloseKey();
        for (int cam = 0; cam < cameras; ++cam) {
            ASSERT_TRUE(reg.OpenKey(RegKeyPath + "Kamera " + std::to_string(cam + 1) + "\\", true));
            reg.WriteBool("Active", true);
            reg.WriteInteger("Device", cam);
            reg.WriteInteger("Format", 2);
            reg.WriteInteger("DR-czułość", 4);
            reg.WriteString("NazwaKam", "Garaz");
            reg.WriteString("Powiad text", kAlarmText);
            reg.WriteBool("Zezw email", true);
            reg.WriteString("Email adres", "alarm@dom.test, sasiad@dom.test");
            reg.WriteString("SMTP host", tls ? "localhost" : "127.0.0.1");
            reg.WriteInteger("SMTP port", 2525);
            reg.WriteBool("SMTP Autent", auth);
            reg.WriteString("SMTP user", "kamera");
            Put(reg, "SMTP password", "tajne");
            reg.CloseKey();
        }
        WriteFileBytes(dir_.path() / "Run.wk", "");
    }

    // The program started inside a new network namespace where the SMTP
    // server listens on 127.0.0.1:2525 (with serverArgs instead of the login
    // it asks for, when given), with cameras synthetic cameras.
    void Launch(ProgramProcess& p, bool tls, const std::string& serverArgs = "--auth kamera:tajne",
                int cameras = 1) {
        std::string server = "/usr/bin/python3 '" + std::string(WK_SMTP_SERVER_SCRIPT) + "' '" +
                             out_.string() + "' --port 2525 " + serverArgs;
        if (tls)
            server += " --tls '" + (dir_.path() / "cert.pem").string() + "' '" +
                      (dir_.path() / "key.pem").string() + "'";
        const auto outer = WriteNamespaceLauncher(dir_.path(), program_, server, out_ / "port",
                                                  out_ / "server.log", out_ / "server.pid");
        // Under the thread checker, Qt's image pool races among its own
        // threads while the main window is made (why the shell's tests stay
        // out of that run): its reports are printed but do not change the
        // exit status this test checks. Its own single-instance lock: other
        // tests run the program too.
        const char* tsan = std::getenv("TSAN_OPTIONS");
        std::vector<std::string> env{
            "WK_SYNTH_SCRIPT=still 1s; move 30s",
            "TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + ":exitcode=0",
            "XDG_RUNTIME_DIR=" + dir_.path().string(),
            "WK_SYNTH_CAMERAS=" + std::to_string(cameras)};
        if (tls) env.push_back("SSL_CERT_FILE=" + (dir_.path() / "cert.pem").string());
        ASSERT_TRUE(p.Start(outer, {}, x_.Display(), dir_.path() / "run.trace", env));
    }

    XSession x_;
    std::filesystem::path program_, out_;
};

TEST_F(ProgramAlarm, AMotionAlarmArrivesByMailWithItsPictureAndThePictureIsGone) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "STARTTLS" : "AUTH LOGIN without TLS");
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        if (tls) {
            ASSERT_TRUE(MakeCertificate(dir_.path()));
        }
        Configure(tls);
        ProgramProcess p;
        Launch(p, tls);
        auto info = WaitForMessage(out_, 1, 90s);
        ASSERT_FALSE(info.empty()) << "no alarm mail arrived";
        EXPECT_EQ(info["mail_from"], "alarm@dom.test");
        EXPECT_EQ(info["rcpt"], "alarm@dom.test,sasiad@dom.test");
        EXPECT_EQ(info["subject"], Txt(119));
        EXPECT_EQ(info["login"], "kamera");
        EXPECT_EQ(info["tls"], tls ? "1" : "0");
        EXPECT_EQ(info["charset"], "utf-8");
        const std::string body = ReadFileBytes(out_ / "1.body");
        EXPECT_NE(body.find(Txt(134)), std::string::npos) << body;
        EXPECT_NE(body.find("1 (Garaz) " + kAlarmText), std::string::npos) << body;
        EXPECT_EQ(info["att_type"], "image/jpeg");
        int rc = -1;
        RunCommand("djpeg -pnm '" + (out_ / "1.att").string() + "' > /dev/null", &rc);
        EXPECT_EQ(rc, 0) << "the attachment is no JPEG";
        const auto picture = dir_.path() / "Alarm" / info["att_name"];
        EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(picture); }, 10s))
            << picture << " is still there";
        // The program ends in order, its channels joined.
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(90s), std::optional<int>(0));
        if (const std::string pid = ReadFileBytes(out_ / "server.pid"); !pid.empty())
            ::kill(std::stoi(pid), SIGTERM);
        std::filesystem::remove(out_ / "server.pid");
    }
}

// The connection times (epoch seconds) the scripted server noted.
std::vector<double> Connections(const std::filesystem::path& out) {
    std::vector<double> times;
    std::ifstream in(out / "connections.log");
    for (double t; in >> t;) times.push_back(t);
    return times;
}

double EpochNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Four cameras alarm by mail to a server that takes 4 s for every reply:
// at SIGTERM every job is still in its exchange. The program stops all
// alarms first (no connection starts after the signal) and then cuts the
// jobs together, so it ends within the bound instead of one camera after
// another.
TEST_F(ProgramAlarm, SigtermWithFourCamerasMailingToASlowServerEndsWithinItsBound) {
    Configure(false, 4, false);
    ProgramProcess p;
    Launch(p, false, "--slow 4", 4);
    ASSERT_TRUE(WaitFor([&] { return Connections(out_).size() >= 4; }, 90s))
        << Connections(out_).size() << " connections";
    const double signalled = EpochNow();
    p.Signal(SIGTERM);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(p.Wait(15s), std::optional<int>(0));
    std::cerr << "ended "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count()
              << " s after SIGTERM\n";
    for (const double t : Connections(out_))
        EXPECT_LT(t, signalled + 0.2) << "a connection started after the signal";
    EXPECT_FALSE(std::filesystem::exists(out_ / "1.info"));  // no job was let finish
}

}  // namespace
}  // namespace wk::test
