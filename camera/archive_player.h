#pragma once
// Playback of a recorded clip in a camera's video window: the file is
// decoded by libavformat/libavcodec on a thread of its own and every frame,
// as a 24-bit bottom-up bitmap, goes to the preview sink at the clip's own
// pace. Run plays, Pause holds the picture where it is, Stop holds it and
// makes the next Run start from the beginning. At the end of the clip the
// last picture stays. Control calls belong to the GUI thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/capture/capture_graph.h"

namespace wk {

class ArchivePlayer {
  public:
    ArchivePlayer();
    ~ArchivePlayer();
    ArchivePlayer(const ArchivePlayer&) = delete;
    ArchivePlayer& operator=(const ArchivePlayer&) = delete;

    // Opens the clip and finds its video stream; 0, or a negative code
    // (-1 the file does not open, -2 no video stream, -3 no decoder).
    // Closes a clip that was open before.
    int RenderFile(const std::string& fileName, std::shared_ptr<FrameSink> preview);
    void Close();
    bool IsOpen() const;

    int Run();
    int Pause();
    int Stop();
    GraphState State() const { return state_.load(); }

    // Frames handed to the preview since the clip was opened.
    uint64_t FramesShown() const { return shown_.load(); }
    // The clip has been played to its end (cleared by Stop).
    bool AtEnd() const { return atEnd_.load(); }
    double FrameRate() const;
    int32_t Width() const;
    int32_t Height() const;

  private:
    struct Decoder;
    void PlayLoop();
    void JoinThread();
    int Command(GraphState state, bool paused, bool rewind);

    std::unique_ptr<Decoder> decoder_;
    std::shared_ptr<FrameSink> preview_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;    // under mutex_
    bool paused_ = false;  // under mutex_
    bool rewind_ = false;  // under mutex_
    std::atomic<GraphState> state_{GraphState::Empty};
    std::atomic<uint64_t> shown_{0};
    std::atomic<bool> atEnd_{false};
};

}  // namespace wk
