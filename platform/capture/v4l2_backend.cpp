/*
 * Lists the capture nodes of a folder by asking the driver behind each for its capabilities, and
 * opens a chosen one by its path.
 */
#include "platform/capture/v4l2_backend.h"

#include <linux/videodev2.h>

#include "platform/capture/v4l2_formats.h"

namespace wk {

V4l2Backend::V4l2Backend(std::string dir, std::shared_ptr<V4l2Io> io)
    : dir_(std::move(dir)), io_(std::move(io)) {}

std::vector<DeviceInfo> V4l2Backend::ListDevices() {
    std::vector<DeviceInfo> list;
    for (const std::string& path : io_->ListNodes(dir_)) {
        const int fd = io_->Open(path);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const int r = io_->Ioctl(fd, VIDIOC_QUERYCAP, &cap);
        // Closed before the result is looked at, so no path through the loop keeps the descriptor.
        // A node that cannot be opened or queried is skipped and the listing goes on.
        io_->Close(fd);
        if (r != 0) continue;
        // Metadata and output nodes of the same device are left out.
        if (CanCaptureVideo(cap)) list.push_back(DeviceInfoFromCapability(cap, path));
    }
    return list;
}

std::unique_ptr<VideoSource> V4l2Backend::Open(const DeviceInfo& device, int* error) {
    return OpenV4l2Device(device.path, io_, error);
}

}  // namespace wk
