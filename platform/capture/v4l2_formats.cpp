#include "platform/capture/v4l2_formats.h"

#include <algorithm>
#include <cstring>

namespace wk {
namespace {

constexpr int64_t kFallbackFrameTime = kFrameTimeUnitsPerSecond / 25;

std::vector<std::pair<uint32_t, uint32_t>> FrameSizes(V4l2Io& io, int fd, uint32_t pixelFormat) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    v4l2_frmsizeenum s{};
    s.pixel_format = pixelFormat;
    if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0) {
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            do {
                sizes.emplace_back(s.discrete.width, s.discrete.height);
                ++s.index;
            } while (s.index < 256 && io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0 &&
                     s.type == V4L2_FRMSIZE_TYPE_DISCRETE);
            return sizes;
        }
        static const uint32_t kCommon[][2] = {{160, 120},  {176, 144},  {320, 240}, {352, 288},
                                              {640, 480},  {720, 576},  {800, 600}, {1024, 768},
                                              {1280, 720}, {1920, 1080}};
        const auto& r = s.stepwise;
        for (const auto& c : kCommon) {
            const bool inRange = c[0] >= r.min_width && c[0] <= r.max_width &&
                                 c[1] >= r.min_height && c[1] <= r.max_height;
            const bool onStep = (r.step_width == 0 || (c[0] - r.min_width) % r.step_width == 0) &&
                                (r.step_height == 0 || (c[1] - r.min_height) % r.step_height == 0);
            if (inRange && onStep) sizes.emplace_back(c[0], c[1]);
        }
        if (sizes.empty()) sizes.emplace_back(r.max_width, r.max_height);
        return sizes;
    }
    // No size list (a TV input): the size the device has now.
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.Ioctl(fd, VIDIOC_G_FMT, &f) == 0 && f.fmt.pix.width && f.fmt.pix.height)
        sizes.emplace_back(f.fmt.pix.width, f.fmt.pix.height);
    return sizes;
}

void FrameTimes(V4l2Io& io, int fd, MediaType& t) {
    v4l2_frmivalenum iv{};
    iv.pixel_format = t.pixelFormat;
    iv.width = static_cast<uint32_t>(t.width);
    iv.height = static_cast<uint32_t>(t.height);
    if (io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0) {
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            do {
                const int64_t ft = FrameTimeOfFraction(iv.discrete);
                if (ft > 0) t.frameTimes.push_back(ft);
                ++iv.index;
            } while (iv.index < 256 && io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0 &&
                     iv.type == V4L2_FRMIVAL_TYPE_DISCRETE);
            std::sort(t.frameTimes.begin(), t.frameTimes.end());
            t.frameTimes.erase(std::unique(t.frameTimes.begin(), t.frameTimes.end()),
                               t.frameTimes.end());
        } else {
            t.minTimePerFrame = FrameTimeOfFraction(iv.stepwise.min);
            t.maxTimePerFrame = FrameTimeOfFraction(iv.stepwise.max);
        }
    }
    if (!t.frameTimes.empty()) {
        t.minTimePerFrame = t.frameTimes.front();
        t.maxTimePerFrame = t.frameTimes.back();
    }
    if (t.minTimePerFrame <= 0) {
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        int64_t ft = 0;
        if (io.Ioctl(fd, VIDIOC_G_PARM, &p) == 0)
            ft = FrameTimeOfFraction(p.parm.capture.timeperframe);
        t.minTimePerFrame = t.maxTimePerFrame = ft > 0 ? ft : kFallbackFrameTime;
    }
    t.avgTimePerFrame = t.minTimePerFrame;
}

}  // namespace

std::string V4l2Text(const uint8_t* s, size_t n) {
    return std::string(reinterpret_cast<const char*>(s),
                       strnlen(reinterpret_cast<const char*>(s), n));
}

int64_t FrameTimeOfFraction(const v4l2_fract& f) {
    if (f.denominator == 0) return 0;
    return static_cast<int64_t>(
        (static_cast<uint64_t>(f.numerator) * kFrameTimeUnitsPerSecond + f.denominator / 2) /
        f.denominator);
}

std::vector<MediaType> EnumerateV4l2MediaTypes(V4l2Io& io, int fd) {
    std::vector<MediaType> types;
    for (uint32_t i = 0; i < 128; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
        // Compressed streams other than (M)JPEG cannot be turned into bitmaps.
        if ((d.flags & V4L2_FMT_FLAG_COMPRESSED) && d.pixelformat != V4L2_PIX_FMT_MJPEG &&
            d.pixelformat != V4L2_PIX_FMT_JPEG)
            continue;
        for (const auto& [w, h] : FrameSizes(io, fd, d.pixelformat)) {
            MediaType t;
            t.pixelFormat = d.pixelformat;
            DescribePixelFormat(d.pixelformat, &t.compression, &t.bitCount);
            t.width = static_cast<int32_t>(w);
            t.height = static_cast<int32_t>(h);
            FrameTimes(io, fd, t);
            types.push_back(std::move(t));
        }
    }
    return types;
}

bool CanCaptureVideo(const v4l2_capability& cap) {
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

DeviceInfo DeviceInfoFromCapability(const v4l2_capability& cap, const std::string& path) {
    DeviceInfo d;
    d.friendlyName = V4l2Text(cap.card, sizeof cap.card);
    d.busInfo = V4l2Text(cap.bus_info, sizeof cap.bus_info);
    d.path = path;
    d.kind = DeviceKind::V4l2;
    return d;
}

}  // namespace wk
