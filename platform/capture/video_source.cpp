/*
 * Supplies the answers of a device without selectable inputs, standards or a tuner, so that such a
 * source need not override these methods.
 */
#include "platform/capture/video_source.h"

#include "platform/capture/capture_error.h"

namespace wk {

std::vector<VideoInput> VideoSource::Inputs() {
    // The defaults already describe input 0 without a tuner, so just the name is filled in.
    VideoInput in;
    in.name = Device().friendlyName;
    return {in};
}

int VideoSource::GetInput(int* index) {
    *index = 0;
    return kCaptureOk;
}

int VideoSource::SetInput(int index) {
    // Selecting the sole input succeeds without doing anything.
    return index == 0 ? kCaptureOk : kCaptureFormatRefused;
}
std::vector<VideoStandard> VideoSource::Standards() {
    return {};
}
int VideoSource::GetStandard(uint64_t*) {
    return kCaptureNotSupported;
}
int VideoSource::SetStandard(uint64_t) {
    return kCaptureNotSupported;
}
int VideoSource::GetTuner(int, TunerInfo*) {
    return kCaptureNotSupported;
}
int VideoSource::GetFrequency(int, uint32_t*) {
    return kCaptureNotSupported;
}
int VideoSource::SetFrequency(int, uint32_t) {
    return kCaptureNotSupported;
}

}  // namespace wk
