#pragma once
// JPEG through libjpeg(-turbo): baseline JFIF, 4:2:0, as cjpeg writes it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_rows.h"

namespace wk {

// quality 1..100 (clamped). False with *error set on failure.
bool EncodeJpeg(const ImageRows& image, int quality, std::vector<uint8_t>* out,
                std::string* error = nullptr);

// The largest picture read: the largest frame the program records (the
// encoder's bound). Larger headers are refused before any allocation.
constexpr int32_t kMaxPictureSide = 16384;
// libjpeg's own memory for one decoding (whole-picture coefficient buffers
// of progressive files).
constexpr long kMaxJpegDecoderMemory = 256L * 1024 * 1024;

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int components = 0;           // 1 grey, 3 RGB
    std::vector<uint8_t> pixels;  // top-down, no row padding
};

// Decodes to grey or RGB. A corrupt or cut file, or one above
// kMaxPictureSide, is an error. With minWidth/minHeight above 0 the decoder may
// scale down by 2, 4 or 8 while the picture stays at least that large.
bool DecodeJpeg(const uint8_t* data, size_t size, bool gray, DecodedImage* out,
                int32_t minWidth = 0, int32_t minHeight = 0, std::string* error = nullptr);

}  // namespace wk
