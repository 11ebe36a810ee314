/*
 * Drives one video source through the states Empty, Stopped, Paused and Running, and pumps its
 * frames from a dedicated thread to the handler and the preview. Control calls serialize on
 * control_, which the streaming loop never takes, so they can join the loop while holding it. The
 * loop holds handlers_ while it calls out, which is what makes replacing a handler wait for a
 * running call. State, flags and counters are atomics because both threads use them.
 */
#include "platform/capture/capture_graph.h"

#include "platform/capture/capture_error.h"
#include "platform/capture/device_enumerator.h"

namespace wk {
namespace {

// How long one wait for a frame may take before the loop looks at its
// flags again; Stop does not wait for it (it interrupts the wait).
constexpr int kFrameWaitMs = 500;

}  // namespace

CaptureGraph::CaptureGraph() = default;

CaptureGraph::~CaptureGraph() {
    ClearGraph();
}

int CaptureGraph::SetDevice(const DeviceEnumerator& devices, int index) {
    if (OnStreamingThread()) return kCaptureWrongThread;
    // The old source is closed before the new one is opened, so choosing the same device again
    // does not collide with the graph's own open handle.
    ClearGraph();
    int err = kCaptureOk;
    auto source = devices.Open(index, &err);
    if (!source) {
        lastError_ = err;
        return err;
    }
    SetSource(std::move(source));
    return kCaptureOk;
}

void CaptureGraph::SetSource(std::unique_ptr<VideoSource> source) {
    if (OnStreamingThread()) return;
    // Must come before the lock below: ClearGraph takes control_ itself, and a std::mutex cannot
    // be locked twice by one thread.
    ClearGraph();
    std::lock_guard lock(control_);
    source_ = std::move(source);
    lastError_ = 0;
    state_ = source_ ? GraphState::Stopped : GraphState::Empty;
}

void CaptureGraph::ClearGraph() {
    if (OnStreamingThread()) return;
    std::lock_guard lock(control_);
    // The loop uses source_ without a lock, so it has to be joined before the source is destroyed.
    JoinStreaming();
    source_.reset();
    state_ = GraphState::Empty;
}

bool CaptureGraph::HasSource() const {
    return state_.load() != GraphState::Empty;
}

std::vector<MediaType> CaptureGraph::MediaTypes() const {
    return source_ ? source_->MediaTypes() : std::vector<MediaType>();
}

int CaptureGraph::SetFormat(const MediaType& type) {
    if (OnStreamingThread()) return kCaptureWrongThread;
    std::lock_guard lock(control_);
    if (!source_) return kCaptureNoDevice;
    if (state_ == GraphState::Running || state_ == GraphState::Paused) return kCaptureDeviceBusy;
    const int r = source_->SetFormat(type);
    if (r != kCaptureOk) lastError_ = r;
    return r;
}

MediaType CaptureGraph::CurrentFormat() const {
    return source_ ? source_->CurrentFormat() : MediaType();
}

void CaptureGraph::SetFrameHandler(FrameHandler handler) {
    std::lock_guard lock(handlers_);
    frameHandler_ = std::move(handler);
}

void CaptureGraph::SetErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(handlers_);
    errorHandler_ = std::move(handler);
}

void CaptureGraph::SetPreview(std::shared_ptr<FrameSink> sink) {
    std::lock_guard lock(handlers_);
    preview_ = std::move(sink);
}

int CaptureGraph::StartStreaming() {
    // After a device failure the loop has ended but thread_ is still joinable, and assigning a new
    // std::thread over a joinable one terminates the program.
    JoinStreaming();  // a loop that ended on a device failure
    const int r = source_->StartStreaming();
    if (r != kCaptureOk) {
        lastError_ = r;
        return r;
    }
    // Cleared before the thread exists; a flag left over from the last join would end the new loop
    // at once.
    stopRequested_ = false;
    thread_ = std::thread([this] { StreamLoop(); });
    return kCaptureOk;
}

int CaptureGraph::Run() {
    if (OnStreamingThread()) return kCaptureWrongThread;
    std::lock_guard lock(control_);
    if (!source_) return kCaptureNoDevice;
    if (state_ == GraphState::Running) return kCaptureOk;
    paused_ = false;
    // Resuming from Paused with a live thread just clears the flag, since the device kept
    // streaming; otherwise a new loop is started.
    if (state_ != GraphState::Paused || !thread_.joinable()) {
        if (int r = StartStreaming(); r != kCaptureOk) return r;
    }
    state_ = GraphState::Running;
    return kCaptureOk;
}

int CaptureGraph::Pause() {
    if (OnStreamingThread()) return kCaptureWrongThread;
    std::lock_guard lock(control_);
    if (!source_) return kCaptureNoDevice;
    if (state_ == GraphState::Paused) return kCaptureOk;
    // Set before the thread starts, so a graph paused straight from Stopped opens the device
    // without letting a first frame through.
    paused_ = true;
    if (state_ != GraphState::Running) {
        if (int r = StartStreaming(); r != kCaptureOk) return r;
    }
    state_ = GraphState::Paused;
    return kCaptureOk;
}

int CaptureGraph::Stop() {
    if (OnStreamingThread()) return kCaptureWrongThread;
    std::lock_guard lock(control_);
    JoinStreaming();
    if (source_) state_ = GraphState::Stopped;
    return kCaptureOk;
}

// Ends the loop and then the device stream; the caller holds control_. The flag is raised before
// Interrupt, so when ReadFrame returns early the loop condition already sees it. StopStreaming
// follows the join, when no read can be in progress.
void CaptureGraph::JoinStreaming() {
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    source_->Interrupt();
    thread_.join();
    source_->StopStreaming();
}

void CaptureGraph::StreamLoop() {
    streamingId_ = std::this_thread::get_id();
    while (!stopRequested_) {
        double sampleTime = 0;
        const int r = source_->ReadFrame(frame_, &sampleTime, kFrameWaitMs);
        if (r == kCaptureTimeout || r == kCaptureInterrupted) continue;
        if (r != kCaptureOk) {
            // The error and the state are stored before the handler runs, so a handler that asks
            // the graph sees Stopped and this code. The thread itself stays joinable until the
            // next JoinStreaming.
            lastError_ = r;
            state_ = GraphState::Stopped;
            std::lock_guard lock(handlers_);
            if (errorHandler_) {
                try {
                    errorHandler_(r);
                } catch (...) {
                }
            }
            break;
        }
        if (paused_) continue;
        // Numbers start at 1 and go up just for frames handed out: those read while paused are not
        // counted, and a restart or a new source continues the count.
        VideoFrame f{frame_.View(), sampleTime, frames_.fetch_add(1) + 1};
        std::lock_guard lock(handlers_);
        if (frameHandler_) {
            // A failing handler loses its frame, never the stream.
            try {
                frameHandler_(f);
            } catch (...) {
            }
        }
        if (preview_) preview_->PresentFrame(f);
    }
    // The system may reuse a finished thread's id, and a later thread with that id must not be
    // taken for this one.
    streamingId_ = std::thread::id();
}

}  // namespace wk
