// Panels freed, layouts changed and the set closed while every camera
// streams at 25 frames a second, records and detects: run under the
// address and thread sanitizers, these must stay clean.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/globals.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/video_window.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

class LifecycleTest : public CameraFixture {
  protected:
    void ConfigureStreaming(int count) {
        ConfigureEach(count, 160, 120, [](int i, CameraSetting& s) {
            s.fps = 25;
            s.recordMode = i % 2 == 0 ? 1 : 2;  // continuous and on motion
            s.sensitivity = 3;
            s.compression = 1;
        });
    }
    // Waits until every camera of the set has handled some frames.
    void LetFramesArrive() {
        ASSERT_TRUE(RunUntil([] {
            for (TObrazKam* k : ObrazyKam->Cameras)
                if (k->FilterGraph->FramesDelivered() < 3) return false;
            return true;
        }));
    }
};

TEST_F(LifecycleTest, LayoutChangesAndCloseWhileFramesArrive) {
    UseDevices(16);
    ConfigureStreaming(16);
    for (int count : {4, 9, 1, 16, 4}) {
        SCOPED_TRACE(count);
        Show(count);
        for (TObrazKam* k : ObrazyKam->Cameras) ASSERT_TRUE(k->Running) << k->CameraNumber();
        LetFramesArrive();
        RunFor(std::chrono::milliseconds(120));
    }
    FreeCameras();
    EXPECT_EQ(ObrazyKam, nullptr);
    // The cameras recorded while they ran.
    int clips = 0;
    for (const auto& e : std::filesystem::directory_iterator(FilmsDir))
        if (e.path().extension() == ".avi") ++clips;
    EXPECT_GT(clips, 0);
}

TEST_F(LifecycleTest, PanelFreedOnItsOwnWhileItStreams) {
    QWidget parent;
    parent.resize(320, 240);
    DeviceEnumerator devices;
    for (int round = 0; round < 5; ++round) {
        auto k = std::make_unique<TObrazKam>(&parent, 0);
        ASSERT_EQ(k->FilterGraph->SetDevice(devices, 0), 0);
        TObrazKam* panel = k.get();
        k->FilterGraph->SetFrameHandler([panel](const VideoFrame& f) {
            panel->SimpleGraberBuffer(f);
            panel->SetStatusText(5, std::to_string(f.sequence));
        });
        k->FilterGraph->SetPreview(k->VideoWindow_->Sink());
        k->Running = true;
        ASSERT_EQ(k->FilterGraph->Run(), 0);
        ASSERT_TRUE(RunUntil([&] { return panel->FilterGraph->FramesDelivered() > 2; }));
        RunFor(std::chrono::milliseconds(20 * round));
        k.reset();
    }
}

}  // namespace
}  // namespace wk::test
