#pragma once
// Results of the capture layer: 0 done, negative failures. A device failure
// carries the system error number inside a COM-style failure code
// (0x8007xxxx), so it is negative and never equal to the program's own small
// result codes, to which callers pass it on unchanged.
#include <cerrno>
#include <cstdint>
#include <string>

namespace wk {

constexpr int32_t CaptureErrorFromErrno(int err) {
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}
// The system error number inside a capture failure; 0 for other codes.
constexpr int ErrnoFromCaptureError(int32_t code) {
    return (static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x80070000u
               ? static_cast<int>(static_cast<uint32_t>(code) & 0xFFFFu)
               : 0;
}

inline constexpr int32_t kCaptureOk = 0;
inline constexpr int32_t kCaptureDeviceBusy = CaptureErrorFromErrno(EBUSY);
inline constexpr int32_t kCaptureDeviceGone = CaptureErrorFromErrno(ENODEV);
inline constexpr int32_t kCaptureNoDevice = CaptureErrorFromErrno(ENOENT);
inline constexpr int32_t kCaptureFormatRefused = CaptureErrorFromErrno(EINVAL);
inline constexpr int32_t kCaptureNotSupported = CaptureErrorFromErrno(ENOTTY);
inline constexpr int32_t kCaptureTimeout = CaptureErrorFromErrno(ETIMEDOUT);
inline constexpr int32_t kCaptureInterrupted = CaptureErrorFromErrno(EINTR);
// Stop or a format change asked for from the graph's own streaming thread.
inline constexpr int32_t kCaptureWrongThread = CaptureErrorFromErrno(EDEADLK);

// A short English description for log lines ("device busy (16)").
std::string CaptureErrorText(int32_t code);

}  // namespace wk
