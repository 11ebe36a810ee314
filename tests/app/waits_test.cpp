#include "app/core/waits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "platform/sync/clock.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using namespace std::chrono_literals;

// A hand-moved clock that counts how often the waiter looked at it, so the
// test moves it only once the waiter is waiting.
class WatchedClock : public Clock {
  public:
    explicit WatchedClock(uint32_t tick, std::chrono::system_clock::time_point now = {})
        : fake_(tick, now) {}
    uint32_t TickCount() const override {
        ++reads_;
        return fake_.TickCount();
    }
    std::chrono::system_clock::time_point Now() const override { return fake_.Now(); }
    // Waits until the waiter has read the clock twice more, or has returned.
    void WaitSeen(const std::atomic<bool>& returned) const {
        const int seen = reads_.load();
        while (reads_.load() < seen + 2 && !returned) std::this_thread::sleep_for(1ms);
    }
    void Advance(std::chrono::milliseconds ms) { fake_.Advance(ms); }

  private:
    FakeClock fake_;
    mutable std::atomic<int> reads_{0};
};

// Runs wait on this thread while another moves the clock by exactly timeoutMs
// and then by 1 ms; true when the wait ended only after the second step.
template <typename Wait>
bool EndsOnlyPastTheTimeOut(WatchedClock& clock, uint32_t timeoutMs, Wait wait) {
    std::atomic<bool> returned{false}, early{false};
    std::thread mover([&] {
        clock.WaitSeen(returned);
        clock.Advance(std::chrono::milliseconds(timeoutMs));
        clock.WaitSeen(returned);  // the waiter has seen exactly the time-out
        early = returned.load();
        clock.Advance(1ms);
    });
    wait();
    returned = true;
    mover.join();
    return !early;
}

class Waits : public test::ExeDirFixture {
  protected:
    void TearDown() override {
        SetCurrentClock(nullptr);
        QCoreApplication::processEvents();  // timers of a test end with it
        test::ExeDirFixture::TearDown();
    }
    std::string LogText() const { return test::ReadFileBytes(LogFileName); }
};

TEST_F(Waits, AClearFlagGivesTrueAtOnceWithoutEventsOrLog) {
    BusyFlag busy;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(OczekujNaFalse(busy, 5000));
    EXPECT_TRUE(OczekujNaFalseBlock(busy, 5000));
    EXPECT_FALSE(ran) << "no events run for a flag that is clear";
    EXPECT_FALSE(std::filesystem::exists(LogFileName));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// The time-out counts ticks of the clock in force, across the 32-bit wrap;
// it is passed only after more than the time-out.
TEST_F(Waits, AFlagThatStaysSetTimesOutAcrossTheTickWrapWithOneLogLine) {
    struct Case {
        bool runsEvents;
        const char* name;
    };
    for (const Case c : {Case{true, "OczekujNaFalse"}, Case{false, "OczekujNaFalseBlock"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LogFileName);
        const auto start = std::chrono::system_clock::time_point(1709640309000ms);
        WatchedClock clock(0xFFFFFFFFu - 4000, start);
        SetCurrentClock(&clock);
        BusyFlag busy(true);
        bool result = true;
        EXPECT_TRUE(EndsOnlyPastTheTimeOut(clock, 5000, [&] {
            result = c.runsEvents ? OczekujNaFalse(busy, 5000) : OczekujNaFalseBlock(busy, 5000);
        }));
        EXPECT_FALSE(result);
        EXPECT_EQ(LogText(), DateTimeToStr(start + 5001ms) + " " + c.name + " - 5000ms\r\n");
        SetCurrentClock(nullptr);
    }
}

TEST_F(Waits, OnlyOczekujNaFalseRunsTheEventsThatClearTheFlag) {
    BusyFlag busy(true);
    QTimer::singleShot(10, [&] { busy.Clear(); });
    EXPECT_TRUE(OczekujNaFalse(busy, 60000));

    busy.Set();
    QTimer::singleShot(10, [&] { busy.Clear(); });
    EXPECT_FALSE(OczekujNaFalseBlock(busy, 100));  // its events wait for the loop
    EXPECT_NE(LogText().find(" OczekujNaFalseBlock - 100ms\r\n"), std::string::npos);
    QCoreApplication::processEvents();
    EXPECT_FALSE(busy.IsSet());
}

TEST_F(Waits, AFlagClearedByAnotherThreadEndsEitherWait) {
    for (const bool runsEvents : {true, false}) {
        BusyFlag busy(true);
        std::thread worker([&] {
            std::this_thread::sleep_for(10ms);
            busy.Clear();
        });
        EXPECT_TRUE(runsEvents ? OczekujNaFalse(busy, 60000) : OczekujNaFalseBlock(busy, 60000));
        worker.join();
    }
    EXPECT_FALSE(std::filesystem::exists(LogFileName));
}

TEST_F(Waits, DelayWithMessagesRunsEventsUntilMoreThanItsTimePassed) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    DelayWithMessages(0);  // at least one pass
    EXPECT_TRUE(ran);

    WatchedClock clock(0xFFFFFF00u);
    SetCurrentClock(&clock);
    EXPECT_TRUE(EndsOnlyPastTheTimeOut(clock, 1000, [] { DelayWithMessages(1000); }));
}

}  // namespace
}  // namespace wk
