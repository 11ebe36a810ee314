#pragma once
// An in-process V4L2 driver behind the V4l2Io seam, for tests: the real V4L2
// back end runs on top of it unchanged. Each device has scripted formats,
// inputs (tuner, composite, S-video), standards and a tuner, can refuse a
// format, be busy or vanish after some frames, and records the setting calls
// it gets. Its frames are the synthetic camera's picture in the device's
// pixel format (YUYV, NV12, RGB24, BGR24, GREY or MJPEG).
//
// Like a real driver it takes the offered interval at or below the one asked
// for, and a change of input or standard resets the format: to the first
// size and interval, or on an input with standards to the standard's picture
// (720x576 or 720x480, the default crop) and rate, which S_PARM cannot change.
#include <linux/videodev2.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/synthetic_script.h"
#include "platform/capture/v4l2_io.h"

namespace wk {

struct FakeV4l2Format {
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {{320, 240}, {640, 480}};
    std::vector<v4l2_fract> intervals = {{1, 30}, {1, 25}, {1, 15}, {1, 5}};  // per size
    // A size range (max_width above 0) in place of sizes, as TV inputs offer
    // it; such a format lists no intervals.
    v4l2_frmsize_stepwise range{};
};

struct FakeV4l2Input {
    std::string name = "Camera 0";
    bool tuner = false;
    uint64_t standards = 0;  // 0: no standards (a webcam input)
};

struct FakeV4l2Config {
    std::string card = "Fake Camera";
    std::string busInfo = "platform:fake";
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeV4l2Format> formats = {FakeV4l2Format{}};
    std::vector<FakeV4l2Input> inputs = {FakeV4l2Input{}};
    bool timePerFrame = true;
    uint32_t frequencyLow = 44 * 16;  // 62.5 kHz units
    uint32_t frequencyHigh = 958 * 16;

    // Failures: an errno for the call, 0 for none.
    int openError = 0;
    int setFormatError = 0;
    int streamOnError = 0;
    // The device disappears after delivering this many frames (-1 never).
    int64_t vanishAfterFrames = -1;
    // Frames at the set rate (true) or as fast as they are asked for.
    bool paced = true;
    SyntheticScript script = [] {
        SyntheticScript s;
        s.overlay = false;
        return s;
    }();
};

class FakeV4l2Io : public V4l2Io {
  public:
    // path is a node name below a folder of one's choosing ("/fake/video0").
    void AddDevice(const std::string& path, FakeV4l2Config config);
    // The device vanishes now: calls on it fail with ENODEV, it is no more
    // listed and cannot be opened.
    void Unplug(const std::string& path);
    // Setting calls so far: "S_FMT YUYV 640x480", "S_PARM 1/25", "S_INPUT 1",
    // "S_STD 0x000000ff", "S_FREQUENCY 0 1234", "STREAMON", "STREAMOFF".
    std::vector<std::string> Calls(const std::string& path);
    int OpenHandles(const std::string& path);
    int64_t FramesDelivered(const std::string& path);
    int CurrentInput(const std::string& path);

    std::vector<std::string> ListNodes(const std::string& dir) override;
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, int64_t offset) override;
    void Unmap(void* address, size_t length) override;
    int Wait(int fd, int wakeFd, int timeoutMs) override;

  private:
    struct Device;
    Device* DeviceOf(int fd);
    int IoctlLocked(Device& d, int fd, unsigned long request, void* arg);
    int DeviceIoctl(Device& d, int fd, unsigned long request, void* arg);
    int FormatIoctl(Device& d, int fd, unsigned long request, void* arg);
    int StreamIoctl(Device& d, int fd, unsigned long request, void* arg);
    int TvIoctl(Device& d, unsigned long request, void* arg);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Device>> devices_;
    std::map<int, std::shared_ptr<Device>> handles_;
    int nextFd_ = 0x40000000;
};

}  // namespace wk
