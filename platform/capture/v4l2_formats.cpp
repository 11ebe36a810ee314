/*
 * Turns what a V4L2 driver reports into MediaType entries and converts between V4L2 fractions and
 * integer frame times. EnumerateV4l2MediaTypes walks the pixel formats, asks FrameSizes for the
 * sizes of those that pass its filter, and lets FrameTimes fill in the rates of each entry.
 * Drivers may leave out size or interval lists, so these steps fall back to the device's current
 * settings. FrameIntervalFor goes the other way when a rate is to be set. No state is kept between
 * calls: the answers depend on the input and standard selected on fd at that moment.
 */
#include "platform/capture/v4l2_formats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wk {
namespace {

constexpr int64_t kFallbackFrameTime = kFrameTimeUnitsPerSecond / 25;

using Size = std::pair<uint32_t, uint32_t>;

// Standard sizes offered within a stepwise or continuous range, by area.
std::vector<Size> SizesInRange(V4l2Io& io, int fd, const v4l2_frmsize_stepwise& r) {
    // Must stay sorted by area, because the search for the native size's place below stops at the
    // first larger entry.
    static const Size kCommon[] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},  {640, 480},
                                   {720, 576}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    auto fits = [&](const Size& c) {
        const bool inRange = c.first >= r.min_width && c.first <= r.max_width &&
                             c.second >= r.min_height && c.second <= r.max_height;
        // A step of 0 is tested first, since the remainder would divide by zero. For a size below
        // the minimum the unsigned subtraction wraps, but inRange is already false then.
        const bool onStep = (r.step_width == 0 || (c.first - r.min_width) % r.step_width == 0) &&
                            (r.step_height == 0 || (c.second - r.min_height) % r.step_height == 0);
        return inRange && onStep;
    };
    std::vector<Size> sizes;
    for (const Size& c : kCommon)
        if (fits(c)) sizes.push_back(c);
    // The input's own picture (720x480 for NTSC) is what a TV input is
    // mostly captured at, common or not.
    Size native;
    if (NativePictureSize(io, fd, &native.first, &native.second) && fits(native) &&
        std::find(sizes.begin(), sizes.end(), native) == sizes.end()) {
        auto area = [](const Size& z) { return uint64_t{z.first} * z.second; };
        // Keeps the list in area order, with the narrower size first on equal areas. 720x480
        // (345600) goes between 640x480 (307200) and 720x576 (414720).
        auto at = std::find_if(sizes.begin(), sizes.end(), [&](const Size& z) {
            return area(z) > area(native) || (area(z) == area(native) && z.first > native.first);
        });
        sizes.insert(at, native);
    }
    // The largest size may break the step rule tested above, but it is the range's own limit, and
    // it keeps the pixel format from vanishing from the list.
    if (sizes.empty()) sizes.emplace_back(r.max_width, r.max_height);
    return sizes;
}

std::vector<Size> FrameSizes(V4l2Io& io, int fd, uint32_t pixelFormat) {
    std::vector<Size> sizes;
    v4l2_frmsizeenum s{};
    s.pixel_format = pixelFormat;
    if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0) {
        // A stepwise or continuous answer describes the whole range in one entry, so there is
        // nothing further to enumerate.
        if (s.type != V4L2_FRMSIZE_TYPE_DISCRETE) return SizesInRange(io, fd, s.stepwise);
        do {
            sizes.emplace_back(s.discrete.width, s.discrete.height);
            ++s.index;
        } while (s.index < 256 && io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0 &&
                 s.type == V4L2_FRMSIZE_TYPE_DISCRETE);
        return sizes;
    }
    // No size list (a TV input): the size the device has now.
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.Ioctl(fd, VIDIOC_G_FMT, &f) == 0 && f.fmt.pix.width && f.fmt.pix.height)
        sizes.emplace_back(f.fmt.pix.width, f.fmt.pix.height);
    // Empty when the driver gives neither a list nor a current size; the pixel format then yields
    // no media types.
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
            // Different fractions can round to the same frame time, and unique removes only
            // neighbours, so the sort must come first. The sorted order also gives the minimum and
            // maximum below.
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
    // No usable interval was listed, so the current rate stands as both limits, or 25 frames a
    // second (400000 units) if that is unknown too.
    if (t.minTimePerFrame <= 0) {
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        int64_t ft = 0;
        if (io.Ioctl(fd, VIDIOC_G_PARM, &p) == 0)
            ft = FrameTimeOfFraction(p.parm.capture.timeperframe);
        t.minTimePerFrame = t.maxTimePerFrame = ft > 0 ? ft : kFallbackFrameTime;
    }
    // The shortest frame time, and so the fastest rate, is the default.
    t.avgTimePerFrame = t.minTimePerFrame;
}

}  // namespace

