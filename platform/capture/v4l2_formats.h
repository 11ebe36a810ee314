#pragma once
// Helpers of the V4L2 back end shared by its listing and its sources.
#include <linux/videodev2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/capture/media_type.h"
#include "platform/capture/v4l2_io.h"
#include "platform/capture/video_source.h"

namespace wk {

// The formats of the device's current input: the pixel formats converts
// accepts, in driver order, each with its frame sizes in driver order
// (within a stepwise range: common sizes and the input's own picture size)
// and its frame times.
std::vector<MediaType> EnumerateV4l2MediaTypes(V4l2Io& io, int fd,
                                               const std::function<bool(uint32_t)>& converts);

// The picture size of the current input and standard, as the driver's
// default crop rectangle gives it; false when the driver has none.
bool NativePictureSize(V4l2Io& io, int fd, uint32_t* width, uint32_t* height);

int64_t FrameTimeOfFraction(const v4l2_fract& f);
// The simplest fraction of seconds that FrameTimeOfFraction turns back into
// frameTime (1/30 for 333333, 100/2997 for 333667).
v4l2_fract FractionOfFrameTime(int64_t frameTime);
// The interval to ask for frameTime with the format pix: the nearest of
// the discrete intervals the driver lists for it, exactly as listed, else
// FractionOfFrameTime.
v4l2_fract FrameIntervalFor(V4l2Io& io, int fd, const v4l2_pix_format& pix, int64_t frameTime);
// A fixed-size, NUL-padded text field of a V4L2 structure.
std::string V4l2Text(const uint8_t* field, size_t size);

// True for a node that captures video by streaming (not metadata or output).
bool CanCaptureVideo(const v4l2_capability& cap);
DeviceInfo DeviceInfoFromCapability(const v4l2_capability& cap, const std::string& path);

}  // namespace wk
