#pragma once
// TAviWriter writes one clip: a video stream shaped after a reference
// bitmap, compressed or uncompressed frames appended in order, and at
// closing the measured frame rate written into the finished file.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/avi/avi_file.h"
#include "platform/codec/dib.h"
#include "video/avi_file_handler.h"

namespace wk {

class TAviWriter {
  public:
    TAviWriter();
    // Completes an open clip without the rate rewrite.
    ~TAviWriter();
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // Creates the clip. When it cannot be created the writer stays inactive
    // (Active false, OpenErrorText says why); nothing is thrown.
    void Open(const DibView* reference, const std::string& fileName, int framesPerSecond,
              uint32_t codecCode, const avi::Options& options = {});
    // The same from the frames' format alone (a 24-bit picture of that size);
    // a format without a size opens nothing.
    void Open(const BitmapInfoHeader& format, const std::string& fileName, int framesPerSecond,
              uint32_t codecCode, const avi::Options& options = {});
    // Append one frame while active; always true. A frame that could not be
    // written counts in FailedWrites and leaves the write times alone.
    bool WriteFrame(uint32_t size, const void* data, bool keyFrame);
    bool WriteBitmap(const DibView* bitmap, bool keyFrame);
    // Completes the clip and writes the measured rate. The writer is inactive
    // afterwards; its owner drops it. False when some part of the completion
    // failed (the clip keeps what was written).
    bool Close();

    bool Active() const;
    std::string FileName() const;
    uint32_t FailedWrites() const;
    const std::string& OpenErrorText() const { return openError_; }
    // OpenErrorText with the system's reason ("Read-only file system").
    std::string OpenReasonText() const;
    // The system's reason for the last failed write ("No space left on
    // device"), "" while none failed.
    std::string WriteErrorText() const;
    // Frames passed to the clip so far (the stream's Position).
    int32_t FrameCount() const;

    // Tick counts (ms) of the first and last written frame, 0 before any.
    // The pre-alarm flush sets them itself.
    uint32_t FirstWriteTime() const;
    uint32_t LastWriteTime() const;
    void SetFirstWriteTime(uint32_t t);
    void SetLastWriteTime(uint32_t t);

    // Plain stored values.
    int Height = 0;
    int Width = 0;
    bool Stretch = false;
    int FrameTime = 0;

    // The measured rate for frames written between two write times, in
    // frames per 1000 s (the stream scale is 1000); 0 when it cannot be
    // measured (fewer than two frames, no time between them).
    static uint32_t MeasuredRate(int32_t frames, uint32_t firstTime, uint32_t lastTime);

  private:
    bool Written(bool ok);

    mutable std::mutex mutex_;
    std::unique_ptr<TAviFileHandler> handler_;
    bool active_ = false;
    std::string fileName_;
    std::string openError_;
    uint32_t firstWriteTime_ = 0;
    uint32_t lastWriteTime_ = 0;
    uint32_t failedWrites_ = 0;
    int lastErrno_ = 0;  // kept after the handler is gone
};

// Closes the writer and drops it, as the owner does in one step.
void CloseAviWriter(std::unique_ptr<TAviWriter>& writer);

}  // namespace wk
