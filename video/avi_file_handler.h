#pragma once
// One AVI file opened for writing and its streams.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/avi/avi_file.h"
#include "platform/codec/dib.h"

namespace wk {

// Raised when the file cannot be created; caught inside the writer.
class AviOpenError : public std::runtime_error {
  public:
    explicit AviOpenError(const std::string& message, int error = 0)
        : std::runtime_error(message), error_(error) {}
    // The system's errno of the failed create, 0 when there is none.
    int Error() const { return error_; }

  private:
    int error_;
};

// One stream of the file.
class TAVIBaseStream {
  public:
    virtual ~TAVIBaseStream();
    TAVIBaseStream(const TAVIBaseStream&) = delete;
    TAVIBaseStream& operator=(const TAVIBaseStream&) = delete;

    // The stream in the file; nullptr when it could not be created.
    avi::AviStream* Stream() const { return stream_; }
    const avi::StreamInfo& Info() const { return info_; }
    // Samples written so far: the index of the next one.
    int32_t Position() const { return position_; }

  protected:
    // Copies the stream information and creates the stream in the file.
    TAVIBaseStream(avi::AviFile& file, const avi::StreamInfo& info);

    avi::AviFile& file_;
    avi::AviStream* stream_ = nullptr;
    avi::StreamInfo info_;
    int32_t position_ = 0;
};

class TAVIVideoStream : public TAVIBaseStream {
  public:
    // A "vids" stream of codecCode (0: uncompressed) at framesPerSecond
    // (scale 1000, rate fps x 1000), formatted after header.
    TAVIVideoStream(avi::AviFile& file, uint32_t codecCode, int framesPerSecond,
                    const BitmapInfoHeader& header);

    // One sample at position (-1: Position). True when it was written;
    // Position moves on either way.
    bool WriteData(int32_t position, uint32_t size, bool keyFrame, const void* data);
    // The bitmap's bottom-up pixel block at Position; nothing for nullptr.
    bool WriteBitmap(const DibView* bitmap, bool keyFrame);
    bool WriteBuffer(uint32_t size, const void* data, bool keyFrame);

    const BitmapInfoHeader& Format() const { return format_; }
    uint32_t CodecCode() const { return codecCode_; }

  private:
    BitmapInfoHeader format_;
    uint32_t codecCode_;
};

using TAviStreamList = std::vector<std::unique_ptr<TAVIBaseStream>>;

class TAviFileHandler {
  public:
    // Creates the file (truncating one of that name). Throws AviOpenError
    // "Can't open file <name> for writing" when it cannot.
    explicit TAviFileHandler(const std::string& fileName, const avi::Options& options = {});
    // Completes the file.
    ~TAviFileHandler();
    TAviFileHandler(const TAviFileHandler&) = delete;
    TAviFileHandler& operator=(const TAviFileHandler&) = delete;

    // Index of the new stream in Streams, -1 when it could not be made.
    int AddVideoStream(const BitmapInfoHeader& header, uint32_t codecCode, int framesPerSecond);
    int AddVideoStreamFromBitmap(const DibView* bitmap, uint32_t codecCode, int framesPerSecond);
    // The first video stream that exists in the file, or nullptr.
    TAVIVideoStream* FirstVideoStream() const;
    const TAviStreamList& Streams() const { return streams_; }

    // Completes the file now; false when a part of it could not be written.
    bool Complete();
    uint32_t FailedWrites() const;
    // errno of the file's last failed write, 0 when none.
    int LastErrno() const;

  private:
    std::unique_ptr<avi::AviFile> file_;
    TAviStreamList streams_;
    bool completed_ = false;
    bool completeOk_ = true;
};

// Size of the bitmap's pixel block (bottom-up, rows padded to 4 bytes).
uint64_t GetBitmapImageSize(const DibView* bitmap);
// The bitmap's 40-byte header; false for a missing or empty bitmap.
bool GetBitmapInfoHeader(const DibView* bitmap, BitmapInfoHeader& dest);

}  // namespace wk
