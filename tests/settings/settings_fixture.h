#pragma once
// A program folder with its settings file, the settings window created
// hidden, a fake camera panel set and recording stand-ins for the services
// of other areas.
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/globals.h"
#include "platform/settings/registry.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"
#include "tests/support/temp_dir.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace wk::test {

// The camera panel set as the settings area sees it, with two devices.
class FakeCameras : public CameraLink {
  public:
    struct Device {
        std::string name;
        std::vector<MediaTypeView> formats;
        int throwAt = -1;  // the listing throws before this type
    };
    std::vector<Device> devices{
        {"Kamera USB", {{MediaTypeView::Kind::VideoInfo, true, 0, 320, 240, 24}}},
        {"Karta TV",
         {{MediaTypeView::Kind::VideoInfo2, true, 0x32595559, 640, 480, 16},
          {MediaTypeView::Kind::VideoInfo, true, 0, 640, 480, 24}}}};
    std::map<int, CameraRecord> records;
    std::map<int, int> detectionInterval, sensitivity;
    std::vector<std::pair<std::string, std::string>> folders;
    int publishWWW = 0, publishWAP = 0, uploadsWWW = 0, uploadsWAP = 0, stops = 0;
    std::vector<SmtpAccount> email;
    std::vector<FtpAccount> clips;
    std::function<int(int)> apply;  // the camera apply; default saves and logs

    CameraRecord* Record(int cam) override {
        return cam >= 0 && cam < 16 ? &records[cam] : nullptr;
    }
    void SetDetectionInterval(int cam, int ms) override { detectionInterval[cam] = ms; }
    void SetSensitivity(int cam, int level) override { sensitivity[cam] = level; }
    void SetCameraFolders(const std::string& www, const std::string& clipDir) override {
        folders.emplace_back(www, clipDir);
    }
    // Publishing as the publishing control does it: pages go up only while
    // the public flag is clear.
    int PublishCameraWWW(int cam) override {
        ++publishWWW;
        CameraRecord& r = records[cam];
        if (!r.WWWPublic) ++uploadsWWW;
        r.WWWPublic = r.WWWOn = true;
        return 0;
    }
    int PublishCameraWAP(int cam) override {
        ++publishWAP;
        CameraRecord& r = records[cam];
        if (!r.WAPPublic) ++uploadsWAP;
        r.WAPPublic = r.WAPOn = true;
        return 0;
    }
    int StopCameraWWW(int cam) override {
        ++stops;
        records[cam].WWWOn = false;
        return 0;
    }
    int StopCameraWAP(int cam) override {
        ++stops;
        records[cam].WAPOn = false;
        return 0;
    }
    void ConfigureEmailChannel(int, const SmtpAccount& a) override { email.push_back(a); }
    void ConfigureClipChannels(int, const FtpAccount& a) override { clips.push_back(a); }
    void ListDeviceFormats(int, int device,
                           const std::function<void(const MediaTypeView&)>& add) override {
        const Device& d = devices.at(static_cast<size_t>(device));
        for (size_t i = 0; i < d.formats.size(); ++i) {
            if (static_cast<int>(i) == d.throwAt) throw std::runtime_error("device gone");
            add(d.formats[i]);
        }
    }
    int LoadCameraConfig(int cam) override {
        ConfigCamera = cam;
        Form2->ComboBoxDev->clear();
        for (const auto& d : devices) Form2->ComboBoxDev->addItem(QString::fromStdString(d.name));
        Form2->ComboBoxCompr->clear();
        return ReadCameraSettings(cam);
    }
    int ApplyCameraConfig(int cam) override {
        ConfigCamera = cam;
        if (apply) return apply(cam);
        WriteCameraSettings(cam);
        LogCameraConfig(cam);
        return 0;
    }
};

class SettingsTest : public ExeDirFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    TForm2& F() { return *Form2; }
    std::string LogText() const;  // the log file, converted from Windows-1250
    std::vector<std::string> LogLines() const;

    // Writes values into a key (absolute path) and commits them.
    void Seed(const std::string& key, const std::function<void(Registry&)>& write);
    void SeedGeneral(const std::function<void(Registry&)>& write) { Seed(RegKeyPath, write); }
    void SeedCamera(int cam, const std::function<void(Registry&)>& write) {
        Seed(CameraKeyPath(cam), write);
    }
    // A camera with a name, a device, notification and both servers set.
    void SeedSampleCamera(int cam, bool active);
    // Reads from a key; the key must exist.
    template <class R>
    R Stored(const std::string& key, const std::function<R(Registry&)>& read) {
        Registry reg;
        EXPECT_TRUE(reg.OpenKey(key, false)) << key;
        return read(reg);
    }
    bool CameraBool(int cam, const char* name) {
        return Stored<bool>(CameraKeyPath(cam), [&](Registry& r) { return r.ReadBool(name); });
    }
    int CameraInt(int cam, const char* name) {
        return Stored<int>(CameraKeyPath(cam), [&](Registry& r) { return r.ReadInteger(name); });
    }

    FakeCameras cams_;
    std::string storedUser_ = "jan";
    int userResult_ = 0;
    std::string ip_ = "192.168.1.10";
    std::vector<std::pair<bool, std::string>> autoStarts_;  // add, argument
    std::vector<QString> errors_, links_;
    std::vector<int> layoutClicks_;
    int panelCount_ = -1;
    bool trayEnabled_ = true, handlerAttached_ = true;
    int restarts_ = 0;
    std::string newVersion_;
    std::vector<std::string> dialUp_;
    int newVersionShown_ = 0;
};

// Sends a key press and release to a widget, as typing does.
void TypeKey(QWidget* w, int key, const QString& text = {});
void TypeText(QWidget* w, const QString& text);

}  // namespace wk::test
