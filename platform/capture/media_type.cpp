/*
 * Converts between frame rates and 100-ns frame times, and between V4L2 pixel formats and the
 * compression code and bit count of a bitmap header.
 */
#include "platform/capture/media_type.h"

#include <linux/videodev2.h>

#include <cmath>

namespace wk {

int64_t FrameTimeFromFps(double fps) {
    // Written as a negation so that NaN also gives 0 instead of reaching the division.
    if (!(fps > 0)) return 0;
    // Rounds to the nearest unit: 30 fps gives 333333 and 29.97 gives 333667, so converting back
    // is close but not always exact.
    return static_cast<int64_t>(
        std::nearbyint(static_cast<double>(kFrameTimeUnitsPerSecond) / fps));
}

double FpsFromFrameTime(int64_t frameTime) {
    return frameTime > 0
               ? static_cast<double>(kFrameTimeUnitsPerSecond) / static_cast<double>(frameTime)
               : 0.0;
}

BitmapInfoHeader MediaType::BitmapHeader() const {
    BitmapInfoHeader h = MakeDibHeader(width, height, compression);
    // The format's own bit count replaces the one from MakeDibHeader, and the image size is
    // computed from that same count to keep the two fields consistent.
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biSizeImage = static_cast<uint32_t>(DibImageSize(width, height, bitCount));
    return h;
}

std::string MediaType::CompressionName() const {
    return CompressionText(compression);
}

std::string CompressionText(uint32_t compression) {
    switch (compression) {
        case 0:
            return "RGB";
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return "BITFIELDS";
        default:
            return FourCCToText(compression);
    }
}

// Both output pointers must be valid. A format missing from the table passes through as its own
// compression code with 16 bits, so it can still be listed and named.
void DescribePixelFormat(uint32_t f, uint32_t* compression, int* bitCount) {
    struct Row {
        uint32_t v4l2;
        uint32_t compression;
        int bits;
    };
    // RGB565 carries 3 (BITFIELDS) because a 16-bit bitmap with code 0 means 5-5-5 by convention,
    // which is why RGB555 has 0. The byte order of the RGB formats is lost here; pixelFormat still
    // tells them apart.
    static const Row kRows[] = {
        {V4L2_PIX_FMT_YUYV, MakeFourCC('Y', 'U', 'Y', '2'), 16},
        {V4L2_PIX_FMT_UYVY, MakeFourCC('U', 'Y', 'V', 'Y'), 16},
        {V4L2_PIX_FMT_YVYU, MakeFourCC('Y', 'V', 'Y', 'U'), 16},
        {V4L2_PIX_FMT_MJPEG, MakeFourCC('M', 'J', 'P', 'G'), 24},
        {V4L2_PIX_FMT_JPEG, MakeFourCC('M', 'J', 'P', 'G'), 24},
        {V4L2_PIX_FMT_RGB24, 0, 24},
        {V4L2_PIX_FMT_BGR24, 0, 24},
        {V4L2_PIX_FMT_RGB32, 0, 32},
        {V4L2_PIX_FMT_BGR32, 0, 32},
        {V4L2_PIX_FMT_XRGB32, 0, 32},
        {V4L2_PIX_FMT_XBGR32, 0, 32},
        {V4L2_PIX_FMT_ARGB32, 0, 32},
        {V4L2_PIX_FMT_ABGR32, 0, 32},
        {V4L2_PIX_FMT_RGB565, 3, 16},
        {V4L2_PIX_FMT_RGB555, 0, 16},
        {V4L2_PIX_FMT_NV12, MakeFourCC('N', 'V', '1', '2'), 12},
        {V4L2_PIX_FMT_NV21, MakeFourCC('N', 'V', '2', '1'), 12},
        {V4L2_PIX_FMT_YUV420, MakeFourCC('I', '4', '2', '0'), 12},
        {V4L2_PIX_FMT_YVU420, MakeFourCC('Y', 'V', '1', '2'), 12},
        {V4L2_PIX_FMT_GREY, MakeFourCC('Y', '8', '0', '0'), 8},
    };
    for (const Row& r : kRows) {
        if (r.v4l2 == f) {
            *compression = r.compression;
            *bitCount = r.bits;
            return;
        }
    }
    *compression = f;
    *bitCount = 16;
}

}  // namespace wk
