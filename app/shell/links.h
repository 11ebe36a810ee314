#pragma once
// What the shell calls in the other areas, behind one object so tests can
// put a fake in. The default calls the areas' entry points.
#include <string>

class QWidget;

namespace wk {

class AreaLinks {
  public:
    virtual ~AreaLinks() = default;

    // Settings window and store.
    virtual int LoadGeneralConfig();
    virtual int ApplyGeneralConfig();
    virtual void LogGeneralConfig();
    virtual int ShowConfigWindow(int mode, int cameraIndex);
    virtual std::string FileVersionText();

    // Camera panel set (ObrazyKam).
    virtual void ShowCameras(QWidget* parent, int count, int left, int top, int right, int bottom);
    virtual void DestroyCameras();
    virtual bool CamerasExist();
    virtual int LoadAlarmSounds();
    // Its connection object: the network-change callback, the online
    // detector's immediate check, the local address, Ctrl+I.
    virtual void DetachNetworkEvents();
    virtual void AttachNetworkEvents();
    virtual void CheckOnlineNow();
    virtual std::string CurrentLocalIP();
    virtual void RestartNetwork();
    virtual void InternetDetectorChanged();

    // Update check.
    virtual std::string CheckNewVersion();
    virtual void ShowNewVersion();

    // The password at the maker's SMS gateway: 0 changed.
    virtual int SMS_ServiceChangePassword(const std::string& login, const std::string& oldPassword,
                                          const std::string& newPassword,
                                          const std::string& repeat);
};

AreaLinks& Links();
// nullptr restores the default. The caller keeps ownership.
void SetLinks(AreaLinks* links);

}  // namespace wk
