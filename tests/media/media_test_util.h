#pragma once
// Pictures and tools for the media tests.
#include <string>

#include "platform/capture/synthetic_pattern.h"
#include "platform/codec/dib.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

// A synthetic camera picture (bars, disc, no overlay).
inline DibBitmap TestPicture(int32_t w = 320, int32_t h = 240) {
    DibBitmap b(w, h);
    SyntheticScript s;
    s.overlay = false;
    DrawSyntheticFrame(b, s, 0, 25, 1, {});
    return b;
}

// The picture as a binary PPM (top row first), the input cjpeg reads.
inline std::string ToPpm(const DibView& v) {
    std::string out = "P6\n" + std::to_string(v.width) + " " + std::to_string(v.height) + "\n255\n";
    for (int32_t y = 0; y < v.height; ++y) {
        const uint8_t* p = v.ScanLine(y);
        for (int32_t x = 0; x < v.width; ++x) {
            out += static_cast<char>(p[3 * x + 2]);
            out += static_cast<char>(p[3 * x + 1]);
            out += static_cast<char>(p[3 * x]);
        }
    }
    return out;
}

// Pixels of a binary PPM (P6, maxval 255); "" when it is none.
inline std::string PpmPixels(const std::string& ppm, int* w, int* h) {
    int maxval = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", w, h, &maxval, &consumed) != 3 || maxval != 255)
        return {};
    return ppm.substr(static_cast<size_t>(consumed) + 1);
}

// Mean absolute difference of PPM pixels against the picture.
inline double PpmDiff(const std::string& ppm, const DibView& v) {
    int w = 0, h = 0;
    const std::string px = PpmPixels(ppm, &w, &h);
    if (w != v.width || h != v.height || px.size() < static_cast<size_t>(w) * h * 3) return 255;
    uint64_t sum = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = v.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum += static_cast<uint64_t>(
                    std::abs(static_cast<uint8_t>(px[(static_cast<size_t>(y) * w + x) * 3 + c]) -
                             p[3 * x + 2 - c]));
    }
    return static_cast<double>(sum) / (static_cast<double>(w) * h * 3);
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace wk::test
