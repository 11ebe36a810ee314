#pragma once
// Turns a V4L2 frame into a 24-bit bottom-up bitmap: RGB24 and BGR24
// directly, everything else through libv4lconvert (which reaches the device
// through the same V4l2Io as the back end).
#include <linux/videodev2.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/capture/v4l2_io.h"
#include "platform/codec/dib.h"

struct v4lconvert_data;

namespace wk {

class V4l2FrameConverter {
  public:
    V4l2FrameConverter(V4l2Io& io, int fd);
    ~V4l2FrameConverter();
    V4l2FrameConverter(const V4l2FrameConverter&) = delete;
    V4l2FrameConverter& operator=(const V4l2FrameConverter&) = delete;

    // frame takes the size of pix; false when the data does not convert.
    bool Convert(const v4l2_pix_format& pix, uint8_t* data, uint32_t size, DibBitmap& frame);

    // Whether frames of pixelFormat turn into bitmaps at all. libv4lconvert
    // has no call that names the source formats it knows, so each format is
    // tried once on a small test frame and the answer kept. The trials have
    // a converter of their own, so they may run beside a streaming Convert.
    bool Converts(uint32_t pixelFormat);

  private:
    bool TryTestFrame(uint32_t pixelFormat);

    V4l2Io& io_;
    int fd_;
    v4lconvert_data* convert_ = nullptr;
    v4lconvert_data* trial_ = nullptr;
    std::vector<uint8_t> scratch_;
    std::map<uint32_t, bool> converts_;
};

}  // namespace wk
