// The camera apply against synthetic cameras and the in-process V4L2 driver:
// the result codes, their messages, status texts and log lines, and the
// other cameras running on whatever happens to one.
#include "camera/camera_apply.h"

#include <gtest/gtest.h>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "platform/capture/capture_error.h"
#include "platform/capture/v4l2_backend.h"
#include "platform/capture/video_window.h"
#include "platform/settings/registry.h"
#include "remote/http_server_api.h"
#include "remote/peer_link_api.h"
#include "settings/camera_page.h"
#include "settings/config_form.h"
#include "settings/settings_store.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

constexpr const char* kFakeNode = "/fake/video0";
constexpr int kFakeDevice = 2;  // after the two synthetic cameras

class CameraApplyTest : public CameraFixture {
  protected:
    // Camera 1 on synthetic camera 1; camera 2 on the fake V4L2 device.
    void TwoCameras(FakeV4l2Config fake, int fakeFps = 25) {
        UseDevices(2, {{kFakeNode, fake}});
        CameraSetting first;
        first.device = 0;
        first.format = SyntheticFormat(160, 120);
        Configure(0, first);
        CameraSetting second;
        second.device = kFakeDevice;
        second.format = 0;  // YUYV 320 x 240
        second.fps = fakeFps;
        Configure(1, second);
        Show(2);
    }
    TObrazKam* Cam(int i) { return ObrazyKam->Camera(i); }
    bool StoredActive(int cam) {
        Registry reg;
        return reg.OpenKey(CameraKeyPath(cam), false) && reg.ReadBool("Active");
    }
    // The first camera still gets frames.
    void ExpectFirstCameraRunning() {
        ASSERT_EQ(Cam(0)->FilterGraph->State(), GraphState::Running);
        const uint64_t before = Cam(0)->FilterGraph->FramesDelivered();
        EXPECT_TRUE(RunUntil([&] { return Cam(0)->FilterGraph->FramesDelivered() > before + 2; }));
        EXPECT_TRUE(Cam(0)->Running);
    }
};

TEST_F(CameraApplyTest, StartsLiveAndSetsFormatAndRateOnTheDevice) {
    TwoCameras(FakeV4l2Config{}, 5);
    EXPECT_EQ(Cam(1)->StatusText(1), Txt(39));
    EXPECT_TRUE(Cam(1)->Running);
    const std::vector<std::string> calls = io_->Calls(kFakeNode);
    // Round(10,000,000 / 5) = 2,000,000 units: one frame in 1/5 s.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "S_FMT YUYV 320x240"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "S_PARM 1/5"), calls.end());
    EXPECT_EQ(calls.back(), "STREAMON");
    EXPECT_TRUE(RunUntil([&] { return Cam(1)->VideoWindow_->FramesShown() > 0; }));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(CountInLog("Blad konfiguracji kamery"), 0);
}

struct FailureCase {
    const char* name;
    std::function<void(FakeV4l2Config&)> fake;
    bool unplugAfterStart;  // the device goes after the set has started it
    int32_t code;
    int messageRow;  // 0: no message
};

