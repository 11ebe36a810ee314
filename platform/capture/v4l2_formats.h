#pragma once
// Helpers of the V4L2 back end shared by its listing and its sources.
#include <linux/videodev2.h>

#include <string>
#include <vector>

#include "platform/capture/media_type.h"
#include "platform/capture/v4l2_io.h"
#include "platform/capture/video_source.h"

namespace wk {

// The formats of the device's current input: pixel formats in driver
// order, each with its frame sizes in driver order (standard sizes within a
// stepwise range) and its frame times.
std::vector<MediaType> EnumerateV4l2MediaTypes(V4l2Io& io, int fd);

int64_t FrameTimeOfFraction(const v4l2_fract& f);
// A fixed-size, NUL-padded text field of a V4L2 structure.
std::string V4l2Text(const uint8_t* field, size_t size);

// True for a node that captures video by streaming (not metadata or output).
bool CanCaptureVideo(const v4l2_capability& cap);
DeviceInfo DeviceInfoFromCapability(const v4l2_capability& cap, const std::string& path);

}  // namespace wk
