// The camera panel set: the grid, the start and shutdown order, the pause of
// the other cameras while one is rebuilt.
#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/sender_channels.h"
#include "platform/capture/video_window.h"
#include "remote/http_server_api.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

class PanelSetTest : public CameraFixture {
  protected:
    // Every camera of the layout on its own synthetic device, 320 x 240.
    void ConfigureAll(int count) { ConfigureEach(count, 320, 240); }
};

// Goes through the four grids without freeing the set in between, so each Show after the first is
// also a layout change with cameras running.
TEST_F(PanelSetTest, LayoutsPlaceLiveCamerasInTheirCells) {
    UseDevices(16);
    for (int count : {1, 4, 9, 16}) {
        SCOPED_TRACE(count);
        ConfigureAll(count);
        Show(count);
        ASSERT_NE(ObrazyKam, nullptr);
        ASSERT_EQ(ObrazyKam->MaxObrazyKam(), count);
        ASSERT_EQ(static_cast<int>(ObrazyKam->Cameras.size()), count);
        for (int i = 0; i < count; ++i) {
            TObrazKam* k = ObrazyKam->Camera(i);
            // Camera(i) counts from 0 but CalcCameraCell takes camera numbers from 1, so the panel
            // at index 0 is compared with cell 1.
            const CameraCell c =
                CalcCameraCell(ObrazyKam->width(), ObrazyKam->height(), i + 1, count);
            EXPECT_EQ(k->geometry(), QRect(c.left, c.top, c.width, c.height)) << "camera " << i + 1;
            EXPECT_EQ(k->StatusText(0), std::string(Txt(122)) + std::to_string(i + 1));
            EXPECT_EQ(k->StatusText(1), Txt(39));
            EXPECT_TRUE(k->Running);
        }
        // Every window gets pictures of its own camera.
        ASSERT_TRUE(RunUntil([&] {
            // Three pictures in each window before the grab: a window that has shown none yet
            // could still be black and fail the colour check below.
            for (TObrazKam* k : ObrazyKam->Cameras)
                if (k->VideoWindow_->FramesShown() < 3) return false;
            return true;
        }));
        const QImage grid = ObrazyKam->grab().toImage();
        for (TObrazKam* k : ObrazyKam->Cameras) {
            const QPoint centre = k->geometry().center();
            EXPECT_NE(grid.pixelColor(centre), QColor(Qt::black)) << "camera " << k->CameraNumber();
        }
    }
}

TEST_F(PanelSetTest, SameLayoutAgainRebuildsEveryPanelWithWaitTexts) {
    ConfigureAll(4);
    Show(4);
    // A QPointer becomes null when its object is destroyed, so the old panels can be checked
    // without touching freed memory. Comparing addresses would prove nothing, as a new panel may
    // get the address of an old one.
    std::vector<QPointer<TObrazKam>> before(ObrazyKam->Cameras.begin(), ObrazyKam->Cameras.end());
    QPointer<TObrazyKam> firstSet = ObrazyKam;
    // Drops the texts of the first Show, so that the order checked below is that of the rebuild
    // alone.
    main_->infoTexts.clear();
    Show(4);
    EXPECT_TRUE(firstSet.isNull());
    for (const auto& k : before) EXPECT_TRUE(k.isNull());
    ASSERT_EQ(ObrazyKam->Cameras.size(), 4u);
    // Shutdown text, then the start text, then hidden.
    std::vector<std::string> texts;
    // Text 211 belongs to the start of the network, not to the wait texts, so it is left out
    // before first and last are looked at.
    for (const std::string& t : main_->infoTexts)
        if (t != Txt(211)) texts.push_back(t);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), Txt(209));
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(Txt(135))), texts.end());
    EXPECT_EQ(texts.back(), "");
    for (TObrazKam* k : ObrazyKam->Cameras) EXPECT_TRUE(k->Running);
    EXPECT_EQ(main_->trayStates.back(), 0);
}

