// One opened V4L2 device: formats and streaming.
#include "platform/capture/v4l2_source.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/capture/capture_error.h"
#include "platform/capture/v4l2_backend.h"
#include "platform/capture/v4l2_formats.h"

namespace wk {
namespace {

// Consecutive frames that fail to convert before the stream counts as broken.
constexpr int kMaxBadFrames = 50;

}  // namespace

// Takes ownership of fd, which the destructor closes. io_ is declared before convert_ and so
// exists when the converter is given a reference to it. If the eventfd cannot be made, wakeFd_
// stays negative and Interrupt does nothing.
V4l2Source::V4l2Source(std::shared_ptr<V4l2Io> io, int fd, DeviceInfo device)
    : io_(std::move(io)), fd_(fd), device_(std::move(device)), convert_(*io_, fd) {
    // Nonblocking, so that DrainWake returns at once when no wake is pending.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_->Ioctl(fd_, VIDIOC_G_FMT, &format_);
}

V4l2Source::~V4l2Source() {
    // Must come before the close, since stopping the stream and freeing the buffers still need the
    // descriptor.
    StopStreaming();
    io_->Close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::vector<MediaType> V4l2Source::MediaTypes() {
    // Enumeration takes many ioctls, so the list is kept until FormatReset marks it stale.
    if (!typesKnown_) {
        types_ = EnumerateV4l2MediaTypes(*io_, fd_,
                                         [this](uint32_t pf) { return convert_.Converts(pf); });
        typesKnown_ = true;
    }
    return types_;
}

int V4l2Source::SetFormat(const MediaType& type) {
    const int r = ApplyFormat(type);
    if (r == kCaptureOk) {
        // The rate stays as requested, while pixel format and size come from the driver, so that
        // FormatReset can find the entry in the device's list again. A failed call leaves the
        // previous choice in place.
        chosen_ = type;  // as the device took it
        chosen_->pixelFormat = format_.fmt.pix.pixelformat;
        chosen_->width = static_cast<int32_t>(format_.fmt.pix.width);
        chosen_->height = static_cast<int32_t>(format_.fmt.pix.height);
    }
    return r;
}

int V4l2Source::ApplyFormat(const MediaType& type) {
    if (streaming_) return kCaptureDeviceBusy;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A pixel format of 0 means keeping the current one.
    f.fmt.pix.pixelformat = type.pixelFormat ? type.pixelFormat : format_.fmt.pix.pixelformat;
    f.fmt.pix.width = static_cast<uint32_t>(type.width);
    f.fmt.pix.height = static_cast<uint32_t>(type.height);
    f.fmt.pix.field = V4L2_FIELD_ANY;
    const uint32_t wanted = f.fmt.pix.pixelformat;
    // A driver puts another pixel format in place of one it lacks; asking
    // first leaves the device as it was when the format is refused.
    v4l2_format trial = f;
    if (int r = io_->Ioctl(fd_, VIDIOC_TRY_FMT, &trial); r == 0) {
        if (trial.fmt.pix.pixelformat != wanted) return kCaptureFormatRefused;
    } else if (r != -ENOTTY) {
        return CaptureErrorFromErrno(-r);
    }
    if (int r = io_->Ioctl(fd_, VIDIOC_S_FMT, &f); r < 0) return CaptureErrorFromErrno(-r);
    if (f.fmt.pix.pixelformat != wanted || f.fmt.pix.width == 0 || f.fmt.pix.height == 0) {
        // The device has already changed by now, so the cached format is read back to match it.
        io_->Ioctl(fd_, VIDIOC_G_FMT, &format_);
        return kCaptureFormatRefused;
    }
    // The driver wrote its adjusted size and layout into f, and the conversion in ReadFrame
    // depends on those values.
    format_ = f;
    if (type.avgTimePerFrame > 0) {
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_->Ioctl(fd_, VIDIOC_G_PARM, &p) == 0 &&
            (p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
            // Drivers take the interval at or below the one asked for, so a
            // fraction a shade short of 1/30 would give the next faster rate.
            p.parm.capture.timeperframe =
                FrameIntervalFor(*io_, fd_, format_.fmt.pix, type.avgTimePerFrame);
            // Only a busy device fails the call; after other errors the format stands with
            // whatever rate the driver keeps.
            if (int r = io_->Ioctl(fd_, VIDIOC_S_PARM, &p); r == -EBUSY) return kCaptureDeviceBusy;
        }
    }
    return kCaptureOk;
}

void V4l2Source::FormatReset() {
    typesKnown_ = false;  // another input or standard may offer other sizes
    format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_->Ioctl(fd_, VIDIOC_G_FMT, &format_);
    // Nothing was chosen yet, so the driver's own format stands.
    if (!chosen_) return;
    const std::vector<MediaType> types = MediaTypes();
    if (std::any_of(types.begin(), types.end(),
                    [&](const MediaType& t) { return t.SameFormat(*chosen_); }))
        ApplyFormat(*chosen_);
}

// Pixel format and size come from the cached format_, the rate from the driver. Without a valid
// rate avgTimePerFrame keeps its default.
MediaType V4l2Source::CurrentFormat() {
    MediaType t;
    t.pixelFormat = format_.fmt.pix.pixelformat;
    DescribePixelFormat(t.pixelFormat, &t.compression, &t.bitCount);
    t.width = static_cast<int32_t>(format_.fmt.pix.width);
    t.height = static_cast<int32_t>(format_.fmt.pix.height);
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->Ioctl(fd_, VIDIOC_G_PARM, &p) == 0 && p.parm.capture.timeperframe.denominator)
        t.avgTimePerFrame = FrameTimeOfFraction(p.parm.capture.timeperframe);
    return t;
}

int V4l2Source::StartStreaming() {
    if (streaming_) return kCaptureOk;
    format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Read again so that the conversion uses the layout the buffers are about to be allocated for.
    if (int r = io_->Ioctl(fd_, VIDIOC_G_FMT, &format_); r < 0) return CaptureErrorFromErrno(-r);
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (int r = io_->Ioctl(fd_, VIDIOC_REQBUFS, &req); r < 0) return CaptureErrorFromErrno(-r);
    if (req.count == 0) return kCaptureNotSupported;
    // The driver may grant more or fewer than the four buffers asked for, so its count rules.
    // Buffers are stored in index order, which lets ReadFrame look them up by b.index.
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        int r = io_->Ioctl(fd_, VIDIOC_QUERYBUF, &b);
        void* p = r == 0 ? io_->Map(fd_, b.length, b.m.offset) : nullptr;
        if (!p) {
            ReleaseBuffers();
            // If the query worked and the mapping failed, r is 0 and carries no error, so ENOMEM
            // is reported.
            return r < 0 ? CaptureErrorFromErrno(-r) : CaptureErrorFromErrno(ENOMEM);
        }
        // Recorded before queueing, so that ReleaseBuffers also unmaps this one if queueing fails.
        buffers_.push_back({p, b.length});
        if (r = io_->Ioctl(fd_, VIDIOC_QBUF, &b); r < 0) {
            ReleaseBuffers();
            return CaptureErrorFromErrno(-r);
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (int r = io_->Ioctl(fd_, VIDIOC_STREAMON, &type); r < 0) {
        ReleaseBuffers();
        return CaptureErrorFromErrno(-r);
    }
    // Discards an Interrupt left over from before the start, which would otherwise end the first
    // ReadFrame.
    DrainWake();
    streaming_ = true;
    firstStamp_ = -1;
    badFrames_ = 0;
    return kCaptureOk;
}

int V4l2Source::ReadFrame(DibBitmap& frame, double* sampleTime, int timeoutMs) {
    if (!streaming_) return kCaptureInterrupted;
    // One deadline covers all passes of the loop: with 100 ms and a bad frame after 60, the next
    // wait lasts at most 40.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped because a negative timeout makes poll wait forever. At 0 a frame that is already
        // there is still taken.
        const int w = io_->Wait(fd_, wakeFd_, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (w == 2) {
            DrainWake();
            return kCaptureInterrupted;
        }
        if (w < 0) return CaptureErrorFromErrno(-w);
        if (w == 0) return kCaptureTimeout;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (int r = io_->Ioctl(fd_, VIDIOC_DQBUF, &b); r < 0) {
            if (r == -EAGAIN) {
                // Wait may report readiness without a frame to dequeue; this check keeps such
                // wakeups from looping past the deadline.
                if (std::chrono::steady_clock::now() >= deadline) return kCaptureTimeout;
                continue;
            }
            return CaptureErrorFromErrno(-r);
        }
        bool ok = false;
        // The converter reads the mapped memory, so this must happen before the buffer is queued
        // again and the driver may overwrite it.
        if (!(b.flags & V4L2_BUF_FLAG_ERROR) && b.index < buffers_.size())
            ok = convert_.Convert(format_.fmt.pix, static_cast<uint8_t*>(buffers_[b.index].address),
                                  b.bytesused, frame);
        const int64_t stamp =
            static_cast<int64_t>(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec;
        // Bad frames are queued again too, or the driver would run out of buffers.
        if (int r = io_->Ioctl(fd_, VIDIOC_QBUF, &b); r < 0) return CaptureErrorFromErrno(-r);
        if (!ok) {
            // The count carries over between calls and is cleared by a good frame or a new start.
            if (++badFrames_ >= kMaxBadFrames) return kCaptureFormatRefused;
            continue;
        }
        badFrames_ = 0;
        // Stream time starts at the first good frame: stamps of 5000000 and 5033333 microseconds
        // give 0 and 0.033333 seconds.
        if (firstStamp_ < 0) firstStamp_ = stamp;
        if (sampleTime) *sampleTime = static_cast<double>(stamp - firstStamp_) / 1e6;
        return kCaptureOk;
    }
}

// The eventfd stays readable until drained, so a wake sent just before ReadFrame begins to wait is
// not lost. Several wakes before a drain count as one.
void V4l2Source::Interrupt() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void V4l2Source::StopStreaming() {
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming is switched off first, so the driver no longer fills the buffers while they are
    // unmapped.
    io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    ReleaseBuffers();
    streaming_ = false;
}

void V4l2Source::DrainWake() {
    uint64_t v;
    if (wakeFd_ >= 0) [[maybe_unused]]
        ssize_t n = ::read(wakeFd_, &v, sizeof v);
}

// Also cleans up after a partly completed start. Unmapping comes first because a driver may refuse
// to free mapped buffers; the request with a count of 0 then frees them, which allows a new format
// to be set.
void V4l2Source::ReleaseBuffers() {
    for (const Buffer& b : buffers_) io_->Unmap(b.address, b.length);
    buffers_.clear();
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    io_->Ioctl(fd_, VIDIOC_REQBUFS, &req);
}

// Until the source is constructed, each failure path after the open must close fd itself;
// afterwards the source owns it. error may be null.
std::unique_ptr<VideoSource> OpenV4l2Device(const std::string& path, std::shared_ptr<V4l2Io> io,
                                            int* error) {
    auto fail = [&](int code) -> std::unique_ptr<VideoSource> {
        if (error) *error = code;
        return nullptr;
    };
    const int fd = io->Open(path);
    if (fd < 0) return fail(CaptureErrorFromErrno(-fd));
    v4l2_capability cap{};
    if (int r = io->Ioctl(fd, VIDIOC_QUERYCAP, &cap); r < 0) {
        io->Close(fd);
        return fail(CaptureErrorFromErrno(-r));
    }
    if (!CanCaptureVideo(cap)) {
        io->Close(fd);
        return fail(kCaptureNotSupported);
    }
    if (error) *error = kCaptureOk;
    return std::make_unique<V4l2Source>(std::move(io), fd, DeviceInfoFromCapability(cap, path));
}

}  // namespace wk
