/*
 * Imitates V4L2 capture devices in memory, so capture code can run without hardware. A path leads
 * to a Device, and Open hands out a made-up descriptor that leads to the same Device, so several
 * handles share its state. The handle that requests buffers becomes the owner, and streaming works
 * through it: request, map and queue buffers, start, then wait, dequeue and queue again. Frames
 * fall due by the steady clock, but their pictures and timestamps follow from the frame number.
 * One mutex guards it all and is released while Wait sleeps.
 */
#include "tests/support/fake_v4l2.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/fake_v4l2_device.h"

namespace wk {
namespace {

using fake_v4l2::CopyText;
using fake_v4l2::IntervalOf;
using fake_v4l2::SteadyClock;
// Spacing of the made-up map offsets: buffer 2 gets 0x2000000, and Map divides by the step to find
// the index again.
constexpr int64_t kOffsetStep = 0x1000000;

}  // namespace

// The first format, with its first size and interval, becomes the current setting. Adding a path
// again replaces the device for later opens, while handles already open keep the old one.
void FakeV4l2Io::AddDevice(const std::string& path, FakeV4l2Config config) {
    auto d = std::make_shared<Device>();
    d->path = path;
    d->cfg = std::move(config);
    if (!d->cfg.formats.empty()) {
        const FakeV4l2Format& f = d->cfg.formats.front();
        d->pixelFormat = f.pixelFormat;
        if (!f.sizes.empty()) std::tie(d->width, d->height) = f.sizes.front();
        if (!f.intervals.empty()) d->interval = f.intervals.front();
    }
    d->frequency = d->cfg.frequencyLow;
    for (const auto& in : d->cfg.inputs)
        if (in.standards) {
            // The first input with TV standards decides. If it offers any 625-line standard the
            // device starts in PAL B/G, otherwise with the input's whole set.
            d->standard = in.standards & V4L2_STD_625_50 ? V4L2_STD_PAL_BG : in.standards;
            break;
        }
    if (!d->cfg.formats.empty()) d->ResetFormat();
    std::lock_guard lock(mutex_);
    devices_[path] = std::move(d);
}

// The device stays in the table, so its call log and counters remain readable. Open handles get
// -ENODEV from then on, and new opens get -ENOENT.
void FakeV4l2Io::Unplug(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (auto it = devices_.find(path); it != devices_.end()) it->second->unplugged = true;
}

std::vector<std::string> FakeV4l2Io::Calls(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    return it == devices_.end() ? std::vector<std::string>() : it->second->calls;
}

int FakeV4l2Io::OpenHandles(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    return it == devices_.end() ? 0 : it->second->handles;
}

int64_t FakeV4l2Io::FramesDelivered(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    return it == devices_.end() ? 0 : it->second->delivered;
}

int FakeV4l2Io::CurrentInput(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    return it == devices_.end() ? -1 : it->second->input;
}

std::vector<std::string> FakeV4l2Io::ListNodes(const std::string& dir) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> list;
    // The added slash keeps "/dev" from matching a path such as "/device/video0". An empty
    // directory matches every path.
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (const auto& [path, d] : devices_)
        if (!d->unplugged && path.compare(0, prefix.size(), prefix) == 0) list.push_back(path);
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;  // video2 before video10
    });
    return list;
}

// Errors come back as negative errno values. Descriptors are counted up and not reused, and they
// mean nothing to the operating system.
int FakeV4l2Io::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(path);
    if (it == devices_.end() || it->second->unplugged) return -ENOENT;
    if (it->second->cfg.openError) return -it->second->cfg.openError;
    ++it->second->handles;
    const int fd = nextFd_++;
    handles_[fd] = it->second;
    return fd;
}

void FakeV4l2Io::Close(int fd) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(fd);
    if (it == handles_.end()) return;
    Device& d = *it->second;
    --d.handles;
    // Closing the owner ends streaming and frees the buffers, so another handle can request its
    // own. Closing any other handle leaves the stream running.
    if (d.owner == fd) {
        d.owner = -1;
        d.streaming = false;
        d.buffers.clear();
        d.queued.clear();
    }
    handles_.erase(it);
}

