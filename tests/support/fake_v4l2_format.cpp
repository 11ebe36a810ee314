/*
 * Answers the format, size, rate and crop requests of the fake driver, and holds the rules for
 * what a device settles on. FormatIoctl reads a request struct, adjusts the Device it is given and
 * writes the answer back into the same struct; failures return a negative errno. NearestSize turns
 * a wanted size into an offered one for S_FMT, TRY_FMT and ResetFormat alike, so the three agree.
 * Whether the current input has standards decides most cases: with them, the standard fixes the
 * rate and the crop.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/fake_v4l2_device.h"

namespace wk {
namespace {

using fake_v4l2::CopyText;
using Size = std::pair<uint32_t, uint32_t>;

// Decides only the flag that ENUM_FMT reports; a format not named here counts as raw.
bool Compressed(uint32_t pf) {
    return pf == V4L2_PIX_FMT_MJPEG || pf == V4L2_PIX_FMT_JPEG || pf == V4L2_PIX_FMT_H264 ||
           pf == V4L2_PIX_FMT_HEVC || pf == V4L2_PIX_FMT_MPEG4 || pf == V4L2_PIX_FMT_VP8;
}

// a <= b, exactly.
bool NotLonger(const v4l2_fract& a, const v4l2_fract& b) {
    // Cross-multiplying in 64 bits avoids the rounding of a division: 1/30 against 1/25 compares
    // 1*25 with 1*30, so 1/30 is the shorter.
    return uint64_t{a.numerator} * b.denominator <= uint64_t{b.numerator} * a.denominator;
}

// Steps count from low, not from zero, and a halfway value goes up. With low 48 and step 16, 100
// gives 48 + (52 + 8) / 16 * 16 = 96.
uint32_t OnStep(uint32_t v, uint32_t low, uint32_t high, uint32_t step) {
    v = std::clamp(v, low, high);
    // The test also keeps a step of 0 from dividing by zero.
    if (step > 1) v = low + (v - low + step / 2) / step * step;
    // Rounding up can pass high when the range is no whole number of steps: low 48, high 106, step
    // 16 turns 106 into 112, cut back to 106.
    return std::min(v, high);
}

}  // namespace

// A size range takes precedence over the size list. Without a range the list must hold at least
// one size, since the search starts from its front.
Size FakeV4l2Io::Device::NearestSize(const FakeV4l2Format& fm, uint32_t width,
                                     uint32_t height) const {
    const v4l2_frmsize_stepwise& r = fm.range;
    if (r.max_width)
        return {OnStep(width, r.min_width, r.max_width, r.step_width),
                OnStep(height, r.min_height, r.max_height, r.step_height)};
    // The distance is the width difference plus the height difference, taken on signed values
    // because unsigned ones would wrap below zero.
    auto dist = [&](const Size& z) {
        return std::labs(static_cast<long>(z.first) - static_cast<long>(width)) +
               std::labs(static_cast<long>(z.second) - static_cast<long>(height));
    };
    Size best = fm.sizes.front();
    // The strict comparison lets the earlier size win a tie: 480x360 is 280 away from both 320x240
    // and 640x480, so the one listed first is kept.
    for (const Size& s : fm.sizes)
        if (dist(s) < dist(best)) best = s;
    return best;
}

// TvIoctl calls this after storing the new input or standard, because both are read here. The
// pixel format survives if the device offers it, else it becomes the first one.
void FakeV4l2Io::Device::ResetFormat() {
    const FakeV4l2Format* fm = Format(pixelFormat);
    if (!fm) fm = &cfg.formats.front();
    pixelFormat = fm->pixelFormat;
    const bool tv = InputStandards() != 0;
    // Without standards a range gives its largest size; with them the standard's picture is fitted
    // into the range.
    if (fm->range.max_width) {
        const Size want = tv ? StandardPicture() : Size{fm->range.max_width, fm->range.max_height};
        std::tie(width, height) = NearestSize(*fm, want.first, want.second);
    } else if (!fm->sizes.empty()) {
        // A size list gives its first size even on an input with standards.
        std::tie(width, height) = fm->sizes.front();
    }
    if (tv)
        interval = StandardPeriod();
    else if (!fm->intervals.empty())
        interval = fm->intervals.front();
}

// Formats, sizes and rates.
int FakeV4l2Io::FormatIoctl(Device& d, int fd, unsigned long request, void* arg) {
    const bool tv = d.InputStandards() != 0;
    switch (request) {
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            // An index past the end is how a caller enumerating formats learns that it has seen
            // them all.
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= d.cfg.formats.size())
                return -EINVAL;
            const uint32_t pf = d.cfg.formats[f->index].pixelFormat;
            f->pixelformat = pf;
            f->flags = Compressed(pf) ? V4L2_FMT_FLAG_COMPRESSED : 0;
            CopyText(f->description, sizeof f->description, FourCCToText(pf));
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            const FakeV4l2Format* f = d.Format(s->pixel_format);
            if (!f) return -EINVAL;
            if (f->range.max_width) {
                // A range is a single entry, so index 1 already ends the enumeration.
                if (s->index != 0) return -EINVAL;
                s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                s->stepwise = f->range;
                return 0;
            }
            if (s->index >= f->sizes.size()) return -EINVAL;
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete.width = f->sizes[s->index].first;
            s->discrete.height = f->sizes[s->index].second;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            // An input with standards has the standard's rate only.
            auto* iv = static_cast<v4l2_frmivalenum*>(arg);
            const FakeV4l2Format* f = d.Format(iv->pixel_format);
            // The size must match a listed one exactly; nothing is rounded here, unlike in S_FMT.
            if (tv || !f || iv->index >= f->intervals.size() ||
                std::find(f->sizes.begin(), f->sizes.end(), Size(iv->width, iv->height)) ==
                    f->sizes.end())
                return -EINVAL;
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete = f->intervals[iv->index];
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT:
        case VIDIOC_TRY_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
            v4l2_pix_format& p = f->fmt.pix;
            if (request != VIDIOC_G_FMT) {
                // These refusals are for S_FMT alone, so TRY_FMT still answers during streaming or
                // while another handle holds the buffers. The scripted error comes first.
                if (request == VIDIOC_S_FMT && d.cfg.setFormatError) return -d.cfg.setFormatError;
                if (request == VIDIOC_S_FMT && d.owner >= 0 && d.owner != fd) return -EBUSY;
                if (request == VIDIOC_S_FMT && d.streaming) return -EBUSY;
                // Like a driver: an unknown format becomes the first, a size the nearest offered.
                const FakeV4l2Format* fm = d.Format(p.pixelformat);
                if (!fm) fm = &d.cfg.formats.front();
                const Size best = d.NearestSize(*fm, p.width, p.height);
                if (request == VIDIOC_TRY_FMT) {
                    // The wanted format and size were read from this union, so it may be cleared
                    // only after fm and best are known. TRY_FMT leaves the device as it was.
                    std::memset(&f->fmt, 0, sizeof f->fmt);
                    p.pixelformat = fm->pixelFormat;
                    std::tie(p.width, p.height) = best;
                    p.bytesperline = FakeFrameStride(p.pixelformat, p.width);
                    p.sizeimage = FakeFrameSize(p.pixelformat, p.width, p.height);
                    p.field = V4L2_FIELD_NONE;
                    p.colorspace = V4L2_COLORSPACE_SRGB;
                    return 0;
                }
                d.pixelFormat = fm->pixelFormat;
                std::tie(d.width, d.height) = best;
                char line[64];
                // Records the size settled on, not the one asked for: 500x400 in YUYV with the
                // default sizes gives "S_FMT YUYV 640x480".
                std::snprintf(line, sizeof line, "S_FMT %s %ux%u",
                              FourCCToText(d.pixelFormat).c_str(), d.width, d.height);
                d.calls.push_back(line);
            }
            // S_FMT arrives here after changing the device and shares the answer of G_FMT, so the
            // caller sees what was really set.
            std::memset(&f->fmt, 0, sizeof f->fmt);
            p.pixelformat = d.pixelFormat;
            p.width = d.width;
            p.height = d.height;
            p.field = V4L2_FIELD_NONE;
            p.bytesperline = FakeFrameStride(d.pixelFormat, d.width);
            p.sizeimage = d.SizeImage();
            p.colorspace = V4L2_COLORSPACE_SRGB;
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
            if (request == VIDIOC_S_PARM) {
                // Only setting is refused; G_PARM still answers, without the time-per-frame
                // capability.
                if (!d.cfg.timePerFrame) return -ENOTTY;
                if (d.streaming) return -EBUSY;
                const v4l2_fract want = p->parm.capture.timeperframe;
                const FakeV4l2Format* fm = d.Format(d.pixelFormat);
                // With standards, or with a zero denominator, the call succeeds and is recorded
                // but the interval stays.
                if (!tv && want.denominator && fm && !fm->intervals.empty()) {
                    // The longest interval not longer than the one asked
                    // for, else the shortest.
                    const v4l2_fract* pick = nullptr;
                    // With 1/30, 1/25, 1/15 and 1/5 offered, asking for 1/20 picks 1/25. Asking
                    // for 1/60 finds nothing here, and the second loop picks 1/30.
                    for (const v4l2_fract& f : fm->intervals)
                        if (NotLonger(f, want) && (!pick || NotLonger(*pick, f))) pick = &f;
                    if (!pick)
                        for (const v4l2_fract& f : fm->intervals)
                            if (!pick || NotLonger(f, *pick)) pick = &f;
                    // The list is not empty, so one of the two loops has set pick.
                    d.interval = *pick;
                }
                // Records the interval asked for, while the answer below carries the one in force.
                d.calls.push_back("S_PARM " + std::to_string(want.numerator) + "/" +
                                  std::to_string(want.denominator));
            }
            std::memset(&p->parm, 0, sizeof p->parm);
            p->parm.capture.capability = d.cfg.timePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
            p->parm.capture.timeperframe = d.interval;
            return 0;
        }
        case VIDIOC_G_SELECTION: {
            auto* s = static_cast<v4l2_selection*>(arg);
            // Cropping exists only on inputs with standards, where default and bounds are both the
            // whole picture.
            if (s->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !tv ||
                (s->target != V4L2_SEL_TGT_CROP_DEFAULT && s->target != V4L2_SEL_TGT_CROP_BOUNDS))
                return -EINVAL;
            const Size picture = d.StandardPicture();
            s->r = {0, 0, picture.first, picture.second};
            return 0;
        }
        default:
            return -ENOTTY;
    }
}

}  // namespace wk
