#include "tests/settings/settings_fixture.h"

#include <sstream>

#include "app/core/system.h"
#include "notify/sms_gateways.h"

namespace wk::test {

// ResetServices comes before the assignments so that no lambda from an earlier test survives, and
// CreateForm2 comes last so that the window already finds the fake cameras and services. Tests can
// still change fields such as ip_ later, because the lambdas read them at call time.
void SettingsTest::SetUp() {
    ExeDirFixture::SetUp();
    InstallSmsGatewayCatalogue();
    ResetServices();
    SetCameraLink(&cams_);
    ConfigMode = 0;
    ConfigCamera = -1;
    SettingsServices& s = Services();
    // The user is filled in just for result 0; with another userResult_ the caller's string stays
    // as it was.
    s.readStoredUser = [this](std::string& user) {
        if (userResult_ == 0) user = storedUser_;
        return userResult_;
    };
    s.setAutoStart = [this](bool add, const std::string&, const std::string&,
                            const std::string& argument) {
        autoStarts_.emplace_back(add, argument);
        return 0;
    };
    s.programPath = [] { return std::string("/opt/wk/wyrlakamera"); };
    s.localIPList = [](const std::string& sep) { return "192.168.1.10" + sep + "10.0.0.2" + sep; };
    s.localIP = [this] { return ip_; };
    s.dialUpEntries = [this] { return dialUp_; };
    s.checkNewVersion = [this] { return newVersion_; };
    s.showNewVersion = [this] { ++newVersionShown_; };
    s.openLink = [this](const QString& t) { links_.push_back(t); };
    s.showError = [this](const QString& t) { errors_.push_back(t); };
    s.setTrayEnabled = [this](bool on) { trayEnabled_ = on; };
    s.panelSetCameraCount = [this] { return panelCount_; };
    s.clickLayoutButton = [this](int count) { layoutClicks_.push_back(count); };
    s.detachNetworkHandler = [this] { handlerAttached_ = false; };
    s.attachNetworkHandler = [this] { handlerAttached_ = true; };
    // A restart counts as attaching too, so handlerAttached_ ends true whether the window
    // reattaches the handler or restarts the network.
    s.restartNetwork = [this] {
        ++restarts_;
        handlerAttached_ = true;
    };
    CreateForm2();
}

// Undoes SetUp in reverse. The window goes first, while its services still exist, and
// ResetServices then drops the lambdas, which hold a pointer to this fixture.
void SettingsTest::TearDown() {
    DestroyForm2();
    SetCameraLink(nullptr);
    ResetServices();
    ConfigMode = 0;
    ConfigCamera = -1;
    ExeDirFixture::TearDown();
}

// A missing log gives an empty string, and a machine without iconv gives the text "iconv missing",
// so a comparison fails with a readable reason. Bytes that iconv rejects are reported as a test
// failure here.
std::string SettingsTest::LogText() const {
    if (!std::filesystem::exists(LogFileName)) return {};
    if (!HaveProgram("iconv")) return "iconv missing";
    int rc = 0;
    const std::string text =
        RunCommand("iconv -f CP1250 -t UTF-8 '" + LogFileName + "' 2>/dev/null", &rc);
    EXPECT_EQ(rc, 0) << "the log is not Windows-1250";
    return text;
}

std::vector<std::string> SettingsTest::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    for (std::string line; std::getline(in, line);) {
        // getline splits at the line feed alone, so the carriage return of a CRLF ending is
        // removed by hand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void SettingsTest::Seed(const std::string& key, const std::function<void(Registry&)>& write) {
    Registry reg;
    // A failed ASSERT leaves this function but not the calling test, which goes on with the
    // failure recorded and the key unwritten.
    ASSERT_TRUE(reg.OpenKey(key, true));
    write(reg);
    reg.CloseKey();
}

// The values differ from field to field, for example the two FTP hosts and users, so a mix-up
// between the clip server and the page server shows in a test.
void SettingsTest::SeedSampleCamera(int cam, bool active) {
    SeedCamera(cam, [&](Registry& r) {
        r.WriteBool("Active", active);
        r.WriteString("NazwaKam", "Wjazd");
        r.WriteInteger("Device", 1);
        r.WriteInteger("Format", 0);
        r.WriteInteger("System Fps", 15);
        r.WriteInteger("Zapis", 2);
        r.WriteInteger("Fps", 10);
        r.WriteInteger("DR-czułość", 4);
        r.WriteBool("WWW-zezw", true);
        r.WriteString("Powiad text", "Ruch na podjeździe");
        r.WriteBool("Zezw email", true);
        r.WriteBool("Zezw SMS", true);
        r.WriteString("Email adres", "jan@example.org");
        r.WriteString("SMS tel", "+48600100200");
        r.WriteInteger("SMS Bramka", 5);
        r.WriteString("SMS User", "janek");
        r.WriteString("SMS API_id", "APIID31337");
        r.WriteString("SMTP host", "smtp.example.org");
        r.WriteString("SMTP user", "jan.smtp");
        r.WriteBool("SMTP Autent", true);
        r.WriteInteger("SMTP port", 587);
        r.WriteString("FTP host - AVI", "avi.example.org");
        r.WriteString("FTP user - AVI", "klipy");
        r.WriteInteger("FTP port - AVI", 2121);
        r.WriteString("FTP kat - AVI", "filmy");
        r.WriteString("FTP host", "strony.example.org");
        r.WriteString("FTP user", "strony-user");
        r.WriteString("FTP kat", "katalog-stron");
    });
}

// sendEvent delivers synchronously, so the widget's handlers have finished when this returns and
// the caller can check the effect at once.
void TypeKey(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void TypeText(QWidget* w, const QString& text) {
    // Qt key codes for ASCII letters are those of the capitals: 'a' is sent as key 65 with the
    // text "a". A letter such as 'ó' has a code of 128 or more and is sent as key 0, carried by
    // its text alone.
    for (const QChar c : text)
        TypeKey(w, c.unicode() < 128 ? c.toUpper().unicode() : 0, QString(c));
}

}  // namespace wk::test
