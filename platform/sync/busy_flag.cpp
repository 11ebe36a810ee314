#include "platform/sync/busy_flag.h"

namespace wk {

void BusyFlag::Clear() {
    {
        // Under the mutex, so a waiter between its test and its sleep cannot
        // miss the wake-up.
        std::lock_guard lock(mutex_);
        busy_.store(false, std::memory_order_release);
    }
    cleared_.notify_all();
}

bool BusyFlag::WaitClearFor(std::chrono::milliseconds timeout) const {
    if (!IsSet()) return true;
    std::unique_lock lock(mutex_);
    return cleared_.wait_for(lock, timeout, [this] { return !IsSet(); });
}

}  // namespace wk
