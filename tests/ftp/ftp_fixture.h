#pragma once
// A program folder, the test FTP server, and the connection the channels
// see (mode, online, what the hang-up asked).
#include <atomic>
#include <memory>
#include <string>

#include "app/core/globals.h"
#include "notify/ftp_channel.h"
#include "tests/ftp/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

class FakeLine : public SenderLine {
  public:
    std::atomic<int> mode{1};
    std::atomic<bool> online{true}, otherBusy{false};
    std::atomic<int> connects{0}, disconnects{0}, timerRestarts{0};
    int ConnectMode() const override { return mode; }
    bool Online() const override { return online; }
    void Connect() override { ++connects; }
    void Disconnect() override { ++disconnects; }
    void RestartDisconnectTimer() override { ++timerRestarts; }
    bool OtherAlarmChannelBusy(int, int) const override { return otherBusy; }
};

class FtpFixture : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        std::string why;
        if (!HaveFtpServer(false, &why)) GTEST_SKIP() << why;
        line_ = std::make_shared<FakeLine>();
        SetSenderLine(line_);
        threadsBefore_ = ThreadCount();
    }
    void TearDown() override {
        SetSenderLine(nullptr);
        CfgDisconnectDelay = 0;
        ExeDirFixture::TearDown();
    }
    // Starts a server rooted in a fresh folder; fails the test when it can't.
    bool StartServer(FtpServerProcess& s, std::vector<std::string> extra = {},
                     const std::string& name = "ftproot") {
        std::string why;
        const bool ok = s.Start(dir_.path() / name, extra, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }
    std::string Log() const { return ReadFileBytes(LogFileName); }
    std::filesystem::path Local(const std::string& name) const { return dir_.path() / name; }

    std::shared_ptr<FakeLine> line_;
    int threadsBefore_ = 0;
};

// Bytes that show a cut or a reordering.
std::string Pattern(size_t size, unsigned seed = 1);

}  // namespace wk::test
