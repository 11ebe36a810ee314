#pragma once
// The system calls the V4L2 back end makes on a device node, behind one
// seam so a test can put an in-process driver under the real back end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wk {

class V4l2Io {
  public:
    virtual ~V4l2Io() = default;
    // The "videoN" nodes of dir, full paths, by node number.
    virtual std::vector<std::string> ListNodes(const std::string& dir) = 0;
    // A descriptor, or -errno.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // 0, or -errno.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Map(int fd, size_t length, int64_t offset) = 0;  // nullptr on failure
    virtual void Unmap(void* address, size_t length) = 0;
    // Waits until fd has a frame (1), wakeFd is readable (2) or timeoutMs
    // passes (0); -errno on failure.
    virtual int Wait(int fd, int wakeFd, int timeoutMs) = 0;
};

// Plain open/ioctl/mmap/poll on the real device nodes.
std::shared_ptr<V4l2Io> SystemV4l2Io();

}  // namespace wk
