#pragma once
// The synthetic camera: always listed, so the program works without a
// camera and tests see the same pictures every run.
#include <memory>
#include <vector>

#include "platform/capture/synthetic_script.h"
#include "platform/capture/video_source.h"

namespace wk {

// Sizes offered, in list order, each at any rate from 60 frames a second
// down to one frame in 10 s (default 25).
std::vector<MediaType> SyntheticMediaTypes();

// Opens camera number (1-based) with script. The frame counter runs from
// the opening and goes on across stops; frames come at the set rate unless
// the script says "fast".
std::unique_ptr<VideoSource> OpenSyntheticCamera(int cameraNumber, const SyntheticScript& script);

class SyntheticBackend : public DeviceBackend {
  public:
    // count cameras named "Synthetic Camera 1".., scripts from the environment.
    explicit SyntheticBackend(int count = 1);
    // Cameras with the given scripts (camera i + 1 gets scripts[i]).
    explicit SyntheticBackend(std::vector<SyntheticScript> scripts);

    std::vector<DeviceInfo> ListDevices() override;
    std::unique_ptr<VideoSource> Open(const DeviceInfo& device, int* error) override;

  private:
    std::vector<SyntheticScript> scripts_;
    bool fromEnvironment_ = false;
};

}  // namespace wk
