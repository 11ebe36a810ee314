#pragma once
// A busy flag that other threads can wait on without polling: a worker sets
// it while it works and clears it when done; Clear() wakes every waiter.
// Reads and writes are atomic, so any thread may look at it at any time.
//
//   BusyFlag busy;
//   if (!busy.TrySet()) return -1;      // refuse a second job while one runs
//   std::thread([&] { BusyFlag::Guard g(busy, BusyFlag::kAdopt); Work(); }).detach();
//   ...
//   busy.WaitClearFor(std::chrono::milliseconds(50));   // true when clear
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wk {

class BusyFlag {
  public:
    explicit BusyFlag(bool busy = false) : busy_(busy) {}
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    bool IsSet() const { return busy_.load(std::memory_order_acquire); }
    explicit operator bool() const { return IsSet(); }

    void Set() { busy_.store(true, std::memory_order_release); }
    // Sets the flag unless it is set already; true when this call set it.
    bool TrySet() { return !busy_.exchange(true, std::memory_order_acq_rel); }
    // Clears the flag and wakes every thread waiting for that.
    void Clear();
    void Assign(bool busy) { busy ? Set() : Clear(); }

    // Blocks until the flag is clear or timeout has passed; true when clear.
    bool WaitClearFor(std::chrono::milliseconds timeout) const;

    // Sets the flag for a scope and clears it on every way out.
    enum AdoptTag { kAdopt };
    class Guard {
      public:
        explicit Guard(BusyFlag& f) : flag_(f) { flag_.Set(); }
        Guard(BusyFlag& f, AdoptTag) : flag_(f) {}  // the flag is set already (TrySet)
        ~Guard() { flag_.Clear(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        BusyFlag& flag_;
    };

  private:
    std::atomic<bool> busy_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cleared_;
};

}  // namespace wk
