// The camera area's entry points for the shell.
#include "camera/camera_api.h"

#include "camera/obrazy_kam.h"
#include "camera/sound.h"
#include "notify/internet.h"

namespace wk {

void DestroyCameras() {
    FreeCameras();
}

// Gives an empty string when there is no panel set or it has no connection object.
std::string CurrentLocalIP() {
    return ObrazyKam && ObrazyKam->Internet ? ObrazyKam->Internet->GetLocalIP() : std::string();
}

void RestartNetwork() {
    if (ObrazyKam) ObrazyKam->RestartNetwork(nullptr);
}

// Passes on the result of the loader unchanged and, unlike the calls around it, does not need a
// panel set.
int LoadAlarmSounds() {
    return LoadAlarmSoundsImpl();
}

bool CamerasExist() {
    return ObrazyKam != nullptr;
}

void CheckOnlineNow() {
    if (ObrazyKam && ObrazyKam->Internet) ObrazyKam->Internet->CheckNow();
}

void InternetDetectorChanged() {
    if (ObrazyKam && ObrazyKam->Internet) ObrazyKam->Internet->INetDetectorChanged();
}

}  // namespace wk
