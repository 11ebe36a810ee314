#pragma once
// The settings store: the general values and each camera's values, read from
// the settings file into the settings window's controls (and from there into
// the Cfg* copies or the camera's record) and saved back from the controls.
// Everything here runs on the GUI thread.
#include <string>

namespace wk {

// 0 done (also when the program key cannot be opened: nothing read), -1 a
// store error stopped it; what was read before the error stays.
int ReadGeneralSettings();
// 1 saved and the network setup changed, 0 saved without such a change (or
// nothing saved when the key cannot be opened), -1 a store error.
int WriteGeneralSettings();

// The camera's key: the program key + "Kamera <index + 1>\".
std::string CameraKeyPath(int cam);
// The motion detection interval for a capture rate: 200 ms above 5 frames
// per second, else 1000 / rate.
int DetectionInterval(int systemFps);

// A camera's values into the camera pages and the camera's record; 0 done
// (also when its key cannot be opened), -1 a store or unscrambling failure.
int ReadCameraSettings(int cam);
// The camera pages back into the key and the record, with the publishing
// step and the channel set-up; 0 done, -1 a store or scrambling failure
// (logged, since the camera apply does not look at it).
int WriteCameraSettings(int cam);
// The stored "Device" of an active camera, else -1 (also on an error).
int ReadCameraDevice(int cam);

// One boolean of camera number `cameraNumber` (1-based), creating its key;
// 0 also when the key cannot be opened, -1 on a store error.
int WriteCameraBool(int cameraNumber, const std::string& name, bool value);
// "WWW-public" and "WAP-public" false for cameras 1 to 4; always 0.
int ClearPublicFlags();

// The general settings dump to the log; 0, or -1 on a store error.
int LogGeneralDump();
// One active camera's dump to the log; 0, or -1 on a store error.
int LogCameraConfig(int cam);

}  // namespace wk
