#pragma once
// One libavcodec video encoder behind the codec handle interface.
#include <memory>

#include "platform/codec/vcm.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace wk::vcm {

// How one table entry drives its encoder.
enum class QualityKind { None, QScale, Crf };

struct EncoderSpec {
    uint32_t fourcc = 0;
    const char* encoders = "";  // first of a comma-separated list that the library has
    const char* description = "";
    int pixelFormat = -1;  // AVPixelFormat
    QualityKind quality = QualityKind::None;
    bool intraOnly = false;
    bool evenSize = false;  // chroma-subsampled: width and height must be even
};

struct AvDeleter {
    void operator()(AVCodecContext* p) const;
    void operator()(AVFrame* p) const;
    void operator()(AVPacket* p) const;
    void operator()(SwsContext* p) const;
};

class AvEncoder : public Codec {
  public:
    AvEncoder(const EncoderSpec& spec, const AVCodec* codec, Mode mode);
    ~AvEncoder() override;

    bool GetInfo(CodecInfo* info) const override;
    int64_t CompressGetSize(const BitmapInfoHeader& in, const BitmapInfoHeader& out) override;
    int32_t CompressBegin(const BitmapInfoHeader& in, const BitmapInfoHeader& out) override;
    int32_t CompressEnd() override;
    int32_t CompressFramesInfo(const FramesInfo& info) override;
    int32_t Compress(CompressCall& call) override;

    static uint32_t Flags(const EncoderSpec& spec);
    // Key rate, quality and speed options as the table entry asks.
    static void Configure(AVCodecContext* ctx, const EncoderSpec& spec, uint32_t quality,
                          uint32_t keyRate);

  private:
    int32_t CheckFormats(const BitmapInfoHeader& in, const BitmapInfoHeader& out) const;

    const EncoderSpec& spec_;
    const AVCodec* codec_;
    Mode mode_;
    FramesInfo frames_;
    bool framesInfoSet_ = false;
    std::unique_ptr<AVCodecContext, AvDeleter> ctx_;
    std::unique_ptr<AVFrame, AvDeleter> frame_;
    std::unique_ptr<AVPacket, AvDeleter> packet_;
    std::unique_ptr<SwsContext, AvDeleter> sws_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int64_t pts_ = 0;
};

}  // namespace wk::vcm
