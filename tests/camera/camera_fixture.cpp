/*
 * Builds the surroundings of a camera test and takes them down again. Devices, connection state
 * and stored user come from fakes installed through global hooks, which TearDown has to reset for
 * the next test. A test chooses devices, writes camera settings to the registry and then shows the
 * cameras, which start from what is stored. Waiting is done by running Qt events on the calling
 * thread, so timers and queued calls get their turn.
 */
#include "tests/camera/camera_fixture.h"

#include <QCoreApplication>
#include <QThread>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/globals.h"
#include "camera/camera_apply.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/capture/v4l2_backend.h"
#include "platform/settings/registry.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"

namespace wk::test {

// The labels and the timer are children of window_, which deletes them, so plain pointers are
// enough.
FakeMainWindow::FakeMainWindow() : window_(std::make_unique<QWidget>()) {
    window_->resize(800, 600);
    image_ = new QLabel(window_.get());
    offline_ = new QLabel(window_.get());
    peer_ = new QLabel(window_.get());
    image_->hide();
    peer_->hide();
    timer_ = new QTimer(window_.get());
    Form1 = this;
}

FakeMainWindow::~FakeMainWindow() {
    // Another window may have registered since; its pointer must survive this one's end.
    if (Form1 == this) Form1 = nullptr;
}

void FakeMainWindow::ShowInfoPanel(const QString& text, int seconds) {
    infoTexts.push_back(text.toStdString());
    infoSeconds.push_back(seconds);
}

void CameraFixture::SetUp() {
    ExeDirFixture::SetUp();
    UseDevices(4);
    SetConnectionBackendFactory(SimulatedFactory(net_));
    net_->Set(true, "10.1.2.3");
    peers_ = std::make_unique<FakePeerSessions>();
    // Messages() takes the same lock and returns a copy, so the list can be read while a message
    // arrives.
    SetCameraMessageSink([this](const QString& text) {
        std::lock_guard lock(messagesMutex_);
        messages_.push_back(text.toStdString());
    });
    Services().readStoredUser = [](std::string& user) {
        user = "jan";
        return 0;
    };
    main_ = std::make_unique<FakeMainWindow>();
}

void CameraFixture::TearDown() {
    // The cameras go first, while the window, peer sessions and devices they work with still
    // exist. The message sink captures this object and is therefore replaced before the fixture
    // ends.
    FreeCameras();
    peers_.reset();
    main_.reset();
    DestroyForm2();
    SetCameraMessageSink({});
    SetArchiveFileChooser({});
    SetConnectionBackendFactory({});
    ResetDefaultDeviceBackends();
    SetCameraLink(nullptr);
    ResetServices();
    ExeDirFixture::TearDown();
}

void CameraFixture::UseDevices(int synthetic,
                               std::vector<std::pair<std::string, FakeV4l2Config>> v4l2) {
    std::vector<SyntheticScript> scripts;
    for (int i = 0; i < synthetic; ++i) {
        SyntheticScript s;
        s.overlay = false;
        scripts.push_back(s);
    }
    // A second call starts with a fresh driver: nodes and recorded calls of the earlier one are no
    // longer reached through io_.
    io_ = std::make_shared<FakeV4l2Io>();
    for (auto& [path, config] : v4l2) io_->AddDevice(path, config);
    std::vector<std::shared_ptr<DeviceBackend>> backends;
    // The order fixes the device indices: with two synthetic cameras the first V4L2 node is device
    // 2.
    if (synthetic > 0) backends.push_back(std::make_shared<SyntheticBackend>(scripts));
    backends.push_back(std::make_shared<V4l2Backend>("/fake", io_));
    SetDefaultDeviceBackends(backends);
}

void CameraFixture::Configure(int cam, const CameraSetting& s) {
    Registry reg;
    // A failed assertion leaves only this helper; the calling test goes on, marked as failed.
    ASSERT_TRUE(reg.OpenKey(CameraKeyPath(cam), true));
    reg.WriteBool("Active", s.active);
    reg.WriteInteger("Device", s.device);
    reg.WriteInteger("Format", s.format);
    reg.WriteInteger("System Fps", s.fps);
    reg.WriteInteger("CodecMPEG4", s.compression);
    reg.WriteInteger("TVCardInput", s.tvInput);
    reg.WriteBool("WWW-zezw", s.www);
    reg.WriteInteger("Zapis", s.recordMode);
    reg.WriteInteger("DR-czułość", s.sensitivity);
    reg.CloseKey();
}

void CameraFixture::ConfigureEach(int count, int width, int height,
                                  const std::function<void(int, CameraSetting&)>& tweak) {
    for (int i = 0; i < count; ++i) {
        CameraSetting s;
        s.device = i;
        s.format = SyntheticFormat(width, height);
        // Runs after the defaults, so it can also replace the device and the format.
        if (tweak) tweak(i, s);
        Configure(i, s);
    }
}

void CameraFixture::Show(int count) {
    // The way a layout button does it: buttons and tray locked meanwhile.
    QWidget* owner = main_ ? main_->Window() : nullptr;
    // The lock turns the tray off before the cameras are applied, so an apply finds it off and
    // leaves it off; the unlock turns it on again.
    if (main_) main_->LockMainButtons();
    ShowCameras(owner, count, 0, 0, 0, 0);
    if (main_) main_->UnlockMainButtons();
}

// The condition is tested before the clock, so one that already holds returns true without running
// any events, and one met during the last sleep still counts.
bool CameraFixture::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void CameraFixture::RunFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    // The clock itself is the condition; the extra second keeps the time-out from ending the wait
    // first.
    RunUntil([&] { return std::chrono::steady_clock::now() > end; },
             time + std::chrono::seconds(1));
}

std::string CameraFixture::Log() const {
    return ReadFileBytes(LogFileName);
}

int CameraFixture::CountInLog(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    // Continues behind each match, so overlapping ones count once: "aa" is found twice in "aaaa".
    // The text must not be empty, as its length is the step.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
}

int CameraFixture::SyntheticFormat(int width, int height) {
    const std::vector<MediaType> types = SyntheticMediaTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].width == width && types[i].height == height) return static_cast<int>(i);
    // Stored as a camera's format, -1 means none chosen, and the camera is then saved inactive.
    return -1;
}

std::vector<std::string> CameraFixture::Messages() {
    std::lock_guard lock(messagesMutex_);
    return messages_;
}

}  // namespace wk::test