TEST_F(CameraApplyTest, FailuresAreReportedAndTheOtherCamerasKeepRunning) {
    const FailureCase cases[] = {
        {"format refused", [](FakeV4l2Config& c) { c.setFormatError = EINVAL; }, false,
         kCaptureFormatRefused, 0},
        {"stream does not start", [](FakeV4l2Config& c) { c.streamOnError = EIO; }, false,
         CaptureErrorFromErrno(EIO), 0},
        {"device unplugged", [](FakeV4l2Config&) {}, true, kCfgRebuildFailed, 34},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeV4l2Config fake;
        c.fake(fake);
        UseDevices(2, {{kFakeNode, fake}});
        CameraSetting first;
        first.format = SyntheticFormat(160, 120);
        Configure(0, first);
        CameraSetting second;
        second.device = kFakeDevice;
        Configure(1, second);
        std::vector<GraphState> othersWhenShown;
        SetCameraMessageSink([&](const QString& text) {
            messages_.push_back(text.toStdString());
            othersWhenShown.push_back(Cam(0)->FilterGraph->State());
        });
        messages_.clear();
        Show(2);
        if (c.unplugAfterStart) {
            ASSERT_TRUE(Cam(1)->Running);
            io_->Unplug(kFakeNode);
        }
        // Camera 2's automatic start failed (or the device has gone since);
        // once more by hand for the code.
        EXPECT_EQ(LoadCameraConfig(1), 0);
        EXPECT_EQ(ApplyCameraConfig(1), c.code);
        const int reports = c.unplugAfterStart ? 1 : 2;
        EXPECT_EQ(Cam(1)->StatusText(1), Txt(37));
        EXPECT_FALSE(Cam(1)->Running);
        EXPECT_EQ(Cam(1)->FilterGraph->State(), GraphState::Empty);
        EXPECT_EQ(CountInLog(" Blad konfiguracji kamery 2: " + std::to_string(c.code)), reports);
        if (c.messageRow) {
            EXPECT_EQ(messages_,
                      std::vector<std::string>(static_cast<size_t>(reports), Txt(c.messageRow)));
            // Shown while the other camera runs again.
            for (GraphState s : othersWhenShown) EXPECT_EQ(s, GraphState::Running);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        ExpectFirstCameraRunning();
        FreeCameras();
    }
}

TEST_F(CameraApplyTest, DeviceHeldByAnotherProgramIsReportedWithItsCode) {
    UseDevices(1, {{kFakeNode, FakeV4l2Config{}}});
    int error = 0;
    auto other = OpenV4l2Device(kFakeNode, io_, &error);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->StartStreaming(), 0);
    CameraSetting s;
    s.device = 1;
    Configure(0, s);
    Show(1);
    EXPECT_EQ(LoadCameraConfig(0), 0);
    EXPECT_EQ(ApplyCameraConfig(0), kCaptureDeviceBusy);
    EXPECT_EQ(Cam(0)->StatusText(1), Txt(37));
    other->StopStreaming();
}

// Only the saved settings count: two cameras stored active on one device
// refuse each other, and a camera given a running camera's device is
// refused while that one goes on.
TEST_F(CameraApplyTest, SameDeviceAsAnotherActiveCameraIsRefused) {
    CameraSetting s;
    s.format = SyntheticFormat(160, 120);
    Configure(0, s);
    Configure(1, s);
    Show(2);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Txt(36), Txt(36)}));
    FreeCameras();
    messages_.clear();

    s.active = false;
    Configure(1, s);
    Show(2);
    s.active = true;
    Configure(1, s);  // now on camera 1's device
    Cam(1)->PopUpClick(0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Txt(36)}));
    EXPECT_EQ(CountInLog(" Blad konfiguracji kamery 2: -3"),
              2);  // the first set's start, then this one
    EXPECT_EQ(Cam(1)->StatusText(1), Txt(37));
    EXPECT_FALSE(Cam(1)->Running);
    ExpectFirstCameraRunning();
    // Refused again with its graph as it was (processing off).
    LoadCameraConfig(1);
    EXPECT_EQ(ApplyCameraConfig(1), kCfgDeviceInUse);
}

// A camera being switched off is saved whatever its device.
TEST_F(CameraApplyTest, InactiveCameraWithAnotherCamerasDeviceIsNotRefused) {
    CameraSetting s;
    s.format = SyntheticFormat(160, 120);
    Configure(0, s);
    s.active = false;
    Configure(1, s);
    Show(2);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Cam(1)->StatusText(1), Txt(37));
    EXPECT_EQ(CountInLog("Blad konfiguracji kamery"), 0);
    // Switching a running camera off while the other one holds its device.
    Configure(1, CameraSetting{});
    Cam(1)->PopUpClick(0);  // refused: same device
    LoadCameraConfig(1);
    CreateForm2().CheckBoxActive->SetChecked(false);
    EXPECT_EQ(ApplyCameraConfig(1), 0);
    EXPECT_FALSE(StoredActive(1));
}

