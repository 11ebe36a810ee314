// The FTP channel against a real FTP server on 127.0.0.1: picture and clip
// jobs, the connection modes, a cut upload, a stalled and a silent server,
// the synchronous upload, and explicit TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/core/locks.h"
#include "tests/ftp/ftp_fixture.h"

namespace wk::test {

// Fills the string from a linear congruential generator, so the same size and seed give the same
// bytes and a shorter pattern is the start of a longer one with the same seed. The arithmetic is
// unsigned and wraps by definition.
std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state: the low bits of such a generator repeat after a few
        // steps (the lowest just alternates), which would hide a shifted block.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

namespace {

using namespace std::chrono_literals;

// Matches the whole line, verb and argument, so a command sent with another path or in another
// case does not count.
bool HasCommand(const std::vector<std::string>& commands, const std::string& line) {
    return std::find(commands.begin(), commands.end(), line) != commands.end();
}

class Channel : public FtpFixture {
  protected:
    // Builds a channel with its account already set, ready to send. The silent-server test
    // shortens the first of the three times, the stalled-transfer test the second, both in
    // milliseconds.
    std::unique_ptr<TFTP_SendFile> Make(int kind, const FtpServer& account,
                                        FtpChannelTimes times = {5000, 5000, 5000}) {
        auto ch = std::make_unique<TFTP_SendFile>(kind, 0, times);
        ch->SetServer(account);
        return ch;
    }
    // Polls until the job has ended, and gives false when the time runs out. An ended job may
    // still have failed, so the tests look at the server's folder, its commands or the log
    // afterwards.
    bool Idle(TFTP_SendFile& ch, std::chrono::milliseconds t = 20s) {
        return WaitFor([&] { return !ch.Busy(); }, t);
    }
};

TEST_F(Channel, APictureGoesUpUnderATemporaryNameAndIsRenamedOnTheSameSession) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    std::filesystem::create_directories(server.Root() / "pics");
    const std::string bytes = Pattern(300000);
    WriteFileBytes(Local("obraz1.jpg"), bytes);
    auto ch = Make(1, server.Account());

    ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/pics/"), 0);
    // The channel refuses a new job while it is busy, so the first must end before the second
    // starts.
    ASSERT_TRUE(Idle(*ch));
    // A second picture reuses the open session: no second login.
    WriteFileBytes(Local("obraz1.jpg"), bytes.substr(1000));
    // The second picture lacks the first 1000 bytes, 299000 in place of 300000, so a file left
    // over from the first upload cannot pass for it.
    ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/pics/"), 0);
    ASSERT_TRUE(Idle(*ch));

    // Compared inside EXPECT_TRUE, so a mismatch does not print hundreds of kilobytes into the
    // test output.
    EXPECT_TRUE(ReadFileBytes(server.Root() / "pics/obraz1.jpg") == bytes.substr(1000));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "pics/obraz1.jpg_"));
    EXPECT_TRUE(std::filesystem::exists(Local("obraz1.jpg_")));  // the copy stays
    const auto c = server.Commands();
    EXPECT_TRUE(HasCommand(c, "STOR /pics/obraz1.jpg_"));
    EXPECT_TRUE(HasCommand(c, "RNFR /pics/obraz1.jpg_"));
    EXPECT_TRUE(HasCommand(c, "RNTO /pics/obraz1.jpg"));
    // Counts the logins by the start of the line, whatever the user name; two pictures with one
    // USER mean the session was kept.
    EXPECT_EQ(std::count_if(c.begin(), c.end(), [](auto& l) { return l.rfind("USER", 0) == 0; }),
              1);
    EXPECT_TRUE(ch->Connected());
    EXPECT_EQ(Log(), "");
}

