/*
 * Runs capture graphs on synthetic cameras and on a fake V4L2 driver, and checks their states,
 * result codes and shutdown. A graph gets a device or source first, takes its format while it is
 * stopped, and then hands frames to a handler on its own streaming thread. Results from that
 * thread reach the test through atomics or a mutex, and the tests wait for a condition instead of
 * a fixed time where they can. The last tests use the device list and the synthetic camera
 * directly, without a graph.
 */
#include "platform/capture/capture_graph.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <mutex>

#include "platform/capture/capture_error.h"
#include "platform/capture/device_enumerator.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/capture/v4l2_backend.h"
#include "tests/capture/capture_test_util.h"
#include "tests/support/fake_v4l2.h"

namespace wk {
namespace {

using std::chrono::milliseconds;

// Frames come without waiting for their time, which keeps the tests short. Tests about pacing use
// the default script instead.
SyntheticScript Fast() {
    SyntheticScript s;
    s.fast = true;
    s.overlay = false;
    return s;
}

// One synthetic camera (fast) and the fake V4L2 devices of io.
class GraphTest : public ::testing::Test {
  protected:
    // The list follows the order of the backends: index 0 is the synthetic camera, and the devices
    // of io_ start at index 1. Tests add their fake devices before they call this.
    DeviceEnumerator Devices() {
        return DeviceEnumerator(
            {std::make_shared<SyntheticBackend>(std::vector<SyntheticScript>{Fast()}),
             std::make_shared<V4l2Backend>("/fake", io_)});
    }
    // Unpaced by default: the driver hands out a frame whenever one is read.
    FakeV4l2Config Fake(bool paced = false) {
        FakeV4l2Config c;
        c.paced = paced;
        return c;
    }
    // Shared with the backend, so a test can add devices and read the driver's frame count while a
    // graph uses it.
    std::shared_ptr<FakeV4l2Io> io_ = std::make_shared<FakeV4l2Io>();
};

TEST_F(GraphTest, HandsBottomUpBitmapsOfTheChosenFormatToTheHandler) {
    const DeviceEnumerator devices = Devices();
    CaptureGraph g;
    ASSERT_EQ(g.SetDevice(devices, 0), kCaptureOk);
    const auto types = g.MediaTypes();
    ASSERT_FALSE(types.empty());
    MediaType t = types[0];  // 160 x 120
    t.avgTimePerFrame = FrameTimeFromFps(25);
    ASSERT_EQ(g.SetFormat(t), kCaptureOk);
    // The handler fills the list on the streaming thread while the test thread waits.
    std::mutex m;
    std::vector<std::tuple<int32_t, int32_t, uint32_t, uint64_t>> seen;
    g.SetFrameHandler([&](const VideoFrame& f) {
        std::lock_guard lock(m);
        seen.emplace_back(f.bitmap.width, f.bitmap.height, f.bitmap.stride, f.sequence);
    });
    ASSERT_EQ(g.Run(), kCaptureOk);
    EXPECT_EQ(g.State(), GraphState::Running);
    ASSERT_TRUE(test::WaitFor([&] { return g.FramesDelivered() >= 5; }));
    ASSERT_EQ(g.Stop(), kCaptureOk);
    std::lock_guard lock(m);
    ASSERT_GE(seen.size(), 5u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(std::get<0>(seen[i]), 160);
        EXPECT_EQ(std::get<1>(seen[i]), 120);
        EXPECT_EQ(std::get<2>(seen[i]), DibStride(160));
        // The sequence starts at 1 and has no gaps, so no frame was dropped or handed over twice.
        EXPECT_EQ(std::get<3>(seen[i]), i + 1);
    }
    EXPECT_EQ(g.SetFormat(types[1]), kCaptureOk);  // stopped: formats may change again
}

TEST_F(GraphTest, StopWaitsForTheFrameHandlerToReturn) {
    const DeviceEnumerator devices = Devices();
    CaptureGraph g;
    ASSERT_EQ(g.SetDevice(devices, 0), kCaptureOk);
    // The first call stays in the handler until Stop has returned, or for
    // half a second: a Stop that waits for it cannot return first.
    std::atomic<bool> inside{false}, stopReturned{false}, stopReturnedFirst{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> callsAfterStop{0};
    g.SetFrameHandler([&](const VideoFrame&) {
        if (stopped) ++callsAfterStop;
        // exchange returns the old value: the first call gets false and stays to wait, while later
        // calls get true and leave at once.
        if (inside.exchange(true)) return;
        // When Stop waits for the handler, stopReturned cannot become true during this call, so
        // the time limit is what ends it. Without the limit the two would wait for each other for
        // ever.
        test::WaitFor([&] { return stopReturned.load(); }, milliseconds(500));
        stopReturnedFirst = stopReturned.load();
    });
    ASSERT_EQ(g.Run(), kCaptureOk);
    ASSERT_TRUE(test::WaitFor([&] { return inside.load(); }));
    g.Stop();
    // Set only after Stop has returned, so any handler call that sees it came too late and is
    // counted.
    stopped = true;
    stopReturned = true;
    EXPECT_FALSE(stopReturnedFirst);
    // Nothing runs between Stop and the next Run, by the time the next
    // run's frames arrive.
    const uint64_t before = g.FramesDelivered();
    // Taken back before Run, or the frames of the second run would count as late ones.
    stopped = false;
    ASSERT_EQ(g.Run(), kCaptureOk);
    ASSERT_TRUE(test::WaitFor([&] { return g.FramesDelivered() >= before + 3; }));
    g.Stop();
    EXPECT_EQ(callsAfterStop, 0);
}

TEST_F(GraphTest, ControlCallsFromTheHandlerAreRefusedNotDeadlocked) {
    const DeviceEnumerator devices = Devices();
    CaptureGraph g;
    ASSERT_EQ(g.SetDevice(devices, 0), kCaptureOk);
    // 1 marks a result not yet written, so the wait below can tell when the handler has stored its
    // first answer.
    std::atomic<int> stop{1}, run{1}, onThread{0};
    g.SetFrameHandler([&](const VideoFrame&) {
        onThread = g.OnStreamingThread();
        // Stop waits for the handler to return, so from inside the handler it would wait for
        // itself. The graph sees that it is on its own thread and returns a code.
        stop = g.Stop();
        run = g.Run();
    });
    ASSERT_EQ(g.Run(), kCaptureOk);
    ASSERT_TRUE(test::WaitFor([&] { return stop.load() != 1; }));
    // The wait above ends as soon as stop is stored, when run may not be yet. Clearing the graph
    // ends the streaming, so both values are final when they are checked.
    g.ClearGraph();
    EXPECT_EQ(stop, kCaptureWrongThread);
    EXPECT_EQ(run, kCaptureWrongThread);
    EXPECT_EQ(onThread, 1);
    EXPECT_FALSE(g.OnStreamingThread());
}

TEST_F(GraphTest, PauseHoldsFramesBackAndRunResumes) {
    // A driver that hands out frames as fast as they are read: while paused
    // the graph goes on reading them and hands none on.
    const std::string node = "/fake/video0";
    io_->AddDevice(node, Fake(false));
    const DeviceEnumerator devices = Devices();
    CaptureGraph g;
    ASSERT_EQ(g.SetDevice(devices, 1), kCaptureOk);
    // Pause on a graph that is not running starts the device too, which is why the driver's frame
    // count rises below.
    ASSERT_EQ(g.Pause(), kCaptureOk);
    EXPECT_EQ(g.State(), GraphState::Paused);
    ASSERT_TRUE(test::WaitFor([&] { return io_->FramesDelivered(node) >= 3; }));
    // The driver has given at least three frames by now, and the graph has counted none of them as
    // delivered.
    EXPECT_EQ(g.FramesDelivered(), 0u);
    // A paused graph is still streaming from its device, so the format is as fixed as in a running
    // one.
    EXPECT_EQ(g.SetFormat(g.MediaTypes()[0]), kCaptureDeviceBusy);
    ASSERT_EQ(g.Run(), kCaptureOk);
    ASSERT_TRUE(test::WaitFor([&] { return g.FramesDelivered() > 0; }));
    ASSERT_EQ(g.Pause(), kCaptureOk);
    // A frame read before the pause may still be handed on; two driver
    // frames later the count holds.
    const int64_t paused = io_->FramesDelivered(node);
    ASSERT_TRUE(test::WaitFor([&] { return io_->FramesDelivered(node) >= paused + 2; }));
    const uint64_t held = g.FramesDelivered();
    // Four more driver frames after the count was noted give a frame that slips through time to
    // show up.
    ASSERT_TRUE(test::WaitFor([&] { return io_->FramesDelivered(node) >= paused + 6; }));
    EXPECT_EQ(g.FramesDelivered(), held);
    g.Stop();
}

TEST_F(GraphTest, UnpluggedDeviceStopsTheGraphAndReportsOnce) {
    FakeV4l2Config c = Fake();
    // The device gives ten frames and is then gone, so exactly ten must be delivered below.
    c.vanishAfterFrames = 10;
    io_->AddDevice("/fake/video0", c);
    const DeviceEnumerator devices = Devices();
    ASSERT_EQ(devices.Count(), 2);
    CaptureGraph g;
    // Index 1 is the fake device; index 0 is the synthetic camera.
    ASSERT_EQ(g.SetDevice(devices, 1), kCaptureOk);
    std::atomic<int> errors{0}, lastCode{0};
    g.SetErrorHandler([&](int32_t code) {
        ++errors;
        lastCode = code;
    });
    ASSERT_EQ(g.Run(), kCaptureOk);
    ASSERT_TRUE(test::WaitFor([&] { return errors.load() > 0; }));
    EXPECT_EQ(lastCode, kCaptureDeviceGone);
    // Waited for, since the handler may be called before the graph has reached Stopped.
    EXPECT_TRUE(test::WaitFor([&] { return g.State() == GraphState::Stopped; }));
    EXPECT_EQ(g.FramesDelivered(), 10u);
    EXPECT_EQ(g.LastError(), kCaptureDeviceGone);
    // Starting again fails cleanly: the device is gone.
    EXPECT_NE(g.Run(), kCaptureOk);
    g.ClearGraph();
    // Checked last, so neither the failed Run nor the clearing may have reported again.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(g.State(), GraphState::Empty);
}

TEST_F(GraphTest, BusyDeviceIsRefusedAndTheOtherGraphKeepsRunning) {
    io_->AddDevice("/fake/video0", Fake());
    const DeviceEnumerator devices = Devices();
    CaptureGraph a, b;
    ASSERT_EQ(a.SetDevice(devices, 1), kCaptureOk);
    // Two graphs may hold the same device; the conflict shows only when the second one wants to
    // stream.
    ASSERT_EQ(b.SetDevice(devices, 1), kCaptureOk);
    ASSERT_EQ(a.Run(), kCaptureOk);
    EXPECT_EQ(b.Run(), kCaptureDeviceBusy);
    // The refused graph keeps its device and is Stopped, not Empty.
    EXPECT_EQ(b.State(), GraphState::Stopped);
    // Frames are counted from after the refusal, to show that the attempt did not disturb the
    // first graph.
    const uint64_t before = a.FramesDelivered();
    EXPECT_TRUE(test::WaitFor([&] { return a.FramesDelivered() > before + 3; }));
    EXPECT_EQ(a.State(), GraphState::Running);
}

TEST_F(GraphTest, MissingDeviceAndEmptyGraphGiveCodes) {
    const DeviceEnumerator devices = Devices();
    CaptureGraph g;
    // Only the synthetic camera is listed, so 5 lies past the end and -1 before the start. Both
    // leave the graph Empty.
    EXPECT_EQ(g.SetDevice(devices, 5), kCaptureNoDevice);
    EXPECT_EQ(g.SetDevice(devices, -1), kCaptureNoDevice);
    EXPECT_EQ(g.State(), GraphState::Empty);
    EXPECT_EQ(g.Run(), kCaptureNoDevice);
    EXPECT_EQ(g.SetFormat(MediaType{}), kCaptureNoDevice);
    // Stopping a graph that has nothing to stop succeeds, so callers need not ask for its state
    // first.
    EXPECT_EQ(g.Stop(), kCaptureOk);
    EXPECT_TRUE(g.MediaTypes().empty());
}

TEST_F(GraphTest, TornDownWhileFramesArriveAt25Fps) {
    // Sixteen cameras at 25 frames a second, destroyed while they run, with
    // handlers that touch their frames (the sanitizer builds check this).
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<CaptureGraph>> graphs;
        // Default scripts, not fast ones, so the frames really come at their rate.
        std::vector<SyntheticScript> scripts(16);
        SyntheticBackend backend(scripts);
        std::atomic<uint64_t> sum{0};
        for (const auto& d : backend.ListDevices()) {
            int err = 0;
            auto g = std::make_unique<CaptureGraph>();
            g->SetSource(backend.Open(d, &err));
            MediaType t = g->MediaTypes()[2];
            t.avgTimePerFrame = FrameTimeFromFps(25);
            ASSERT_EQ(g->SetFormat(t), kCaptureOk);
            // Reads the last byte of the image, so a buffer that is too short or already freed is
            // caught by the sanitizers.
            g->SetFrameHandler(
                [&sum](const VideoFrame& f) { sum += f.bitmap.bits[f.bitmap.ImageSize() - 1]; });
            ASSERT_EQ(g->Run(), kCaptureOk);
            graphs.push_back(std::move(g));
        }
        // 60, 80 and 100 ms: with a frame every 40 ms, the rounds end at different points of the
        // frame time.
        std::this_thread::sleep_for(milliseconds(60 + 20 * round));
        // graphs is declared before sum and would outlive it. Clearing it here ends all handlers
        // while the sum they add to still exists.
        graphs.clear();
    }
}

TEST(DeviceEnumeratorTest, SyntheticCamerasComeFirstAndTheDefaultsCanBeSet) {
    setenv("WK_SYNTH_CAMERAS", "3", 1);
    // Keeps the real video devices of the machine out of the list, so the count is that of the
    // synthetic cameras.
    setenv("WK_V4L2_DIR", "none", 1);
    {
        DeviceEnumerator e;
        ASSERT_EQ(e.Count(), 3);
        EXPECT_EQ(e.FriendlyNames(),
                  (std::vector<std::string>{"Synthetic Camera 1", "Synthetic Camera 2",
                                            "Synthetic Camera 3"}));
        EXPECT_EQ(e.Device(2).kind, DeviceKind::Synthetic);
        EXPECT_EQ(e.MediaTypes(1).size(), SyntheticMediaTypes().size());
        int err = 0;
        // The last index is 2, so 3 is the first that does not exist.
        EXPECT_FALSE(e.Open(3, &err));
        EXPECT_EQ(err, kCaptureNoDevice);
    }
    auto io = std::make_shared<FakeV4l2Io>();
    io->AddDevice("/fake/video0", FakeV4l2Config{});
    SetDefaultDeviceBackends(
        {std::make_shared<SyntheticBackend>(1), std::make_shared<V4l2Backend>("/fake", io)});
    EXPECT_EQ(DeviceEnumerator().FriendlyNames(),
              (std::vector<std::string>{"Synthetic Camera 1", "Fake Camera"}));
    ResetDefaultDeviceBackends();
    // With the set backends gone the environment counts again, so its variables are removed only
    // after this check.
    EXPECT_EQ(DeviceEnumerator().Count(), 3);
    unsetenv("WK_SYNTH_CAMERAS");
    unsetenv("WK_V4L2_DIR");
}

TEST(SyntheticCameraTest, OffersItsSizesAndRefusesOthers) {
    auto s = OpenSyntheticCamera(1, Fast());
    const auto types = s->MediaTypes();
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(types[0].width, 160);
    EXPECT_EQ(types[4].width, 640);
    EXPECT_EQ(types[4].CompressionName(), "RGB");
    MediaType odd = types[0];
    odd.width = 333;
    EXPECT_EQ(s->SetFormat(odd), kCaptureFormatRefused);
    MediaType t = types[4];
    t.avgTimePerFrame = FrameTimeFromFps(1000);  // faster than offered: clamped
    ASSERT_EQ(s->SetFormat(t), kCaptureOk);
    // The format in use holds the shortest frame time offered, not the one asked for.
    EXPECT_EQ(s->CurrentFormat().avgTimePerFrame, types[4].minTimePerFrame);
    ASSERT_EQ(s->StartStreaming(), kCaptureOk);
    DibBitmap f;
    double time = 0;
    // Read twice because the time checked below is that of the second frame, one frame time after
    // the start: 1/60 s at the clamped rate.
    ASSERT_EQ(s->ReadFrame(f, &time, 100), kCaptureOk);
    ASSERT_EQ(s->ReadFrame(f, &time, 100), kCaptureOk);
    EXPECT_EQ(f.Width(), 640);
    EXPECT_NEAR(time, 1.0 / 60, 1e-6);
    // The camera is still streaming, so even a size it offers is refused.
    EXPECT_EQ(s->SetFormat(types[0]), kCaptureDeviceBusy);
}

TEST(SyntheticCameraTest, PacesFramesAndCanBeInterrupted) {
    SyntheticScript slow;
    auto s = OpenSyntheticCamera(1, slow);
    MediaType t = s->MediaTypes()[0];
    t.avgTimePerFrame = FrameTimeFromFps(0.2);  // one frame in 5 s
    ASSERT_EQ(s->SetFormat(t), kCaptureOk);
    ASSERT_EQ(s->StartStreaming(), kCaptureOk);
    DibBitmap f;
    ASSERT_EQ(s->ReadFrame(f, nullptr, 100), kCaptureOk);      // the first at once
    EXPECT_EQ(s->ReadFrame(f, nullptr, 30), kCaptureTimeout);  // the next is 5 s away
    // Interrupts from another thread while the read below is blocked.
    std::thread t2([&] {
        std::this_thread::sleep_for(milliseconds(30));
        s->Interrupt();
    });
    // The next frame is nearly 5 s away and the timeout is 4 s, so a return with this code can
    // come only from the interrupt.
    EXPECT_EQ(s->ReadFrame(f, nullptr, 4000), kCaptureInterrupted);
    t2.join();
}

}  // namespace
}  // namespace wk
