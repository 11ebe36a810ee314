#include "platform/codec/av_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace wk::vcm {

void AvDeleter::operator()(AVCodecContext* p) const {
    avcodec_free_context(&p);
}
void AvDeleter::operator()(AVFrame* p) const {
    av_frame_free(&p);
}
void AvDeleter::operator()(AVPacket* p) const {
    av_packet_free(&p);
}
void AvDeleter::operator()(SwsContext* p) const {
    sws_freeContext(p);
}

namespace {

constexpr uint32_t kChunkCompressed = MakeFourCC('0', '0', 'd', 'c');
constexpr uint32_t kDefaultKeyRate = 300;

// Quality 0..10000 onto the MPEG quantiser 31..2; anything above 10000 is the
// codec's default.
int QScaleOf(uint32_t quality) {
    if (quality > 10000) return 4;
    return 31 - static_cast<int>((quality * 29u + 5000u) / 10000u);
}

// Quality 0..10000 onto the x264 rate factor 51..18.
int CrfOf(uint32_t quality) {
    if (quality > 10000) return 23;
    return 51 - static_cast<int>((quality * 33u + 5000u) / 10000u);
}

}  // namespace

AvEncoder::AvEncoder(const EncoderSpec& spec, const AVCodec* codec, Mode mode)
    : spec_(spec), codec_(codec), mode_(mode) {}

AvEncoder::~AvEncoder() = default;

uint32_t AvEncoder::Flags(const EncoderSpec& spec) {
    uint32_t f = kCanCompressFrames;
    if (spec.quality != QualityKind::None) f |= kCanQuality;
    // The encoder keeps its own reference picture, so no previous frame is
    // handed in and none has to be rebuilt.
    if (!spec.intraOnly) f |= kCanTemporal | kCanFastTemporalC;
    return f;
}

bool AvEncoder::GetInfo(CodecInfo* info) const {
    if (info == nullptr) return false;
    info->type = kTypeVideo;
    info->handler = spec_.fourcc;
    info->flags = Flags(spec_);
    info->name = std::string(codec_->name).substr(0, 16);
    info->description = spec_.description;
    return true;
}

int32_t AvEncoder::CheckFormats(const BitmapInfoHeader& in, const BitmapInfoHeader& out) const {
    if (in.biCompression != 0 || in.biPlanes != 1) return kBadFormat;
    if (in.biBitCount != 24) return kBadBitDepth;
    if (in.biWidth <= 0 || in.biHeight <= 0 || in.biWidth > 16384 || in.biHeight > 16384)
        return kBadImageSize;
    if (!SameFourCC(out.biCompression, spec_.fourcc)) return kBadFormat;
    if (out.biWidth != in.biWidth || out.biHeight != in.biHeight) return kBadImageSize;
    if (spec_.evenSize && ((in.biWidth & 1) != 0 || (in.biHeight & 1) != 0)) return kBadImageSize;
    return kOk;
}

int64_t AvEncoder::CompressGetSize(const BitmapInfoHeader& in, const BitmapInfoHeader& out) {
    if (CheckFormats(in, out) != kOk) return 0;
    // Worse than raw 32-bit pixels no codec of the table gets.
    return static_cast<int64_t>(DibImageSize(in.biWidth, in.biHeight, 32)) * 2 + 65536;
}

int32_t AvEncoder::CompressFramesInfo(const FramesInfo& info) {
    frames_ = info;
    framesInfoSet_ = true;
    return kOk;
}

void AvEncoder::Configure(AVCodecContext* ctx, const EncoderSpec& spec, uint32_t quality,
                          uint32_t keyRate) {
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->gop_size = spec.intraOnly ? 1
                                   : static_cast<int>(keyRate > 0 ? std::min(keyRate, 10000u)
                                                                  : kDefaultKeyRate);
    switch (spec.quality) {
        case QualityKind::QScale:
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = FF_QP2LAMBDA * QScaleOf(quality);
            break;
        case QualityKind::Crf:
            av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
            av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
            av_opt_set_int(ctx->priv_data, "forced-idr", 1, 0);
            av_opt_set_double(ctx->priv_data, "crf", CrfOf(quality), 0);
            break;
        case QualityKind::None:
            break;
    }
}

