#pragma once
// Capture formats as a device offers them: one entry per pixel format and
// frame size, in an order that never changes for the same device, because
// the settings keep a format as its index in this list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codec/dib.h"

namespace wk {

// Frame times are in 100-ns units, as the settings and the compressor use them.
inline constexpr int64_t kFrameTimeUnitsPerSecond = 10000000;

// Round(10,000,000 / fps); 0 for a rate of 0 or less.
int64_t FrameTimeFromFps(double fps);
double FpsFromFrameTime(int64_t frameTime);

// Which kind of format block a media type carries. The capture stand-in
// reports every device format as VideoInfo; the others exist for callers
// that must list any kind.
enum class FormatType { VideoInfo, VideoInfo2, None };

struct MediaType {
    uint32_t pixelFormat = 0;  // the device's own code (a V4L2 FourCC)
    uint32_t compression = 0;  // bitmap header code: 0 RGB, else a FourCC ("YUY2", "MJPG")
    int bitCount = 24;
    int32_t width = 0;
    int32_t height = 0;
    FormatType formatType = FormatType::VideoInfo;
    // The frame time asked for (set it before SetFormat) and the range the
    // device offers; frameTimes lists discrete choices, fastest first, and is
    // empty when any time in the range will do.
    int64_t avgTimePerFrame = 0;
    int64_t minTimePerFrame = 0;
    int64_t maxTimePerFrame = 0;
    std::vector<int64_t> frameTimes;

    // The 40-byte bitmap header of the format (size, bit count, compression).
    BitmapInfoHeader BitmapHeader() const;
    // "RGB", "RLE8", "RLE4", "BITFIELDS" for codes 0-3, else the FourCC text.
    std::string CompressionName() const;
    bool SameFormat(const MediaType& o) const {
        return pixelFormat == o.pixelFormat && width == o.width && height == o.height;
    }
};

// The bitmap header code and bit count that stand for a V4L2 pixel format
// ("YUY2" 16 for YUYV, 0 24 for RGB24, "MJPG" 24 for MJPEG, ...).
void DescribePixelFormat(uint32_t v4l2PixelFormat, uint32_t* compression, int* bitCount);

// "RGB", "RLE8", "RLE4", "BITFIELDS" for the plain formats, else the FourCC.
std::string CompressionText(uint32_t compression);

}  // namespace wk
