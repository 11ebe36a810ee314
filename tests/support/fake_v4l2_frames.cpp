/*
 * Turns the synthetic camera's picture into the bytes a V4L2 device would deliver. FakeFrame draws
 * the picture, then encodes it as JPEG, hands it to StoreNv12 or converts it row by row.
 * FakeFrameStride and FakeFrameSize give the layout that the format answers report and that the
 * raw conversions write, so a change to one side needs the same change to the other. The picture's
 * pixels lie in the order blue, green, red.
 */
#include "tests/support/fake_v4l2_frames.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/capture/synthetic_pattern.h"
#include "platform/image/jpeg_codec.h"

namespace wk {
namespace {

// Needed for chroma above all: pure blue gives U = 256, and pure red V = 256, which would wrap to
// 0 in a byte.
uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Full-range BT.601, the YUV that libv4lconvert turns back into RGB.
int Luma(int r, int g, int b) {
    // The weights add up to 256, so white stays 255 and black 0; the 128 rounds to nearest.
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}
int ChromaU(int r, int g, int b) {
    // The weights add up to zero, so a grey pixel gives exactly 128, the neutral value.
    return ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128;
}
int ChromaV(int r, int g, int b) {
    return ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128;
}

// Full-size luma, then U and V of each 2x2 block side by side.
void StoreNv12(const DibBitmap& picture, uint8_t* out) {
    const int32_t w = picture.Width();
    const int32_t h = picture.Height();
    // The chroma plane follows the w * h luma bytes directly, without padding.
    uint8_t* uv = out + static_cast<size_t>(w) * h;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = picture.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                Clamp(Luma(src[3 * x + 2], src[3 * x + 1], src[3 * x]));
    }
    for (int32_t y = 0; y < h; y += 2)
        for (int32_t x = 0; x < w; x += 2) {
            // n counts the pixels really in the block. At the right or bottom edge of an odd size
            // that is 2 or 1 instead of 4, and the average stays right.
            int r = 0, g = 0, b = 0, n = 0;
            for (int32_t dy = 0; dy < 2 && y + dy < h; ++dy)
                for (int32_t dx = 0; dx < 2 && x + dx < w; ++dx, ++n) {
                    const uint8_t* p = picture.ScanLine(y + dy) + 3 * (x + dx);
                    b += p[0], g += p[1], r += p[2];
                }
            *uv++ = Clamp(ChromaU(r / n, g / n, b / n));
            *uv++ = Clamp(ChromaV(r / n, g / n, b / n));
        }
}

}  // namespace

// Bytes per line; for NV12 that is the luma line. MJPEG has no fixed lines and gives 0, and
// formats not listed count as three bytes per pixel.
uint32_t FakeFrameStride(uint32_t pf, uint32_t width) {
    switch (pf) {
        case V4L2_PIX_FMT_YUYV:
            return width * 2;
        case V4L2_PIX_FMT_GREY:
        case V4L2_PIX_FMT_NV12:
            return width;
        case V4L2_PIX_FMT_MJPEG:
            return 0;
        default:
            return width * 3;
    }
}

uint32_t FakeFrameSize(uint32_t pf, uint32_t width, uint32_t height) {
    // Room for a compressed frame, not its real length: 320x240 gives 230400 + 4096 = 234496
    // bytes.
    if (pf == V4L2_PIX_FMT_MJPEG) return width * height * 3 + 4096;
    // Chroma blocks round up for odd sizes, as StoreNv12 writes them: 5x3 takes 15 + 2 * 3 * 2 =
    // 27 bytes.
    if (pf == V4L2_PIX_FMT_NV12) return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
    return FakeFrameStride(pf, width) * height;
}

// The raw formats write without looking at the buffer's length, so it must hold at least
// FakeFrameSize bytes for the picture's size.
uint32_t FakeFrame(DibBitmap& picture, const SyntheticScript& script, int64_t n, double fps,
                   uint32_t pf, std::vector<uint8_t>& buffer) {
    DrawSyntheticFrame(picture, script, n, fps, 0, std::chrono::system_clock::time_point{});
    const int32_t w = picture.Width();
    const int32_t h = picture.Height();
    if (pf == V4L2_PIX_FMT_MJPEG) {
        std::vector<uint8_t> jpeg;
        // A frame that cannot be encoded or does not fit gives 0 bytes and leaves the buffer
        // untouched.
        if (!EncodeJpeg(RowsOfDib(picture.View()), 90, &jpeg) || jpeg.size() > buffer.size())
            return 0;
        std::memcpy(buffer.data(), jpeg.data(), jpeg.size());
        return static_cast<uint32_t>(jpeg.size());
    }
    if (pf == V4L2_PIX_FMT_NV12) {
        StoreNv12(picture, buffer.data());
        return FakeFrameSize(pf, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    }
    const uint32_t stride = FakeFrameStride(pf, static_cast<uint32_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = picture.ScanLine(y);
        uint8_t* dst = buffer.data() + static_cast<size_t>(stride) * y;
        for (int32_t x = 0; x < w; ++x) {
            const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
            switch (pf) {
                case V4L2_PIX_FMT_YUYV:
                    dst[2 * x] = Clamp(Luma(r, g, b));
                    // Two pixels share one U and one V, taken from their average colour. The even
                    // pixel writes both: x = 2 fills bytes 4 (Y), 5 (U) and 7 (V), and x = 3 adds
                    // its Y at byte 6.
                    if ((x & 1) == 0 && x + 1 < w) {
                        const int x1 = x + 1;
                        const int b2 = (b + src[3 * x1]) / 2, g2 = (g + src[3 * x1 + 1]) / 2,
                                  r2 = (r + src[3 * x1 + 2]) / 2;
                        dst[2 * x + 1] = Clamp(ChromaU(r2, g2, b2));
                        dst[2 * x + 3] = Clamp(ChromaV(r2, g2, b2));
                    }
                    break;
                case V4L2_PIX_FMT_GREY:
                    dst[x] = Clamp(Luma(r, g, b));
                    break;
                case V4L2_PIX_FMT_RGB24:
                    dst[3 * x] = static_cast<uint8_t>(r);
                    dst[3 * x + 1] = static_cast<uint8_t>(g);
                    dst[3 * x + 2] = static_cast<uint8_t>(b);
                    break;
                // BGR24 and formats not listed, matching the three bytes per pixel of
                // FakeFrameStride.
                default:
                    dst[3 * x] = static_cast<uint8_t>(b);
                    dst[3 * x + 1] = static_cast<uint8_t>(g);
                    dst[3 * x + 2] = static_cast<uint8_t>(r);
                    break;
            }
        }
    }
    return stride * static_cast<uint32_t>(h);
}

}  // namespace wk
