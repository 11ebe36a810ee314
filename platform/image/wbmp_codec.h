#pragma once
// WBMP type 0 (the WAP 1.x picture format): one bit a pixel, 1 white, rows
// padded to whole bytes, most significant bit first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wk {

// Grey pixels (top-down, step bytes a row) to a WBMP, dithered by error
// diffusion.
std::vector<uint8_t> EncodeWbmp(const uint8_t* gray, int32_t width, int32_t height, ptrdiff_t step);

// The header fields; false when data is no type 0 WBMP.
bool ReadWbmpHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                    size_t* headerSize);

}  // namespace wk
