/*
 * Turns a capture result into short text for logs. Zero gives "ok", a code outside the 0x8007xxxx
 * range prints its raw value, and a device failure is unpacked to its errno and worded by the
 * switch, or by strerror for the rest; on Linux 0x80070010 carries 16 and reads "device busy
 * (16)".
 */
#include "platform/capture/capture_error.h"

#include <cstring>

namespace wk {

std::string CaptureErrorText(int32_t code) {
    if (code == 0) return "ok";
    const int err = ErrnoFromCaptureError(code);
    if (err == 0) return "error " + std::to_string(code);
    const char* what = nullptr;
    switch (err) {
        case EBUSY:
            what = "device busy";
            break;
        case ENODEV:
            what = "device gone";
            break;
        case ENOENT:
            what = "no such device";
            break;
        case EINVAL:
            what = "format refused";
            break;
        case ENOTTY:
            what = "not supported by the device";
            break;
        case ETIMEDOUT:
            what = "no frame in time";
            break;
        case EDEADLK:
            what = "called from the streaming thread";
            break;
        default:
            what = std::strerror(err);
            break;
    }
    return std::string(what) + " (" + std::to_string(err) + ")";
}

}  // namespace wk
