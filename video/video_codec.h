#pragma once
// TVideoCoDec: one installed video compressor used for a sequence of frames.
// It opens the compressor for an input and an output format, tells it the
// frame rate, starts the sequence, compresses one frame at a time with its
// own key-frame countdown and frame-size budget, and ends the sequence.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/codec/dib.h"
#include "platform/codec/vcm.h"

namespace wk {

// One entry of the codec list: what the user sees and the FourCC behind it.
struct CodecListEntry {
    std::string description;
    uint32_t fourcc = 0;
};

// A format block: the 40-byte bitmap info header and one spare word.
struct CodecFormat {
    BitmapInfoHeader header;
    uint32_t spare = 0;
};
static_assert(sizeof(CodecFormat) == 44);

class TVideoCoDec {
  public:
    explicit TVideoCoDec(const vcm::CodecTable& codecs = vcm::InstalledCodecs());
    // Frees the buffers and closes both handles; a running sequence is the
    // owner's to end first.
    ~TVideoCoDec();
    TVideoCoDec(const TVideoCoDec&) = delete;
    TVideoCoDec& operator=(const TVideoCoDec&) = delete;

    // Takes both headers (the output's compression field is the codec),
    // the quality (0..10000) and the key rate, then Open.
    bool Init(const BitmapInfoHeader& input, const BitmapInfoHeader& output, uint32_t quality,
              uint32_t keyRate);
    // (Re)opens the codec and sizes the buffers for the formats.
    bool Open(bool keepCompressor = false);
    // Frame rate = 1000000 / scale; dataRate sets the per-frame budget of
    // codecs that compress to a size.
    void SetFramesInfo(uint32_t dataRate, uint32_t scale, uint32_t frameCount);
    bool CompressBegin();
    void CompressEnd();
    // Compresses one frame (bottom-up rows as the input header says). The
    // answer points into the output buffer and stays valid until the next
    // call; nullptr with size 0 when the sequence has not begun or the
    // compressor failed (LastError says why).
    const uint8_t* CompressFrame(const uint8_t* pixels, bool& keyFrame, uint32_t& size);
    // The 44-byte output format block.
    void GetOutputFormat(uint8_t* dest44) const;
    // Lists the codecs that open for compression; answers how many the
    // table holds, also those that did not open.
    int EnumCodecs(std::vector<CodecListEntry>& list) const;

    bool KeyFrameControl() const { return keyFrameControl_; }
    void SetKeyFrameControl(bool on) { keyFrameControl_ = on; }

    int32_t LastError() const { return lastError_; }
    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    uint32_t CodecType() const { return codecType_; }
    uint32_t CodecCode() const { return codecCode_; }
    uint32_t CodecFlags() const { return codecFlags_; }
    uint32_t Quality() const { return quality_; }
    uint32_t KeyRate() const { return keyRate_; }
    bool Begun() const { return begun_; }
    uint32_t FrameNum() const { return frameNum_; }
    int32_t KeyCountdown() const { return keyCountdown_; }
    uint32_t BytesPerFrame() const { return bytesPerFrame_; }
    int64_t Slack() const { return slack_; }
    size_t OutBufferSize() const { return outSize_; }
    bool HasPrevFrame() const { return !prevFrame_.empty(); }
    size_t StateSize() const { return stateSize_; }
    const CodecFormat& InFormat() const { return inFormat_; }
    const CodecFormat& OutFormat() const { return outFormat_; }

  private:
    const uint8_t* CompressOnce(const uint8_t* pixels, bool& keyFrame, uint32_t& size);
    void DropBuffers();

    const vcm::CodecTable& codecs_;
    std::unique_ptr<vcm::Codec> compressor_;
    std::unique_ptr<vcm::Codec> decompressor_;
    uint32_t codecType_ = 0;
    uint32_t codecCode_ = 0;
    CodecFormat inFormat_{};
    CodecFormat outFormat_{};
    uint32_t keyRate_ = 0;
    uint32_t quality_ = 0;
    uint32_t codecFlags_ = 0;
    std::vector<uint8_t> prevFrame_;
    std::unique_ptr<uint8_t[]> outBuffer_;
    size_t outSize_ = 0;
    std::vector<uint8_t> stateBuffer_;
    size_t stateSize_ = 0;
    bool opened_ = false;  // the last Open completed
    bool begun_ = false;
    uint32_t frameNum_ = 0;
    int32_t keyCountdown_ = 0;
    bool keyFrameControl_ = false;
    uint32_t bytesPerFrame_ = 0;
    int64_t slack_ = 0;  // budget not spent; negative after frames over budget
    std::string name_;
    std::string description_;
    int32_t lastError_ = 0;
};

// The text of a compressor result code (English in every language).
std::string CodecErrorText(int32_t code);

}  // namespace wk
