#pragma once
// Frames for the writer and codec tests: netpbm pictures read into bitmaps,
// generated patterns, and comparisons.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec/dib.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

// Top-down RGB pixels of a binary PPM ("P6"); false when it is not one.
inline bool ReadPpm(const std::string& bytes, int& w, int& h, std::string& rgb) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
    in.get();
    const size_t at = static_cast<size_t>(in.tellg());
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    if (bytes.size() < at + n) return false;
    rgb = bytes.substr(at, n);
    return true;
}

// A bitmap of top-down RGB pixels.
inline DibBitmap BitmapFromRgb(int w, int h, const std::string& rgb) {
    DibBitmap bmp(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t s =
                (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
            row[3 * x] = static_cast<uint8_t>(rgb[s + 2]);
            row[3 * x + 1] = static_cast<uint8_t>(rgb[s + 1]);
            row[3 * x + 2] = static_cast<uint8_t>(rgb[s]);
        }
    }
    return bmp;
}

// A bitmap of top-down BGR rows without padding (ffmpeg's bgr24).
inline DibBitmap BitmapFromBgr(int w, int h, const char* bgr) {
    DibBitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(bmp.ScanLine(y), bgr + static_cast<size_t>(y) * w * 3,
                    static_cast<size_t>(w) * 3);
    return bmp;
}

// Moving bars and a gradient: every row, column and channel differs.
inline DibBitmap Pattern(int w, int h, int frame) {
    DibBitmap bmp(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / std::max(w - 1, 1));
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / std::max(h - 1, 1));
            row[3 * x + 2] = static_cast<uint8_t>(((x + frame * 7) / 8 % 2) ? 220 : 30);
        }
    }
    return bmp;
}

// PSNR of a decoded top-down bgr24 picture against a bitmap.
inline double Psnr(const DibBitmap& ref, const char* bgr) {
    double se = 0;
    for (int y = 0; y < ref.Height(); ++y) {
        const uint8_t* r = ref.ScanLine(y);
        const auto* d =
            reinterpret_cast<const uint8_t*>(bgr) + static_cast<size_t>(y) * ref.Width() * 3;
        for (int i = 0; i < ref.Width() * 3; ++i) se += (r[i] - d[i]) * (r[i] - d[i]);
    }
    const double mse = se / (static_cast<double>(ref.Width()) * ref.Height() * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A picture of four coloured blocks over a grey ramp, built by netpbm.
inline bool MakeNetpbmFixture(const std::filesystem::path& dir, int w, int h,
                              std::filesystem::path* out) {
    const int hw = w / 2, hh = h / 3;
    const std::string d = "'" + dir.string() + "/";
    const std::string cmd =
        "cd " + d + "' && ppmmake rgb:ff/10/20 " + std::to_string(hw) + " " + std::to_string(hh) +
        " > a.ppm && " + "ppmmake rgb:20/e0/40 " + std::to_string(w - hw) + " " +
        std::to_string(hh) + " > b.ppm && " + "ppmmake rgb:30/40/d0 " + std::to_string(hw) + " " +
        std::to_string(hh) + " > c.ppm && " + "ppmmake rgb:f0/f0/08 " + std::to_string(w - hw) +
        " " + std::to_string(hh) + " > d.ppm && " + "pgmramp -lr " + std::to_string(w) + " " +
        std::to_string(h - 2 * hh) + " | pgmtoppm rgb:00/80/ff > e.ppm && " +
        "pnmcat -lr a.ppm b.ppm > ab.ppm && pnmcat -lr c.ppm d.ppm > cd.ppm && " +
        "pnmcat -tb ab.ppm cd.ppm e.ppm > fixture.ppm 2>/dev/null";
    int rc = 0;
    RunCommand(cmd, &rc);
    *out = dir / "fixture.ppm";
    return rc == 0 && std::filesystem::exists(*out);
}

}  // namespace wk::test
