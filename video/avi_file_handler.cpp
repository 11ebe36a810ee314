/*
 * Writes one AVI file and the streams in it. The handler opens the file and owns the stream
 * objects; each of these creates its counterpart in the file while it is constructed and keeps a
 * plain pointer to it, null on failure. Frames go in at a running position that a failed write
 * moves on as well. Complete drops the streams, closes the file and ends the adding of streams.
 */
#include "video/avi_file_handler.h"

#include <cerrno>

namespace wk {

namespace {
// Rates are stored as frames per 1000 seconds, so 25 fps becomes rate 25000 over scale 1000.
// MeasuredRate in the writer yields the same unit; change both together.
constexpr uint32_t kStreamScale = 1000;
}

// --- streams -----------------------------------------------------------------

TAVIBaseStream::TAVIBaseStream(avi::AviFile& file, const avi::StreamInfo& info)
    : file_(file), info_(info) {
    stream_ = file_.CreateStream(info_);
}

TAVIBaseStream::~TAVIBaseStream() = default;

// The stream information is built inside the base initializer because the base constructor creates
// the stream from it at once.
TAVIVideoStream::TAVIVideoStream(avi::AviFile& file, uint32_t codecCode, int framesPerSecond,
                                 const BitmapInfoHeader& header)
    : TAVIBaseStream(file,
                     [&] {
                         avi::StreamInfo i;
                         // Without a rate no player can time the stream: none is made.
                         i.fccType = framesPerSecond > 0 ? avi::kStreamTypeVideo : 0;
                         i.fccHandler = codecCode;
                         i.scale = kStreamScale;
                         i.rate = framesPerSecond > 0
                                      ? static_cast<uint32_t>(framesPerSecond) * kStreamScale
                                      : 0;
                         return i;
                     }()),
      format_(header),
      codecCode_(codecCode) {
    // Replaces whatever compression the caller's header named, so that format and stream handler
    // agree. It has to happen before SetFormat hands the header over.
    format_.biCompression = codecCode;
    if (stream_ != nullptr && stream_->SetFormat(&format_, sizeof format_) != avi::kOk)
        stream_ = nullptr;
}

bool TAVIVideoStream::WriteData(int32_t position, uint32_t size, bool keyFrame, const void* data) {
    const int32_t at = position == -1 ? position_ : position;
    // Moves on before the checks, so a frame that fails still takes up its slot and later frames
    // keep their place in time.
    ++position_;
    if (stream_ == nullptr || at < 0) return false;
    return stream_->Write(at, 1, data, size, keyFrame ? avi::kIndexKeyFrame : 0) == avi::kOk;
}

bool TAVIVideoStream::WriteBitmap(const DibView* bitmap, bool keyFrame) {
    if (bitmap == nullptr) return false;
    const uint64_t size = GetBitmapImageSize(bitmap);
    // Only a block in bitmap layout is what the stream format says it is.
    if (bitmap->Empty() || bitmap->stride != DibStride(bitmap->width) || size > 0x7FFFFFFFu) {
        // WriteData is not reached here, so the refused bitmap's slot is counted by hand. A null
        // bitmap takes no slot.
        ++position_;
        return false;
    }
    return WriteData(-1, static_cast<uint32_t>(size), keyFrame, bitmap->bits);
}

bool TAVIVideoStream::WriteBuffer(uint32_t size, const void* data, bool keyFrame) {
    return WriteData(-1, size, keyFrame, data);
}

// --- file --------------------------------------------------------------------

TAviFileHandler::TAviFileHandler(const std::string& fileName, const avi::Options& options) {
    avi::AVIFileInit();
    int32_t err = 0;
    file_ = avi::AviFile::Open(fileName, avi::kModeCreateWrite, &err, options);
    if (!file_) {
        // The system's reason ("No space left on device", "Read-only file
        // system") is what the user needs to mend it.
        const int why = err == avi::kErrFileOpen ? errno : 0;
        // The destructor does not run when a constructor throws, so AVIFileInit is balanced here.
        // errno is read before this call, which might change it.
        avi::AVIFileExit();
        throw AviOpenError("Can't open file " + fileName + " for writing", why);
    }
}

TAviFileHandler::~TAviFileHandler() {
    // Does nothing if the owner has already completed the file. file_ itself is destroyed only
    // after this body, so the closing has to be done here, ahead of AVIFileExit.
    Complete();
    avi::AVIFileExit();
}

bool TAviFileHandler::Complete() {
    // A repeated call returns the first result and does not close again.
    if (completed_) return completeOk_;
    completed_ = true;
    // The stream objects refer to the file, so they go first. Pointers from FirstVideoStream
    // dangle from here on.
    streams_.clear();
    completeOk_ = file_->Close() == avi::kOk;
    return completeOk_;
}

uint32_t TAviFileHandler::FailedWrites() const {
    return file_->FailedWrites();
}

int TAviFileHandler::LastErrno() const {
    return file_->LastErrno();
}

int TAviFileHandler::AddVideoStream(const BitmapInfoHeader& header, uint32_t codecCode,
                                    int framesPerSecond) {
    if (completed_) return -1;
    try {
        streams_.push_back(
            std::make_unique<TAVIVideoStream>(*file_, codecCode, framesPerSecond, header));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The failed stream stays in the list, so indexes keep matching Streams: if the first attempt
    // fails, the next one that succeeds gets index 1. FirstVideoStream skips such entries.
    if (streams_.back()->Stream() == nullptr) return -1;
    return static_cast<int>(streams_.size()) - 1;
}

int TAviFileHandler::AddVideoStreamFromBitmap(const DibView* bitmap, uint32_t codecCode,
                                              int framesPerSecond) {
    BitmapInfoHeader header;
    if (!GetBitmapInfoHeader(bitmap, header)) return -1;
    return AddVideoStream(header, codecCode, framesPerSecond);
}

TAVIVideoStream* TAviFileHandler::FirstVideoStream() const {
    for (const auto& s : streams_) {
        if (s->Info().fccType != avi::kStreamTypeVideo || s->Stream() == nullptr) continue;
        if (auto* v = dynamic_cast<TAVIVideoStream*>(s.get())) return v;
    }
    return nullptr;
}

uint64_t GetBitmapImageSize(const DibView* bitmap) {
    return bitmap == nullptr || bitmap->Empty() ? 0 : DibImageSize(bitmap->width, bitmap->height);
}

bool GetBitmapInfoHeader(const DibView* bitmap, BitmapInfoHeader& dest) {
    // On false dest is left untouched; a caller that goes on regardless must have set it
    // beforehand.
    if (bitmap == nullptr || bitmap->Empty()) return false;
    dest = MakeDibHeader(bitmap->width, bitmap->height);
    return true;
}

}  // namespace wk