TEST_F(CameraApplyTest, UncheckingActiveClearsTheGraphAndSavesInactive) {
    TwoCameras(FakeV4l2Config{});
    ASSERT_TRUE(Cam(1)->Running);
    LoadCameraConfig(1);
    CreateForm2().CheckBoxActive->SetChecked(false);
    EXPECT_EQ(ApplyCameraConfig(1), 0);
    EXPECT_EQ(Cam(1)->FilterGraph->State(), GraphState::Empty);
    EXPECT_FALSE(Cam(1)->Running);
    EXPECT_EQ(Cam(1)->StatusText(1), Txt(37));
    EXPECT_FALSE(StoredActive(1));
    EXPECT_EQ(io_->OpenHandles(kFakeNode), 0);
    ExpectFirstCameraRunning();
}

TEST_F(CameraApplyTest, ActiveWithoutDeviceOrFormatIsSavedInactive) {
    for (auto [device, format] : {std::pair{-1, 0}, std::pair{0, -1}}) {
        SCOPED_TRACE(device);
        CameraSetting s;
        s.device = device;
        s.format = format;
        Configure(0, s);
        Show(1);
        EXPECT_FALSE(StoredActive(0));
        EXPECT_FALSE(CreateForm2().CheckBoxActive->Checked());
        EXPECT_EQ(Cam(0)->StatusText(1), Txt(37));
        EXPECT_TRUE(Messages().empty());
        FreeCameras();
    }
}

TEST_F(CameraApplyTest, MissingCompressorFailsAlsoWithoutCompression) {
    CfgFourCC = "ZZZZ";
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        messages_.clear();
        CameraSetting s;
        s.format = SyntheticFormat(160, 120);
        s.compression = compression;
        Configure(0, s);
        const int before = CountInLog(" Blad inicjalicji kompresora MPEG-4: ");
        Show(1);
        EXPECT_EQ(Messages(), (std::vector<std::string>{Txt(189)}));
        EXPECT_EQ(CountInLog(" Kam1 Blad inicjalicji kompresora MPEG-4: "), before + 1);
        EXPECT_EQ(CountInLog(" Blad konfiguracji kamery 1: -4"), compression + 1);
        EXPECT_FALSE(Cam(0)->Running);
        FreeCameras();
    }
}

TEST_F(CameraApplyTest, SharedCameraWithCompressionTellsThePeerItsFormat) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    CameraSetting s;
    s.format = SyntheticFormat(160, 120);
    s.compression = 1;
    s.www = true;
    Configure(0, s);
    Show(1);
    ASSERT_TRUE(Cam(0)->WWWOn);
    ASSERT_TRUE(ObrazyKam->DXPlay()->IsOpen());
    // A viewer that has logged in.
    peers_->SetOtherPlayers(1);
    ObrazyKam->DXPlay()->SetAccepted(ObrazyKam->DXPlay()->Players() == 2 ? 100 : 0, true);
    auto formats = [this] {
        int n = 0;
        for (const FakePeerSent& m : peers_->Sent())
            if (m.type == 4) {
                EXPECT_EQ(m.to, 100u);
                EXPECT_EQ(m.camera, 1);
                EXPECT_EQ(m.value, 0);
                EXPECT_EQ(m.data.size(), 40u);
                ++n;
            }
        return n;
    };
    // The set's own start opened the session after the first camera's apply
    // had run; every apply from now on sends one.
    const int first = formats();
    LoadCameraConfig(0);
    ASSERT_EQ(ApplyCameraConfig(0), 0);
    EXPECT_EQ(formats(), first + 1);
    // Without compression: none.
    LoadCameraConfig(0);
    CreateForm2().RadioGroupKomprMPEG4->SetItemIndex(0);
    ASSERT_EQ(ApplyCameraConfig(0), 0);
    EXPECT_EQ(formats(), first + 1);
}

TEST_F(CameraApplyTest, UnpluggedWhileRunningShowsNoneAndLeavesTheOthers) {
    TwoCameras(FakeV4l2Config{});
    ASSERT_TRUE(RunUntil([&] { return Cam(1)->FilterGraph->FramesDelivered() > 2; }));
    io_->Unplug(kFakeNode);
    EXPECT_TRUE(RunUntil([&] { return Cam(1)->StatusText(1) == Txt(37); }));
    EXPECT_TRUE(RunUntil([&] {
        return CountInLog(" FilterGraphGraphErrorAbort - " + std::to_string(kCaptureDeviceGone)) ==
               1;
    }));
    ExpectFirstCameraRunning();
    // Going live again fails cleanly: the device is not there.
    LoadCameraConfig(1);
    EXPECT_EQ(ApplyCameraConfig(1), kCfgRebuildFailed);
}

