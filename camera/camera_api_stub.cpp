// Stand-in until the camera panel set lands.
#include "camera/camera_api.h"

namespace wk {

void ShowCameras(QWidget*, int, int, int, int, int) {}
void DestroyCameras() {}
std::string CurrentLocalIP() { return "127.0.0.1"; }
void RestartNetwork() {}
int LoadAlarmSounds() { return 0; }

}  // namespace wk
