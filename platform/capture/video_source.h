#pragma once
// A capture device once opened: what a capture filter is to the graph. The
// back ends (V4L2, the synthetic camera, test fakes) implement it; the graph
// drives it from its streaming thread while it streams, and from the
// controlling thread otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/media_type.h"
#include "platform/codec/dib.h"

namespace wk {

enum class DeviceKind { Synthetic, V4l2 };

// One entry of the device list: the friendly name shown to the user and the
// path that opens it again (a device node, or "synthetic:N").
struct DeviceInfo {
    std::string friendlyName;
    std::string path;
    std::string busInfo;
    DeviceKind kind = DeviceKind::V4l2;
};

// One video input of a device (V4L2 input numbering).
struct VideoInput {
    int index = 0;
    std::string name;
    bool tuner = false;
    int tunerIndex = -1;
    uint64_t standards = 0;  // v4l2_std_id bits the input accepts
};

struct VideoStandard {
    uint64_t id = 0;  // v4l2_std_id bits
    std::string name;
    double framesPerSecond = 0;
    int lines = 0;
};

struct TunerInfo {
    std::string name;
    bool lowUnits = false;  // frequencies in 62.5 Hz instead of 62.5 kHz
    uint32_t rangeLow = 0;
    uint32_t rangeHigh = 0;
};

class VideoSource {
  public:
    virtual ~VideoSource() = default;

    virtual const DeviceInfo& Device() const = 0;
    // The device's formats in their stable order. May change after SetInput
    // on devices whose inputs differ.
    virtual std::vector<MediaType> MediaTypes() = 0;
    // Sets pixel format, size and the frame time avgTimePerFrame (0 keeps the
    // device's rate). Only while not streaming. The device may adjust the
    // size; CurrentFormat tells what it took.
    virtual int SetFormat(const MediaType& type) = 0;
    virtual MediaType CurrentFormat() = 0;

    virtual int StartStreaming() = 0;
    // Waits up to timeoutMs for the next frame and stores it in frame as a
    // 24-bit bottom-up bitmap of the current size; sampleTime is seconds of
    // stream time. kCaptureTimeout, kCaptureInterrupted (after Interrupt) or
    // a device failure otherwise.
    virtual int ReadFrame(DibBitmap& frame, double* sampleTime, int timeoutMs) = 0;
    // Makes a waiting ReadFrame return kCaptureInterrupted; thread-safe.
    virtual void Interrupt() = 0;
    virtual void StopStreaming() = 0;

    // Inputs, standards and tuner (V4L2 numbering). A device without them
    // has one input and answers the others with kCaptureNotSupported. After
    // SetInput or SetStandard the format SetFormat chose holds again when
    // the new input still offers it; otherwise the device's own.
    virtual std::vector<VideoInput> Inputs();
    virtual int GetInput(int* index);
    virtual int SetInput(int index);
    virtual std::vector<VideoStandard> Standards();
    virtual int GetStandard(uint64_t* id);
    virtual int SetStandard(uint64_t id);
    virtual int GetTuner(int tuner, TunerInfo* info);
    virtual int GetFrequency(int tuner, uint32_t* frequency);
    virtual int SetFrequency(int tuner, uint32_t frequency);
};

// A family of devices: lists them and opens one.
class DeviceBackend {
  public:
    virtual ~DeviceBackend() = default;
    virtual std::vector<DeviceInfo> ListDevices() = 0;
    // nullptr with *error set (kCaptureDeviceBusy, kCaptureNoDevice, ...).
    virtual std::unique_ptr<VideoSource> Open(const DeviceInfo& device, int* error) = 0;
};

}  // namespace wk
