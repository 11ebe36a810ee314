#pragma once
// The list of capture devices, the stand-in of the system device
// enumerator: the synthetic cameras first (always there, so their indexes
// never move), then the V4L2 devices by node number. A camera's "Device"
// setting is an index into this list.
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/video_source.h"

namespace wk {

class DeviceEnumerator {
  public:
    // The default back ends (DefaultDeviceBackends()).
    DeviceEnumerator();
    explicit DeviceEnumerator(std::vector<std::shared_ptr<DeviceBackend>> backends);

    // Lists the devices again; the constructor lists them once.
    void Refresh();
    int Count() const { return static_cast<int>(devices_.size()); }
    // Device i, 0 <= i < Count().
    const DeviceInfo& Device(int index) const {
        return devices_.at(static_cast<size_t>(index)).info;
    }
    std::vector<std::string> FriendlyNames() const;

    // Opens device i (the capture filter of that device); nullptr with
    // *error set: kCaptureNoDevice for a bad index or a device that went
    // away, kCaptureDeviceBusy, ...
    std::unique_ptr<VideoSource> Open(int index, int* error = nullptr) const;
    // The formats of device i in their stable order (opens it briefly).
    std::vector<MediaType> MediaTypes(int index, int* error = nullptr) const;

  private:
    struct Entry {
        DeviceInfo info;
        std::shared_ptr<DeviceBackend> backend;
    };
    std::vector<std::shared_ptr<DeviceBackend>> backends_;
    std::vector<Entry> devices_;
};

// The back ends a new enumerator uses: the synthetic cameras (count from
// WK_SYNTH_CAMERAS, default 1, at most 16) and V4L2 nodes of WK_V4L2_DIR
// (default "/dev"; "none" leaves V4L2 out). A test may set others.
std::vector<std::shared_ptr<DeviceBackend>> DefaultDeviceBackends();
void SetDefaultDeviceBackends(std::vector<std::shared_ptr<DeviceBackend>> backends);
void ResetDefaultDeviceBackends();

}  // namespace wk
