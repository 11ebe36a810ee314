#pragma once
// Device-independent bitmaps as the capture path and the AVI files carry them:
// a 40-byte little-endian info header and bottom-up BGR rows padded to 4 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wk {

#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: bottom-up rows
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // 0 = uncompressed RGB, else a FourCC
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// Bytes per row of a bitmap: rows are padded to a multiple of 4 bytes.
constexpr uint32_t DibStride(int32_t width, int bitCount = 24) {
    return width <= 0
               ? 0u
               : ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bitCount) + 31u) / 32u) *
                     4u;
}
// Size of the pixel block; 0 for an empty bitmap.
constexpr uint64_t DibImageSize(int32_t width, int32_t height, int bitCount = 24) {
    const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    return static_cast<uint64_t>(DibStride(width, bitCount)) * static_cast<uint64_t>(h);
}
// A 24-bit bottom-up header for width x height with the padded image size.
BitmapInfoHeader MakeDibHeader(int32_t width, int32_t height, uint32_t compression = 0);

// The FourCC of four characters, the first in the lowest byte ("MP43").
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
// "MP43" -> code; texts shorter than 4 characters are padded with blanks.
uint32_t FourCCFromText(const std::string& text);
// The four characters of a code, lowest byte first (0 gives four NULs).
std::string FourCCToText(uint32_t code);

// A read-only look at a 24-bit frame held elsewhere. bits points at the
// start of the block, which is the bottom scan line.
struct DibView {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t stride = 0;
    const uint8_t* bits = nullptr;

    bool Empty() const { return width <= 0 || height <= 0 || bits == nullptr; }
    // Row y counted from the top of the picture.
    const uint8_t* ScanLine(int32_t y) const {
        return bits + static_cast<size_t>(height - 1 - y) * stride;
    }
    uint64_t ImageSize() const {
        return static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    }
    BitmapInfoHeader Header() const;
};

// A 24-bit bitmap that owns its bottom-up pixel block.
class DibBitmap {
  public:
    DibBitmap() = default;
    DibBitmap(int32_t width, int32_t height) { SetSize(width, height); }

    // A new size clears the picture to black; the same size keeps it.
    // Negative sizes count as 0.
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t Stride() const { return stride_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // The writing accessors (and Fill, and a new size) clear the seal.
    uint8_t* Bits() {
        seal_ = 0;
        return pixels_.data();
    }
    const uint8_t* Bits() const { return pixels_.data(); }
    uint64_t ImageSize() const { return pixels_.size(); }
    uint8_t* ScanLine(int32_t y) {
        seal_ = 0;
        return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_;
    }
    const uint8_t* ScanLine(int32_t y) const {
        return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_;
    }
    void Fill(uint8_t blue, uint8_t green, uint8_t red);

    // A producer that draws into the same bitmap again marks what it drew
    // with a token of its own; while the mark holds, nothing has written to
    // the pixels through this bitmap since, so it may redraw only what
    // changed. A copy carries the mark with the pixels.
    void Seal(uint64_t token) { seal_ = token; }
    uint64_t SealedWith() const { return seal_; }

    DibView View() const {
        return DibView{width_, height_, stride_, pixels_.empty() ? nullptr : pixels_.data()};
    }
    BitmapInfoHeader Header() const { return View().Header(); }

  private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t stride_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t seal_ = 0;
};

}  // namespace wk
