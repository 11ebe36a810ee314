// The device list and opening devices into capture graphs, checked against
// the nodes the driver made.
#include <gtest/gtest.h>

#include "platform/capture/capture_error.h"
#include "platform/capture/v4l2_backend.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

TEST(VividDevices, ListsSyntheticCameraThenEachCaptureNodeOnce) {
    // The TV card also has output, metadata, VBI, radio and touch nodes; only
    // its capture node may be listed.
    const auto raw = VividCaptureNodes();
    ASSERT_EQ(raw.size(), 3u) << "the machine should have three vivid capture nodes";
    DeviceEnumerator devices;
    ASSERT_EQ(devices.Count(), 1 + 3) << "one synthetic camera and the three vivid devices";
    EXPECT_EQ(devices.Device(0).kind, DeviceKind::Synthetic);
    const auto names = devices.FriendlyNames();
    for (size_t i = 0; i < raw.size(); ++i) {
        const DeviceInfo& d = devices.Device(static_cast<int>(i) + 1);
        SCOPED_TRACE(raw[i].path);
        EXPECT_EQ(d.path, raw[i].path) << "V4L2 devices by node number";
        EXPECT_EQ(d.friendlyName, raw[i].card);
        EXPECT_EQ(names[i + 1], raw[i].card);
        EXPECT_EQ(d.kind, DeviceKind::V4l2);
        EXPECT_EQ(DeviceIndexOf(devices, raw[i].instance), static_cast<int>(i) + 1);
    }
    // A second listing gives the same indexes, which the settings keep.
    DeviceEnumerator again;
    ASSERT_EQ(again.Count(), devices.Count());
    for (int i = 0; i < devices.Count(); ++i)
        EXPECT_EQ(again.Device(i).path, devices.Device(i).path);
}

TEST(VividDevices, OpensCaptureNodesAndRefusesTheOthers) {
    const auto outputs = VividNodes(V4L2_CAP_VIDEO_OUTPUT);
    const auto metadata = VividNodes(V4L2_CAP_META_CAPTURE);
    ASSERT_FALSE(outputs.empty());
    ASSERT_FALSE(metadata.empty());
    struct Case {
        std::string path;
        bool opens;
    } cases[] = {
        {NodeOf(kTvCard), true},        {NodeOf(kWebcam), true}, {outputs.front().path, false},
        {metadata.front().path, false}, {"/dev/video99", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 12345;
        auto source = OpenV4l2Device(c.path, SystemV4l2Io(), &error);
        EXPECT_EQ(source != nullptr, c.opens);
        if (c.opens)
            EXPECT_EQ(error, kCaptureOk);
        else
            EXPECT_LT(error, 0) << "a refusal needs a failure code";
    }
    DeviceEnumerator devices;
    CaptureGraph graph;
    EXPECT_EQ(graph.SetDevice(devices, devices.Count()), kCaptureNoDevice);
    EXPECT_FALSE(graph.HasSource());
}

TEST(VividDevices, SecondGraphOnOneDeviceIsBusyAndTheFirstKeepsRunning) {
    ShowBars(kWebcam);
    auto first = GraphOn(kWebcam);
    auto second = GraphOn(kWebcam);
    ASSERT_TRUE(first && second);
    std::atomic<int> frames{0};
    first->graph.SetFrameHandler([&](const VideoFrame&) { ++frames; });
    ASSERT_EQ(first->graph.Run(), kCaptureOk);
    const int busy = second->graph.Run();
    EXPECT_EQ(busy, kCaptureDeviceBusy) << CaptureErrorText(busy);
    EXPECT_NE(second->graph.State(), GraphState::Running);
    // The refused graph must not have disturbed the running one.
    const int before = frames.load();
    for (int i = 0; i < 50 && frames.load() < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(frames.load(), before + 2) << "the first graph stopped delivering";
    first->graph.Stop();
    first->graph.SetFrameHandler(nullptr);
    // Once the first is stopped the device is free again.
    const Captured got = RunGraph(second->graph, 2);
    EXPECT_EQ(got.error, kCaptureOk) << CaptureErrorText(got.error);
}

}  // namespace
}  // namespace wk::vivid
