/*
 * Samples pixels from a bitmap and turns them into results a test can print. BarsMismatch and
 * BrightnessMismatch read one pixel in the middle of each of eight equal bands through PixelAt and
 * stop at the first band that fails, so an empty string means a match. MaxChroma instead samples a
 * grid over the whole picture.
 */
#include "tests/vivid/frame_check.h"

#include <algorithm>
#include <cstdlib>

namespace wk::vivid {

Rgb PixelAt(const DibView& f, int x, int y) {
    // The top row, y = 0, is the last one in memory: at height 288 it is row 287. x and y must lie
    // inside the picture.
    const size_t row = static_cast<size_t>(f.height - 1 - y);
    const uint8_t* p = f.bits + row * f.stride + static_cast<size_t>(x) * 3;
    return {p[2], p[1], p[0]};
}

const std::vector<Rgb>& HorizontalBars() {
    static const std::vector<Rgb> bars = {
        {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
    };
    return bars;
}

std::string BarsMismatch(const DibView& f, int tolerance) {
    const auto& bars = HorizontalBars();
    const int n = static_cast<int>(bars.size());
    for (int i = 0; i < n; ++i) {
        // Middle of band i: at height 288, band 0 is read at row 18 and band 7 at row 270.
        const int y = f.height * (2 * i + 1) / (2 * n);
        const Rgb got = PixelAt(f, f.width / 2, y);
        const Rgb& want = bars[static_cast<size_t>(i)];
        if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
            std::abs(got.b - want.b) > tolerance)
            return "band " + std::to_string(i) + " at row " + std::to_string(y) + " is " +
                   Describe(got) + ", expected " + Describe(want);
    }
    return "";
}

namespace {

// The weights add up to 1000, which keeps the result within 0 to 255; yellow gives 225 and cyan
// 178.
int Luma(Rgb c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

}  // namespace

std::string BrightnessMismatch(const DibView& f) {
    const int n = static_cast<int>(HorizontalBars().size());
    int above = 300;  // no bound for the top band
    for (int i = 0; i < n; ++i) {
        const int y = f.height * (2 * i + 1) / (2 * n);
        const int luma = Luma(PixelAt(f, f.width / 2, y));
        // Neighbouring bands differ by 25 or more.
        if (luma > above - 12)
            return "band " + std::to_string(i) + " at row " + std::to_string(y) +
                   " has brightness " + std::to_string(luma) + ", the band above " +
                   std::to_string(above);
        above = luma;
    }
    return "";
}

int MaxChroma(const DibView& f) {
    int worst = 0;
    // About 32 steps each way: 352x288 is sampled every 11 columns and 9 rows. The lower limit of
    // 1 keeps the loops moving when a side is under 32.
    for (int y = 0; y < f.height; y += std::max(1, f.height / 32))
        for (int x = 0; x < f.width; x += std::max(1, f.width / 32)) {
            const Rgb c = PixelAt(f, x, y);
            worst =
                std::max({worst, std::abs(c.r - c.g), std::abs(c.g - c.b), std::abs(c.r - c.b)});
        }
    return worst;
}

std::string Describe(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace wk::vivid
