/*
 * Builds one flat device list from several back ends and opens devices by their position in it.
 * Each entry keeps the back end that listed it, so Open goes straight to the right one. The
 * defaults come from the environment unless a replacement list was set, and that replacement is
 * shared by the process under a mutex.
 */
#include "platform/capture/device_enumerator.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/capture/capture_error.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/capture/v4l2_backend.h"

namespace wk {
namespace {

std::mutex g_defaultsMutex;
// Unset means "build from the environment"; a set but empty list means no back ends at all.
std::optional<std::vector<std::shared_ptr<DeviceBackend>>> g_defaults;

// Unset, empty, malformed or negative values give 1, and large ones are capped: "0" gives 0, "3x"
// gives 1, "20" gives 16.
int SyntheticCount() {
    const char* s = std::getenv("WK_SYNTH_CAMERAS");
    if (!s || !*s) return 1;
    char* end = nullptr;
    const long n = std::strtol(s, &end, 10);
    if (*end || n < 0) return 1;
    return static_cast<int>(n > 16 ? 16 : n);
}

}  // namespace

std::vector<std::shared_ptr<DeviceBackend>> DefaultDeviceBackends() {
    {
        std::lock_guard lock(g_defaultsMutex);
        if (g_defaults) return *g_defaults;
    }
    std::vector<std::shared_ptr<DeviceBackend>> list;
    list.push_back(std::make_shared<SyntheticBackend>(SyntheticCount()));
    const char* dir = std::getenv("WK_V4L2_DIR");
    const std::string d = dir && *dir ? dir : "/dev";
    if (d != "none") list.push_back(std::make_shared<V4l2Backend>(d));
    return list;
}

void SetDefaultDeviceBackends(std::vector<std::shared_ptr<DeviceBackend>> backends) {
    std::lock_guard lock(g_defaultsMutex);
    g_defaults = std::move(backends);
}

void ResetDefaultDeviceBackends() {
    std::lock_guard lock(g_defaultsMutex);
    g_defaults.reset();
}

DeviceEnumerator::DeviceEnumerator() : DeviceEnumerator(DefaultDeviceBackends()) {}

DeviceEnumerator::DeviceEnumerator(std::vector<std::shared_ptr<DeviceBackend>> backends)
    : backends_(std::move(backends)) {
    Refresh();
}

void DeviceEnumerator::Refresh() {
    // Indexes and references from Device() taken before this call no longer hold. Back ends are
    // listed in their given order, which fixes the index ranges.
    devices_.clear();
    for (const auto& b : backends_)
        for (auto& info : b->ListDevices()) devices_.push_back({std::move(info), b});
}

std::vector<std::string> DeviceEnumerator::FriendlyNames() const {
    std::vector<std::string> names;
    for (const Entry& e : devices_) names.push_back(e.info.friendlyName);
    return names;
}

std::unique_ptr<VideoSource> DeviceEnumerator::Open(int index, int* error) const {
    if (index < 0 || index >= Count()) {
        if (error) *error = kCaptureNoDevice;
        return nullptr;
    }
    const Entry& e = devices_[static_cast<size_t>(index)];
    int err = kCaptureOk;
    auto source = e.backend->Open(e.info, &err);
    // A back end that returns no source but reports no error still yields a failure code, so
    // callers can rely on the result alone.
    if (error) *error = source ? kCaptureOk : (err ? err : kCaptureNoDevice);
    return source;
}

std::vector<MediaType> DeviceEnumerator::MediaTypes(int index, int* error) const {
    auto source = Open(index, error);
    return source ? source->MediaTypes() : std::vector<MediaType>();
}

}  // namespace wk
