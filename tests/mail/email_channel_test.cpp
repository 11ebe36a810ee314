// The alarm e-mail against a real SMTP server on 127.0.0.1: what the server
// receives (envelope, headers, charset, the JPEG attached), the log lines of
// the failures, the busy refusal, the forced stop of a stalled job, and the
// picture removed on every way the job ends.
#include "notify/email_channel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "app/core/texts.h"
#include "notify/smtp_mail.h"
#include "settings/links.h"
#include "tests/mail/mail_fixture.h"

namespace wk::test {
namespace {

// "Alarm: ruch w kamerze 1 (Wejście) żółw" in UTF-8.
const std::string kAlarmText =
    "Alarm: ruch w kamerze 1 (Wej\xc5\x9b\x63ie) \xc5\xbc\xc3\xb3\xc5\x82w";

class EmailChannelTest : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does.
        if (!HaveAiosmtpd()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        SetCameraLink(nullptr);
        record_ = Cameras().Record(0);
        ASSERT_NE(record_, nullptr);
        *record_ = CameraRecord{};
        record_->SmtpHost = "127.0.0.1";
        // Two addresses with a semicolon, to show how the setting is used: the first is also
        // expected as the sender, and both as recipients.
        record_->EmailAddress = "alarm@kamera.test; szef@firma.test";
        EmailTimings t;
        // Both limits lie well under the 20 s of WaitIdle, so a job that runs into one of them can
        // still end before the test gives up.
        t.connectMs = 5000;
        t.idleMs = 5000;
        SetEmailTimings(t);
        std::filesystem::create_directories(dir_.path() / "Alarm");
        std::filesystem::create_directories(dir_.path() / "mail");
        mail_ = dir_.path() / "mail";
    }
    void TearDown() override {
        SetEmailTimings({});
        // The first test unsets this at the end of each round, but a failed ASSERT leaves the
        // round earlier. Without this line the certificate would stay trusted in later tests and
        // spoil the untrusted case.
        unsetenv("SSL_CERT_FILE");
        ExeDirFixture::TearDown();
    }

    // A 64x48 JPEG in "Alarm/", as the alarm handler makes it.
    std::string Picture(const std::string& name = "Kam1_alarm_r.jpg") {
        // The size is checked again after the mail has arrived, in the header that djpeg writes.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const std::string path = (dir_.path() / "Alarm" / name).string();
        EXPECT_EQ(SaveJpegFile(image, path, 90), 0);
        return path;
    }

    std::string Log() { return ReadFileBytes(LogFileName); }

    bool WaitIdle(TEmail_Send& channel) {
        return WaitFor([&] { return !channel.Busy(); }, std::chrono::seconds(20));
    }

    // One alarm mail with a picture to the server on port, logging in as
    // "kamera" when auth; waits for the job's end, which removes the picture.
    void SendOne(int port, bool auth) {
        record_->SmtpPort = port;
        record_->SmtpAuth = auth;
        record_->SmtpUser = "kamera";
        record_->SmtpPassword = "tajne haslo";
        SenderLine line(1);
        TEmail_Send channel(1, 0);
        const std::string picture = Picture();
        ASSERT_EQ(channel.Send(kAlarmText, picture), 0);
        ASSERT_TRUE(WaitIdle(channel));
        EXPECT_FALSE(std::filesystem::exists(picture));
    }

