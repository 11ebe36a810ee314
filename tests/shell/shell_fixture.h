#pragma once
// In-process fixture for the shell: a program folder, fake area links, the
// first monitor's size, the messages taken instead of shown, and helpers to
// act on modal windows while they run.
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/links.h"
#include "app/shell/main_window.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

// Records what the shell asked of the other areas; results are settable.
class FakeLinks : public AreaLinks {
  public:
    int loadResult = 0, applyResult = 0, soundResult = 0, configResult = 0;
    int loadCalls = 0, applyCalls = 0, logConfigCalls = 0, configCalls = 0, soundCalls = 0;
    int configMode = -9, configCamera = -9;
    bool autoUpgrade = false;  // what the loaded settings say
    std::vector<int> layouts;  // camera counts asked for
    int marginLeft = -1, marginTop = -1, marginRight = -1, marginBottom = -1;
    std::function<void()> duringShowCameras;
    std::function<void()> duringShowConfig;
    bool cameras = false;
    int destroyCalls = 0, detachCalls = 0, attachCalls = 0, checkCalls = 0, restartCalls = 0,
        detectorCalls = 0;
    std::vector<std::string> localIps{"192.168.1.20"};  // one per read; the last repeats
    size_t ipReads = 0;
    std::string newVersion;
    int checkVersionCalls = 0, showVersionCalls = 0;
    int gatewayResult = 0;
    std::vector<std::vector<std::string>> gatewayCalls;

    int LoadGeneralConfig() override;
    int ApplyGeneralConfig() override;
    void LogGeneralConfig() override { ++logConfigCalls; }
    int ShowConfigWindow(int mode, int camera) override;
    std::string FileVersionText() override { return "2.0.0.1"; }
    void ShowCameras(QWidget*, int count, int left, int top, int right, int bottom) override;
    void DestroyCameras() override;
    bool CamerasExist() override { return cameras; }
    int LoadAlarmSounds() override {
        ++soundCalls;
        return soundResult;
    }
    void DetachNetworkEvents() override { ++detachCalls; }
    void AttachNetworkEvents() override { ++attachCalls; }
    void CheckOnlineNow() override { ++checkCalls; }
    std::string CurrentLocalIP() override;
    void RestartNetwork() override { ++restartCalls; }
    void InternetDetectorChanged() override { ++detectorCalls; }
    std::string CheckNewVersion() override {
        ++checkVersionCalls;
        return newVersion;
    }
    void ShowNewVersion() override { ++showVersionCalls; }
    int SMS_ServiceChangePassword(const std::string& login, const std::string& oldPassword,
                                  const std::string& newPassword,
                                  const std::string& repeat) override;
};

class ShellFixture : public ExeDirFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A main window for the program folder, in language lang.
    TForm1& MakeForm(int lang = 0);
    void DestroyForm();

    // "ID", "P" and "M" as the provisioning stores them; a null mark leaves "M" out.
    void StoreCredentials(const std::string& user, const std::string& password,
                          const char* mark = "mark");
    // The log as UTF-8 text.
    std::string LogText() const;
    int CountInLog(const std::string& what) const;
    bool MarkerExists() const;

    // Runs action on the next modal window of type T once it is up; the
    // fixture cancels modal windows that nobody handles within a few seconds.
    template <class T>
    void OnModal(std::function<void(T*)> action) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            WaitActive(w);
            action(w);
        });
        timer->start();
    }
    // Waits a little for the window to become active (keys then reach its shortcuts).
    static void WaitActive(QWidget* w);
    // Counts the modal windows that came up (handled or not).
    int ModalsSeen() const { return modalsSeen_; }

    // Lets queued events run for ms milliseconds.
    static void Pump(int ms = 0);

    FakeLinks links_;
    std::unique_ptr<TForm1> form_;
    std::vector<std::pair<QString, QString>> messages_;
    std::string savedCwd_;
    std::string runtimeDir_;
    QTimer* watchdog_ = nullptr;
    int modalsSeen_ = 0;
    QPointer<QWidget> lastModal_;
};

}  // namespace wk::test
