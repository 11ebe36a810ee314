/*
 * Supplies the default time source and an atomic pointer that can replace it; the pointer is read
 * again on each lookup, so a switch reaches other threads at their next one.
 */
#include "platform/sync/clock.h"

#include <time.h>

namespace wk {
namespace {

class MonotonicClock : public Clock {
  public:
    uint32_t TickCount() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms =
            static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        // Drops the high half: 4294967301 ms becomes 5.
        return static_cast<uint32_t>(ms);
    }
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::now();
    }
};

std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

Clock& CurrentClock() {
    Clock* c = g_current.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetCurrentClock(Clock* clock) {
    g_current.store(clock, std::memory_order_release);
}

}  // namespace wk
