/*
 * Answers the requests about inputs, TV standards and the tuner of a fake device. Choosing an
 * input or a standard stores it in the Device and then calls ResetFormat, so a format set earlier
 * may not survive; callers set input and standard first and the format after them. Both are
 * refused during streaming, and successful setting calls are added to the device's record.
 * Failures return a negative errno.
 */
#include <algorithm>
#include <cstdio>

#include "tests/support/fake_v4l2_device.h"

namespace wk {

using fake_v4l2::CopyText;

// Inputs, standards and the tuner.
int FakeV4l2Io::TvIoctl(Device& d, unsigned long request, void* arg) {
    // Looks at all inputs, not just the current one, so the tuner can be set before its input is
    // chosen.
    const bool hasTuner =
        std::any_of(d.cfg.inputs.begin(), d.cfg.inputs.end(), [](auto& i) { return i.tuner; });
    const uint64_t inputStd = d.InputStandards();
    static const std::pair<uint64_t, const char*> kStandards[] = {{V4L2_STD_PAL_BG, "PAL-BG"},
                                                                  {V4L2_STD_PAL_DK, "PAL-DK"},
                                                                  {V4L2_STD_NTSC_M, "NTSC-M"},
                                                                  {V4L2_STD_SECAM_DK, "SECAM-DK"}};
    switch (request) {
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(arg);
            if (in->index >= d.cfg.inputs.size()) return -EINVAL;
            const FakeV4l2Input& c = d.cfg.inputs[in->index];
            // The struct is both question and answer, so the index is saved before clearing and
            // put back.
            const uint32_t index = in->index;
            std::memset(in, 0, sizeof *in);
            in->index = index;
            CopyText(in->name, sizeof in->name, c.name);
            in->type = c.tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
            in->std = c.standards;
            in->capabilities = c.standards ? V4L2_IN_CAP_STD : 0;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(arg) = d.input;
            return 0;
        case VIDIOC_S_INPUT: {
            const int i = *static_cast<int*>(arg);
            if (i < 0 || i >= static_cast<int>(d.cfg.inputs.size())) return -EINVAL;
            // The reset below changes the frame size, which must not happen under a running
            // stream.
            if (d.streaming) return -EBUSY;
            d.input = i;
            // Must follow the new d.input, which decides whether the standard's picture or the
            // format's own default applies. The standard itself is kept.
            d.ResetFormat();
            d.calls.push_back("S_INPUT " + std::to_string(i));
            return 0;
        }
        case VIDIOC_ENUMSTD: {
            auto* s = static_cast<v4l2_standard*>(arg);
            uint32_t n = 0;
            for (const auto& [id, name] : kStandards) {
                if (!(id & inputStd)) continue;
                // n counts only the standards this input has. With PAL-BG and NTSC-M, index 1
                // passes PAL-BG, skips PAL-DK uncounted and answers NTSC-M.
                if (n++ != s->index) continue;
                const uint32_t index = s->index;
                std::memset(s, 0, sizeof *s);
                s->index = index;
                s->id = id;
                CopyText(s->name, sizeof s->name, name);
                const bool is50 = (id & V4L2_STD_625_50) != 0;
                s->frameperiod = is50 ? v4l2_fract{1, 25} : v4l2_fract{1001, 30000};
                s->framelines = is50 ? 625 : 525;
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_G_STD:
            // An input without standards answers ENODATA here and in S_STD, whatever d.standard
            // still holds.
            if (!inputStd) return -ENODATA;
            *static_cast<v4l2_std_id*>(arg) = d.standard;
            return 0;
        case VIDIOC_S_STD: {
            const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
            if (!inputStd) return -ENODATA;
            // One shared bit is enough, and the mask is then stored whole, including bits the
            // input lacks.
            if (!(id & inputStd)) return -EINVAL;
            if (d.streaming) return -EBUSY;
            d.standard = id;
            // Reads the standard just stored: a 525-line one leads to 480 lines at 1001/30000,
            // others to 576 at 1/25.
            d.ResetFormat();
            char line[48];
            std::snprintf(line, sizeof line, "S_STD 0x%08llx", static_cast<unsigned long long>(id));
            d.calls.push_back(line);
            return 0;
        }
        case VIDIOC_G_TUNER: {
            auto* t = static_cast<v4l2_tuner*>(arg);
            // The device has one tuner, number 0, however many inputs are marked as tuner inputs.
            if (!hasTuner || t->index != 0) return -EINVAL;
            std::memset(t, 0, sizeof *t);
            CopyText(t->name, sizeof t->name, "Fake Tuner");
            t->type = V4L2_TUNER_ANALOG_TV;
            t->rangelow = d.cfg.frequencyLow;
            t->rangehigh = d.cfg.frequencyHigh;
            t->capability = V4L2_TUNER_CAP_NORM;
            return 0;
        }
        case VIDIOC_G_FREQUENCY:
        case VIDIOC_S_FREQUENCY: {
            auto* f = static_cast<v4l2_frequency*>(arg);
            if (!hasTuner || f->tuner != 0) return -EINVAL;
            if (request == VIDIOC_S_FREQUENCY) {
                // The frequency is forced into the tuner's range rather than refused. With the
                // default range, 100 becomes 704; the record says 100 and the answer 704.
                d.frequency = std::clamp(f->frequency, d.cfg.frequencyLow, d.cfg.frequencyHigh);
                d.calls.push_back("S_FREQUENCY 0 " + std::to_string(f->frequency));
            }
            f->type = V4L2_TUNER_ANALOG_TV;
            f->frequency = d.frequency;
            return 0;
        }
        default:
            return -ENOTTY;
    }
}

}  // namespace wk
