/*
 * Puts a vivid instance into a known state and collects frames from it. Tests build a graph with
 * GraphOn, which finds the device by its bus name, and pass that graph to RunGraph. ShowBars works
 * through its own descriptor on the node, not through the graph. In RunGraph the frame handler
 * runs on the graph's streaming thread and shares the result, under one mutex, with the thread
 * that waits.
 */
#include "tests/vivid/guest_support.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/capture/capture_error.h"
#include "tests/vivid/v4l2_raw.h"

namespace wk::vivid {

int InputIndex(int instance, const std::string& prefix) {
    Fd fd(NodeOf(instance));
    for (const auto& in : RawInputs(fd.get()))
        if (in.name.rfind(prefix, 0) == 0) return static_cast<int>(in.index);
    return -1;
}

int DeviceIndexOf(const DeviceEnumerator& devices, int instance) {
    char bus[32];
    // The number is padded to three digits, so instance 1 is looked up as platform:vivid-001.
    std::snprintf(bus, sizeof bus, "platform:vivid-%03d", instance);
    for (int i = 0; i < devices.Count(); ++i)
        if (devices.Device(i).busInfo == bus) return i;
    return -1;
}

std::unique_ptr<VividGraph> GraphOn(int instance) {
    auto g = std::make_unique<VividGraph>();
    g->index = DeviceIndexOf(g->devices, instance);
    EXPECT_GE(g->index, 0) << "vivid instance " << instance << " is not listed";
    // An index of -1 is still passed on: the check above records a failure without ending the
    // function, and the result here decides whether the caller gets null.
    const int r = g->graph.SetDevice(g->devices, g->index);
    EXPECT_EQ(r, kCaptureOk) << CaptureErrorText(r);
    if (r != kCaptureOk || !g->graph.Source()) return nullptr;
    return g;
}

int TunerOf(VideoSource& source) {
    for (const auto& in : source.Inputs())
        if (in.tuner) return in.tunerIndex;
    return -1;
}

void ShowBars(int instance) {
    Fd fd(NodeOf(instance));
    // The loop has to switch inputs to reach the controls of each, so the current input is
    // remembered and put back at the end.
    const int before = CurrentInput(fd.get());
    // vivid keeps these controls per input.
    for (const auto& in : RawInputs(fd.get())) {
        int index = static_cast<int>(in.index);
        Ioctl(fd.get(), VIDIOC_S_INPUT, &index);
        SetMenuControl(fd.get(), "Test Pattern", "Horizontal 100% Colorbar");
        SetMenuControl(fd.get(), "OSD Text Mode", "None");
    }
    int back = before;
    Ioctl(fd.get(), VIDIOC_S_INPUT, &back);
}

MediaType FindType(const std::vector<MediaType>& types, uint32_t pixelFormat, int width,
                   int height) {
    for (const auto& t : types)
        if (t.pixelFormat == pixelFormat && t.width == width && t.height == height) return t;
    return {};
}

Captured RunGraph(CaptureGraph& graph, int count, int timeoutMs) {
    Captured c;
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
    int failure = 0;
    graph.SetFrameHandler([&](const VideoFrame& f) {
        std::lock_guard lock(m);
        if (stopped) {
            c.handlerAfterStop = true;
            return;
        }
        if (static_cast<int>(c.frames.size()) >= count) return;
        DibBitmap copy(f.bitmap.width, f.bitmap.height);
        // The two strides may differ, so rows are copied one by one and only over the bytes both
        // have.
        const size_t row = std::min<size_t>(copy.Stride(), f.bitmap.stride);
        for (int32_t y = 0; y < f.bitmap.height && f.bitmap.bits; ++y)
            std::memcpy(copy.Bits() + size_t{copy.Stride()} * static_cast<size_t>(y),
                        f.bitmap.bits + size_t{f.bitmap.stride} * static_cast<size_t>(y), row);
        c.frames.push_back(std::move(copy));
        c.strides.push_back(f.bitmap.stride);
        c.times.push_back(f.sampleTime);
        c.sequences.push_back(f.sequence);
        cv.notify_all();
    });
    graph.SetErrorHandler([&](int32_t code) {
        std::lock_guard lock(m);
        failure = code;
        cv.notify_all();
    });
    c.error = graph.Run();
    if (c.error == kCaptureOk) {
        std::unique_lock lock(m);
        for (int i = 0; i < count; ++i) {
            // Each frame gets a fresh deadline, so 3 frames at 5000 ms may take nearly 15 seconds.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            if (!cv.wait_until(lock, deadline,
                               [&] { return static_cast<int>(c.frames.size()) > i || failure; }))
                break;
            if (failure) break;
        }
        c.error = failure;
    }
    // The lock is released by now: Stop joins the streaming thread, and a handler waiting for the
    // mutex would block that join forever.
    graph.Stop();
    {
        std::lock_guard lock(m);
        stopped = true;
    }
    // Stop joins the streaming thread: nothing may come after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The handlers hold references to this function's locals, so they must be removed before it
    // returns.
    graph.SetFrameHandler(nullptr);
    graph.SetErrorHandler(nullptr);
    // Too few frames without an error code means a wait ran out.
    if (c.error == kCaptureOk && static_cast<int>(c.frames.size()) < count)
        c.error = kCaptureTimeout;
    return c;
}

void ExpectFrameSpacing(const std::vector<double>& times, double seconds) {
    ASSERT_GE(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times.front(), 0.0);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]) << "stream time of frame " << i;
    // There is one gap fewer than there are times. For 0, 0.04 and 0.12 with seconds at 0.04 the
    // mean is 0.06, inside 0.032 to 0.064, so one dropped frame passes even in so short a run.
    const double mean = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
    EXPECT_GT(mean, 0.8 * seconds) << "frames come faster than the chosen rate";
    EXPECT_LT(mean, 1.6 * seconds) << "frames come slower than the chosen rate";
}

}  // namespace wk::vivid
