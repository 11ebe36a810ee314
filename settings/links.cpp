#include "settings/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <array>

#include "app/core/system.h"
#include "app/core/texts.h"
#include "platform/net/dialer.h"
#include "settings/config_form.h"
#include "settings/settings_store.h"

namespace wk {
namespace {

// Until the camera area installs its panel set: records for the 16 cameras,
// no devices, and an apply that only saves and logs.
class StandInCameras : public CameraLink {
  public:
    // Indexes 0 to 15 are valid; -1 or 16 gives nullptr.
    CameraRecord* Record(int cam) override {
        return cam >= 0 && cam < static_cast<int>(records_.size())
                   ? &records_[static_cast<size_t>(cam)]
                   : nullptr;
    }
    void SetDetectionInterval(int, int) override {}
    void SetSensitivity(int, int) override {}
    void SetCameraFolders(const std::string&, const std::string&) override {}
    int PublishCameraWWW(int) override { return 0; }
    int PublishCameraWAP(int) override { return 0; }
    int StopCameraWWW(int) override { return 0; }
    int StopCameraWAP(int) override { return 0; }
    void ConfigureEmailChannel(int, const SmtpAccount&) override {}
    void ConfigureClipChannels(int, const FtpAccount&) override {}
    void ListDeviceFormats(int, int, const std::function<void(const MediaTypeView&)>&) override {}
    int LoadCameraConfig(int cam) override {
        ConfigCamera = cam;
        TForm2& f = CreateForm2();
        f.ComboBoxDev->clear();
        f.ComboBoxCompr->clear();
        return ReadCameraSettings(cam);
    }
    // The dump reads the stored values again, so it follows the save. The answer is 0 even after a
    // failed save, which WriteCameraSettings logs itself.
    int ApplyCameraConfig(int cam) override {
        ConfigCamera = cam;
        WriteCameraSettings(cam);
        LogCameraConfig(cam);
        return 0;
    }

  private:
    std::array<CameraRecord, 16> records_{};
};

StandInCameras& StandIn() {
    static StandInCameras cameras;
    return cameras;
}

// Not owned: the installer must keep the object alive until it sets another link or nullptr.
CameraLink* g_link = nullptr;

SettingsServices StandInServices() {
    SettingsServices s;
    // Stored credentials live with the login; the shell installs the reader.
    s.readStoredUser = [](std::string&) { return -1; };
    s.scramble = [](std::string& text, int direction) { return ScrambleString(text, direction); };
    s.setAutoStart = [](bool add, const std::string& name, const std::string& path,
                        const std::string& argument) {
        return SetAutoStart(add, name, path, argument);
    };
    s.programPath = [] { return QCoreApplication::applicationFilePath().toStdString(); };
    s.localIPList = [](const std::string& separator) {
        std::string list;
        // GetLocalIPList takes one character, so only the first of the separator counts: "; "
        // gives ';' and an empty one a blank.
        GetLocalIPList(separator.empty() ? ' ' : separator[0], list);
        return list;
    };
    // The dial-up line's phone book; a stored entry missing from it is
    // cleared when the window loads.
    s.dialUpEntries = [] {
        try {
            return MakePppDialer()->Entries();
        } catch (const std::exception&) {
            return std::vector<std::string>{};
        }
    };
    s.checkNewVersion = [] { return std::string(); };
    s.showNewVersion = [] {};
    // The desktop's handler; where the Qt platform has none (offscreen,
    // minimal) xdg-open is started directly, with the target as one argument.
    s.openLink = [](const QString& target) {
        if (!QDesktopServices::openUrl(QUrl(target))) QProcess::startDetached("xdg-open", {target});
    };
    s.showError = [](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(Txt(0)), text, QMessageBox::Ok);
        box.exec();
    };
    s.setTrayEnabled = [](bool) {};
    s.panelSetCameraCount = [] { return -1; };
    s.clickLayoutButton = [](int) {};
    s.detachNetworkHandler = [] {};
    s.attachNetworkHandler = [] {};
    s.checkOnlineNow = [] {};
    s.localIP = [] { return std::string(); };
    s.restartNetwork = [] {};
    return s;
}

SettingsServices& ServicesStorage() {
    static SettingsServices s = StandInServices();
    return s;
}

}  // namespace

CameraLink& Cameras() {
    return g_link ? *g_link : StandIn();
}

void SetCameraLink(CameraLink* link) {
    g_link = link;
    if (!link) StandIn() = StandInCameras{};
}

SettingsServices& Services() {
    return ServicesStorage();
}

// Replaces the contents of the one shared struct, so references from Services stay valid and see
// the defaults.
void ResetServices() {
    ServicesStorage() = StandInServices();
}

}  // namespace wk
