#pragma once
// A picture as rows of pixels in memory, top row first, whatever the order
// in which they are stored (bottom-up bitmaps step backwards).
#include <cstddef>
#include <cstdint>

#include "platform/codec/dib.h"

namespace wk {

enum class PixelLayout { Bgr24, Rgb24, Bgrx32, Gray8 };

struct ImageRows {
    const uint8_t* top = nullptr;  // the top row
    ptrdiff_t step = 0;            // bytes from one row to the next one down
    int32_t width = 0;
    int32_t height = 0;
    PixelLayout layout = PixelLayout::Bgr24;

    bool Empty() const { return top == nullptr || width <= 0 || height <= 0; }
    const uint8_t* Row(int32_t y) const { return top + step * y; }
};

inline ImageRows RowsOfDib(const DibView& v) {
    ImageRows r;
    if (v.Empty()) return r;
    r.top = v.ScanLine(0);
    r.step = -static_cast<ptrdiff_t>(v.stride);
    r.width = v.width;
    r.height = v.height;
    r.layout = PixelLayout::Bgr24;
    return r;
}

// Blue, green and red of pixel x of a row.
inline void PixelBgr(const ImageRows& img, const uint8_t* row, int32_t x, uint8_t* b, uint8_t* g,
                     uint8_t* r) {
    switch (img.layout) {
        case PixelLayout::Bgr24:
            row += x * 3;
            *b = row[0];
            *g = row[1];
            *r = row[2];
            return;
        case PixelLayout::Rgb24:
            row += x * 3;
            *b = row[2];
            *g = row[1];
            *r = row[0];
            return;
        case PixelLayout::Bgrx32:
            row += x * 4;
            *b = row[0];
            *g = row[1];
            *r = row[2];
            return;
        case PixelLayout::Gray8:
            *b = *g = *r = row[x];
            return;
    }
}

}  // namespace wk
