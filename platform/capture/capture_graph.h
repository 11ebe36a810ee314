#pragma once
// One camera's capture graph: a capture source (a device from the
// enumerator, or any other VideoSource), its format and rate, and a
// streaming thread of its own that hands every frame, as a 24-bit bottom-up
// bitmap, to the frame handler (the sample grabber's callback) and then to
// the preview sink (the video window).
//
// Threads: the control calls (everything but State and the counters) belong
// to one controlling thread, normally the GUI thread. The handlers run on the
// streaming thread. Stop and ClearGraph join that thread, so when they
// return no handler runs any more. A handler must therefore never wait for
// the controlling thread (nor take a lock that thread holds around Stop),
// and control calls made from a handler fail with kCaptureWrongThread
// instead of deadlocking.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/video_source.h"
#include "platform/codec/dib.h"

namespace wk {

class DeviceEnumerator;

struct VideoFrame {
    DibView bitmap;         // valid only during the call
    double sampleTime = 0;  // seconds of stream time
    uint64_t sequence = 0;  // frames handed out by this graph so far
};

// Where the preview goes; PresentFrame runs on the streaming thread.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void PresentFrame(const VideoFrame& frame) = 0;
};

enum class GraphState { Empty, Stopped, Paused, Running };

class CaptureGraph {
  public:
    using FrameHandler = std::function<void(const VideoFrame&)>;
    // A device failure while streaming (unplugged: kCaptureDeviceGone). The
    // graph has then stopped by itself; called on the streaming thread.
    using ErrorHandler = std::function<void(int32_t code)>;

    CaptureGraph();
    ~CaptureGraph();
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;

    // The capture filter: opens device index of devices, replacing the
    // source the graph had. On failure the graph is empty.
    int SetDevice(const DeviceEnumerator& devices, int index);
    void SetSource(std::unique_ptr<VideoSource> source);
    // Stops and closes the source ("remove all filters").
    void ClearGraph();
    bool HasSource() const;
    // For inputs, standards and tuner; use only while the graph is stopped.
    VideoSource* Source() const { return source_.get(); }

    std::vector<MediaType> MediaTypes() const;
    // Format and rate (type.avgTimePerFrame); kCaptureDeviceBusy while the
    // graph runs or is paused.
    int SetFormat(const MediaType& type);
    MediaType CurrentFormat() const;

    // Setting a handler waits for a running call of the old one to return.
    void SetFrameHandler(FrameHandler handler);
    void SetErrorHandler(ErrorHandler handler);
    void SetPreview(std::shared_ptr<FrameSink> sink);

    int Run();
    // Frames keep coming from the device but are not handed out.
    int Pause();
    int Stop();

    GraphState State() const { return state_.load(); }
    int32_t LastError() const { return lastError_.load(); }
    uint64_t FramesDelivered() const { return frames_.load(); }
    bool OnStreamingThread() const { return std::this_thread::get_id() == streamingId_.load(); }

  private:
    void StreamLoop();
    void JoinStreaming();
    int StartStreaming();

    std::mutex control_;
    std::mutex handlers_;
    std::unique_ptr<VideoSource> source_;
    FrameHandler frameHandler_;
    ErrorHandler errorHandler_;
    std::shared_ptr<FrameSink> preview_;
    std::thread thread_;
    std::atomic<std::thread::id> streamingId_{};
    std::atomic<GraphState> state_{GraphState::Empty};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int32_t> lastError_{0};
    std::atomic<uint64_t> frames_{0};
    DibBitmap frame_;  // the streaming thread's buffer
};

}  // namespace wk
