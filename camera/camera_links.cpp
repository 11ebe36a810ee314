// The camera area's side of the settings links.
#include <QTimer>

#include "camera/camera_apply.h"
#include "camera/main_window_port.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "camera/publishing.h"
#include "notify/internet.h"
#include "platform/capture/device_enumerator.h"
#include "platform/net/ftp_client.h"
#include "settings/config_form.h"
#include "settings/links.h"

namespace wk {
namespace {

// Carries the settings area's calls into the camera panels. One link object turns a camera number
// into its panel on every call and then either changes that panel or forwards to the apply and
// publishing functions, while a table of callbacks covers the main window and the network. The
// panel set and the window are looked up afresh each time, so a missing one gives a no-op or a
// neutral result.
TObrazKam* CameraAt(int cam) {
    return ObrazyKam ? ObrazyKam->Camera(cam) : nullptr;
}

MediaTypeView ViewOf(const MediaType& m) {
    MediaTypeView v;
    // A type without a format block comes out as Other with hasFormatBlock false; RebuildGraph
    // refuses such a type with kCfgNoStreamConfig.
    v.kind = m.formatType == FormatType::VideoInfo    ? MediaTypeView::Kind::VideoInfo
             : m.formatType == FormatType::VideoInfo2 ? MediaTypeView::Kind::VideoInfo2
                                                      : MediaTypeView::Kind::Other;
    v.hasFormatBlock = m.formatType != FormatType::None;
    v.compression = m.compression;
    v.width = m.width;
    v.height = m.height;
    v.bitCount = m.bitCount;
    return v;
}

class PanelSetLink : public CameraLink {
  public:
    CameraRecord* Record(int cam) override { return CameraAt(cam); }
    void SetDetectionInterval(int cam, int ms) override {
        TObrazKam* k = CameraAt(cam);
        if (!k) return;
        k->TimerDR->setInterval(ms);  // restarts a running timer
        // A stopped timer only takes the new interval; ApplyCameraConfig starts it once the camera
        // is active.
        if (k->TimerDR->isActive()) k->StartDetectionTimer();
    }
    void SetSensitivity(int cam, int level) override {
        if (TObrazKam* k = CameraAt(cam)) k->DR->SetGlobalSensitivity(level);
    }
    void SetCameraFolders(const std::string& www, const std::string& clip) override {
        // The wk:: prefix is needed: the bare name would find this member and recurse without end.
        wk::SetCameraFolders(www, clip);
    }
    int PublishCameraWWW(int cam) override { return wk::PublishCameraWWW(cam); }
    int PublishCameraWAP(int cam) override { return wk::PublishCameraWAP(cam); }
    int StopCameraWWW(int cam) override { return wk::StopCameraWWW(cam); }
    int StopCameraWAP(int cam) override { return wk::StopCameraWAP(cam); }
    void ConfigureEmailChannel(int cam, const SmtpAccount& account) override {
        if (TObrazKam* k = CameraAt(cam)) k->EmailAccount = account;
    }
    void ConfigureClipChannels(int cam, const FtpAccount& account) override {
        TObrazKam* k = CameraAt(cam);
        if (!k) return;
        k->ClipAccount = account;
        const FtpServer server{account.host, account.user, account.password, account.port};
        // Only channels 3 and 4 get the clip server; 1 and 2 carry the frame handler's WWW and WAP
        // pictures. An empty slot is passed over.
        for (size_t kind = 3; kind <= 4; ++kind)
            if (auto& channel = k->FtpSenders[kind]) channel->SetServer(server);
    }
    // The formats of a device in the list's order; they become the camera's
    // media types, which the format index of the apply points into. A
    // device the camera itself holds and that cannot be opened a second
    // time keeps the types the camera has.
    void ListDeviceFormats(int cam, int device,
                           const std::function<void(const MediaTypeView&)>& add) override {
        if (!ObrazyKam || !ObrazyKam->DevEnum) return;
        int error = 0;
        std::vector<MediaType> types = ObrazyKam->DevEnum->MediaTypes(device, &error);
        TObrazKam* k = CameraAt(cam);
        if (error != 0 && k && k->FilterDevice == device && k->FilterGraph->HasSource())
            types = k->VideoMediaTypes;
        // Stored in the same order as the items added below, so item 2 of the list is
        // VideoMediaTypes[2] when the apply looks it up.
        if (k) k->VideoMediaTypes = types;
        for (const MediaType& m : types) add(ViewOf(m));
    }
    int LoadCameraConfig(int cam) override { return wk::LoadCameraConfig(cam); }
    int ApplyCameraConfig(int cam) override { return wk::ApplyCameraConfig(cam); }
};

// Registered by address, so it has static storage; it holds no state of its own.
PanelSetLink g_link;

}  // namespace

void InstallCameraLinks() {
    SetCameraLink(&g_link);
    InstallSenderLine();
    SettingsServices& s = Services();
    // The callbacks capture nothing and test the globals when called, so they may be installed
    // before the window or the panel set exists.
    s.setTrayEnabled = [](bool on) {
        if (Form1) Form1->SetTrayIconEnabled(on);
    };
    // -1 means there is no panel set, as distinct from a count of cameras.
    s.panelSetCameraCount = [] { return ObrazyKam ? ObrazyKam->MaxObrazyKam() : -1; };
    s.clickLayoutButton = [](int count) {
        if (Form1) Form1->ClickLayoutButton(count);
    };
    s.detachNetworkHandler = [] { DetachNetworkHandler(); };
    s.attachNetworkHandler = [] { AttachNetworkHandler(); };
    s.checkOnlineNow = [] { CheckOnlineNow(); };
    s.localIP = [] {
        return ObrazyKam && ObrazyKam->Internet ? ObrazyKam->Internet->GetLocalIP() : std::string();
    };
    s.restartNetwork = [] {
        if (ObrazyKam) ObrazyKam->RestartNetwork(nullptr);
    };
}

}  // namespace wk
