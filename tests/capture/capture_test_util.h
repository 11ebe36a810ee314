#pragma once
// Helpers of the capture tests.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/codec/dib.h"

namespace wk::test {

// Mean absolute difference per byte of two pictures of the same size (255
// when the sizes differ).
inline double MeanAbsDiff(const DibView& a, const DibView& b) {
    if (a.width != b.width || a.height != b.height || a.Empty()) return 255;
    uint64_t sum = 0;
    for (int32_t y = 0; y < a.height; ++y) {
        const uint8_t* p = a.ScanLine(y);
        const uint8_t* q = b.ScanLine(y);
        for (int32_t x = 0; x < a.width * 3; ++x)
            sum += static_cast<uint64_t>(std::abs(p[x] - q[x]));
    }
    return static_cast<double>(sum) / (static_cast<double>(a.width) * a.height * 3);
}

// Polls until done() or the time-out; processes nothing else.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace wk::test
