// Pictures of the settings window for a person to look at: the general pages
// and camera 3's pages, with masked passwords and the progress panel. Runs
// only when WK_SCREENSHOT_DIR names a folder, best under Xvfb with a window
// manager (QT_QPA_PLATFORM=xcb) so the title bar is in the picture.
#include <gtest/gtest.h>

#include <QScreen>
#include <QThread>
#include <QTimer>

#include "app/core/system.h"
#include "settings/config_api.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

class Screens : public SettingsTest {
  protected:
    void Settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(30);
        }
    }
    // The window with its frame where the platform can grab the screen.
    void Save(const std::string& name) {
        Settle();
        QPixmap pm;
        if (QScreen* screen = F().screen()) {
            const QRect r = F().frameGeometry();
            pm = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        }
        if (pm.isNull() || pm.width() < F().width()) pm = F().grab();
        const std::string file = dir_ + "/settings-" + name + ".png";
        EXPECT_TRUE(pm.save(QString::fromStdString(file))) << file;
        EXPECT_GE(pm.width(), F().width());
    }
    void SavePages(const std::string& prefix) {
        for (int i = 0; i < F().PageControlConfig->count(); ++i) {
            if (!F().PageControlConfig->isTabVisible(i)) continue;
            F().PageControlConfig->setCurrentIndex(i);
            Save(prefix + "-" + F().PageControlConfig->widget(i)->objectName().toStdString());
        }
    }
    std::string dir_;
};

TEST_F(Screens, GeneralAndCameraPages) {
    const char* dir = std::getenv("WK_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "set WK_SCREENSHOT_DIR to take the pictures";
    dir_ = dir;
    dialUp_ = {"Neostrada", "Orange Free"};
    SeedGeneral([](Registry& r) {
        r.WriteInteger("Connect Mode", 3);
        r.WriteString("DialUp", "Orange Free");
        r.WriteInteger("DisConnect delay", 5);
        r.WriteBool("P2P_Forward", true);
        r.WriteString("P2P_Zewn_IP", "83.1.2.3");
        r.WriteInteger("P2P_Zewn_Port", 8080);
        r.WriteBool("AutoUpgrade", true);
    });
    QTimer::singleShot(0, [&] {
        SavePages("general");
        F().ButtonAnuluj->click();
    });
    ShowConfigWindow(0, -1);

    CfgModeComm = 1;  // WWW-server mode offers the page server too
    SeedSampleCamera(2, true);
    SeedCamera(2, [](Registry& r) {
        std::string a = "tajne-haslo", b = "smtp-haslo", c = "ftp-haslo", d = "avi-haslo";
        for (std::string* text : {&a, &b, &c, &d}) ScrambleString(*text, +1);
        r.WriteInteger("Format", 1);
        r.WriteInteger("CodecMPEG4", 1);
        r.WriteString("SMS Pass", a);
        r.WriteString("SMTP password", b);
        r.WriteString("FTP password", c);
        r.WriteString("FTP password - AVI", d);
    });
    cams_.apply = [&](int) {
        Save("camera3-progress");
        return 0;
    };
    QTimer::singleShot(0, [&] {
        SavePages("camera3");
        F().PageControlConfig->setCurrentIndex(2);
        F().ButtonApply->click();
        F().ButtonAnuluj->click();
    });
    ShowConfigWindow(1, 2);
}

}  // namespace
}  // namespace wk::test
