// A camera that goes away while it streams. Unbinding vivid from its
// platform device removes every node while they are open, which is what an
// unplugged webcam looks like to the program.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/capture/capture_error.h"
#include "tests/vivid/guest_support.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {
namespace {

bool WriteSys(const char* path, const char* text) {
    std::ofstream f(path);
    f << text;
    f.flush();
    return static_cast<bool>(f);
}

template <class Pred>
bool WaitFor(Pred done, int ms) {
    for (int waited = 0; !done(); waited += 20) {
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(VividUnplug, DeviceGoneWhileRunningStopsTheGraphWithItsCode) {
    auto g = GraphOn(kWebcam);
    ASSERT_TRUE(g);
    std::atomic<int> frames{0};
    std::atomic<int32_t> failure{0};
    std::atomic<int> failures{0};
    g->graph.SetFrameHandler([&](const VideoFrame&) { ++frames; });
    g->graph.SetErrorHandler([&](int32_t code) {
        failure = code;
        ++failures;
    });
    ASSERT_EQ(g->graph.Run(), kCaptureOk);
    ASSERT_TRUE(WaitFor([&] { return frames.load() >= 2; }, 5000)) << "no frames before the unplug";

    ASSERT_TRUE(WriteSys("/sys/bus/platform/drivers/vivid/unbind", "vivid.0"))
        << "cannot unbind vivid";
    const bool reported = WaitFor([&] { return failures.load() > 0; }, 5000);
    const GraphState stateAfter = g->graph.State();
    const int32_t lastError = g->graph.LastError();
    // Bring the devices back before judging, so the other tests keep theirs.
    g->graph.SetErrorHandler(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const int stop = g->graph.Stop();
    const auto stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    g->graph.ClearGraph();
    const int listedWhileGone = DeviceEnumerator().Count();
    ASSERT_TRUE(WriteSys("/sys/bus/platform/drivers/vivid/bind", "vivid.0"))
        << "cannot bind vivid again";
    ASSERT_TRUE(WaitFor([] { return VividCaptureNodes().size() == 3; }, 5000))
        << "vivid did not come back";

    ASSERT_TRUE(reported) << "the error handler was not called";
    EXPECT_EQ(failure.load(), kCaptureDeviceGone) << CaptureErrorText(failure.load());
    EXPECT_EQ(failures.load(), 1) << "one failure, one report";
    EXPECT_EQ(stateAfter, GraphState::Stopped) << "the graph stops by itself";
    EXPECT_EQ(lastError, kCaptureDeviceGone);
    EXPECT_EQ(stop, kCaptureOk);
    EXPECT_LT(stopMs, 2000) << "stopping a graph whose device is gone must not hang";
    EXPECT_EQ(listedWhileGone, 1) << "only the synthetic camera is left";

    // A new graph on the device that came back works as before.
    auto again = GraphOn(kWebcam);
    ASSERT_TRUE(again);
    EXPECT_EQ(RunGraph(again->graph, 2).error, kCaptureOk);
}

}  // namespace
}  // namespace wk::vivid
