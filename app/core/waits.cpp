/*
 * Waits on a BusyFlag, or for a plain delay, by polling in short slices against the tick count.
 * The two public flag waits share Wait and differ in whether queued Qt events run between slices
 * and in the name they log. Each pass goes from events to clock to sleep, so even a zero delay
 * runs events once.
 */
#include "app/core/waits.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/core/log.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

// How long a waiter sleeps before it looks at the clock and the events again.
constexpr uint32_t kSliceMs = 5;

// Unsigned subtraction stays right across the wrap: from 0xFFFFFFFE to 3 gives 5.
uint32_t Elapsed(uint32_t since) {
    return static_cast<uint32_t>(GetTickCount() - since);
}

// The extra 1 ms is there because callers stop only once elapsed exceeds the limit: 98 of 100 ms
// gives a 3 ms slice. The 64-bit sum keeps the largest time-out from overflowing.
std::chrono::milliseconds Slice(uint32_t elapsed, uint32_t timeoutMs) {
    const uint32_t left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
    return std::chrono::milliseconds(std::min<uint64_t>(uint64_t{left} + 1, kSliceMs));
}

void ProcessEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Wait(const BusyFlag& flag, uint32_t timeoutMs, bool runEvents, const char* name) {
    try {
        const uint32_t start = GetTickCount();
        while (flag) {
            if (runEvents) ProcessEvents();
            const uint32_t elapsed = Elapsed(start);
            if (elapsed > timeoutMs) {
                WriteLog(NowText() + " " + name + " - " + std::to_string(timeoutMs) + "ms");
                return false;
            }
            flag.WaitClearFor(Slice(elapsed, timeoutMs));
        }
        // Reached only with the flag clear; an exception gives false, like a time-out.
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void DelayWithMessages(uint32_t ms) {
    const uint32_t start = GetTickCount();
    for (;;) {
        ProcessEvents();
        const uint32_t elapsed = Elapsed(start);
        if (elapsed > ms) return;
        std::this_thread::sleep_for(Slice(elapsed, ms));
    }
}

bool OczekujNaFalse(const BusyFlag& flag, uint32_t timeoutMs) {
    return Wait(flag, timeoutMs, true, "OczekujNaFalse");
}

bool OczekujNaFalseBlock(const BusyFlag& flag, uint32_t timeoutMs) {
    return Wait(flag, timeoutMs, false, "OczekujNaFalseBlock");
}

}  // namespace wk
