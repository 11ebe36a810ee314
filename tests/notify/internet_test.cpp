// The connection object over the simulated network: results of Connect and
// Disconnect by mode, one dial for concurrent callers, a refused dial, the
// events' way to the GUI thread and the hang-up timer.
#include "notify/internet.h"

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <thread>

#include "platform/sync/clock.h"
#include "tests/notify/notify_fixture.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

class InternetTest : public NetFixture {};

struct LineCase {
    const char* name;
    uint8_t mode;
    const char* entry;
    bool online;  // before Connect
    bool entriesThrow;
    int selected;  // SetDialUpEntry
    int connect;
    int dials;
    int disconnect;
    int hangUps;
};

TEST_F(InternetTest, ConnectAndDisconnectFollowTheModeAndTheEntry) {
    const LineCase cases[] = {
        {"no connection", 0, "Orange", false, false, 0, 0, 0, 0, 0},
        {"LAN", 1, "Orange", false, false, 0, 0, 0, 0, 0},
        {"modem kept open", 2, "Orange", false, false, 0, 0, 1, 0, 1},
        {"modem alarm, offline", 3, "Plus", false, false, 0, 0, 1, 0, 1},
        {"modem alarm, already online", 3, "Orange", true, false, 0, 0, 0, 0, 1},
        {"modem alarm, no entry set", 3, "", false, false, -1, -2, 0, -2, 0},
        {"modem alarm, entry of another case", 3, "orange", false, false, -1, -2, 0, -2, 0},
        {"modem alarm, phone book unreadable", 3, "Orange", false, true, -2, -2, 0, -2, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        net_->Set(c.online, c.online ? "192.168.5.5" : "");
        dialer_->entriesThrow = c.entriesThrow;
        const int dials = dialer_->Dials(), hangUps = dialer_->HangUps();
        auto internet = Make(c.mode, c.entry);
        EXPECT_EQ(internet->ConnectMode, c.mode);
        EXPECT_EQ(internet->DialUpEntry(), c.selected == 0 ? c.entry : "");
        EXPECT_EQ(internet->SetDialUpEntry(c.entry), c.selected);

        const int checks = net_->Checks();
        EXPECT_EQ(internet->Connect(), c.connect);
        EXPECT_GT(net_->Checks(), checks);  // the immediate check runs in every mode
        EXPECT_EQ(dialer_->Dials() - dials, c.dials);
        EXPECT_EQ(internet->Online(), c.online || c.dials > 0);
        if (c.dials > 0) {
            EXPECT_EQ(internet->GetLocalIP(), dialer_->address);
            EXPECT_EQ(dialer_->Dialled().back(), c.entry);
        }

        EXPECT_EQ(internet->Disconnect(), c.disconnect);
        EXPECT_EQ(dialer_->HangUps() - hangUps, c.hangUps);
        if (c.hangUps > 0) {
            EXPECT_FALSE(internet->Online());
        }
        EXPECT_FALSE(internet->Dialing());
    }
}

// A second worker that needs the line while the first dials waits for that
// dial and does not dial again.
TEST_F(InternetTest, TwoConcurrentConnectsDialOnce) {
    auto internet = Make(3);
    dialer_->Hold();
    int first = 99, second = 99;
    std::thread a([&] { first = internet->Connect(); });
    ASSERT_TRUE(dialer_->WaitForDial(10s));
    EXPECT_TRUE(internet->Dialing());
    std::atomic<bool> secondDone{false};
    std::thread b([&] {
        second = internet->Connect();
        secondDone = true;
    });
    dialer_->Release();
    a.join();
    b.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(dialer_->Dials(), 1);
    EXPECT_TRUE(internet->Online());
    EXPECT_FALSE(internet->Dialing());
}

// A refused dial on a worker: the line's code, one log line with its
// message, and the dialling and error events on the GUI thread in order.
TEST_F(InternetTest, ARefusedDialLogsOnceAndRaisesTheErrorOnTheGuiThread) {
    dialer_->failCode = 19;
    dialer_->failMessage = "pppd Orange: we failed to authenticate ourselves to the peer (19)";
    auto internet = Make(3);
    std::vector<std::string> seen;
    bool offGui = false;
    auto record = [&](const char* what) {
        return [&, what](QObject* sender) {
            if (QThread::currentThread() != internet->thread()) offGui = true;
            EXPECT_EQ(sender, internet.get());
            seen.push_back(what);
        };
    };
    internet->OnDialUp_Connecting = record("connecting");
    internet->OnDialUp_Error = record("error");
    internet->OnStateChanged = record("state");
    int result = 0;
    std::thread worker([&] { result = internet->Connect(); });
    worker.join();
    EXPECT_EQ(result, 19);
    EXPECT_FALSE(internet->Online());
    ASSERT_TRUE(ProcessUntil([&] { return seen.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"connecting", "error"}));
    EXPECT_FALSE(offGui);

    const std::string log = Log();
    const std::string line = " " + dialer_->failMessage + "\r\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.size() - line.size());  // one line
    EXPECT_EQ(log.find("\r\n"), log.size() - 2);
    EXPECT_GT(log.size(), line.size() + 8);  // the date and time come first
}

// After a failed dial the line rests for 30 s: the alarms in between fail
// at once with that dial's code, without a dial, an event or a log line.
TEST_F(InternetTest, AFailedDialIsNotRetriedFor30Seconds) {
    FakeClock clock(0xFFFFF000u);  // the tick counter wraps during the rest
    SetCurrentClock(&clock);
    dialer_->failCode = 10;
    auto internet = Make(3);
    int errors = 0;
    internet->OnDialUp_Error = [&](QObject*) { ++errors; };
    const auto lines = [&] {
        const std::string log = Log();
        return std::count(log.begin(), log.end(), '\n');
    };
    EXPECT_EQ(internet->Connect(), 10);
    for (int i = 0; i < 100; ++i) {
        clock.Advance(299ms);
        EXPECT_EQ(internet->Connect(), 10);
    }
    EXPECT_EQ(dialer_->Dials(), 1);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(lines(), 1);
    clock.Advance(100ms);  // 30 s after the failed dial
    EXPECT_EQ(internet->Connect(), 10);
    EXPECT_EQ(dialer_->Dials(), 2);
    EXPECT_EQ(lines(), 2);

    // A dial that works ends the rest; so does a new connection object.
    clock.Advance(30s);
    dialer_->failCode = 0;
    EXPECT_EQ(internet->Connect(), 0);
    EXPECT_TRUE(internet->Online());
    EXPECT_EQ(internet->Disconnect(), 0);
    dialer_->failCode = 10;
    EXPECT_EQ(internet->Connect(), 10);
    EXPECT_EQ(internet->Connect(), 10);
    EXPECT_EQ(dialer_->Dials(), 4);
    internet = Make(3);
    EXPECT_EQ(internet->Connect(), 10);
    EXPECT_EQ(dialer_->Dials(), 5);
    SetCurrentClock(nullptr);
}

// A dial in progress ends at its caller's forced stop and at the object's
// stop; a stopped object dials no more.
TEST_F(InternetTest, AStopEndsADialInProgress) {
    auto internet = Make(3);
    dialer_->Hold();
    std::atomic<bool> cancelled{false};
    int result = 99;
    std::thread worker([&] { result = internet->Connect(&cancelled); });
    ASSERT_TRUE(dialer_->WaitForDial(10s));
    cancelled = true;
    worker.join();
    EXPECT_EQ(result, 5);
    EXPECT_FALSE(internet->Dialing());

    // Not the line's fault: the next caller dials at once.
    worker = std::thread([&] { result = internet->Connect(); });
    ASSERT_TRUE(dialer_->WaitForDial(10s));
    internet->StopDialing();
    worker.join();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(internet->Connect(), -1);
    EXPECT_EQ(dialer_->Dials(), 2);
    EXPECT_FALSE(internet->Online());
    dialer_->Release();
}

// Events raised on a worker thread reach the handlers on the GUI thread in
// the order they were raised, also behind the GUI thread's own; a change
// delivered while the handler is detached is remembered once.
TEST_F(InternetTest, EventsArriveOnTheGuiThreadInOrder) {
    auto internet = Make(1);
    std::vector<std::string> seen;
    bool offGui = false;
    internet->OnStateChanged = [&](QObject*) {
        if (QThread::currentThread() != internet->thread()) offGui = true;
        seen.push_back(internet->GetLocalIP());
    };
    std::thread worker([&] {
        net_->Set(true, "10.0.0.1");
        internet->CheckNow();  // a change
        net_->Set(true, "10.0.0.2");
        internet->CheckNow();  // the address changed
        internet->CheckNow();  // nothing changed: no event
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    internet->INetDetectorChanged();  // the GUI thread's own event waits behind them
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(ProcessUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(offGui);
    EXPECT_TRUE(internet->Online());
    EXPECT_FALSE(internet->TakeMissedStateChange());
    internet->INetDetectorChanged();  // nothing queued now: runs at once
    EXPECT_EQ(seen.size(), 4u);

    std::thread late([&] {
        net_->Set(false, "");
        internet->CheckNow();
    });
    late.join();
    internet->OnStateChanged = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(internet->Online());
    EXPECT_TRUE(internet->TakeMissedStateChange());
    EXPECT_FALSE(internet->TakeMissedStateChange());
}

class HangUpTimerTest : public NetFixture {
  protected:
    void SetUp() override {
        NetFixture::SetUp();
        SetCurrentClock(&clock_);
    }
    void TearDown() override {
        SetCurrentClock(nullptr);
        NetFixture::TearDown();
    }
    // Moves the clock to minute:second after the start and ticks the timer.
    void At(int minute, int second = 0) {
        const auto target = std::chrono::minutes(minute) + std::chrono::seconds(second);
        clock_.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(target - elapsed_));
        elapsed_ = target;
        internet_->DisconnectTimerTick();
    }
    FakeClock clock_{0xFFFF0000u};  // the tick counter wraps during the test
    std::chrono::milliseconds elapsed_{0};
    std::unique_ptr<TInternet> internet_;
};

TEST_F(HangUpTimerTest, HangsUpAtTheEndOfEveryPeriodFromTheLastRestart) {
    CfgDisconnectDelay = 5;
    internet_ = Make(3);
    ASSERT_EQ(internet_->Connect(), 0);
    internet_->RestartDisconnectTimer();
    EXPECT_TRUE(internet_->DisconnectTimerEnabled());
    At(4, 59);
    EXPECT_EQ(dialer_->HangUps(), 0);
    At(5);
    EXPECT_EQ(dialer_->HangUps(), 1);
    EXPECT_FALSE(internet_->Online());

    // Dialled again with no restart: the running period ends it.
    At(6);
    ASSERT_EQ(internet_->Connect(), 0);
    At(9, 59);
    EXPECT_EQ(dialer_->HangUps(), 1);
    At(10);
    EXPECT_EQ(dialer_->HangUps(), 2);

    // A restart begins a full period.
    At(11);
    ASSERT_EQ(internet_->Connect(), 0);
    internet_->RestartDisconnectTimer();
    At(15);
    At(15, 59);
    EXPECT_EQ(dialer_->HangUps(), 2);
    At(16);
    EXPECT_EQ(dialer_->HangUps(), 3);
}

TEST_F(HangUpTimerTest, ARunningAlarmKeepsTheLineForAnotherPeriod) {
    CfgDisconnectDelay = 2;
    internet_ = Make(3);
    bool busy = true;
    internet_->AlarmJobsRunning = [&] { return busy; };
    ASSERT_EQ(internet_->Connect(), 0);
    internet_->RestartDisconnectTimer();
    At(2);
    EXPECT_EQ(dialer_->HangUps(), 0);
    EXPECT_TRUE(internet_->Online());
    busy = false;
    At(3, 59);
    EXPECT_EQ(dialer_->HangUps(), 0);
    At(4);
    EXPECT_EQ(dialer_->HangUps(), 1);
}

TEST_F(HangUpTimerTest, ADelayOfZeroNeverHangsUp) {
    CfgDisconnectDelay = 0;
    internet_ = Make(3);
    ASSERT_EQ(internet_->Connect(), 0);
    internet_->RestartDisconnectTimer();
    EXPECT_FALSE(internet_->DisconnectTimerEnabled());
    At(600);
    EXPECT_EQ(dialer_->HangUps(), 0);
}

// Restarted on a worker, run by the GUI thread's own timer.
TEST_F(HangUpTimerTest, ARestartOnAWorkerTakesEffectOnTheGuiThread) {
    CfgDisconnectDelay = 1;
    internet_ = Make(3);
    ASSERT_EQ(internet_->Connect(), 0);
    std::thread worker([&] { internet_->RestartDisconnectTimer(); });
    worker.join();
    clock_.Advance(61s);
    EXPECT_TRUE(ProcessUntil([&] { return dialer_->HangUps() == 1; }));
    EXPECT_FALSE(internet_->Online());
}

}  // namespace
}  // namespace wk::test