// What a job does in each connection mode, online or not.
TEST_F(Channel, EachConnectionModeSendsDialsOrEndsAtOnceWithoutALogLine) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    WriteFileBytes(Local("a.avi"), Pattern(5000));
    WriteFileBytes(Local("obraz1.jpg"), Pattern(5000));
    // In mode 0 nothing is sent. Modes 1 and 2 send when the line is online and do not dial. In
    // mode 3 the picture kinds 1 and 2 end at once, while the clip kinds 3 and 4 ask for a
    // connection even when already online. FakeLine::Connect just counts and leaves `online`
    // alone, so {3, 4, false} dials once and still sends nothing.
    struct Case {
        int mode, kind;
        bool online;
        bool sent;
        int connects;
    } cases[] = {
        {0, 1, true, false, 0},  {0, 3, true, false, 0}, {1, 1, true, true, 0},
        {1, 1, false, false, 0}, {2, 4, true, true, 0},  {3, 1, true, false, 0},
        {3, 2, true, false, 0},  {3, 3, true, true, 1},  {3, 4, false, false, 1},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode) + " kind " + std::to_string(k.kind));
        line_->mode = k.mode;
        line_->online = k.online;
        line_->connects = 0;
        // A folder for each case, so a file sent by an earlier case cannot be taken for this
        // one's.
        const std::string folder = "/m" + std::to_string(n++) + "/";
        // The leading slash is cut off because joining an absolute path with operator/ would drop
        // the server root: "/m0/" becomes "m0/" under it.
        std::filesystem::create_directories(server.Root() / folder.substr(1));
        auto ch = Make(k.kind, server.Account());
        const std::string file = k.kind <= 2 ? "obraz1.jpg" : "a.avi";
        ASSERT_EQ(ch->SendFileAsync(file, dir_.str() + "/", folder), 0);
        ASSERT_TRUE(Idle(*ch));
        // A job that sends nothing is still accepted with 0 and ends normally, so the file on the
        // server is what tells the cases apart.
        EXPECT_EQ(std::filesystem::exists(server.Root() / folder.substr(1) / file), k.sent);
        EXPECT_EQ(line_->connects, k.connects);
    }
    EXPECT_EQ(Log(), "");
}

// The hang-up after a clip in dial-up-on-demand mode.
TEST_F(Channel, AClipInDialUpModeHangsUpOnlyWhenNothingElseNeedsTheLine) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    WriteFileBytes(Local("a.avi"), Pattern(2000));
    // With no delay the line is hung up at once, unless another alarm channel is busy, and then
    // neither counter moves. With a delay of 5 the timer is restarted and the hang-up itself is
    // not called.
    struct Case {
        int delay;
        bool otherBusy;
        int disconnects, restarts;
    } cases[] = {{0, false, 1, 0}, {0, true, 0, 0}, {5, false, 0, 1}};
    for (const Case& k : cases) {
        line_->mode = 3;
        line_->otherBusy = k.otherBusy;
        line_->disconnects = line_->timerRestarts = 0;
        CfgDisconnectDelay = k.delay;
        auto ch = Make(3, server.Account());
        ASSERT_EQ(ch->SendFileAsync("a.avi", dir_.str() + "/", "/"), 0);
        ASSERT_TRUE(Idle(*ch));
        // Read as soon as the channel is idle, so the hang-up has to be done before the channel
        // reports itself free.
        EXPECT_EQ(line_->disconnects, k.disconnects) << "delay " << k.delay;
        EXPECT_EQ(line_->timerRestarts, k.restarts) << "delay " << k.delay;
    }
}

TEST_F(Channel, ACutClipUploadIsRemovedFromTheServerAndLogged) {
    FtpServerProcess server;
    if (!StartServer(server, {"--cut-suffix", ".avi", "--cut-after", "65536"})) return;
    WriteFileBytes(Local("clip.avi"), Pattern(4 << 20));
    line_->mode = 3;  // the hang-up still runs after a failure
    auto ch = Make(4, server.Account());
    ASSERT_EQ(ch->SendFileAsync("clip.avi", dir_.str() + "/", "/"), 0);
    ASSERT_TRUE(Idle(*ch));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "clip.avi"));
    EXPECT_TRUE(HasCommand(server.Commands(), "DELE /clip.avi"));
    // The line gives the server's reason after the kind.
    EXPECT_NE(Log().find(" FTP Watek 4 - upload: "), std::string::npos) << Log();
    EXPECT_NE(Log().find(" - server: \""), std::string::npos) << Log();
    EXPECT_EQ(line_->disconnects, 1);
    EXPECT_TRUE(std::filesystem::exists(Local("clip.avi")));  // nothing lost locally
}

