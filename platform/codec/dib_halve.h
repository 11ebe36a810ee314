#pragma once
// Halving a 24-bit row: every other pixel, as a nearest-pixel shrink to half
// the width takes them. Uses the processor's byte shuffles where it has them.
#include <cstdint>

namespace wk {

// out[i] = in[2 i] for count pixels of 3 bytes; in holds 2 x count pixels.
// The rows must not overlap.
void HalveBgrRow(uint8_t* out, const uint8_t* in, int count);

}  // namespace wk
