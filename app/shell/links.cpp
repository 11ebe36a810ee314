/*
 * Forwards the shell's calls to free functions of the other areas through one replaceable object.
 * Callers fetch that object with Links() and call its virtual methods, which pass arguments and
 * results through unchanged. SetLinks swaps the object for the whole process, and a subclass that
 * overrides a few methods keeps the forwarding for the rest.
 */
#include "app/shell/links.h"

#include "app/shell/update_form.h"
#include "camera/camera_api.h"
#include "camera/obrazy_kam.h"
#include "notify/sms.h"
#include "notify/update_api.h"
#include "settings/config_api.h"

namespace wk {

namespace {
AreaLinks g_default;
AreaLinks* g_links = nullptr;
}  // namespace

// The choice is made anew at each call, so a swap is seen by the next Links(). A reference kept
// from earlier still names the old object.
AreaLinks& Links() {
    return g_links ? *g_links : g_default;
}
// Only the pointer is stored, so the object must stay alive until another call replaces it.
void SetLinks(AreaLinks* links) {
    g_links = links;
}

int AreaLinks::LoadGeneralConfig() {
    // The wk:: prefix is needed: without it the name finds this member first and the method would
    // call itself without end.
    return wk::LoadGeneralConfig();
}
int AreaLinks::ApplyGeneralConfig() {
    return wk::ApplyGeneralConfig();
}
void AreaLinks::LogGeneralConfig() {
    wk::LogGeneralConfig();
}
int AreaLinks::ShowConfigWindow(int mode, int cameraIndex) {
    return wk::ShowConfigWindow(mode, cameraIndex);
}
std::string AreaLinks::FileVersionText() {
    return wk::FileVersionText();
}

void AreaLinks::ShowCameras(QWidget* parent, int count, int left, int top, int right, int bottom) {
    wk::ShowCameras(parent, count, left, top, right, bottom);
}

void AreaLinks::DestroyCameras() {
    wk::DestroyCameras();
}
bool AreaLinks::CamerasExist() {
    return wk::CamerasExist();
}
int AreaLinks::LoadAlarmSounds() {
    return wk::LoadAlarmSounds();
}
void AreaLinks::DetachNetworkEvents() {
    DetachNetworkHandler();
}
void AreaLinks::AttachNetworkEvents() {
    AttachNetworkHandler();
}
void AreaLinks::CheckOnlineNow() {
    wk::CheckOnlineNow();
}
void AreaLinks::InternetDetectorChanged() {
    wk::InternetDetectorChanged();
}

std::string AreaLinks::CurrentLocalIP() {
    return wk::CurrentLocalIP();
}
void AreaLinks::RestartNetwork() {
    wk::RestartNetwork();
}

std::string AreaLinks::CheckNewVersion() {
    return wk::CheckNewVersion();
}
void AreaLinks::ShowNewVersion() {
    // With no Form3 the call does nothing.
    if (Form3) Form3->ShowNewVersion();
}

int AreaLinks::SMS_ServiceChangePassword(const std::string& login, const std::string& oldPassword,
                                         const std::string& newPassword,
                                         const std::string& repeat) {
    return wk::SMS_ServiceChangePassword(login, oldPassword, newPassword, repeat);
}

}  // namespace wk