// A clip folder the server does not have yet is made first, level by level.
TEST_F(Channel, AClipGoesIntoAFolderTheServerDoesNotHaveYet) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    const std::string bytes = Pattern(100000, 7);
    WriteFileBytes(Local("a.avi"), bytes);
    for (const char* folder : {"/klipy/kam1/", "/klipy/kam1/"}) {  // made, then there
        auto ch = Make(4, server.Account());
        ASSERT_EQ(ch->SendFileAsync("a.avi", dir_.str() + "/", folder), 0);
        ASSERT_TRUE(Idle(*ch));
    }
    EXPECT_TRUE(ReadFileBytes(server.Root() / "klipy/kam1/a.avi") == bytes);
    EXPECT_EQ(Log(), "");
}

// The server's reason for a refused clip reaches the log, the password it
// echoes does not.
TEST_F(Channel, ARefusedClipLogsTheServersReasonWithoutThePassword) {
    FtpServerProcess server;
    if (!StartServer(server, {"--refuse-stor"})) return;
    WriteFileBytes(Local("a.avi"), "clip");
    auto ch = Make(3, server.Account());
    ASSERT_EQ(ch->SendFileAsync("a.avi", dir_.str() + "/", "/"), 0);
    ASSERT_TRUE(Idle(*ch));
    const std::string log = Log();
    EXPECT_NE(log.find(" FTP Watek Connect 3 - upload: "), std::string::npos) << log;
    EXPECT_NE(log.find("server: \"553 Refused for kamera/***.\""), std::string::npos) << log;
    EXPECT_EQ(log.find("haslo"), std::string::npos) << log;
}

TEST_F(Channel, ARefusedConnectIsLoggedAndTheChannelIsFreeAgain) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    FtpServer account = server.Account();
    server.Stop();  // nothing listens there now
    WriteFileBytes(Local("a.avi"), "x");
    auto ch = Make(3, account);
    ASSERT_EQ(ch->SendFileAsync("a.avi", dir_.str() + "/", "/"), 0);
    ASSERT_TRUE(Idle(*ch));
    EXPECT_NE(Log().find(" FTP Watek Connect 3 - connect: "), std::string::npos) << Log();
    EXPECT_EQ(ch->SendFileAsync("a.avi", dir_.str() + "/", "/"), 0);
    ASSERT_TRUE(Idle(*ch));
}

TEST_F(Channel, ABusyChannelAndAnEmptyNameAreRefused) {
    FtpServerProcess server;
    if (!StartServer(server, {"--stall-after", "65536"})) return;
    WriteFileBytes(Local("obraz1.jpg"), Pattern(4 << 20));
    // The second time is a minute, so the stalled upload is not timed out and the channel stays
    // busy through the refusals below.
    auto ch = Make(1, server.Account(), {5000, 60000, 5000});
    EXPECT_EQ(ch->SendFileAsync("", dir_.str() + "/", "/"), -1);
    // A start that fails (no picture to copy) leaves the channel free.
    EXPECT_EQ(ch->SendFileAsync("missing.jpg", dir_.str() + "/", "/"), -1);
    EXPECT_FALSE(ch->Busy());
    ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), 0);
    EXPECT_TRUE(ch->Busy());
    EXPECT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), -1);
    // The synchronous calls are refused as well while the worker runs; they do not wait for it.
    EXPECT_EQ(ch->SendFile("obraz1.jpg", dir_.str() + "/", "/", false), -1);
    EXPECT_EQ(ch->TestConnection(), -1);
    ch->StopThread(0);
    // Checked without waiting: the channel must be free by the time StopThread returns.
    EXPECT_FALSE(ch->Busy());
}

