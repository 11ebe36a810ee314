#pragma once
// One opened V4L2 device (the back end's files only): formats, streaming
// with mmap buffers, conversion to bottom-up BGR, inputs, standards and
// tuner.
#include <linux/videodev2.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/capture/v4l2_convert.h"
#include "platform/capture/v4l2_io.h"
#include "platform/capture/video_source.h"

namespace wk {

class V4l2Source : public VideoSource {
  public:
    V4l2Source(std::shared_ptr<V4l2Io> io, int fd, DeviceInfo device);
    ~V4l2Source() override;

    const DeviceInfo& Device() const override { return device_; }
    std::vector<MediaType> MediaTypes() override;
    int SetFormat(const MediaType& type) override;
    MediaType CurrentFormat() override;

    int StartStreaming() override;
    int ReadFrame(DibBitmap& frame, double* sampleTime, int timeoutMs) override;
    void Interrupt() override;
    void StopStreaming() override;

    std::vector<VideoInput> Inputs() override;
    int GetInput(int* index) override;
    int SetInput(int index) override;
    std::vector<VideoStandard> Standards() override;
    int GetStandard(uint64_t* id) override;
    int SetStandard(uint64_t id) override;
    int GetTuner(int tuner, TunerInfo* info) override;
    int GetFrequency(int tuner, uint32_t* frequency) override;
    int SetFrequency(int tuner, uint32_t frequency) override;

  private:
    struct Buffer {
        void* address;
        size_t length;
    };

    // One ioctl as a capture result.
    int Call(unsigned long request, void* arg);
    int ApplyFormat(const MediaType& type);
    // A new input or standard: the driver has reset the format, so the
    // chosen one is set again when the device still offers it.
    void FormatReset();
    uint32_t TunerType(int tuner);
    void DrainWake();
    void ReleaseBuffers();

    std::shared_ptr<V4l2Io> io_;
    int fd_;
    int wakeFd_ = -1;
    DeviceInfo device_;
    V4l2FrameConverter convert_;
    v4l2_format format_{};
    std::optional<MediaType> chosen_;  // the format and rate SetFormat was given last
    std::vector<MediaType> types_;
    bool typesKnown_ = false;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    int64_t firstStamp_ = -1;
    int badFrames_ = 0;
};

}  // namespace wk
