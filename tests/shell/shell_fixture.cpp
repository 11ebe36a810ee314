/*
 * Replaces the shell's surroundings with controllable ones for the length of a test. SetUp points
 * the global link, message and monitor-size hooks at test objects, and TearDown takes them away
 * again after the window is gone. Between the two, a test presets results in the fake links,
 * builds a window with MakeForm, and reads back the recorded calls, captured messages and log
 * file. A polling timer runs alongside, counting modal windows and ending a dialog that would
 * otherwise block the test.
 */
#include "tests/shell/shell_fixture.h"

#include <unistd.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "app/shell/application.h"
#include "platform/settings/registry.h"
#include "platform/text/encoding.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screens.h"

namespace wk::test {

int FakeLinks::LoadGeneralConfig() {
    ++loadCalls;
    // Copied whatever loadResult says, so a failing load still changes the global setting.
    CfgAutoUpgrade = autoUpgrade;
    return loadResult;
}

int FakeLinks::ApplyGeneralConfig() {
    ++applyCalls;
    return applyResult;
}

int FakeLinks::ShowConfigWindow(int mode, int camera) {
    ++configCalls;
    configMode = mode;
    configCamera = camera;
    // Runs after the arguments are recorded and before configResult is read, so the callback can
    // inspect the call and still choose its result.
    if (duringShowConfig) duringShowConfig();
    return configResult;
}

void FakeLinks::ShowCameras(QWidget*, int count, int left, int top, int right, int bottom) {
    layouts.push_back(count);
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
    // Set before the callback, so CamerasExist() already answers true inside it.
    cameras = true;
    if (duringShowCameras) duringShowCameras();
}

void FakeLinks::DestroyCameras() {
    ++destroyCalls;
    cameras = false;
}

std::string FakeLinks::CurrentLocalIP() {
    // Reads past the end repeat the last address: with two entries the indexes go 0, 1, 1. The
    // list must hold at least one entry, because size() - 1 wraps round for an empty one.
    const size_t i = std::min(ipReads++, localIps.size() - 1);
    return localIps[i];
}

int FakeLinks::SMS_ServiceChangePassword(const std::string& login, const std::string& oldPassword,
                                         const std::string& newPassword,
                                         const std::string& repeat) {
    gatewayCalls.push_back({login, oldPassword, newPassword, repeat});
    return gatewayResult;
}

void ShellFixture::SetUp() {
    ExeDirFixture::SetUp();
    // A main window is expected to make the program folder current, so TearDown needs the earlier
    // directory to go back to.
    savedCwd_ = std::filesystem::current_path().string();
    // A lock folder of this test's own, so each main window can claim the
    // single-instance name afresh.
    runtimeDir_ = dir_.str() + "/run";
    std::filesystem::create_directories(runtimeDir_);
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    unsetenv("WK_DX_PROBE");
    unsetenv("WK_UI_TRACE");
    ResetTerminateRequest();
    SetLinks(&links_);
    SetFirstMonitorSizeForTest({1280, 720});
    SetMessageHook([this](const QString& caption, const QString& text) {
        messages_.emplace_back(caption, text);
    });
    watchdog_ = new QTimer(qApp);
    watchdog_->setInterval(20);
    // Lives on the heap because the timer's callback uses it long after SetUp returns; the
    // destroyed signal below frees it together with the timer.
    auto* up = new QElapsedTimer;
    QObject::connect(watchdog_, &QTimer::timeout, watchdog_, [this, up] {
        QWidget* m = QApplication::activeModalWidget();
        // Counts changes of the active modal window, so coming back from a nested dialog to the
        // one beneath it counts once more. Each change also restarts the clock.
        if (m != lastModal_.data()) {
            lastModal_ = m;
            up->start();
            if (m) ++modalsSeen_;
            return;
        }
        // Rejecting the dialog lets its blocked caller return, so a forgotten window becomes a
        // reported failure and not a hang.
        if (m && up->elapsed() > 8000) {
            ADD_FAILURE() << "modal window " << m->objectName().toStdString() << " left open";
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        }
    });
    QObject::connect(watchdog_, &QObject::destroyed, [up] { delete up; });
    watchdog_->start();
}

void ShellFixture::TearDown() {
    // Goes first, while the links, message hook and watchdog are still in place for whatever the
    // dying window or its queued events call.
    DestroyForm();
    delete watchdog_;
    watchdog_ = nullptr;
    SetMessageHook(nullptr);
    SetFirstMonitorSizeForTest(QSize());
    SetLinks(nullptr);
    ResetTerminateRequest();
    if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedCwd_;
    unsetenv("XDG_RUNTIME_DIR");
    ExeDirFixture::TearDown();
}

TForm1& ShellFixture::MakeForm(int lang) {
    // Must precede the construction, since the window already carries its translated title when
    // the constructor returns.
    LangIndex = lang;
    // The new window is built before the assignment destroys an old one, so call DestroyForm first
    // when a test makes several.
    form_ = std::make_unique<TForm1>(dir_.str());
    return *form_;
}

void ShellFixture::DestroyForm() {
    form_.reset();
    Pump();
}

void ShellFixture::StoreCredentials(const std::string& user, const std::string& password,
                                    const char* mark) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Wyrla Kamera\\", true));
    auto put = [&](const char* name, std::string text) {
        ASSERT_EQ(ScrambleString(text, +1), 0);
        reg.WriteString(name, text);
    };
    put("ID", user);
    put("P", password);
    if (mark) put("M", mark);
    reg.CloseKey();
}

std::string ShellFixture::LogText() const {
    // Decoding from Windows-1250 lets tests search for Polish words written as UTF-8 literals.
    return ToUtf8(ReadFileBytes(dir_.path() / "DodadOdizar.log"), Encoding::Windows1250);
}

int ShellFixture::CountInLog(const std::string& what) const {
    const std::string log = LogText();
    int n = 0;
    // Continues behind each hit, so overlapping matches count once. The text must not be empty, or
    // the search would never advance.
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size()))
        ++n;
    return n;
}

bool ShellFixture::MarkerExists() const {
    return std::filesystem::exists(dir_.path() / "Run.wk");
}

void ShellFixture::WaitActive(QWidget* w) {
    (void)QTest::qWaitForWindowActive(w, 2000);
}

void ShellFixture::Pump(int ms) {
    QElapsedTimer t;
    t.start();
    // The body runs before the time is checked, so Pump(0) still makes one pass over the waiting
    // events.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

}  // namespace wk::test