// A transfer the server stops reading: the time-out check stops the worker,
// and no thread is left behind. Off the GUI thread the check only asks for
// the stop and never waits.
TEST_F(Channel, AStalledTransferIsStoppedByTheTimeOutCheckAndLeavesNoThread) {
    FtpServerProcess server;
    if (!StartServer(server, {"--stall-after", "65536"})) return;
    WriteFileBytes(Local("obraz1.jpg"), Pattern(8 << 20));
    // Both rounds use the same server and picture, each with a channel of its own.
    for (const bool guiThread : {true, false}) {
        SCOPED_TRACE(guiThread ? "checked on the GUI thread" : "checked on another thread");
        {
            // The stall limit of libcurl itself is far beyond the check's.
            auto ch = std::make_unique<TFTP_SendFile>(1, 0, FtpChannelTimes{5000, 1500, 5000});
            ch->SetServer(server.Account());
            ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), 0);
            ch->CheckTimeout(0);
            EXPECT_TRUE(ch->Busy());  // progress was recent
            // The second thread is joined before the lambda returns, so the checks never overlap.
            // The one-second limit is what shows that a check off the GUI thread does not wait for
            // the worker.
            const auto check = [&] {
                if (guiThread) return ch->CheckTimeout(0);
                const auto start = std::chrono::steady_clock::now();
                std::thread([&] { ch->CheckTimeout(0); }).join();
                EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
            };
            const auto start = std::chrono::steady_clock::now();
            // The check is repeated because a single early one does nothing: the transfer must
            // first stand still for the 1500 ms given above.
            EXPECT_TRUE(WaitFor(
                [&] {
                    check();
                    return !ch->Busy();
                },
                20s));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
            EXPECT_FALSE(std::filesystem::exists(server.Root() / "obraz1.jpg"));
        }
        // Counted after the block has destroyed the channel, and polled for up to 5 s rather than
        // read once.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_; }, 5s))
            << ThreadCount() << " threads, " << threadsBefore_ << " before";
    }
}

// A worker that outlives its forced stop: the server stalls the transfer and
// the grace time is next to nothing. When that worker ends at last, the job
// started meanwhile is still busy, and the channel refuses a third job
// rather than waiting for the second.
TEST_F(Channel, AWorkerLeftBehindByAForcedStopTouchesNoLaterJob) {
    FtpServerProcess server;
    if (!StartServer(server, {"--stall-after", "65536"})) return;
    WriteFileBytes(Local("obraz1.jpg"), Pattern(8 << 20));
    {
        auto ch = Make(1, server.Account(), {5000, 60000, 0});
        ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), 0);
        ASSERT_TRUE(WaitFor([&] { return ch->Transferring(); }));
        ch->StopThread(0);
        // Both waits ran out: the first worker was left to end by itself.
        const std::string log = Log();
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
        EXPECT_FALSE(ch->Busy());
        ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), 0);
        EXPECT_TRUE(ch->Busy());
        // The first worker gives up its aborted transfer and ends.
        ASSERT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_ + 1; }, 10s));
        EXPECT_TRUE(ch->Busy()) << "the late worker cleared the second job's flag";
        if (ch->Busy()) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), -1);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        }
        ch->StopThread(0);
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_; }, 10s));
    // The late workers' last log lines are written before the log's globals
    // are reset.
    std::lock_guard lock(LogLock);
}

// The program's end cuts every channel's job at once and then joins them:
// a stalled clip upload must give up at the cut, not at its stall limit.
TEST_F(Channel, ACancelledJobEndsAtOnceSoTheJoinWaitsOnlyForThat) {
    FtpServerProcess server;
    if (!StartServer(server, {"--stall-after", "65536"})) return;
    WriteFileBytes(Local("klip.avi"), Pattern(8 << 20));
    {
        auto ch = Make(3, server.Account(), {5000, 60000, 10000});
        ASSERT_EQ(ch->SendFileAsync("klip.avi", dir_.str() + "/", "/"), 0);
        ASSERT_TRUE(WaitFor([&] { return ch->Transferring(); }));
        const auto start = std::chrono::steady_clock::now();
        ch->CancelJob();
        ch->StopThread(60000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_FALSE(ch->Busy());
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_; }, 5s));
}

