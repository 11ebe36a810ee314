/*
 * Records one clip from opening to the final frame rate. Open creates the file with a single video
 * stream, the write calls append frames and note the tick count of those that succeed, and Close
 * completes the file and then overwrites its nominal rate with the measured one. One mutex guards
 * the handler, so writing and closing may come from different threads. Failed frames are counted
 * and do not end the clip.
 */
#include "video/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sync/clock.h"
#include "platform/system/file_ops.h"

namespace wk {

namespace {

// Overwrites the 32-bit rate of the first stream header in a finished file.
// The file must exist: nothing is created here.
bool PatchRate(const std::string& fileName, uint32_t rate) {
    // AVI stores numbers with the low byte first, whatever the host's order: 25000 (0x61A8)
    // becomes A8 61 00 00.
    const char le[4] = {static_cast<char>(rate), static_cast<char>(rate >> 8),
                        static_cast<char>(rate >> 16), static_cast<char>(rate >> 24)};
    // The length is given explicitly because the bytes may contain zeros, which would end a C
    // string early.
    return OverwriteAt(fileName, static_cast<int64_t>(avi::kFirstStreamRateOffset),
                       std::string_view(le, 4));
}

}  // namespace

TAviWriter::TAviWriter() = default;

TAviWriter::~TAviWriter() {
    std::lock_guard lock(mutex_);
    handler_.reset();
    active_ = false;
}

void TAviWriter::Open(const DibView* reference, const std::string& fileName, int framesPerSecond,
                      uint32_t codecCode, const avi::Options& options) {
    BitmapInfoHeader format;
    // GetBitmapInfoHeader leaves the header alone for a missing bitmap; the zero size then makes
    // the other Open report that there is no stream.
    format.biWidth = format.biHeight = 0;
    GetBitmapInfoHeader(reference, format);
    // The mutex is not recursive and the other overload locks it, so this one must not hold it.
    Open(format, fileName, framesPerSecond, codecCode, options);
}

void TAviWriter::Open(const BitmapInfoHeader& format, const std::string& fileName,
                      int framesPerSecond, uint32_t codecCode, const avi::Options& options) {
    std::lock_guard lock(mutex_);
    handler_.reset();  // a clip still open is completed first
    active_ = false;
    fileName_ = fileName;
    openError_.clear();
    firstWriteTime_ = lastWriteTime_ = 0;
    failedWrites_ = 0;
    lastErrno_ = 0;
    try {
        handler_ = std::make_unique<TAviFileHandler>(fileName, options);
        // Only width and height are taken from the format; a new header is made from them. A
        // negative height, the mark of a top-down bitmap, is refused.
        const bool sized = format.biWidth > 0 && format.biHeight > 0;
        if (sized &&
            handler_->AddVideoStream(MakeDibHeader(format.biWidth, format.biHeight), codecCode,
                                     framesPerSecond) >= 0 &&
            handler_->FirstVideoStream() != nullptr) {
            active_ = true;
            return;
        }
        openError_ = "No video stream for " + fileName;
    } catch (const AviOpenError& e) {
        openError_ = e.what();
        lastErrno_ = e.Error();
    } catch (const std::exception& e) {
        // AviOpenError is a std::exception too, so its handler must stay above this one or the
        // errno would be lost.
        openError_ = e.what();
    } catch (...) {
        openError_ = "Can't open file " + fileName + " for writing";
    }
    // A clip without its stream holds nothing: leave no file behind.
    if (handler_) {
        // Resetting closes the file before it is removed. When the handler's constructor threw,
        // handler_ is null and whatever bears that name is left alone.
        handler_.reset();
        RemoveFile(fileName);
    }
}

// The caller must hold mutex_. The result is true even for a failed frame, so callers learn of
// failures from FailedWrites.
bool TAviWriter::Written(bool ok) {
    if (!ok) {
        ++failedWrites_;
        // Copied only when set, so a failure without an errno does not wipe out an earlier reason.
        if (handler_ && handler_->LastErrno() != 0) lastErrno_ = handler_->LastErrno();
        return true;
    }
    const uint32_t now = GetTickCount();
    if (firstWriteTime_ == 0) firstWriteTime_ = now;
    lastWriteTime_ = now;
    return true;
}

bool TAviWriter::WriteFrame(uint32_t size, const void* data, bool keyFrame) {
    std::lock_guard lock(mutex_);
    if (!active_) return true;
    try {
        TAVIVideoStream* s = handler_->FirstVideoStream();
        return Written(s != nullptr && s->WriteBuffer(size, data, keyFrame));
    } catch (...) {
        return Written(false);
    }
}

bool TAviWriter::WriteBitmap(const DibView* bitmap, bool keyFrame) {
    std::lock_guard lock(mutex_);
    // A null bitmap is passed over without counting as a failure.
    if (!active_ || bitmap == nullptr) return true;
    try {
        TAVIVideoStream* s = handler_->FirstVideoStream();
        return Written(s != nullptr && s->WriteBitmap(bitmap, keyFrame));
    } catch (...) {
        return Written(false);
    }
}

// For 101 frames over 4000 ms the 100 intervals give 100 x 1000000 / 4000 = 25000, that is 25 fps.
// The product needs 64 bits, as it outgrows 32 from 4296 frames on.
uint32_t TAviWriter::MeasuredRate(int32_t frames, uint32_t firstTime, uint32_t lastTime) {
    const uint32_t span = lastTime - firstTime;  // survives the wrap of the tick counter
    // The test on frames also keeps a negative count away from the unsigned conversion below.
    if (frames < 2 || span == 0) return 0;
    // frames - 1 intervals lie between the first and the last frame.
    const uint64_t rate = (static_cast<uint64_t>(frames) - 1) * 1000000u / span;
    return static_cast<uint32_t>(std::min<uint64_t>(rate, 0xFFFFFFFFu));
}

bool TAviWriter::Close() {
    std::lock_guard lock(mutex_);
    if (!handler_) return true;
    bool ok = true;
    try {
        const std::string name = fileName_;
        uint32_t rate = 0;
        // The rate must be worked out before Complete, which drops the streams and the frame
        // position with them.
        if (TAVIVideoStream* s = handler_->FirstVideoStream();
            s != nullptr && lastWriteTime_ != firstWriteTime_)
            rate = MeasuredRate(s->Position(), firstWriteTime_, lastWriteTime_);
        ok = handler_->Complete();
        if (!ok && handler_->LastErrno() != 0) lastErrno_ = handler_->LastErrno();
        handler_.reset();
        // Patched only once the handler has let go of the finished file. PatchRate stands left of
        // && so that it runs even when the completion failed.
        if (rate != 0) ok = PatchRate(name, rate) && ok;
    } catch (...) {
        ok = false;
    }
    // Needed when an exception skipped the reset above; otherwise it has no effect.
    handler_.reset();
    active_ = false;
    return ok;
}

bool TAviWriter::Active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::string TAviWriter::FileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

std::string TAviWriter::WriteErrorText() const {
    std::lock_guard lock(mutex_);
    // lastErrno_ can be set with no failed frame, by a failed completion or a failed open.
    if (failedWrites_ == 0 && lastErrno_ == 0) return {};
    return lastErrno_ != 0 ? std::strerror(lastErrno_) : "write failed";
}

std::string TAviWriter::OpenReasonText() const {
    std::lock_guard lock(mutex_);
    // An errno without an open error stems from writing and is not reported here.
    if (openError_.empty() || lastErrno_ == 0) return openError_;
    return openError_ + ": " + std::strerror(lastErrno_);
}

uint32_t TAviWriter::FailedWrites() const {
    std::lock_guard lock(mutex_);
    return failedWrites_;
}

int32_t TAviWriter::FrameCount() const {
    std::lock_guard lock(mutex_);
    if (!handler_) return 0;
    const TAVIVideoStream* s = handler_->FirstVideoStream();
    return s != nullptr ? s->Position() : 0;
}

uint32_t TAviWriter::FirstWriteTime() const {
    std::lock_guard lock(mutex_);
    return firstWriteTime_;
}

uint32_t TAviWriter::LastWriteTime() const {
    std::lock_guard lock(mutex_);
    return lastWriteTime_;
}

// Written keeps a nonzero first time, so a value set before the first frame stays and enters the
// measured rate.
void TAviWriter::SetFirstWriteTime(uint32_t t) {
    std::lock_guard lock(mutex_);
    firstWriteTime_ = t;
}

// The next frame written replaces this value, so set it after the last one.
void TAviWriter::SetLastWriteTime(uint32_t t) {
    std::lock_guard lock(mutex_);
    lastWriteTime_ = t;
}

// Destroying the writer alone would complete the clip but leave the nominal rate in it.
void CloseAviWriter(std::unique_ptr<TAviWriter>& writer) {
    if (!writer) return;
    writer->Close();
    writer.reset();
}

}  // namespace wk