int32_t AvEncoder::CompressBegin(const BitmapInfoHeader& in, const BitmapInfoHeader& out) {
    if (mode_ != Mode::Compress) return kUnsupported;
    if (const int32_t rc = CheckFormats(in, out); rc != kOk) return rc;
    CompressEnd();

    std::unique_ptr<AVCodecContext, AvDeleter> ctx(avcodec_alloc_context3(codec_));
    std::unique_ptr<AVFrame, AvDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, AvDeleter> packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return kMemory;

    ctx->width = in.biWidth;
    ctx->height = in.biHeight;
    ctx->pix_fmt = static_cast<AVPixelFormat>(spec_.pixelFormat);
    AVRational tb{1, 25};
    if (frames_.rate > 0 && frames_.scale > 0) {
        av_reduce(&tb.num, &tb.den, frames_.scale, frames_.rate, 65535);
        if (tb.num <= 0 || tb.den <= 0) tb = AVRational{1, 25};
    }
    ctx->time_base = tb;
    ctx->framerate = AVRational{tb.den, tb.num};
    // Without sequence information the codec's own default quality holds.
    Configure(ctx.get(), spec_, framesInfoSet_ ? frames_.quality : 0xFFFFFFFFu, frames_.keyRate);
    if (avcodec_open2(ctx.get(), codec_, nullptr) < 0) return kBadFormat;
    // Every key frame must decode alone, so no header may travel outside the frames.
    if (ctx->extradata_size > 0) return kBadFormat;

    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return kMemory;
    // The full-range JPEG layout is plain 4:2:0 to the scaler, told its range.
    // Same-size 24-bit to 4:2:0 takes libswscale's unscaled converter (the
    // interpolation flag does not matter there); that converter knows only
    // the limited range, so full range goes through the exact scaler, which
    // averages each 2 x 2 block of chroma.
    const bool fullRange = ctx->pix_fmt == AV_PIX_FMT_YUVJ420P;
    const int swsFlags = fullRange ? SWS_AREA | SWS_ACCURATE_RND : SWS_BICUBIC;
    std::unique_ptr<SwsContext, AvDeleter> sws(sws_getContext(
        in.biWidth, in.biHeight, AV_PIX_FMT_BGR24, ctx->width, ctx->height,
        fullRange ? AV_PIX_FMT_YUV420P : ctx->pix_fmt, swsFlags, nullptr, nullptr, nullptr));
    if (!sws) return kBadFormat;
    if (fullRange) {
        const int* coefs = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(sws.get(), coefs, 1, coefs, 1, 0, 1 << 16, 1 << 16);
    }

    ctx_ = std::move(ctx);
    frame_ = std::move(frame);
    packet_ = std::move(packet);
    sws_ = std::move(sws);
    width_ = in.biWidth;
    height_ = in.biHeight;
    pts_ = 0;
    return kOk;
}

int32_t AvEncoder::CompressEnd() {
    ctx_.reset();
    frame_.reset();
    packet_.reset();
    sws_.reset();
    return kOk;
}

int32_t AvEncoder::Compress(CompressCall& call) {
    if (!ctx_) return kError;
    if (call.outFormat == nullptr || call.outData == nullptr || call.inFormat == nullptr ||
        call.inData == nullptr)
        return kBadParam;
    if (call.inFormat->biWidth != width_ || call.inFormat->biHeight != height_ ||
        call.inFormat->biBitCount != 24)
        return kBadFormat;
    // The encoder may still hold the last picture; a fresh buffer then, not
    // a copy of the old one, since every pixel is written anew.
    if (!av_frame_is_writable(frame_.get())) {
        av_frame_unref(frame_.get());
        frame_->format = ctx_->pix_fmt;
        frame_->width = width_;
        frame_->height = height_;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) return kMemory;
    }

    const int stride = static_cast<int>(DibStride(width_));
    const uint8_t* src[1] = {call.inData +
                             static_cast<size_t>(height_ - 1) * static_cast<size_t>(stride)};
    const int srcStride[1] = {-stride};
    sws_scale(sws_.get(), src, srcStride, 0, height_, frame_->data, frame_->linesize);

    const bool wantKey = (call.flags & kCompressKeyFrame) != 0;
    frame_->pict_type = wantKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame_->pts = pts_++;
    if (spec_.quality == QualityKind::QScale)
        frame_->quality = FF_QP2LAMBDA * QScaleOf(call.quality);

    if (avcodec_send_frame(ctx_.get(), frame_.get()) < 0) return kInternal;
    const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
    if (rc < 0) return kInternal;  // an encoder that holds frames back cannot work one in, one out
    const size_t size = static_cast<size_t>(packet_->size);
    const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    if (size > call.outCapacity) {
        av_packet_unref(packet_.get());
        return kBadSize;
    }
    std::memcpy(call.outData, packet_->data, size);
    av_packet_unref(packet_.get());

    call.outFormat->biSizeImage = static_cast<uint32_t>(size);
    if (call.chunkId) *call.chunkId = kChunkCompressed;
    if (call.indexFlags)
        *call.indexFlags =
            key ? (*call.indexFlags | kIndexKeyFrame) : (*call.indexFlags & ~kIndexKeyFrame);
    return kOk;
}

}  // namespace wk::vcm
