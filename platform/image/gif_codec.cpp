/*
 * Maps each pixel to one of 252 fixed palette colours and streams the indexes through giflib into
 * the caller's vector by way of Write. The palette, the descriptors and the rows must go out in
 * this order. The palette loop and the index sum in the pixel loop are two halves of one formula
 * and must change together. A failure after the vector is cleared can leave part of a GIF in it.
 */
#include "platform/image/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>

namespace wk {
namespace {

constexpr int kRed = 6, kGreen = 7, kBlue = 6;

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Ordered dithering: threshold 0..15 spreads the rounding over a 4 x 4 cell.
int Level(int v, int levels, int threshold) {
    // The threshold adds 1/32 to 31/32 of a step before rounding down. For v = 128 and 6 levels
    // the exact level is 2.51, so thresholds 0..7 give 2 and 8..15 give 3; 0 and 255 come out the
    // same at any threshold.
    return std::min((v * (levels - 1) * 32 + (2 * threshold + 1) * 255) / (255 * 32), levels - 1);
}

int Write(GifFileType* gif, const GifByteType* data, int n) noexcept {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    try {
        // An exception must not pass through giflib's C frames; the 0 returned instead is a short
        // write, which giflib reports as an error.
        out->insert(out->end(), data, data + n);
    } catch (...) {
        return 0;
    }
    return n;
}

struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        if (g) EGifCloseFile(g, &err);
    }
};

}  // namespace

bool EncodeGif(const ImageRows& img, std::vector<uint8_t>* out, std::string* error) {
    auto fail = [&](int code) {
        if (error) *error = GifErrorString(code) ? GifErrorString(code) : "GIF error";
        return false;
    };
    if (img.Empty() || img.width > 65535 || img.height > 65535) {
        if (error) *error = "picture size not possible in GIF";
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> mapOwner(map, GifFreeMapObject);
    for (int i = 0; i < 256; ++i) {
        GifColorType& c = map->Colors[i];
        if (i < kRed * kGreen * kBlue) {
            // Undoes the index sum below: entry 137 = (3 * 7 + 1) * 6 + 5 is red 153, green 42,
            // blue 255.
            c.Red = static_cast<GifByteType>(i / (kGreen * kBlue) * 255 / (kRed - 1));
            c.Green = static_cast<GifByteType>(i / kBlue % kGreen * 255 / (kGreen - 1));
            c.Blue = static_cast<GifByteType>(i % kBlue * 255 / (kBlue - 1));
        } else {
            c.Red = c.Green = c.Blue = 0;
        }
    }
    out->clear();
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(out, Write, &err));
    if (!gif) return fail(err);
    if (EGifPutScreenDesc(gif.get(), img.width, img.height, 8, 0, map) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, img.width, img.height, false, nullptr) == GIF_ERROR)
        return fail(gif->Error);
    std::vector<GifPixelType> line(static_cast<size_t>(img.width));
    for (int32_t y = 0; y < img.height; ++y) {
        const uint8_t* row = img.Row(y);
        for (int32_t x = 0; x < img.width; ++x) {
            uint8_t b = 0, g = 0, r = 0;
            PixelBgr(img, row, x, &b, &g, &r);
            const int t = kBayer[y & 3][x & 3];
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>(
                (Level(r, kRed, t) * kGreen + Level(g, kGreen, t)) * kBlue + Level(b, kBlue, t));
        }
        if (EGifPutLine(gif.get(), line.data(), img.width) == GIF_ERROR) return fail(gif->Error);
    }
    // Closing writes the trailer and can fail, so it is done by hand where the error can be
    // returned; release keeps GifCloser from closing again.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &err) == GIF_ERROR) return fail(err);
    return true;
}

}  // namespace wk
