#include "notify/sender_worker.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>

#include "app/core/log.h"
#include "app/core/waits.h"
#include "notify/alarm_line.h"
#include "platform/sync/clock.h"
#include "platform/sync/thread_priority.h"
#include "platform/text/control_chars.h"

namespace wk {
namespace {

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool WaitIdle(const BusyFlag& busy, uint32_t ms) {
    if (!busy) return true;
    return OnGuiThread() ? OczekujNaFalse(busy, ms) : OczekujNaFalseBlock(busy, ms);
}

}  // namespace

std::string ValueWithControlChars(std::initializer_list<NamedValue> values) {
    for (const auto& [name, value] : values)
        if (value && HasControlChars(*value)) return name;
    return {};
}

void RefusalLog::Note(const std::string& name, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (name == last_) return;
    last_ = name;
    if (!name.empty()) WriteLog(line);
}

SenderWorker::~SenderWorker() {
    cancel_.store(true);
    std::lock_guard<std::recursive_mutex> lock(stopMutex_);
    if (thread_.joinable()) thread_.join();
}

void SenderWorker::JoinIfDone() {
    if (thread_.joinable() && !busy_) thread_.join();
}

bool SenderWorker::Start(std::function<void()> job) {
    std::lock_guard<std::recursive_mutex> lock(stopMutex_);
    // A finished thread stays joinable, and assigning over a joinable std::thread would terminate
    // the program.
    JoinIfDone();
    if (thread_.joinable() || !busy_.TrySet()) return false;
    cancel_.store(false);
    ClockStarts();
    MarkLineUser(channel_, true);
    try {
        thread_ = std::thread([this, job = std::move(job)] {
            // One step below normal priority.
            LowerCurrentThreadPriority();
            try {
                job();
            } catch (...) {
                // The job reports its own failures; nothing may escape the thread.
            }
            clockRunning_.store(false);
            MarkLineUser(channel_, false);
            // Cleared last, so a worker seen idle has already given up the line and stopped its
            // clock.
            busy_.Clear();
        });
    } catch (...) {
        MarkLineUser(channel_, false);
        clockRunning_.store(false);
        busy_.Clear();
        return false;
    }
    return true;
}

void SenderWorker::ClockStarts() {
    startTick_.store(GetTickCount());
    clockRunning_.store(true);
}

bool SenderWorker::Overdue(uint64_t timeoutMs, double extraMs) const {
    if (!busy_ || !clockRunning_.load()) return false;
    const double extra = std::trunc(extraMs);
    // A timeout of 10000 with extra 2500.9 gives 12500; a NaN fails both comparisons and adds 0.
    const uint64_t limitMs =
        timeoutMs + (extra > 0 && extra < 1e12 ? static_cast<uint64_t>(extra) : 0);
    // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFF00 and now 0x100
    // give 512 ms.
    const uint32_t elapsed = static_cast<uint32_t>(GetTickCount() - startTick_.load());
    return static_cast<uint64_t>(elapsed) > limitMs;
}

void SenderWorker::Stop(uint32_t waitMs, uint32_t graceMs) {
    std::lock_guard<std::recursive_mutex> lock(stopMutex_);
    if (!WaitIdle(busy_, waitMs)) {
        cancel_.store(true);
        if (graceMs > 0) WaitIdle(busy_, graceMs);
    }
    // Every exchange of a job is bounded and watches the cancel flag, so the
    // join ends soon even after the grace time.
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
    // Lowered only after the join, so the old job cannot miss the request.
    cancel_.store(false);
}

}  // namespace wk
