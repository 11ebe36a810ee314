#pragma once
// A program folder, capture devices of our choosing (synthetic cameras and
// an in-process V4L2 driver), a simulated network, a main window stand-in
// that records what the camera area asks of it, and the camera messages
// caught instead of shown.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/main_window_port.h"
#include "notify/internet.h"
#include "platform/capture/synthetic_script.h"
#include "tests/support/fake_http_listener.h"
#include "tests/support/fake_peer_session.h"
#include "tests/support/fake_v4l2.h"
#include "tests/support/simulated_net.h"
#include "tests/support/temp_dir.h"

namespace wk::test {

// The main window as the camera area sees it.
class FakeMainWindow : public MainWindowApi {
  public:
    FakeMainWindow();
    ~FakeMainWindow() override;
    QWidget* Window() override { return window_.get(); }
    // As in the main window, the button lock takes the tray with it.
    void LockMainButtons() override { trayOn_ = false; }
    void UnlockMainButtons() override { trayOn_ = true; }
    void ShowInfoPanel(const QString& text, int seconds) override;
    void dxfColorButtonx1Click() override { ClickLayoutButton(1); }
    void dxfColorButtonx4Click() override { ClickLayoutButton(4); }
    void dxfColorButtonx9Click() override { ClickLayoutButton(9); }
    void dxfColorButtonx16Click() override { ClickLayoutButton(16); }
    void ClickLayoutButton(int count) override { layoutClicks.push_back(count); }
    QLabel* ImageInternet() override { return image_; }
    QLabel* dxfLabelInt2() override { return offline_; }
    QLabel* dxfLabelDXPlay() override { return peer_; }
    QTimer* TimerInternet() override { return timer_; }
    void TrayIconState(int state) override { trayStates.push_back(state); }
    void SetTrayIconEnabled(bool enabled) override {
        trayEnabled.push_back(enabled);
        trayOn_ = enabled;
    }
    bool TrayIconEnabled() const override { return trayOn_; }

    std::vector<std::string> infoTexts;  // "" when the panel was hidden
    std::vector<int> infoSeconds;
    std::vector<int> layoutClicks;
    std::vector<int> trayStates;
    std::vector<bool> trayEnabled;

  private:
    std::unique_ptr<QWidget> window_;
    QLabel *image_, *offline_, *peer_;
    QTimer* timer_;
    bool trayOn_ = true;
};

struct CameraSetting {
    bool active = true;
    int device = 0;
    int format = 0;
    int fps = 25;
    int compression = 0;  // "CodecMPEG4"
    int tvInput = 0;
    bool www = false;
    int recordMode = 0;   // "Zapis": 0 none, 1 continuous, 2 on motion
    int sensitivity = 0;  // "DR-czułość": 0 no detection
};

class CameraFixture : public ExeDirFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The devices: `synthetic` synthetic cameras (each still, no overlay,
    // at the asked rate) followed by the fake V4L2 nodes added so far.
    void UseDevices(int synthetic, std::vector<std::pair<std::string, FakeV4l2Config>> v4l2 = {});
    // Camera index cam's stored values.
    void Configure(int cam, const CameraSetting& s);
    // Cameras 0..count-1 each on its own device (index = camera index) in
    // the synthetic format of that size; tweak changes the rest.
    void ConfigureEach(int count, int width, int height,
                       const std::function<void(int cam, CameraSetting&)>& tweak = {});
    // The set for count cameras in the fake main window (or a plain widget).
    void Show(int count);
    // Runs the GUI thread's events until done() or the time-out.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void RunFor(std::chrono::milliseconds time);
    // The log file as text (Windows-1250 bytes; the tests look for ASCII).
    std::string Log() const;
    int CountInLog(const std::string& text) const;
    // The index of a synthetic format of that size.
    static int SyntheticFormat(int width, int height);
    std::vector<std::string> Messages();

    std::shared_ptr<FakeV4l2Io> io_ = std::make_shared<FakeV4l2Io>();
    std::shared_ptr<SimulatedConnection> net_ = std::make_shared<SimulatedConnection>();
    std::unique_ptr<FakePeerSessions> peers_;  // the peer sessions the set opens
    std::unique_ptr<FakeMainWindow> main_;
    // The web server binds nothing here; its starts and stops are recorded.
    FakeHttpListeners http_;
    std::mutex messagesMutex_;
    std::vector<std::string> messages_;
};

}  // namespace wk::test
