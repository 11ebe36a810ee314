// Looks at 24-bit bottom-up frames (rows padded to 4 bytes, blue first):
// which colour a horizontal band of vivid's test pattern has, and whether a
// picture carries colour at all.
#pragma once

#include <string>
#include <vector>

#include "platform/codec/dib.h"

namespace wk::vivid {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Pixel (x, y) counted from the top-left corner of the picture, read from
// the block as the bitmap layout has it (bottom row first).
Rgb PixelAt(const DibView& f, int x, int y);

// The colours of vivid's "Horizontal 100% Colorbar", top to bottom.
const std::vector<Rgb>& HorizontalBars();

// Names the first band whose middle differs from HorizontalBars() by more
// than the tolerance, or returns "" when all eight match.
std::string BarsMismatch(const DibView& f, int tolerance = 40);

// Like BarsMismatch, by brightness only: each band darker than the one
// above it. Holds for grey and colour formats alike.
std::string BrightnessMismatch(const DibView& f);

// Largest difference between the colour channels of any sampled pixel: near
// 0 for a grey picture.
int MaxChroma(const DibView& f);

std::string Describe(Rgb c);

}  // namespace wk::vivid
