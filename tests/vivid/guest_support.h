// Shared steps of the tests inside the machine: the vivid instances found
// through our device enumerator, a capture graph built on one of them the
// way the camera apply builds it, the driver's picture set to a known
// pattern, and frames collected from the graph's streaming thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/capture/capture_graph.h"
#include "platform/capture/device_enumerator.h"
#include "platform/codec/dib.h"

namespace wk::vivid {

// The instances the host's module parameters make.
inline constexpr int kTvCard = 0;   // webcam, TV, S-Video and HDMI inputs, every node kind
inline constexpr int kWebcam = 1;   // one webcam input, capture node only
inline constexpr int kNoTuner = 2;  // S-Video and HDMI inputs, no tuner

// vivid puts a TV channel every 6 MHz from 49.25 MHz; 62.5 kHz units.
inline constexpr uint32_t kChannel = 61 * 16 + 4;  // 61.25 MHz

// Index of the first input of a vivid instance whose name begins with prefix
// ("TV", "S-Video"), as the driver numbers them; -1 when none.
int InputIndex(int instance, const std::string& prefix);

// The enumerator's index of an instance, found by the driver's bus name; -1
// when it is not listed.
int DeviceIndexOf(const DeviceEnumerator& devices, int instance);

// A graph holding the instance's device (the capture filter set, nothing
// streaming yet). Fails the test when the device cannot be opened.
struct VividGraph {
    DeviceEnumerator devices;
    CaptureGraph graph;
    int index = -1;
    VideoSource& source() { return *graph.Source(); }
};
std::unique_ptr<VividGraph> GraphOn(int instance);

// The tuner of the source's tuner input; -1 when it has none.
int TunerOf(VideoSource& source);

// Horizontal colour bars and no on-screen text on every input of the
// instance, so pictures can be checked band by band.
void ShowBars(int instance);

// The first media type of the list with that pixel format and size; the
// returned type has width 0 when there is none.
MediaType FindType(const std::vector<MediaType>& types, uint32_t pixelFormat, int width,
                   int height);

struct Captured {
    int error = 0;  // Run's result, or the code the error handler got
    std::vector<DibBitmap> frames;
    std::vector<double> times;        // sample times, seconds
    std::vector<uint64_t> sequences;  // the graph's frame numbers
    std::vector<uint32_t> strides;    // row strides of the bitmaps handed out
    bool handlerAfterStop = false;    // a frame arrived after Stop returned
};
// Runs the graph until the frame handler has seen count frames (each within
// timeoutMs), stops it, and watches that no frame follows the stop.
Captured RunGraph(CaptureGraph& graph, int count, int timeoutMs = 5000);

// Checks that the stream times start at 0, rise, and step by about the
// frame time on average. vivid stamps frames with the machine's clock, so
// single steps jitter and a busy machine may drop a frame; the exact rate
// is checked through the driver's own setting instead.
void ExpectFrameSpacing(const std::vector<double>& times, double seconds);

// A table of cases on an instance that shows the bars.
template <class Case, int Instance>
class BarsCases : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { ShowBars(Instance); }
};

// Names parameterised cases after their table entry's name field.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

}  // namespace wk::vivid