    // Points into Cameras() and is not owned here. The tests change it before Send to choose the
    // server and the login.
    CameraRecord* record_ = nullptr;
    std::filesystem::path mail_;
};

struct ServerCase {
    const char* name;
    bool auth;
    bool tls;
};

TEST_F(EmailChannelTest, TheAlarmMailArrivesWithItsPictureAndThePictureIsGone) {
    ASSERT_TRUE(MakeCertificate(dir_.path()));
    const ServerCase cases[] = {
        {"no authentication", false, false},
        {"AUTH LOGIN", true, false},
        {"STARTTLS, then AUTH LOGIN", true, true},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = mail_ / c.name;
        std::filesystem::create_directories(out);
        std::vector<std::string> args;
        if (c.auth) args.insert(args.end(), {"--auth", "kamera:tajne haslo"});
        if (c.tls)
            args.insert(args.end(), {"--tls", (dir_.path() / "cert.pem").string(),
                                     (dir_.path() / "key.pem").string()});
        if (c.tls) setenv("SSL_CERT_FILE", (dir_.path() / "cert.pem").c_str(), 1);
        SmtpServerProcess server;
        const int port = server.Start(out, args);
        ASSERT_GT(port, 0);
        SendOne(port, c.auth);
        auto info = WaitForMessage(out, 1, std::chrono::seconds(10));
        ASSERT_FALSE(info.empty()) << Log();

        EXPECT_EQ(info["mail_from"], "alarm@kamera.test");
        EXPECT_EQ(info["rcpt"], "alarm@kamera.test,szef@firma.test");
        EXPECT_EQ(info["from"], "alarm@kamera.test");
        EXPECT_EQ(info["to"], "alarm@kamera.test, szef@firma.test");
        EXPECT_EQ(info["subject"], Txt(119));
        EXPECT_EQ(info["tls"], c.tls ? "1" : "0");
        EXPECT_EQ(info["login"], c.auth ? "kamera" : "");
        if (c.auth) {
            EXPECT_EQ(info["mechanism"], "LOGIN");
        }
        EXPECT_EQ(info["content_type"], "multipart/mixed");
        EXPECT_EQ(info["parts"], "2");
        EXPECT_EQ(info["charset"], "utf-8");
        EXPECT_EQ(ReadFileBytes(out / "1.body"), kAlarmText);
        EXPECT_EQ(info["att_type"], "image/jpeg");
        EXPECT_EQ(info["att_name"], "Kam1_alarm_r.jpg");
        EXPECT_EQ(info["att_disposition"], "attachment");
        int rc = -1;
        const std::string pnm =
            RunCommand("djpeg -pnm '" + (out / "1.att").string() + "' | head -c 20", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(pnm.find("64 48"), std::string::npos) << pnm;
        EXPECT_EQ(Log().find("Email Watek"), std::string::npos) << Log();
        unsetenv("SSL_CERT_FILE");
    }
}

// The first two cases run against a reachable server that would refuse the password. An attempt to
// send would therefore show up as a login failure, and the empty log they expect means that none
// was made.
struct FailureCase {
    const char* name;
    int mode;
    bool online;
    enum Server { Closed, WrongPassword, UntrustedTls } server;
    const char* logLine;  // "" when nothing is logged
};

TEST_F(EmailChannelTest, EveryFailureRemovesThePictureAndLogsItsPhase) {
    ASSERT_TRUE(MakeCertificate(dir_.path()));
    const FailureCase cases[] = {
        {"no connection mode", 0, true, FailureCase::WrongPassword, ""},
        {"offline", 1, false, FailureCase::WrongPassword, ""},
        {"port closed", 1, true, FailureCase::Closed, " Email Watek Connect 1"},
        {"wrong password", 1, true, FailureCase::WrongPassword, " Email Watek 1"},
        {"certificate not trusted", 1, true, FailureCase::UntrustedTls, " Email Watek Connect 1"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a log, so a line from the case before cannot satisfy or break
        // its checks.
        std::filesystem::remove(LogFileName);
        const auto out = mail_ / c.name;
        std::filesystem::create_directories(out);
        SmtpServerProcess server;
        std::vector<std::string> args{"--auth", "kamera:dobre"};
        // SSL_CERT_FILE stays unset in this test, which is what makes the same certificate an
        // untrusted one.
        if (c.server == FailureCase::UntrustedTls)
            args.insert(args.end(), {"--tls", (dir_.path() / "cert.pem").string(),
                                     (dir_.path() / "key.pem").string()});
        int port = server.Start(out, args);
        ASSERT_GT(port, 0);
        // The server is up in this case too, but the job is pointed at a port where nobody
        // listens.
        if (c.server == FailureCase::Closed) port = ClosedPort();
        record_->SmtpPort = port;
        record_->SmtpAuth = true;
        record_->SmtpUser = "kamera";
        // Differs from the server's "dobre", and is also the text searched for in the log at the
        // end.
        record_->SmtpPassword = "zle";

        SenderLine line(c.mode, c.online);
        TEmail_Send channel(1, 0);
        const std::string picture = Picture();
        ASSERT_EQ(channel.Send(kAlarmText, picture), 0);
        ASSERT_TRUE(WaitIdle(channel));
        EXPECT_FALSE(std::filesystem::exists(picture));
        EXPECT_FALSE(std::filesystem::exists(out / "1.info"));
        const std::string log = Log();
        if (*c.logLine) {
            // The line end is part of the search, so extra text after the number would fail. "
            // Email Watek 1" is also not found inside " Email Watek Connect 1", which keeps the
            // two phases apart.
            EXPECT_NE(log.find(std::string(c.logLine) + "\r\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Email"), std::string::npos) << log;
        }
        // Neither the password nor libcurl's text reaches the log.
        EXPECT_EQ(log.find("zle"), std::string::npos);
    }
}

TEST_F(EmailChannelTest, ABusyChannelRefusesAndAStalledServerIsStoppedInTime) {
    // Counted before the channel exists, so that a worker thread left behind shows at the end.
    const int threadsBefore = ThreadCount();
    SmtpServerProcess server;
    const int port = server.Start(mail_, {"--stall"});
    ASSERT_GT(port, 0);
    record_->SmtpPort = port;
    // Replaces the limits from SetUp: their 5 s could end the stalled job within the 10 s wait
    // below and hide whether CheckTimeout did it.
    EmailTimings t;
    t.timeoutMs = 300;
    t.graceMs = 5000;
    t.connectMs = 60000;  // the server never greets: only the stop ends the job
    t.idleMs = 60000;
    t.shutdownMs = 200;
    SetEmailTimings(t);

    SenderLine line(1);
    // Held by pointer so that the test can destroy the channel while a job is running.
    auto channel = std::make_unique<TEmail_Send>(1, 0);
    const std::string first = Picture("Kam1_first_r.jpg");
    ASSERT_EQ(channel->Send(kAlarmText, first), 0);
    EXPECT_TRUE(channel->Busy());
    const std::string second = Picture("Kam1_second_r.jpg");
    // A refusal must leave the running job and the new picture untouched; this same picture is
    // sent again further down.
    EXPECT_EQ(channel->Send(kAlarmText, second), -1);
    EXPECT_TRUE(std::filesystem::exists(second));  // refused: still the caller's

    // Not yet over its time: the check leaves it alone.
    channel->CheckTimeout(60000);
    EXPECT_TRUE(channel->Busy());
    // Over its time: the next alarm's check stops it, within the grace time.
    ASSERT_TRUE(WaitFor(
        [&] {
            // Called on every poll, so the test holds whether one call ends the job at once or
            // only begins to stop it.
            channel->CheckTimeout(0);
            return !channel->Busy();
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_NE(Log().find(" Email Watek Connect 1\r\n"), std::string::npos) << Log();

    // The channel takes the next job; a channel destroyed while busy joins it.
    ASSERT_EQ(channel->Send(kAlarmText, second), 0);
    channel.reset();
    // Checked without waiting: when the destructor returns, the job must have ended and removed
    // its picture.
    EXPECT_FALSE(std::filesystem::exists(second));
    // Polled, because a finished thread can stay in the system's count for a moment. Fewer threads
    // than before are fine too.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, std::chrono::seconds(5)))
        << ThreadCount() << " threads, " << threadsBefore << " before";
}

// A server that offers STARTTLS and then refuses it is told nothing more:
// no login, no envelope, no mail in clear. One that never offers it gets
// the mail in clear, as before.
TEST_F(EmailChannelTest, AServerThatOffersStartTlsAndRefusesItGetsNothingInClear) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool delivered;
    } cases[] = {
        {"STARTTLS offered, then 454", {"--refuse-starttls"}, false},
        {"STARTTLS never offered", {"--slow", "0"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LogFileName);
        const auto out = mail_ / c.name;
        std::filesystem::create_directories(out);
        SmtpServerProcess server;
        const int port = server.Start(out, c.args);
        ASSERT_GT(port, 0);
        SendOne(port, true);
        const std::string lines = ReadFileBytes(out / "lines.log");
        EXPECT_NE(lines.find("EHLO"), std::string::npos) << lines;
        if (c.delivered) {
            EXPECT_FALSE(WaitForMessage(out, 1, std::chrono::seconds(5)).empty()) << lines;
            EXPECT_NE(lines.find("AUTH LOGIN"), std::string::npos) << lines;
            EXPECT_EQ(Log().find("Email Watek"), std::string::npos) << Log();
            continue;
        }
        EXPECT_NE(lines.find("STARTTLS"), std::string::npos) << lines;
        for (const char* never : {"AUTH", "MAIL FROM", "RCPT", "DATA"})
            EXPECT_EQ(lines.find(never), std::string::npos) << never << "\n" << lines;
        EXPECT_FALSE(std::filesystem::exists(out / "1.info"));
        EXPECT_NE(Log().find(" Email Watek STARTTLS odrzucony - nic nie wyslano 1\r\n"),
                  std::string::npos)
            << Log();
    }
}

// Stored values with a control character never reach the server: nothing
// connects, the log names the value once (never a password's text), and the
// picture stays the caller's.
TEST_F(EmailChannelTest, AStoredValueWithALineBreakSendsNothingAndLogsWhy) {
    SmtpServerProcess server;
    const int port = server.Start(mail_, {"--slow", "0"});
    ASSERT_GT(port, 0);
    const struct {
        const char* name;
        std::string CameraRecord::*field;
        const char* value;
    } cases[] = {
        {"SMTP host", &CameraRecord::SmtpHost, "127.0.0.1\r\nRCPT TO:<x@zly.test>"},
        {"Email adres", &CameraRecord::EmailAddress, "alarm@kamera.test\r\nRCPT TO:<x@zly.test>"},
        {"SMTP user", &CameraRecord::SmtpUser, "kamera\r\nMAIL FROM:<x@zly.test>"},
        {"SMTP password", &CameraRecord::SmtpPassword, "tajne\r\nQUIT"},
    };
    SenderLine line(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LogFileName);
        record_->SmtpHost = "127.0.0.1";
        record_->EmailAddress = "alarm@kamera.test";
        record_->SmtpPort = port;
        record_->SmtpAuth = true;
        record_->SmtpUser = "kamera";
        record_->SmtpPassword = "tajne";
        (*record_).*c.field = c.value;
        TEmail_Send channel(1, 0);
        const std::string picture = Picture();
        EXPECT_EQ(channel.Send(kAlarmText, picture), -1);
        EXPECT_EQ(channel.Send(kAlarmText, picture), -1);
        EXPECT_FALSE(channel.Busy());
        EXPECT_TRUE(std::filesystem::exists(picture));  // refused: still the caller's
        const std::string log = Log();
        const std::string expected = " Email: \"" + std::string(c.name) +
                                     "\" zawiera znak sterujacy - nic nie wyslano 1\r\n";
        const size_t at = log.find(expected);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(expected, at + 1), std::string::npos) << "logged twice\n" << log;
        EXPECT_EQ(log.find("tajne"), std::string::npos) << log;
        std::filesystem::remove(picture);
    }
    EXPECT_FALSE(std::filesystem::exists(mail_ / "connections.log"));
}

// Commas and semicolons both separate, blanks around an address are dropped, and empty pieces
// vanish, so the closing ";" adds no fourth address.
TEST(EmailAddresses, TheSettingSplitsIntoAddresses) {
    EXPECT_EQ(SplitAddresses("a@b.pl"), std::vector<std::string>{"a@b.pl"});
    EXPECT_EQ(SplitAddresses(" a@b.pl , c@d.pl;e@f.pl ;"),
              (std::vector<std::string>{"a@b.pl", "c@d.pl", "e@f.pl"}));
    EXPECT_TRUE(SplitAddresses(" ; , ").empty());
}

}  // namespace
}  // namespace wk::test
