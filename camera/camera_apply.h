#pragma once
// The camera apply: one camera's settings carried from the settings
// window's controls into the running camera. GUI thread only.
#include <QString>
#include <functional>

namespace wk {

class TObrazKam;

// Result codes of the apply and the TV input routing (0 success).
enum CameraConfigCode : int {
    kCfgOk = 0,
    kCfgNoStreamConfig = -1,  // no format interface, or the format change threw
    kCfgPinsFailed = -2,      // connecting capture and preview failed
    kCfgDeviceInUse = -3,     // the device is another active camera's
    kCfgCompressorFailed = -4,
    kCfgRebuildFailed = -10,  // any other failure while the graph is rebuilt
    kCfgTVException = -20,
    kCfgTVNotRouted = -21,
};
// The text row of a code's message; 0 for codes without one.
int CameraConfigMessageRow(int code);

// Fills the device and compressor lists of the settings window, sets
// ConfigCamera and reads the camera's settings: 0, or -1.
int LoadCameraConfig(int cam);
// Rebuilds and runs the camera from the controls; 0 or a code above, or a
// device's own negative result. Every failure is reported (message, status,
// log) before it returns; the other cameras are running again by then.
int ApplyCameraConfig(int cam);
// The stored device of another active camera of the layout is `device`.
bool DeviceUsedByOtherCamera(int device);
// The capture format `format` (an item of the format list, -1 none: the
// device keeps its own) at the panel's rate on its device: 0, -1, or the
// device's result.
int ApplyCaptureFormat(TObrazKam& k, int format);
// Message, status " Brak" and the log line of a failed apply; always 0.
int ReportCameraConfigError(int cam, int code);

// Where the camera's messages go; by default a modal message box. An empty
// function restores it.
using CameraMessageSink = std::function<void(const QString& text)>;
void SetCameraMessageSink(CameraMessageSink sink);
void ShowCameraMessage(const QString& text);

// The tray icon's mouse handling, switched off during an apply and put back
// as it was. The main window installs it; without it nothing is switched.
struct TrayEnabledAccess {
    std::function<bool()> get;
    std::function<void(bool)> set;
};
void SetTrayEnabledAccess(TrayEnabledAccess access);

}  // namespace wk
