/*
 * Builds headers for 24-bit bitmaps, turns FourCC codes into text and back, and resizes or fills
 * an owned pixel block, dropping its seal before the pixels change.
 */
#include "platform/codec/dib.h"

#include <algorithm>

namespace wk {

BitmapInfoHeader MakeDibHeader(int32_t width, int32_t height, uint32_t compression) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biCompression = compression;
    // Counts 24-bit rows whatever the compression: 5 x 2 has a stride of 16, so 32 bytes.
    h.biSizeImage = static_cast<uint32_t>(DibImageSize(width, height));
    return h;
}

uint32_t FourCCFromText(const std::string& text) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < 4 && i < text.size(); ++i) c[i] = text[i];
    return MakeFourCC(c[0], c[1], c[2], c[3]);
}

std::string FourCCToText(uint32_t code) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return s;
}

BitmapInfoHeader DibView::Header() const {
    BitmapInfoHeader h = MakeDibHeader(width, height);
    // The view's own stride may differ from the padded width, so its size wins.
    h.biSizeImage = static_cast<uint32_t>(ImageSize());
    return h;
}

void DibBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Leaves before the seal is cleared, so a producer's mark survives a repeated call.
    if (width == width_ && height == height_) return;
    seal_ = 0;
    width_ = width;
    height_ = height;
    stride_ = DibStride(width_);
    pixels_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height_), 0);
}

void DibBitmap::Fill(uint8_t blue, uint8_t green, uint8_t red) {
    seal_ = 0;
    // Equal bytes need no pixel order, so one run covers the block, row padding included; the loop
    // below skips the padding.
    if (blue == green && green == red) {
        std::fill(pixels_.begin(), pixels_.end(), blue);
        return;
    }
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* p = ScanLine(y);
        for (int32_t x = 0; x < width_; ++x, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}

}  // namespace wk