// A server that accepts and never answers: the connect time-out ends the job.
TEST_F(Channel, ASilentServerEndsTheJobWithinItsConnectTimeOut) {
    FtpServerProcess server;
    if (!StartServer(server, {"--silent"})) return;
    WriteFileBytes(Local("obraz1.jpg"), "x");
    {
        // The second limit is 30 s and the wait below 10 s, so a job that ends in time was ended
        // by the first limit of 1.5 s.
        auto ch = std::make_unique<TFTP_SendFile>(1, 0, FtpChannelTimes{1500, 30000, 5000});
        ch->SetServer(server.Account());
        ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/"), 0);
        EXPECT_TRUE(Idle(*ch, 10s));
        EXPECT_NE(Log().find(" FTP Watek ("), std::string::npos) << Log();
        EXPECT_EQ(ch->TestConnection(), -1);
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore_; }, 5s));
}

TEST_F(Channel, TheSynchronousUploadReportsOnlyWhatReachedTheServer) {
    FtpServerProcess server;
    if (!StartServer(server)) return;
    WriteFileBytes(Local("page.html"), "<html></html>");
    auto ch = Make(1, server.Account());

    line_->mode = 3;
    // Mode 3 refuses the synchronous upload even though the line is online, and the connection
    // test answers -2 there, apart from the -1 of a failed attempt.
    EXPECT_EQ(ch->SendFile("page.html", dir_.str() + "/", "/", true), -1);
    EXPECT_EQ(ch->TestConnection(), -2);
    line_->mode = 1;
    line_->online = false;
    EXPECT_EQ(ch->SendFile("page.html", dir_.str() + "/", "/", true), -1);
    line_->online = true;

    // A folder that does not exist: the upload fails and the file stays.
    EXPECT_EQ(ch->SendFile("page.html", dir_.str() + "/", "/none/", true), -1);
    // The last argument asks for the local file to be deleted after sending; a failed upload must
    // not do that, or the page would be lost.
    EXPECT_TRUE(std::filesystem::exists(Local("page.html")));
    EXPECT_EQ(ch->SendFile("missing.html", dir_.str() + "/", "/", false), -1);

    EXPECT_EQ(ch->TestConnection(), 0);
    // One call makes all three levels, none of which exists yet.
    EXPECT_EQ(ch->MakeDir("/a/b/c/"), 0);
    EXPECT_EQ(ch->MakeDir("/a/b/c/"), 0);  // exists: no error
    EXPECT_EQ(ch->SendFile("page.html", dir_.str() + "/", "/a/b/c/", true), 0);
    EXPECT_EQ(ReadFileBytes(server.Root() / "a/b/c/page.html"), "<html></html>");
    // Deleted this time, since the upload succeeded with the last argument true.
    EXPECT_FALSE(std::filesystem::exists(Local("page.html")));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "a/b/c/page.html_"));

    EXPECT_EQ(ch->Disconnect(), 0);
    EXPECT_FALSE(ch->Connected());
    line_->mode = 0;
    // The mode is looked at even though the session is already closed: mode 0 gives -2 where the
    // call before gave 0.
    EXPECT_EQ(ch->Disconnect(), -2);
}

// Explicit TLS: used when the server offers it, and a certificate nobody
// trusts is refused with a log line.
class ChannelTls : public Channel {
  protected:
    void SetUp() override {
        Channel::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone, so without this check the
        // setup here would go on for a skipped test.
        if (IsSkipped()) return;
        crt_ = MakeTestCertificate(dir_.path(), "server");
        if (crt_.empty()) GTEST_SKIP() << "openssl is not installed";
        pem_ = (dir_.path() / "server.pem").string();
    }
    void TearDown() override {
        // Also cleared here, because a failed ASSERT leaves the test before its own unsetenv, and
        // the variable would make later tests trust this certificate.
        unsetenv("SSL_CERT_FILE");
        Channel::TearDown();
    }
    // Hands the reason back through skipWhy_ because GTEST_SKIP returns just from the function it
    // stands in; the test body has to call it.
    bool StartTls(VsftpdProcess& server, bool required, const std::string& name) {
        std::string why;
        if (server.Start(dir_.path() / name, pem_, required, &why)) return true;
        skipWhy_ = why;
        return false;
    }
    std::string crt_, pem_, skipWhy_;
};

