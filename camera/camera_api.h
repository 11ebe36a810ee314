#pragma once
// What the shell calls in the camera area.
#include <string>

class QWidget;

namespace wk {

// Recreates the camera panel set for count cameras (1, 4, 9, 16) inside the
// parent's client area less the margins.
void ShowCameras(QWidget* parent, int count, int left, int top, int right, int bottom);
// Frees the camera panel set (orderly shutdown of every camera); no-op when none.
void DestroyCameras();
// The panel set's connection object's current local address ("" when none).
std::string CurrentLocalIP();
// Restarts the HTTP server and peer session on the current address.
void RestartNetwork();
// Opens the sound device and loads the 16 alarm sounds; 0 done, -1 otherwise.
int LoadAlarmSounds();

}  // namespace wk
