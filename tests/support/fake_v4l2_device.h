#pragma once
// The state of one device of the fake V4L2 driver (its files only).
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/dib.h"
#include "tests/support/fake_v4l2.h"
#include "tests/support/fake_v4l2_frames.h"

namespace wk {
namespace fake_v4l2 {

using SteadyClock = std::chrono::steady_clock;

inline void CopyText(uint8_t* dst, size_t size, const std::string& s) {
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(size - 1, s.size()));
}

inline std::chrono::nanoseconds IntervalOf(const v4l2_fract& f) {
    return std::chrono::nanoseconds(
        f.denominator ? static_cast<int64_t>(f.numerator) * 1000000000 / f.denominator : 40000000);
}

}  // namespace fake_v4l2

struct FakeV4l2Io::Device {
    std::string path;
    FakeV4l2Config cfg;
    bool unplugged = false;
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    v4l2_fract interval{1, 25};
    int input = 0;
    uint64_t standard = 0;
    uint32_t frequency = 0;
    int owner = -1;  // the handle that holds the buffers
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<bool> queued;
    bool streaming = false;
    int64_t delivered = 0;
    fake_v4l2::SteadyClock::time_point next;
    std::vector<std::string> calls;
    int handles = 0;
    DibBitmap picture;

    const FakeV4l2Format* Format(uint32_t pf) const {
        for (const auto& f : cfg.formats)
            if (f.pixelFormat == pf) return &f;
        return nullptr;
    }
    uint64_t InputStandards() const {
        return input >= 0 && input < static_cast<int>(cfg.inputs.size())
                   ? cfg.inputs[static_cast<size_t>(input)].standards
                   : 0;
    }
    // The picture of the current standard: 720 by its visible lines.
    std::pair<uint32_t, uint32_t> StandardPicture() const {
        return {720, (standard & V4L2_STD_525_60) ? 480 : 576};
    }
    v4l2_fract StandardPeriod() const {
        return (standard & V4L2_STD_525_60) ? v4l2_fract{1001, 30000} : v4l2_fract{1, 25};
    }
    // The size of fm nearest to the one asked for.
    std::pair<uint32_t, uint32_t> NearestSize(const FakeV4l2Format& fm, uint32_t width,
                                              uint32_t height) const;
    // What a new input or standard leaves: the first size and interval, or
    // the standard's picture and rate.
    void ResetFormat();
    uint32_t SizeImage() const { return FakeFrameSize(pixelFormat, width, height); }
    bool Due() const { return !cfg.paced || fake_v4l2::SteadyClock::now() >= next; }
};

}  // namespace wk