TEST_F(ChannelTls, ATrustedServerGetsTheUploadOverTls) {
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "TLS required" : "TLS offered");
        VsftpdProcess server;
        if (!StartTls(server, required, required ? "req" : "opt")) GTEST_SKIP() << skipWhy_;
        // OpenSSL reads its trusted certificates from this file. It is set before the channel is
        // made, so no worker of that channel runs while the environment changes.
        setenv("SSL_CERT_FILE", crt_.c_str(), 1);
        const std::string bytes = Pattern(200000, required ? 3 : 4);
        WriteFileBytes(Local("obraz2.jpg"), bytes);
        auto ch = Make(2, server.Account());
        ASSERT_EQ(ch->SendFileAsync("obraz2.jpg", dir_.str() + "/", "/up/"), 0);
        ASSERT_TRUE(Idle(*ch));
        auto clip = Make(4, server.Account());
        // The folder has no closing slash on purpose: folder and name are simply joined, so
        // "/up/c" and "obraz2.jpg" give "/up/cobraz2.jpg".
        ASSERT_EQ(clip->SendFileAsync("obraz2.jpg", dir_.str() + "/", "/up/c"), 0);
        ASSERT_TRUE(Idle(*clip));
        EXPECT_TRUE(ReadFileBytes(server.Root() / "up/obraz2.jpg") == bytes);
        EXPECT_TRUE(ReadFileBytes(server.Root() / "up/cobraz2.jpg") == bytes);
        const auto c = server.Commands();
        EXPECT_TRUE(HasCommand(c, "AUTH TLS") || HasCommand(c, "AUTH SSL"));
        // AUTH protects the control connection; PROT P is what encrypts the file data too.
        EXPECT_TRUE(HasCommand(c, "PROT P"));
        EXPECT_TRUE(HasCommand(c, "RNTO /up/obraz2.jpg"));
        EXPECT_EQ(Log(), "");
        unsetenv("SSL_CERT_FILE");
    }
}

TEST_F(ChannelTls, AnUntrustedCertificateIsRefusedWithALogLine) {
    VsftpdProcess server;
    // TLS is offered but not required, so a channel that fell back to a plain login after the
    // refusal could still upload, and the checks below would catch it.
    if (!StartTls(server, false, "untrusted")) GTEST_SKIP() << skipWhy_;
    WriteFileBytes(Local("obraz1.jpg"), "x");
    WriteFileBytes(Local("a.avi"), "x");
    auto ch = Make(1, server.Account());
    EXPECT_EQ(ch->TestConnection(), -1);
    ASSERT_EQ(ch->SendFileAsync("obraz1.jpg", dir_.str() + "/", "/up/"), 0);
    ASSERT_TRUE(Idle(*ch));
    auto clip = Make(3, server.Account());
    ASSERT_EQ(clip->SendFileAsync("a.avi", dir_.str() + "/", "/up/"), 0);
    ASSERT_TRUE(Idle(*clip));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "up/obraz1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "up/a.avi"));
    const std::string log = Log();
    // Three paths leave three different lines: the connection test, the picture worker and the
    // clip worker, which names its kind.
    EXPECT_NE(log.find(" FTP Test ("), std::string::npos) << log;
    EXPECT_NE(log.find(" FTP Watek ("), std::string::npos) << log;
    EXPECT_NE(log.find(" FTP Watek Connect 3"), std::string::npos) << log;
    EXPECT_NE(log.find("certificate"), std::string::npos) << log;
    // The account never went over the line after the refusal.
    for (const std::string& c : server.Commands()) EXPECT_NE(c.rfind("USER", 0), 0u) << c;
}

}  // namespace
}  // namespace wk::test
