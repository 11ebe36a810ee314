#include "camera/fifo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "app/core/log.h"

namespace wk {
namespace {

bool ValidFrame(int32_t size, const void* data) {
    return size >= 0 && (data || size == 0);
}

}  // namespace

TFifo::TFifo() = default;

TFifo::TFifo(AllocCheck check) : check_(std::move(check)) {}

TFifo::~TFifo() {
    Clear();
}

int TFifo::Clear() {
    ok_ = true;
    std::vector<TFifoItem>().swap(items_);  // frees the blocks and the array
    return 0;
}

std::unique_ptr<uint8_t[]> TFifo::CopyBlock(int32_t size, const void* data) {
    const size_t n = static_cast<size_t>(size);
    if (check_ && !check_(Allocation::Block, n)) return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n]);
    if (block && n > 0) std::memcpy(block.get(), data, n);
    return block;
}

int TFifo::Failed(int result, const char* logText) {
    ok_ = false;
    WriteLog(NowText() + logText);
    return result;
}

int TFifo::Add(bool key, int32_t size, Clock::time_point time, const void* data, uint32_t tick) {
    if (!ok_) return 0;
    if (!ValidFrame(size, data)) return Failed(-3, " Fifo.Add");
    std::unique_ptr<uint8_t[]> block = CopyBlock(size, data);
    if (!block) return Failed(-1, " Fifo.Add - brak pamieci 1");
    try {
        if (check_ && !check_(Allocation::ItemArray, (items_.size() + 1) * sizeof(TFifoItem)))
            throw std::bad_alloc();
        items_.push_back({time, tick, key, size, std::move(block)});
    } catch (const std::bad_alloc&) {
        return Failed(-2, " Fifo.Add - brak pamieci 2");  // the new block goes with `block`
    } catch (...) {
        return Failed(-3, " Fifo.Add");
    }
    return 0;
}

int TFifo::AddFifo(bool key, int32_t size, Clock::time_point time, const void* data,
                   uint32_t tick) {
    if (!ok_ || items_.empty()) return 0;
    if (!ValidFrame(size, data)) return Failed(-4, " Fifo.AddFifo");
    // Copy first: if that fails nothing has moved, so every block still has
    // exactly one owner.
    std::unique_ptr<uint8_t[]> block = CopyBlock(size, data);
    if (!block) return Failed(-1, " Fifo.AddFifo - brak pamieci 1");
    // Moving owned pointers down cannot fail; the oldest block is freed
    // when the last slot takes the new one.
    std::move(items_.begin() + 1, items_.end(), items_.begin());
    items_.back() = {time, tick, key, size, std::move(block)};
    return 0;
}

namespace {

// Whether a frame at tick lies windowMs or more after the oldest one.
bool WindowCovered(uint32_t tick, uint32_t oldest, uint32_t windowMs, double intervalMs) {
    if (!(intervalMs > 0)) return TicksElapsed(tick, oldest, windowMs);
    const uint32_t age = tick - oldest;   // survives the wrap of the tick counter
    if (age > 0x7FFFFFFFu) return false;  // a tick before the oldest one
    // Steps on the grid; 1e-9 keeps 1000/3 ms times 15 at 5000 ms.
    const double steps = std::round(static_cast<double>(age) / intervalMs);
    return steps >= std::ceil(static_cast<double>(windowMs) / intervalMs - 1e-9);
}

}  // namespace

int TFifo::AddToWindow(bool key, int32_t size, Clock::time_point time, const void* data,
                       uint32_t windowMs, uint32_t tick, double intervalMs) {
    if (items_.empty() || !WindowCovered(tick, items_.front().Tick, windowMs, intervalMs))
        return Add(key, size, time, data, tick);
    return AddFifo(key, size, time, data, tick);
}

}  // namespace wk