// The length is bounded by n because a name that fills its field may have no terminating NUL.
std::string V4l2Text(const uint8_t* s, size_t n) {
    return std::string(reinterpret_cast<const char*>(s),
                       strnlen(reinterpret_cast<const char*>(s), n));
}

// Adding half the denominator rounds to the nearest unit: 1001/30000 gives 333667, not 333666. A
// zero denominator gives 0, which callers treat as no rate. The product is formed in 64 bits, as a
// 32-bit numerator times the units would overflow.
int64_t FrameTimeOfFraction(const v4l2_fract& f) {
    if (f.denominator == 0) return 0;
    return static_cast<int64_t>(
        (static_cast<uint64_t>(f.numerator) * kFrameTimeUnitsPerSecond + f.denominator / 2) /
        f.denominator);
}

bool NativePictureSize(V4l2Io& io, int fd, uint32_t* width, uint32_t* height) {
    v4l2_selection sel{};
    sel.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    sel.target = V4L2_SEL_TGT_CROP_DEFAULT;
    v4l2_rect r{};
    // Drivers without the selection call are asked through the older cropcap call. The outputs are
    // written only when a nonzero rectangle was found.
    if (io.Ioctl(fd, VIDIOC_G_SELECTION, &sel) == 0) {
        r = sel.r;
    } else {
        v4l2_cropcap cc{};
        cc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_CROPCAP, &cc) == 0) r = cc.defrect;
    }
    if (r.width == 0 || r.height == 0) return false;
    *width = r.width;
    *height = r.height;
    return true;
}

v4l2_fract FractionOfFrameTime(int64_t frameTime) {
    if (frameTime <= 0) return {0, 1};
    // The convergents of frameTime / 10^7, simplest first; the last one is
    // the exact fraction, so one of them always rounds back.
    uint64_t n = static_cast<uint64_t>(frameTime);
    uint64_t d = kFrameTimeUnitsPerSecond;
    // h1/k1 is the newest convergent and h0/k0 the one before it. For 333333 the first pass gives
    // 0/1, which turns back into 0, and the second gives 1/30, which matches.
    uint64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    while (d != 0) {
        const uint64_t a = n / d;
        const uint64_t h2 = a * h1 + h0;
        const uint64_t k2 = a * k1 + k0;
        // V4L2 fractions have 32-bit fields, so the search ends with the last convergent that
        // fits.
        if (h2 > UINT32_MAX || k2 > UINT32_MAX) break;
        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        const v4l2_fract f{static_cast<uint32_t>(h1), static_cast<uint32_t>(k1)};
        if (FrameTimeOfFraction(f) == frameTime) return f;
        const uint64_t rest = n % d;
        n = d;
        d = rest;
    }
    return {static_cast<uint32_t>(h1), static_cast<uint32_t>(k1 ? k1 : 1)};
}

v4l2_fract FrameIntervalFor(V4l2Io& io, int fd, const v4l2_pix_format& pix, int64_t frameTime) {
    v4l2_frmivalenum iv{};
    iv.pixel_format = pix.pixelformat;
    iv.width = pix.width;
    iv.height = pix.height;
    bool found = false;
    v4l2_fract best{};
    int64_t bestDistance = 0;
    while (iv.index < 256 && io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0 &&
           iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
        const int64_t ft = FrameTimeOfFraction(iv.discrete);
        const int64_t distance = ft > frameTime ? ft - frameTime : frameTime - ft;
        // The strict comparison lets the earlier entry win a tie. Intervals that convert to 0 are
        // passed over.
        if (ft > 0 && (!found || distance < bestDistance)) {
            best = iv.discrete;
            bestDistance = distance;
            found = true;
        }
        ++iv.index;
    }
    // Returning the listed fraction matters: 333667 matches a listed 1001/30000, while the
    // computed fraction would be 100/2997. A stepwise range ends the loop at once and gets the
    // computed one.
    return found ? best : FractionOfFrameTime(frameTime);
}

std::vector<MediaType> EnumerateV4l2MediaTypes(V4l2Io& io, int fd,
                                               const std::function<bool(uint32_t)>& converts) {
    std::vector<MediaType> types;
    for (uint32_t i = 0; i < 128; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
        // Only what becomes a bitmap may be chosen.
        if (!converts(d.pixelformat)) continue;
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
    // On a device with several nodes, capabilities covers the whole device and device_caps just
    // this node, so a metadata node could otherwise pass as a capture node.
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
