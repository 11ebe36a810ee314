/*
 * Converts captured frames to 24-bit bitmaps, copying the two plain RGB layouts itself and giving
 * the rest to libv4lconvert. The library's device requests come back through callbacks into the
 * V4l2Io object. Whether a format is convertible is found by running a small made-up frame through
 * a second library instance, kept apart from the streaming one because an instance carries state.
 */
#include "platform/capture/v4l2_convert.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <cerrno>
#include <cstring>

#include "platform/image/jpeg_codec.h"

namespace wk {
namespace {

// The Ioctl of V4l2Io reports failure as a negative error number, while the library expects the
// system call's manner: -1 with errno set. priv is the V4l2Io given when the converter was
// created.
int ConvertIoctl(void* priv, int fd, unsigned long request, void* arg) {
    const int r = static_cast<V4l2Io*>(priv)->Ioctl(fd, request, arg);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    return 0;
}

// Frames are handed to the converter in memory, so reading from the device through it is refused,
// as is writing.
ssize_t ConvertNoRead(void*, int, void*, size_t) {
    errno = EINVAL;
    return -1;
}

ssize_t ConvertNoWrite(void*, int, const void*, size_t) {
    errno = EINVAL;
    return -1;
}

libv4l_dev_ops MakeConvertOps() {
    libv4l_dev_ops ops{};
    ops.ioctl = ConvertIoctl;
    ops.read = ConvertNoRead;
    ops.write = ConvertNoWrite;
    return ops;
}

// Lives at namespace scope because converters are given its address and go on using it after their
// creation.
const libv4l_dev_ops kConvertOps = MakeConvertOps();

bool DirectFormat(uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_BGR24 || pixelFormat == V4L2_PIX_FMT_RGB24;
}

// A blank test frame with rows of four bytes a pixel and twice the rows, so
// no layout libv4lconvert knows reads past its end; (M)JPEG needs a real
// picture.
constexpr uint32_t kTestSide = 16;
constexpr uint32_t kTestStride = kTestSide * 4;

// A blank frame is 64 * 16 * 2 = 2048 bytes. For JPEG formats a grey picture is encoded, and an
// empty result means that the encoding failed.
std::vector<uint8_t> TestFrame(uint32_t pixelFormat) {
    if (pixelFormat != V4L2_PIX_FMT_MJPEG && pixelFormat != V4L2_PIX_FMT_JPEG)
        return std::vector<uint8_t>(size_t{kTestStride} * kTestSide * 2, 0);
    DibBitmap picture(kTestSide, kTestSide);
    picture.Fill(0x80, 0x80, 0x80);
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(RowsOfDib(picture.View()), 90, &jpeg)) jpeg.clear();
    return jpeg;
}

}  // namespace

// Only a reference to io is kept, so io must outlive this object, and fd must stay open while it
// converts. If creation fails, convert_ is null and the direct formats still work.
V4l2FrameConverter::V4l2FrameConverter(V4l2Io& io, int fd)
    : io_(io), fd_(fd), convert_(v4lconvert_create_with_dev_ops(fd, &io, &kConvertOps)) {}

V4l2FrameConverter::~V4l2FrameConverter() {
    if (convert_) v4lconvert_destroy(convert_);
    if (trial_) v4lconvert_destroy(trial_);
}

