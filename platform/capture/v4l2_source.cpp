// One opened V4L2 device: formats, streaming with mmap buffers, conversion
// to bottom-up BGR, inputs, standards and tuner.
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>

#include "platform/capture/capture_error.h"
#include "platform/capture/v4l2_backend.h"
#include "platform/capture/v4l2_convert.h"
#include "platform/capture/v4l2_formats.h"

namespace wk {
namespace {

// Consecutive frames that fail to convert before the stream counts as broken.
constexpr int kMaxBadFrames = 50;

class V4l2Source : public VideoSource {
  public:
    V4l2Source(std::shared_ptr<V4l2Io> io, int fd, DeviceInfo device)
        : io_(std::move(io)), fd_(fd), device_(std::move(device)), convert_(*io_, fd) {
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->Ioctl(fd_, VIDIOC_G_FMT, &format_);
    }

    ~V4l2Source() override {
        StopStreaming();
        io_->Close(fd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    const DeviceInfo& Device() const override { return device_; }

    std::vector<MediaType> MediaTypes() override {
        if (!typesKnown_) {
            types_ = EnumerateV4l2MediaTypes(*io_, fd_);
            typesKnown_ = true;
        }
        return types_;
    }

    int SetFormat(const MediaType& type) override {
        if (streaming_) return kCaptureDeviceBusy;
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = type.pixelFormat ? type.pixelFormat : format_.fmt.pix.pixelformat;
        f.fmt.pix.width = static_cast<uint32_t>(type.width);
        f.fmt.pix.height = static_cast<uint32_t>(type.height);
        f.fmt.pix.field = V4L2_FIELD_ANY;
        const uint32_t wanted = f.fmt.pix.pixelformat;
        if (int r = io_->Ioctl(fd_, VIDIOC_S_FMT, &f); r < 0) return CaptureErrorFromErrno(-r);
        if (f.fmt.pix.pixelformat != wanted || f.fmt.pix.width == 0 || f.fmt.pix.height == 0)
            return kCaptureFormatRefused;
        format_ = f;
        if (type.avgTimePerFrame > 0) {
            v4l2_streamparm p{};
            p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (io_->Ioctl(fd_, VIDIOC_G_PARM, &p) == 0 &&
                (p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
                const int64_t g = std::gcd(type.avgTimePerFrame, kFrameTimeUnitsPerSecond);
                p.parm.capture.timeperframe.numerator =
                    static_cast<uint32_t>(type.avgTimePerFrame / g);
                p.parm.capture.timeperframe.denominator =
                    static_cast<uint32_t>(kFrameTimeUnitsPerSecond / g);
                if (int r = io_->Ioctl(fd_, VIDIOC_S_PARM, &p); r == -EBUSY)
                    return kCaptureDeviceBusy;
            }
        }
        return kCaptureOk;
    }

    MediaType CurrentFormat() override {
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

    int StartStreaming() override {
        if (streaming_) return kCaptureOk;
        format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (int r = io_->Ioctl(fd_, VIDIOC_G_FMT, &format_); r < 0)
            return CaptureErrorFromErrno(-r);
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (int r = io_->Ioctl(fd_, VIDIOC_REQBUFS, &req); r < 0) return CaptureErrorFromErrno(-r);
        if (req.count == 0) return kCaptureNotSupported;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            int r = io_->Ioctl(fd_, VIDIOC_QUERYBUF, &b);
            void* p = r == 0 ? io_->Map(fd_, b.length, b.m.offset) : nullptr;
            if (!p) {
                ReleaseBuffers();
                return r < 0 ? CaptureErrorFromErrno(-r) : CaptureErrorFromErrno(ENOMEM);
            }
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
        DrainWake();
        streaming_ = true;
        firstStamp_ = -1;
        badFrames_ = 0;
        return kCaptureOk;
    }

    int ReadFrame(DibBitmap& frame, double* sampleTime, int timeoutMs) override {
        if (!streaming_) return kCaptureInterrupted;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int w =
                io_->Wait(fd_, wakeFd_, static_cast<int>(std::max<int64_t>(0, left.count())));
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
                    if (std::chrono::steady_clock::now() >= deadline) return kCaptureTimeout;
                    continue;
                }
                return CaptureErrorFromErrno(-r);
            }
            bool ok = false;
            if (!(b.flags & V4L2_BUF_FLAG_ERROR) && b.index < buffers_.size())
                ok = convert_.Convert(format_.fmt.pix,
                                      static_cast<uint8_t*>(buffers_[b.index].address), b.bytesused,
                                      frame);
            const int64_t stamp =
                static_cast<int64_t>(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec;
            if (int r = io_->Ioctl(fd_, VIDIOC_QBUF, &b); r < 0) return CaptureErrorFromErrno(-r);
            if (!ok) {
                if (++badFrames_ >= kMaxBadFrames) return kCaptureFormatRefused;
                continue;
            }
            badFrames_ = 0;
            if (firstStamp_ < 0) firstStamp_ = stamp;
            if (sampleTime) *sampleTime = static_cast<double>(stamp - firstStamp_) / 1e6;
            return kCaptureOk;
        }
    }

    void Interrupt() override {
        const uint64_t one = 1;
        if (wakeFd_ >= 0) [[maybe_unused]]
            ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    void StopStreaming() override {
        if (!streaming_) return;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
        ReleaseBuffers();
        streaming_ = false;
    }

    std::vector<VideoInput> Inputs() override {
        std::vector<VideoInput> list;
        for (uint32_t i = 0; i < 64; ++i) {
            v4l2_input in{};
            in.index = i;
            if (io_->Ioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0) break;
            VideoInput v;
            v.index = static_cast<int>(in.index);
            v.name = V4l2Text(in.name, sizeof in.name);
            v.tuner = in.type == V4L2_INPUT_TYPE_TUNER;
            v.tunerIndex = v.tuner ? static_cast<int>(in.tuner) : -1;
            v.standards = in.std;
            list.push_back(std::move(v));
        }
        if (list.empty()) return VideoSource::Inputs();
        return list;
    }

    int GetInput(int* index) override {
        int i = 0;
        if (int r = io_->Ioctl(fd_, VIDIOC_G_INPUT, &i); r < 0) return CaptureErrorFromErrno(-r);
        *index = i;
        return kCaptureOk;
    }

    int SetInput(int index) override {
        if (int r = io_->Ioctl(fd_, VIDIOC_S_INPUT, &index); r < 0)
            return CaptureErrorFromErrno(-r);
        typesKnown_ = false;  // another input may offer other sizes
        format_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->Ioctl(fd_, VIDIOC_G_FMT, &format_);
        return kCaptureOk;
    }

    std::vector<VideoStandard> Standards() override {
        std::vector<VideoStandard> list;
        for (uint32_t i = 0; i < 256; ++i) {
            v4l2_standard s{};
            s.index = i;
            if (io_->Ioctl(fd_, VIDIOC_ENUMSTD, &s) < 0) break;
            VideoStandard v;
            v.id = s.id;
            v.name = V4l2Text(s.name, sizeof s.name);
            if (s.frameperiod.numerator)
                v.framesPerSecond =
                    static_cast<double>(s.frameperiod.denominator) / s.frameperiod.numerator;
            v.lines = static_cast<int>(s.framelines);
            list.push_back(std::move(v));
        }
        return list;
    }

    int GetStandard(uint64_t* id) override {
        v4l2_std_id s = 0;
        if (int r = io_->Ioctl(fd_, VIDIOC_G_STD, &s); r < 0) return CaptureErrorFromErrno(-r);
        *id = s;
        return kCaptureOk;
    }

    int SetStandard(uint64_t id) override {
        v4l2_std_id s = id;
        if (int r = io_->Ioctl(fd_, VIDIOC_S_STD, &s); r < 0) return CaptureErrorFromErrno(-r);
        typesKnown_ = false;
        return kCaptureOk;
    }

    int GetTuner(int tuner, TunerInfo* info) override {
        v4l2_tuner t{};
        t.index = static_cast<uint32_t>(tuner);
        if (int r = io_->Ioctl(fd_, VIDIOC_G_TUNER, &t); r < 0) return CaptureErrorFromErrno(-r);
        info->name = V4l2Text(t.name, sizeof t.name);
        info->lowUnits = (t.capability & V4L2_TUNER_CAP_LOW) != 0;
        info->rangeLow = t.rangelow;
        info->rangeHigh = t.rangehigh;
        return kCaptureOk;
    }

    int GetFrequency(int tuner, uint32_t* frequency) override {
        v4l2_frequency f{};
        f.tuner = static_cast<uint32_t>(tuner);
        f.type = TunerType(tuner);
        if (int r = io_->Ioctl(fd_, VIDIOC_G_FREQUENCY, &f); r < 0)
            return CaptureErrorFromErrno(-r);
        *frequency = f.frequency;
        return kCaptureOk;
    }

    int SetFrequency(int tuner, uint32_t frequency) override {
        v4l2_frequency f{};
        f.tuner = static_cast<uint32_t>(tuner);
        f.type = TunerType(tuner);
        f.frequency = frequency;
        if (int r = io_->Ioctl(fd_, VIDIOC_S_FREQUENCY, &f); r < 0)
            return CaptureErrorFromErrno(-r);
        return kCaptureOk;
    }

  private:
    struct Buffer {
        void* address;
        size_t length;
    };

    uint32_t TunerType(int tuner) {
        v4l2_tuner t{};
        t.index = static_cast<uint32_t>(tuner);
        return io_->Ioctl(fd_, VIDIOC_G_TUNER, &t) == 0
                   ? t.type
                   : static_cast<uint32_t>(V4L2_TUNER_ANALOG_TV);
    }

    void DrainWake() {
        uint64_t v;
        if (wakeFd_ >= 0) [[maybe_unused]]
            ssize_t n = ::read(wakeFd_, &v, sizeof v);
    }

    void ReleaseBuffers() {
        for (const Buffer& b : buffers_) io_->Unmap(b.address, b.length);
        buffers_.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        io_->Ioctl(fd_, VIDIOC_REQBUFS, &req);
    }

    std::shared_ptr<V4l2Io> io_;
    int fd_;
    int wakeFd_ = -1;
    DeviceInfo device_;
    V4l2FrameConverter convert_;
    v4l2_format format_{};
    std::vector<MediaType> types_;
    bool typesKnown_ = false;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    int64_t firstStamp_ = -1;
    int badFrames_ = 0;
};

}  // namespace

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
