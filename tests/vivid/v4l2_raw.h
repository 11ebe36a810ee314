// Direct V4L2 calls the tests use to look at the driver behind the back
// end's back: what it offers, what state it is left in, and the driver's own
// controls (test pattern, on-screen text) that no program API has.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wk::vivid {

class Fd {
  public:
    explicit Fd(const std::string& path);
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// ioctl that retries on EINTR; returns 0 or errno.
int Ioctl(int fd, unsigned long request, void* arg);

// One video node of a vivid instance that captures video.
struct VividNode {
    std::string path;   // "/dev/videoN"
    int instance = -1;  // N of "platform:vivid-00N"
    std::string card;
};

// Every /dev/video* node of a vivid instance whose own capabilities include
// all of caps, ordered by instance.
std::vector<VividNode> VividNodes(uint32_t caps);
std::vector<VividNode> VividCaptureNodes();  // video capture by streaming
std::string NodeOf(int instance);            // the capture node of an instance

struct RawFormat {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t num = 0, den = 0;  // frame interval num/den seconds
};
// What the driver offers on its current input, in the driver's order:
// every pixel format, its discrete sizes and their discrete intervals.
std::vector<RawFormat> RawFormats(int fd);

struct RawInput {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    uint32_t status = 0;
    uint64_t stds = 0;
};
std::vector<RawInput> RawInputs(int fd);
int CurrentInput(int fd);
uint64_t CurrentStd(int fd);
uint32_t CurrentFrequency(int fd);  // 62.5 kHz units
v4l2_format CurrentFormat(int fd);
v4l2_fract CurrentInterval(int fd);

// Sets a driver control by its name ("Test Pattern") to the menu item with
// the given name ("Horizontal 100% Colorbar"); false when there is none.
bool SetMenuControl(int fd, const std::string& control, const std::string& item);

std::string FourccText(uint32_t fourcc);

}  // namespace wk::vivid