// Call with mutex_ held; the returned pointer is kept valid by the handle table entry.
FakeV4l2Io::Device* FakeV4l2Io::DeviceOf(int fd) {
    auto it = handles_.find(fd);
    return it == handles_.end() ? nullptr : it->second.get();
}

int FakeV4l2Io::Ioctl(int fd, unsigned long request, void* arg) {
    std::lock_guard lock(mutex_);
    Device* d = DeviceOf(fd);
    if (!d) return -EBADF;
    if (d->unplugged) return -ENODEV;
    return IoctlLocked(*d, fd, request, arg);
}

// Each group of requests answers -ENOTTY for what it does not know, which passes the request on to
// the next. Any other result, errors included, is final, so a handler must not use -ENOTTY for a
// request it recognises.
int FakeV4l2Io::IoctlLocked(Device& d, int fd, unsigned long request, void* arg) {
    int r = DeviceIoctl(d, fd, request, arg);
    if (r == -ENOTTY) r = FormatIoctl(d, fd, request, arg);
    if (r == -ENOTTY) r = StreamIoctl(d, fd, request, arg);
    if (r == -ENOTTY) r = TvIoctl(d, request, arg);
    return r;
}

int FakeV4l2Io::DeviceIoctl(Device& d, int, unsigned long request, void* arg) {
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            std::memset(c, 0, sizeof *c);
            CopyText(c->driver, sizeof c->driver, "wkfake");
            CopyText(c->card, sizeof c->card, d.cfg.card);
            CopyText(c->bus_info, sizeof c->bus_info, d.cfg.busInfo);
            c->version = 0x060100;
            c->device_caps = d.cfg.capabilities;
            // The extra flag tells the caller that device_caps is filled in and describes this
            // node.
            c->capabilities = d.cfg.capabilities | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        default:
            return -ENOTTY;
    }
}

// Buffers and streaming.
int FakeV4l2Io::StreamIoctl(Device& d, int fd, unsigned long request, void* arg) {
    switch (request) {
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (r->memory != V4L2_MEMORY_MMAP) return -EINVAL;
            // Buffers belong to one handle at a time, and they cannot be replaced while streaming.
            if (d.owner >= 0 && d.owner != fd) return -EBUSY;
            if (d.streaming) return -EBUSY;
            d.buffers.clear();
            d.queued.clear();
            // A count of zero frees the buffers and gives up ownership.
            if (r->count == 0) {
                d.owner = -1;
                return 0;
            }
            // The granted count is written back, so a caller asking for 32 must read that it got
            // 8.
            r->count = std::min<uint32_t>(r->count, 8);
            // Buffers are sized for the format in force now, and none is queued until the caller
            // does so.
            d.buffers.assign(r->count, std::vector<uint8_t>(d.SizeImage()));
            d.queued.assign(r->count, false);
            d.owner = fd;
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (d.owner != fd || b->index >= d.buffers.size()) return -EINVAL;
            b->length = static_cast<uint32_t>(d.buffers[b->index].size());
            b->m.offset = static_cast<uint32_t>(b->index * kOffsetStep);
            // The two requests fill in the same fields; QBUF also hands the buffer to the device.
            if (request == VIDIOC_QBUF) d.queued[b->index] = true;
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (d.owner != fd || !d.streaming) return -EINVAL;
            // With a limit of 3, frames 0 to 2 are delivered and the next dequeue finds the device
            // gone. A negative limit turns this off.
            if (d.cfg.vanishAfterFrames >= 0 && d.delivered >= d.cfg.vanishAfterFrames) {
                d.unplugged = true;
                return -ENODEV;
            }
            // The lowest queued index is filled, whatever the order of queueing, so callers must
            // use the index they get back.
            auto it = std::find(d.queued.begin(), d.queued.end(), true);
            if (it == d.queued.end() || !d.Due()) return -EAGAIN;
            const auto index = static_cast<uint32_t>(it - d.queued.begin());
            d.queued[index] = false;
            // An interval of 40 ms is 40,000,000 ns, which gives 25 frames per second.
            const double fps = 1e9 / static_cast<double>(IntervalOf(d.interval).count());
            d.picture.SetSize(static_cast<int32_t>(d.width), static_cast<int32_t>(d.height));
            const uint32_t used = FakeFrame(d.picture, d.cfg.script, d.delivered, fps,
                                            d.pixelFormat, d.buffers[index]);
            // The timestamp is the interval times the frame number, so it does not vary with test
            // timing. At 40 ms, frame 30 gets 1,200,000 us, stored as 1 s and 200,000 us.
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(IntervalOf(d.interval))
                    .count() *
                d.delivered;
            std::memset(b, 0, sizeof *b);
            b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b->memory = V4L2_MEMORY_MMAP;
            b->index = index;
            b->bytesused = used;
            b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
            b->sequence = static_cast<uint32_t>(d.delivered);
            b->timestamp.tv_sec = us / 1000000;
            b->timestamp.tv_usec = us % 1000000;
            ++d.delivered;
            // Steps on from the planned time and not from now, so a late read does not shift the
            // schedule.
            d.next += IntervalOf(d.interval);
            return 0;
        }
        case VIDIOC_STREAMON:
            if (d.owner != fd || d.buffers.empty()) return -EINVAL;
            // A configured failure returns before the log entry, so STREAMON in the log means that
            // streaming began.
            if (d.cfg.streamOnError) return -d.cfg.streamOnError;
            d.streaming = true;
            // The first frame is planned for the moment of starting, with no interval before it.
            d.next = SteadyClock::now();
            d.calls.push_back("STREAMON");
            return 0;
        case VIDIOC_STREAMOFF:
            if (d.owner != fd) return -EINVAL;
            d.streaming = false;
            // Stopping takes back all queued buffers but keeps them allocated, so they must be
            // queued again before a restart yields frames.
            std::fill(d.queued.begin(), d.queued.end(), false);
            d.calls.push_back("STREAMOFF");
            return 0;
        default:
            return -ENOTTY;
    }
}

