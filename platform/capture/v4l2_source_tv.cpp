// One opened V4L2 device: inputs, standards and tuner.
#include "platform/capture/capture_error.h"
#include "platform/capture/v4l2_formats.h"
#include "platform/capture/v4l2_source.h"

namespace wk {

// Inputs are numbered from 0 without gaps, so the first failure marks the end of the list; the cap
// of 64 bounds the loop.
std::vector<VideoInput> V4l2Source::Inputs() {
    std::vector<VideoInput> list;
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_input in{};
        in.index = i;
        if (io_->Ioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0) break;
        VideoInput v;
        v.index = static_cast<int>(in.index);
        v.name = V4l2Text(in.name, sizeof in.name);
        v.tuner = in.type == V4L2_INPUT_TYPE_TUNER;
        // The tuner field has meaning just for tuner inputs, so others get -1.
        v.tunerIndex = v.tuner ? static_cast<int>(in.tuner) : -1;
        v.standards = in.std;
        list.push_back(std::move(v));
    }
    // A driver that lists no inputs is shown as having one, named after the device.
    if (list.empty()) return VideoSource::Inputs();
    return list;
}

// Ioctl returns a negative errno, while CaptureErrorFromErrno takes it positive, hence the sign
// change.
int V4l2Source::Call(unsigned long request, void* arg) {
    const int r = io_->Ioctl(fd_, request, arg);
    return r < 0 ? CaptureErrorFromErrno(-r) : kCaptureOk;
}

int V4l2Source::GetInput(int* index) {
    int i = 0;
    const int r = Call(VIDIOC_G_INPUT, &i);
    // The caller's variable is written only on success.
    if (r == kCaptureOk) *index = i;
    return r;
}

int V4l2Source::SetInput(int index) {
    const int r = Call(VIDIOC_S_INPUT, &index);
    // Runs after the switch, because the format and size list must be read from the new input. A
    // failure to restore the format does not change the result.
    if (r == kCaptureOk) FormatReset();
    return r;
}

std::vector<VideoStandard> V4l2Source::Standards() {
    std::vector<VideoStandard> list;
    for (uint32_t i = 0; i < 256; ++i) {
        v4l2_standard s{};
        s.index = i;
        if (io_->Ioctl(fd_, VIDIOC_ENUMSTD, &s) < 0) break;
        VideoStandard v;
        v.id = s.id;
        v.name = V4l2Text(s.name, sizeof s.name);
        // The driver gives the length of a frame, so the rate is its inverse: 1001/30000 becomes
        // about 29.97. A zero numerator leaves the rate at 0.
        if (s.frameperiod.numerator)
            v.framesPerSecond =
                static_cast<double>(s.frameperiod.denominator) / s.frameperiod.numerator;
        v.lines = static_cast<int>(s.framelines);
        list.push_back(std::move(v));
    }
    return list;
}

int V4l2Source::GetStandard(uint64_t* id) {
    v4l2_std_id s = 0;
    const int r = Call(VIDIOC_G_STD, &s);
    if (r == kCaptureOk) *id = s;
    return r;
}

int V4l2Source::SetStandard(uint64_t id) {
    v4l2_std_id s = id;
    const int r = Call(VIDIOC_S_STD, &s);
    // A standard can change the picture size, for example from 576 to 480 lines, so the format is
    // refreshed as after an input change.
    if (r == kCaptureOk) FormatReset();
    return r;
}

int V4l2Source::GetTuner(int tuner, TunerInfo* info) {
    v4l2_tuner t{};
    t.index = static_cast<uint32_t>(tuner);
    // On failure info is left untouched.
    if (int r = Call(VIDIOC_G_TUNER, &t); r != kCaptureOk) return r;
    info->name = V4l2Text(t.name, sizeof t.name);
    info->lowUnits = (t.capability & V4L2_TUNER_CAP_LOW) != 0;
    info->rangeLow = t.rangelow;
    info->rangeHigh = t.rangehigh;
    return kCaptureOk;
}

int V4l2Source::GetFrequency(int tuner, uint32_t* frequency) {
    v4l2_frequency f{};
    f.tuner = static_cast<uint32_t>(tuner);
    // V4L2 expects the type to agree with the tuner, so it is looked up before the frequency call.
    f.type = TunerType(tuner);
    const int r = Call(VIDIOC_G_FREQUENCY, &f);
    if (r == kCaptureOk) *frequency = f.frequency;
    return r;
}

int V4l2Source::SetFrequency(int tuner, uint32_t frequency) {
    v4l2_frequency f{};
    f.tuner = static_cast<uint32_t>(tuner);
    f.type = TunerType(tuner);
    // Passed on in the tuner's own units: 100 MHz is 1600 in steps of 62.5 kHz, or 1600000 when
    // GetTuner reports lowUnits.
    f.frequency = frequency;
    return Call(VIDIOC_S_FREQUENCY, &f);
}

uint32_t V4l2Source::TunerType(int tuner) {
    v4l2_tuner t{};
    t.index = static_cast<uint32_t>(tuner);
    // If the tuner cannot be queried, analog TV is assumed and the frequency call itself reports
    // the error.
    return io_->Ioctl(fd_, VIDIOC_G_TUNER, &t) == 0 ? t.type
                                                    : static_cast<uint32_t>(V4L2_TUNER_ANALOG_TV);
}

}  // namespace wk