// The bitmap is resized first, so after a false return it has the new size but no valid picture.
bool V4l2FrameConverter::Convert(const v4l2_pix_format& pix, uint8_t* data, uint32_t size,
                                 DibBitmap& frame) {
    const auto w = static_cast<int32_t>(pix.width);
    const auto h = static_cast<int32_t>(pix.height);
    frame.SetSize(w, h);
    const size_t row = static_cast<size_t>(w) * 3;
    // The last row needs only its pixels, not the full stride: 640 x 480 with a stride of 2048
    // needs 2048 * 479 + 1920 = 982912 bytes. A direct format that fails the test goes on to the
    // library.
    if (DirectFormat(pix.pixelformat) && pix.bytesperline >= row &&
        size >= static_cast<size_t>(pix.bytesperline) * static_cast<size_t>(h - 1) + row) {
        // The bitmap stores blue first, so BGR24 rows are copied as they are and RGB24 swaps its
        // outer bytes.
        const bool swap = pix.pixelformat == V4L2_PIX_FMT_RGB24;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = data + static_cast<size_t>(y) * pix.bytesperline;
            uint8_t* dst = frame.ScanLine(y);
            if (!swap) {
                std::memcpy(dst, src, row);
                continue;
            }
            for (size_t x = 0; x < row; x += 3) {
                dst[x] = src[x + 2];
                dst[x + 1] = src[x + 1];
                dst[x + 2] = src[x];
            }
        }
        return true;
    }
    if (!convert_) return false;
    v4l2_format src{};
    src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    src.fmt.pix = pix;
    v4l2_format dest = src;
    dest.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    dest.fmt.pix.bytesperline = static_cast<uint32_t>(row);
    dest.fmt.pix.sizeimage = static_cast<uint32_t>(row * static_cast<size_t>(h));
    // The library writes rows from the top without padding, whereas the bitmap is bottom-up, hence
    // the buffer and the copy by ScanLine. It is a member so that its memory is reused from frame
    // to frame.
    scratch_.resize(row * static_cast<size_t>(h));
    const int n = v4lconvert_convert(convert_, &src, &dest, data, static_cast<int>(size),
                                     scratch_.data(), static_cast<int>(scratch_.size()));
    // Catches both a negative error result and an output shorter than a whole picture.
    if (n < static_cast<int>(scratch_.size())) return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(frame.ScanLine(y), scratch_.data() + row * static_cast<size_t>(y), row);
    return true;
}

bool V4l2FrameConverter::Converts(uint32_t pixelFormat) {
    if (DirectFormat(pixelFormat)) return true;
    // libv4lconvert takes the hue scale from the format's HSV encoding, which
    // a driver may leave at 0 (vivid does once an RGB format was set) while
    // it sends hue in 256 steps where 180 are read: wrong colours.
    if (pixelFormat == V4L2_PIX_FMT_HSV24 || pixelFormat == V4L2_PIX_FMT_HSV32) return false;
    auto it = converts_.find(pixelFormat);
    // A negative answer is kept as well, so a format is tried once in the life of the converter.
    if (it == converts_.end()) it = converts_.emplace(pixelFormat, TryTestFrame(pixelFormat)).first;
    return it->second;
}

bool V4l2FrameConverter::TryTestFrame(uint32_t pixelFormat) {
    // Created at the first trial; formats answered without a trial do not need it.
    if (!trial_) trial_ = v4lconvert_create_with_dev_ops(fd_, &io_, &kConvertOps);
    if (!trial_) return false;
    std::vector<uint8_t> frame = TestFrame(pixelFormat);
    if (frame.empty()) return false;
    v4l2_format src{};
    src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    src.fmt.pix.pixelformat = pixelFormat;
    src.fmt.pix.width = kTestSide;
    src.fmt.pix.height = kTestSide;
    src.fmt.pix.field = V4L2_FIELD_NONE;
    // The wide stride matches the blank frame, so packed layouts of up to four bytes a pixel find
    // full rows.
    src.fmt.pix.bytesperline = kTestStride;
    src.fmt.pix.sizeimage = static_cast<uint32_t>(frame.size());
    v4l2_format dest = src;
    dest.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    dest.fmt.pix.bytesperline = kTestSide * 3;
    dest.fmt.pix.sizeimage = kTestSide * kTestSide * 3;
    std::vector<uint8_t> out(dest.fmt.pix.sizeimage);
    const int n =
        v4lconvert_convert(trial_, &src, &dest, frame.data(), static_cast<int>(frame.size()),
                           out.data(), static_cast<int>(out.size()));
    // Success means a complete picture of 16 * 16 * 3 = 768 bytes; the pixel values are not
    // checked.
    return n >= static_cast<int>(out.size());
}

}  // namespace wk