TEST_F(CameraApplyTest, StoredValuesReadIntoARunningCameraWhileItsFramesFlow) {
    // The settings window reads a camera's stored values into its record
    // while the streaming thread reads the record for every frame (the
    // detection switch, the record interval, the name); under the thread
    // checker a value read half written is a reported race.
    TwoCameras(FakeV4l2Config{});
    for (int i = 0; i < 20; ++i) {
        {
            Registry reg;
            ASSERT_TRUE(reg.OpenKey(CameraKeyPath(0), true));
            reg.WriteString("NazwaKam", i % 2 ? "Brama" : "Podwórze");
            reg.WriteInteger("DR-czułość", i % 2 ? 3 : 0);
            reg.WriteInteger("Fps", i % 2 ? 5 : 10);
        }
        const uint64_t before = Cam(0)->FilterGraph->FramesDelivered();
        ASSERT_EQ(LoadCameraConfig(0), 0);
        EXPECT_EQ(Cam(0)->CameraName, i % 2 ? "Brama" : "Podwórze");
        EXPECT_EQ(Cam(0)->DREnabled, i % 2 == 1);
        EXPECT_EQ(Cam(0)->RecordInterval, i % 2 ? 200 : 100);
        ASSERT_TRUE(RunUntil([&] { return Cam(0)->FilterGraph->FramesDelivered() > before; }));
    }
    ExpectFirstCameraRunning();
}

TEST_F(CameraApplyTest, ApplyCaptureFormatWithoutDeviceHasNoStreamConfig) {
    CameraSetting s;
    s.active = false;
    Configure(0, s);
    Show(1);
    EXPECT_EQ(ApplyCaptureFormat(*Cam(0), CameraPage().format), kCfgNoStreamConfig);
}

// The live action detaches the network restart while it works; when the
// address changed meanwhile it restarts the network once itself.
TEST_F(CameraApplyTest, LiveActionRestartsTheNetworkWhenTheAddressChanged) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    CameraSetting s;
    s.format = SyntheticFormat(160, 120);
    Configure(0, s);
    Configure(1, s);  // refused: the message is where the address changes
    Show(2);
    TSerwerHttp* server = ObrazyKam->SerwerHttp;
    const size_t starts = http_.Calls().size();
    SetCameraMessageSink([&](const QString&) {
        net_->Set(true, "10.4.4.4");
        ObrazyKam->Internet->CheckNow();  // fires while detached: dropped
    });
    Cam(1)->PopUpClick(0);
    EXPECT_EQ(server->BindIP, "10.4.4.4");
    EXPECT_EQ(http_.Calls().size(), starts + 2);  // one stop, one start
    // The handler is back: the next change restarts again.
    net_->Set(true, "10.5.5.5");
    ObrazyKam->Internet->CheckNow();
    EXPECT_EQ(server->BindIP, "10.5.5.5");
}

// The tray icon ignores the mouse while a camera is applied; within a layout
// change (buttons and tray locked) it stays off afterwards.
TEST_F(CameraApplyTest, TrayIconIsSwitchedOffDuringTheApply) {
    CameraSetting s;
    s.format = SyntheticFormat(160, 120);
    Configure(0, s);
    Show(1);
    EXPECT_EQ(main_->trayEnabled, (std::vector<bool>{false, false}));
    main_->trayEnabled.clear();
    LoadCameraConfig(0);
    EXPECT_EQ(ApplyCameraConfig(0), 0);
    EXPECT_EQ(main_->trayEnabled, (std::vector<bool>{false, true}));
}

TEST_F(CameraApplyTest, ResultCodesHaveTheirMessageRows) {
    const std::pair<int, int> rows[] = {{0, 0},     {-1, 34},   {-2, 35},
                                        {-3, 36},   {-4, 189},  {-10, 34},
                                        {-20, 219}, {-21, 220}, {kCaptureFormatRefused, 0}};
    for (auto [code, row] : rows) EXPECT_EQ(CameraConfigMessageRow(code), row) << code;
}

}  // namespace
}  // namespace wk::test
