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
        if (geteuid() != 0 || !HaveProgram("unshare") || !HaveProgram("ip"))
            GTEST_SKIP() << "needs root, unshare and ip for a private network namespace";
        program_ = InstallProgram(dir_.path());
        if (program_.empty()) GTEST_SKIP() << "the program is not built next to the tests";
        std::string why;
        if (!x_.Start(800, 600, false, false, &why)) GTEST_SKIP() << why;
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
    // asking), LAN mode, and camera 1 on the synthetic camera with motion
    // detection and the e-mail alarm.
    void Configure(bool tls) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        Put(reg, "ID", "admin");
        Put(reg, "P", "Secret12");
        Put(reg, "M", "mark");
        reg.WriteInteger("Connect Mode", 1);
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(RegKeyPath + "Kamera 1\\", true));
        reg.WriteBool("Active", true);
        reg.WriteInteger("Device", 0);
        reg.WriteInteger("Format", 2);
        reg.WriteInteger("DR-czułość", 4);
        reg.WriteString("NazwaKam", "Garaz");
        reg.WriteString("Powiad text", kAlarmText);
        reg.WriteBool("Zezw email", true);
        reg.WriteString("Email adres", "alarm@dom.test, sasiad@dom.test");
        reg.WriteString("SMTP host", tls ? "localhost" : "127.0.0.1");
        reg.WriteInteger("SMTP port", 2525);
        reg.WriteBool("SMTP Autent", true);
        reg.WriteString("SMTP user", "kamera");
        Put(reg, "SMTP password", "tajne");
        reg.CloseKey();
        WriteFileBytes(dir_.path() / "Run.wk", "");
    }

    // The program started inside a new network namespace where the SMTP
    // server listens on 127.0.0.1:2525.
    void Launch(ProgramProcess& p, bool tls) {
        const auto inner = dir_.path() / "in-namespace.sh";
        std::string server = "/usr/bin/python3 '" + std::string(WK_SMTP_SERVER_SCRIPT) + "' '" +
                             out_.string() + "' --port 2525 --auth kamera:tajne";
        if (tls)
            server += " --tls '" + (dir_.path() / "cert.pem").string() + "' '" +
                      (dir_.path() / "key.pem").string() + "'";
        WriteFileBytes(inner,
                       "set -e\n"
                       "ip link set lo up\n"
                       "ip link add wk0 type dummy 2>/dev/null || ip link add wk0 type bridge\n"
                       "ip link set wk0 up\n"
                       "ip addr add 10.77.0.5/24 dev wk0\n"
                       "ip route add default dev wk0\n" +
                           server + " > '" + (out_ / "port").string() + "' 2> '" +
                           (out_ / "server.log").string() + "' &\n" + "echo $! > '" +
                           (out_ / "server.pid").string() + "'\n" + "i=0; while [ ! -s '" +
                           (out_ / "port").string() +
                           "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                           "exec \"$@\"\n");
        const auto outer = dir_.path() / "wyrlakamera-in-namespace";
        WriteFileBytes(outer, "#!/bin/sh\nexec unshare -n /bin/sh '" + inner.string() + "' '" +
                                  program_.string() + "' \"$@\"\n");
        std::filesystem::permissions(outer, std::filesystem::perms::owner_all);
        // Under the thread checker, Qt's image pool races among its own
        // threads while the main window is made (why the shell's tests stay
        // out of that run): its reports are printed but do not change the
        // exit status this test checks. Its own single-instance lock: other
        // tests run the program too.
        const char* tsan = std::getenv("TSAN_OPTIONS");
        std::vector<std::string> env{
            "WK_SYNTH_SCRIPT=still 1s; move 30s",
            "TSAN_OPTIONS=" + std::string(tsan ? tsan : "") + ":exitcode=0",
            "XDG_RUNTIME_DIR=" + dir_.path().string()};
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

}  // namespace
}  // namespace wk::test