// Returns the device's own buffer memory, so frames written by DQBUF appear there directly. The
// pointer holds until the buffers are requested anew or the owner closes.
void* FakeV4l2Io::Map(int fd, size_t length, int64_t offset) {
    std::lock_guard lock(mutex_);
    Device* d = DeviceOf(fd);
    if (!d || d->unplugged || d->owner != fd || offset % kOffsetStep) return nullptr;
    const auto index = static_cast<size_t>(offset / kOffsetStep);
    if (index >= d->buffers.size() || length > d->buffers[index].size()) return nullptr;
    return d->buffers[index].data();
}

// Nothing to undo, since the device owns the memory that Map returned.
void FakeV4l2Io::Unmap(void*, size_t) {}

// Returns 1 when a dequeue is worth trying, 2 when wakeFd fired, 0 when neither happened, and a
// negative errno for an unknown handle.
int FakeV4l2Io::Wait(int fd, int wakeFd, int timeoutMs) {
    int wait = timeoutMs;
    {
        std::lock_guard lock(mutex_);
        Device* d = DeviceOf(fd);
        if (!d) return -EBADF;
        // A lost device counts as ready, so the caller goes on to its next request and learns of
        // the loss from -ENODEV.
        if (d->unplugged) return 1;
        if (d->streaming) {
            const bool any = std::find(d->queued.begin(), d->queued.end(), true) != d->queued.end();
            if (any && d->Due())
                wait = 0;
            else if (any) {
                const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                    d->next - SteadyClock::now());
                // The cast drops the fraction, so 12.7 ms becomes 12; the added 1 makes the sleep
                // end after the due time instead of just before it.
                wait = std::min<int>(timeoutMs, static_cast<int>(until.count()) + 1);
            }
        }
    }
    // The lock is not held here, so other threads can unplug the device or make requests during
    // the wait. Without a wakeFd the poll is a plain sleep.
    pollfd p{wakeFd, POLLIN, 0};
    const int r = wakeFd >= 0 ? ::poll(&p, 1, wait) : ::poll(nullptr, 0, wait);
    if (r > 0) return 2;
    std::lock_guard lock(mutex_);
    // Looked up again because the handle may have been closed, or the device unplugged, during the
    // sleep.
    Device* d = DeviceOf(fd);
    if (!d) return -EBADF;
    if (d->unplugged) return 1;
    const bool any = std::find(d->queued.begin(), d->queued.end(), true) != d->queued.end();
    return d->streaming && any && d->Due() ? 1 : 0;
}

}  // namespace wk
