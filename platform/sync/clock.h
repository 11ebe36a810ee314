#pragma once
// Time sources. Everything that measures time asks the current clock, so
// tests can start near the 32-bit tick wrap or step time by hand.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace wk {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
    virtual uint32_t TickCount() const = 0;
    // Wall-clock time for file names and log lines.
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

// The monotonic system clock.
Clock& SystemClock();
// The clock in force; SystemClock() unless a test set another.
Clock& CurrentClock();
// nullptr restores the system clock. The caller keeps ownership.
void SetCurrentClock(Clock* clock);

inline uint32_t GetTickCount() {
    return CurrentClock().TickCount();
}

// "At least ms since since", surviving the wrap of the tick counter.
inline bool TicksElapsed(uint32_t now, uint32_t since, uint32_t ms) {
    return static_cast<uint32_t>(now - since) >= ms;
}
// The same against a rate interval in floating-point milliseconds (1000 / fps).
inline bool IntervalElapsed(uint32_t now, uint32_t since, double intervalMs) {
    return static_cast<double>(static_cast<uint32_t>(now - since)) >= intervalMs;
}

// A clock that moves only when told to.
class FakeClock : public Clock {
  public:
    explicit FakeClock(uint32_t startTick = 0, std::chrono::system_clock::time_point startNow = {})
        : tick_(startTick), now_(startNow.time_since_epoch().count()) {}
    uint32_t TickCount() const override { return tick_.load(); }
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::time_point(
            std::chrono::system_clock::duration(now_.load()));
    }
    void Advance(std::chrono::milliseconds ms) {
        tick_ += static_cast<uint32_t>(ms.count());
        now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(ms).count();
    }
    void SetNow(std::chrono::system_clock::time_point t) { now_ = t.time_since_epoch().count(); }

  private:
    std::atomic<uint32_t> tick_;
    std::atomic<std::chrono::system_clock::rep> now_;
};

}  // namespace wk
