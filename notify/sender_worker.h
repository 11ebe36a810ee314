#pragma once
// The one worker of an alarm channel (e-mail, SMS): at most one job at a
// time on a thread of its own, never queued. The channel owns the thread
// and joins it; a forced stop asks the job to end (it cuts its network
// exchange) and then waits for it, so nothing the job uses is freed under it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/sync/busy_flag.h"

namespace wk {

// A value every channel of one kind shares (its time limits), read and set
// from any thread.
template <class T>
class SharedTimings {
  public:
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(const T& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

// The name of the first value holding a control character, "" when none
// does: such a value is never put into a protocol line.
using NamedValue = std::pair<const char*, const std::string*>;
std::string ValueWithControlChars(std::initializer_list<NamedValue> values);

// One log line per refusal reason of a channel: an alarm that repeats every
// detection tick does not fill the log with the same line.
class RefusalLog {
  public:
    // Writes line when name differs from the last one written; "" resets.
    void Note(const std::string& name, const std::string& line);

  private:
    std::mutex mutex_;
    std::string last_;
};

class SenderWorker {
  public:
    explicit SenderWorker(const void* channel) : channel_(channel) {}
    ~SenderWorker();  // joins a job still running (after asking it to stop)
    SenderWorker(const SenderWorker&) = delete;
    SenderWorker& operator=(const SenderWorker&) = delete;

    bool Busy() const { return busy_.IsSet(); }
    // Starts job on a new thread; false (nothing started) while one runs or
    // when no thread can be made. The job reads Cancelled() and may call
    // ClockStarts() once it has the line.
    bool Start(std::function<void()> job);
    const std::atomic<bool>& Cancelled() const { return cancel_; }
    // The time-out clock: stopped while a job dials, running from here on.
    void ClockStops() { clockRunning_.store(false); }
    void ClockStarts();
    // The job has run longer than timeoutMs plus extraMs (whole milliseconds;
    // a negative or absurd extra adds nothing) since its clock started.
    bool Overdue(uint64_t timeoutMs, double extraMs) const;
    // Asks a running job to end now (its exchange is cut), without waiting.
    void Cancel() { cancel_.store(true); }
    // Waits up to waitMs for the job to end, then asks it to stop, waits up
    // to graceMs more and joins it. Any thread; two stops never overlap.
    void Stop(uint32_t waitMs, uint32_t graceMs);

  private:
    void JoinIfDone();
    const void* channel_;
    BusyFlag busy_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> clockRunning_{false};
    std::atomic<uint32_t> startTick_{0};
    std::recursive_mutex stopMutex_;  // one stop or start at a time (a GUI wait may nest)
    std::thread thread_;              // under stopMutex_
};

}  // namespace wk
