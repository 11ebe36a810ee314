#pragma once
// Waits with a time-out on the 32-bit tick count of the current clock, so
// they survive its wrap. A waiter sleeps on the flag and wakes as soon as
// it is cleared; it also wakes now and then to see the clock (a test's
// FakeClock moves by hand) and, on the GUI thread, to run pending events.
#include <cstdint>

#include "platform/sync/busy_flag.h"

namespace wk {

// Runs the calling thread's events until more than ms milliseconds passed;
// at least once.
void DelayWithMessages(uint32_t ms);

// Waits until flag is clear, running the GUI thread's events meanwhile
// (their handlers may clear it). true when the flag was clear in time (at
// once, without running events, when it is clear already); false after more
// than timeoutMs, with the log line "<date time> OczekujNaFalse - <ms>ms".
bool OczekujNaFalse(const BusyFlag& flag, uint32_t timeoutMs);

// The same for threads without an event loop: runs no events; its log
// line names "OczekujNaFalseBlock".
bool OczekujNaFalseBlock(const BusyFlag& flag, uint32_t timeoutMs);

}  // namespace wk
