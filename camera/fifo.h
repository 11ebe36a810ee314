#pragma once
// The pre-alarm buffer of one camera: private, time-stamped copies of the
// frames recorded while the camera waits for motion. It grows until the
// pre-alarm time is covered and then slides (oldest out, newest in).
//
// No lock of its own: the camera uses it from its frame handler, and from
// the recording reset and shutdown after the frame handler has stopped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/sync/clock.h"

namespace wk {

struct TFifoItem {
    std::chrono::system_clock::time_point Time;  // wall clock: clip name and measured rate
    uint32_t Tick = 0;                           // tick count when buffered: the window
    bool Key = false;
    int32_t Size = 0;
    std::unique_ptr<uint8_t[]> Data;  // exactly Size bytes, owned by the buffer
};

class TFifo {
  public:
    enum class Allocation { Block, ItemArray };
    // Asked before each allocation; false makes that allocation fail as if
    // memory ran out. For tests.
    using AllocCheck = std::function<bool(Allocation what, size_t bytes)>;

    TFifo();
    explicit TFifo(AllocCheck check);
    ~TFifo();
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    using Clock = std::chrono::system_clock;

    // Frees every item; Ok() is true again. 0, or -1 when freeing failed.
    int Clear();
    // Appends a copy of size bytes of data. 0; -1 no memory for the copy,
    // -2 no memory for the item array, -3 other error. While !Ok(): 0,
    // nothing added.
    int Add(bool key, int32_t size, Clock::time_point time, const void* data,
            uint32_t tick = GetTickCount());
    // Drops the oldest item and appends a copy; Count() stays. 0; -1 no
    // memory for the copy, -4 copy failed. The copy is made before anything
    // is dropped, so a failure leaves every item as it was. While !Ok() or
    // empty: 0, nothing changed.
    int AddFifo(bool key, int32_t size, Clock::time_point time, const void* data,
                uint32_t tick = GetTickCount());
    // The pre-alarm window: Add while the buffer is empty or its oldest frame
    // is younger than windowMs, AddFifo otherwise; so the window fills again
    // after a spell without frames. Results as Add and AddFifo. With
    // intervalMs above 0 the age is counted in whole recording intervals
    // (rounded to the nearest), so a frame that comes a millisecond early
    // does not make the window one frame longer: 5000 ms at 200 ms hold 25.
    int AddToWindow(bool key, int32_t size, Clock::time_point time, const void* data,
                    uint32_t windowMs, uint32_t tick = GetTickCount(), double intervalMs = 0);

    // False after a failed add; adds are ignored until Clear. The items held
    // stay valid and can still be written out.
    bool Ok() const { return ok_; }
    int64_t Count() const { return static_cast<int64_t>(items_.size()); }
    std::span<const TFifoItem> Items() const { return items_; }
    const TFifoItem& operator[](int64_t i) const { return items_[static_cast<size_t>(i)]; }

  private:
    std::unique_ptr<uint8_t[]> CopyBlock(int32_t size, const void* data);
    int Failed(int result, const char* logText);

    bool ok_ = true;
    std::vector<TFifoItem> items_;
    AllocCheck check_;
};

}  // namespace wk
