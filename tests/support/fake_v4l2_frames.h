#pragma once
// The fake driver's frames: the synthetic picture in a V4L2 pixel format.
#include <cstdint>
#include <vector>

#include "platform/capture/synthetic_script.h"
#include "platform/codec/dib.h"

namespace wk {

uint32_t FakeFrameStride(uint32_t pixelFormat, uint32_t width);
uint32_t FakeFrameSize(uint32_t pixelFormat, uint32_t width, uint32_t height);
// Draws frame n into picture (kept at its size) and stores it in buffer in
// pixelFormat; gives the bytes used.
uint32_t FakeFrame(DibBitmap& picture, const SyntheticScript& script, int64_t n, double fps,
                   uint32_t pixelFormat, std::vector<uint8_t>& buffer);

}  // namespace wk
