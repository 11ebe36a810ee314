/*
 * Carries out the V4L2 back end's device access with plain system calls and turns their failures
 * into negative errno values, or a null pointer for mappings. The object holds no state, so one
 * shared instance serves the callers of SystemV4l2Io.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/capture/v4l2_io.h"

namespace wk {
namespace {

// The number after "video", or -1 for other names.
long NodeNumber(const std::string& name) {
    // Twelve characters leave at most seven digits, so the number fits even a 32-bit long.
    if (name.compare(0, 5, "video") != 0 || name.size() == 5 || name.size() > 12) return -1;
    long n = 0;
    for (size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

class SystemIo : public V4l2Io {
  public:
    std::vector<std::string> ListNodes(const std::string& dir) override {
        std::vector<std::pair<long, std::string>> nodes;
        std::error_code ec;
        // With the error code, a directory that cannot be opened gives an empty list instead of an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const long n = NodeNumber(e.path().filename().string());
            if (n >= 0) nodes.emplace_back(n, e.path().string());
        }
        // Sorting by number puts video2 before video10, which sorting by name would not.
        std::sort(nodes.begin(), nodes.end());
        std::vector<std::string> paths;
        for (auto& n : nodes) paths.push_back(std::move(n.second));
        return paths;
    }

    int Open(const std::string& path) override {
        // Nonblocking mode makes a dequeue without a ready frame return EAGAIN, which ReadFrame
        // handles, instead of blocking past its timeout.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    void Close(int fd) override { ::close(fd); }

    int Ioctl(int fd, unsigned long request, void* arg) override {
        int r;
        do {
            r = ::ioctl(fd, request, arg);
        } while (r == -1 && errno == EINTR);
        return r == -1 ? -errno : 0;
    }

    void* Map(int fd, size_t length, int64_t offset) override {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                         static_cast<off_t>(offset));
        // mmap reports failure as MAP_FAILED, which is not null.
        return p == MAP_FAILED ? nullptr : p;
    }

    void Unmap(void* address, size_t length) override { ::munmap(address, length); }

    int Wait(int fd, int wakeFd, int timeoutMs) override {
        pollfd p[2] = {{fd, POLLIN | POLLPRI, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
        // A signal counts as a timeout, so the wait may end early.
        if (r < 0) return errno == EINTR ? 0 : -errno;
        if (r == 0) return 0;
        // Checked first, so an interrupt wins over a frame that is ready at the same time.
        if (wakeFd >= 0 && (p[1].revents & POLLIN)) return 2;
        return 1;  // a frame, or an error that the dequeue will report
    }
};

}  // namespace

std::shared_ptr<V4l2Io> SystemV4l2Io() {
    static const std::shared_ptr<V4l2Io> io = std::make_shared<SystemIo>();
    return io;
}

}  // namespace wk
