#pragma once
// Video4Linux2 capture devices: every "videoN" node of a folder that can
// capture video by streaming, by node number, with the driver's card name as
// friendly name. Frames are converted to 24-bit bottom-up bitmaps through
// libv4lconvert, so YUYV, MJPEG and the other common webcam formats work;
// formats it cannot convert are not listed.
#include <memory>
#include <string>

#include "platform/capture/v4l2_io.h"
#include "platform/capture/video_source.h"

namespace wk {

class V4l2Backend : public DeviceBackend {
  public:
    explicit V4l2Backend(std::string dir = "/dev", std::shared_ptr<V4l2Io> io = SystemV4l2Io());

    std::vector<DeviceInfo> ListDevices() override;
    std::unique_ptr<VideoSource> Open(const DeviceInfo& device, int* error) override;

  private:
    std::string dir_;
    std::shared_ptr<V4l2Io> io_;
};

// Opens one node directly (no listing); nullptr with *error set.
std::unique_ptr<VideoSource> OpenV4l2Device(const std::string& path, std::shared_ptr<V4l2Io> io,
                                            int* error);

}  // namespace wk
