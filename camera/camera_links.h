#pragma once
// What the settings area reaches in the cameras beyond the apply: the
// publishing control of a camera in WWW-server mode. Until the publishing
// is built these are stand-ins that publish nothing and report success;
// the remote area installs the real ones.
#include <functional>
#include <string>

namespace wk {

struct CameraPublishingHooks {
    std::function<void(int cam, const std::string& wwwFolder, const std::string& clipFolder)>
        setCameraFolders;
    std::function<int(int cam)> publishWWW, publishWAP, stopWWW, stopWAP;
};
void SetCameraPublishingHooks(CameraPublishingHooks hooks);

}  // namespace wk