TEST_F(PanelSetTest, StopOtherCamerasLeavesTheRebuiltAndTheInactiveOnes) {
    UseDevices(16);
    // Cameras 5, 10 and 15 stay off.
    ConfigureEach(16, 160, 120, [](int i, CameraSetting& s) { s.active = i % 5 != 4; });
    Show(16);
    // The argument is an index from 0: 3 spares camera 4.
    ASSERT_EQ(StopOtherCameras(3), 0);
    for (int i = 0; i < 16; ++i) {
        TObrazKam* k = ObrazyKam->Camera(i);
        // A camera that is off has no device in its graph, so it stays Empty and does not become
        // Stopped. Index 9 gives 9 % 5 = 4 and Empty, index 3 is the spared one and Running, index
        // 7 is Stopped.
        const GraphState expected = i % 5 == 4 ? GraphState::Empty
                                    : i == 3   ? GraphState::Running
                                               : GraphState::Stopped;
        EXPECT_EQ(k->FilterGraph->State(), expected) << "camera " << i + 1;
    }
    // The way back must start just the cameras that were stopped: indexes 4, 9 and 14 have to be
    // Empty still.
    ASSERT_EQ(PlayOtherCameras(3), 0);
    for (int i = 0; i < 16; ++i) {
        const GraphState expected = i % 5 == 4 ? GraphState::Empty : GraphState::Running;
        EXPECT_EQ(ObrazyKam->Camera(i)->FilterGraph->State(), expected) << "camera " << i + 1;
    }
}

// The HTTP server never runs while panels are made or freed: it is started
// after the last panel exists and stopped before the first one goes, at a
// layout change and at the end.
TEST_F(PanelSetTest, ServerRunsOnlyWhilePanelsExist) {
    // Mode 0 with connection mode 1 is a combination in which the server starts while the machine
    // is online; without it there would be no server calls to put in order.
    CfgModeComm = 0;
    CfgConnectMode = 1;
    CfgHttpPort = 8080;
    // One list takes the entries of the sender factory, the FTP channels and the HTTP server, so
    // positions in it give the order of events across all three.
    std::vector<std::string> events;
    // An FTP channel that sends nothing and notes when it is told to stop, which marks the moment
    // its panel is being shut down.
    struct RecordingFtp : FtpChannel {
        std::vector<std::string>* events;
        int cam;
        int SendFile(const std::string&, const std::string&, const std::string&, bool) override {
            return -1;
        }
        int SendFileAsync(const std::string&, const std::string&, const std::string&) override {
            return -1;
        }
        int TestConnection() override { return -1; }
        int Disconnect() override { return 0; }
        void StopThread(uint32_t) override { events->push_back("stop " + std::to_string(cam)); }
        void CheckTimeout(double) override {}
        bool Busy() const override { return false; }
    };
    SenderFactory factory;
    factory.ftp = [&](int kind, int cam) {
        auto f = std::make_unique<RecordingFtp>();
        f->events = &events;
        f->cam = cam;
        // The factory is asked for channels of more than one kind; noting kind 1 alone keeps the
        // others from adding "make" entries.
        if (kind == 1) events.push_back("make " + std::to_string(cam));
        return f;
    };
    SetSenderFactory(factory);
    http_.SetObserver([&](const std::string& call) { events.push_back("server " + call); });
    ConfigureAll(4);

    // Gives the position of the first matching entry, or the size of the list when there is none.
    // A result below the size therefore means that the event happened.
    auto index = [&](const std::string& e) {
        return std::find(events.begin(), events.end(), e) - events.begin();
    };
    Show(4);
    const auto started = index("server SetActive 1 10.1.2.3:8080");
    ASSERT_LT(started, static_cast<long>(events.size()));
    // Index 3 is the last of the four panels. Had it not been made, its position would be the list
    // size and this check would fail too.
    EXPECT_LT(index("make 3"), started);
    EXPECT_TRUE(ObrazyKam->SerwerHttp->Active());

    for (const char* step : {"layout", "close"}) {
        SCOPED_TRACE(step);
        // Starts each step with an empty list, so a "SetActive 1" found below can come from this
        // step only.
        events.clear();
        if (std::string(step) == "layout")
            Show(4);
        else
            FreeCameras();
        const auto stopped = index("server SetActive 0");
        const auto firstPanelStop = index("stop 0");
        ASSERT_LT(stopped, static_cast<long>(events.size()));
        ASSERT_LT(firstPanelStop, static_cast<long>(events.size()));
        EXPECT_LT(stopped, firstPanelStop);
        // Running again only with the new panels, never before them.
        const auto restarted = index("server SetActive 1 10.1.2.3:8080");
        if (std::string(step) == "layout") {
            EXPECT_LT(index("make 3"), restarted);
        } else {
            // A position equal to the size means no entry: after the close the server was not
            // started again.
            EXPECT_EQ(restarted, static_cast<long>(events.size()));
        }
    }
    // The observer and the factory hold references to locals of this test, so both are taken out
    // before those locals go. The panels with their recording channels went in the close step.
    http_.SetObserver({});
    SetSenderFactory({});
}

}  // namespace
}  // namespace wk::test
