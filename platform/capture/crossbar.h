#pragma once
// The input routing of a TV card, shaped like a crossbar: the device's video
// inputs are the input pins, its one output is the video decoder. A tuner
// input is the tuner connector; composite and S-video inputs are known by
// their names, as TV-card drivers name them ("Composite1", "S-Video 2").
// A device with a single input has no crossbar.
#include <optional>
#include <vector>

#include "platform/capture/video_source.h"

namespace wk {

// Physical connector types of the crossbar pins.
enum PhysConn : int {
    PhysConn_None = 0,
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_RGB = 4,
    PhysConn_Video_YRYBY = 5,
    PhysConn_Video_SerialDigital = 6,
    PhysConn_Video_USB = 11,
    PhysConn_Video_VideoDecoder = 12,
};

PhysConn ConnectorTypeOfInput(const VideoInput& input);

class Crossbar {
  public:
    // nullopt for a device without a choice of inputs.
    static std::optional<Crossbar> Find(VideoSource& source);

    int OutputCount() const { return 1; }
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    PhysConn InputType(int index) const;
    PhysConn OutputType(int index) const {
        return index == 0 ? PhysConn_Video_VideoDecoder : PhysConn_None;
    }
    bool CanRoute(int output, int input) const;
    // Selects the input (while the graph is stopped); a capture result.
    int Route(int output, int input);

  private:
    Crossbar(VideoSource& source, std::vector<VideoInput> inputs)
        : source_(&source), inputs_(std::move(inputs)) {}
    VideoSource* source_;
    std::vector<VideoInput> inputs_;
};

}  // namespace wk
