// The table of installed compressors: the libavcodec video encoders that fit
// an AVI stream, each under the FourCC that AVI players know it by. An entry
// is listed only when its encoder opens, needs no header outside the frames
// and answers every frame at once.
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include "platform/codec/av_encoder.h"

namespace wk::vcm {

// Compares byte by byte from the lowest, so 'xvid' matches 'XVID'. The mask keeps each value in 0
// to 255, the range tolower requires.
bool SameFourCC(uint32_t a, uint32_t b) {
    for (int i = 0; i < 4; ++i) {
        const int ca = std::tolower(static_cast<int>((a >> (8 * i)) & 0xFF));
        const int cb = std::tolower(static_cast<int>((b >> (8 * i)) & 0xFF));
        if (ca != cb) return false;
    }
    return true;
}

namespace {

using Q = QualityKind;

// The order here is the order in which Info numbers the codecs. The second field may list several
// encoder names, separated by commas and tried from left to right. Two FourCCs may share one
// encoder, as MP43 and DIV3 do; they then report the same short name and differ by handler and
// description.
const EncoderSpec kSpecs[] = {
    {MakeFourCC('M', 'P', '4', '3'), "msmpeg4", "Microsoft MPEG-4 V3 (MP43)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('D', 'I', 'V', '3'), "msmpeg4", "DivX 3 MPEG-4 V3 (DIV3)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('M', 'P', '4', '2'), "msmpeg4v2", "Microsoft MPEG-4 V2 (MP42)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('X', 'V', 'I', 'D'), "libxvid,mpeg4", "Xvid MPEG-4 (XVID)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('F', 'M', 'P', '4'), "mpeg4", "FFmpeg MPEG-4 (FMP4)", AV_PIX_FMT_YUV420P, Q::QScale,
     false, true},
    {MakeFourCC('D', 'I', 'V', 'X'), "mpeg4", "DivX MPEG-4 (DIVX)", AV_PIX_FMT_YUV420P, Q::QScale,
     false, true},
    {MakeFourCC('H', '2', '6', '4'), "libx264", "H.264 (H264)", AV_PIX_FMT_YUV420P, Q::Crf, false,
     true},
    {MakeFourCC('M', 'J', 'P', 'G'), "mjpeg", "Motion JPEG (MJPG)", AV_PIX_FMT_YUVJ420P, Q::QScale,
     true, true},
    {MakeFourCC('W', 'M', 'V', '1'), "wmv1", "Windows Media Video 7 (WMV1)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('W', 'M', 'V', '2'), "wmv2", "Windows Media Video 8 (WMV2)", AV_PIX_FMT_YUV420P,
     Q::QScale, false, true},
    {MakeFourCC('F', 'F', 'V', '1'), "ffv1", "FFV1 lossless (FFV1)", AV_PIX_FMT_BGR0, Q::None,
     false, false},
    {MakeFourCC('H', 'F', 'Y', 'U'), "huffyuv", "HuffYUV lossless (HFYU)", AV_PIX_FMT_RGB24,
     Q::None, true, false},
    {MakeFourCC('C', 'V', 'I', 'D'), "cinepak", "Cinepak (CVID)", AV_PIX_FMT_RGB24, Q::None, false,
     false},
    {MakeFourCC('M', 'S', 'V', 'C'), "msvideo1", "Microsoft Video 1 (MSVC)", AV_PIX_FMT_RGB555LE,
     Q::None, false, false},
};

// Returns the first encoder of the list that this libavcodec has, or nullptr. For "libxvid,mpeg4"
// the first pass looks up characters 0 to 6, the second 8 to 12; start then becomes 14, past the
// size of 13, and the loop ends.
const AVCodec* FindEncoder(const EncoderSpec& spec) {
    std::string list = spec.encoders;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (const AVCodec* c =
                avcodec_find_encoder_by_name(list.substr(start, end - start).c_str()))
            return c;
        start = end + 1;
    }
    return nullptr;
}

// A small sequence through the encoder: it must open without a separate
// header and answer a key frame and a delta frame at once.
bool Works(const EncoderSpec& spec, const AVCodec* codec) {
    AvEncoder enc(spec, codec, Mode::Compress);
    const BitmapInfoHeader in = MakeDibHeader(64, 48);
    const BitmapInfoHeader out = MakeDibHeader(64, 48, spec.fourcc);
    FramesInfo fi;
    fi.rate = 25;
    fi.scale = 1;
    fi.keyRate = 25;
    fi.quality = 7500;
    // The frame rate, key interval and quality are handed over before CompressBegin, as for a real
    // sequence.
    enc.CompressFramesInfo(fi);
    if (enc.CompressBegin(in, out) != kOk) return false;
    std::vector<uint8_t> pixels(in.biSizeImage, 0x80);
    std::vector<uint8_t> buffer(static_cast<size_t>(enc.CompressGetSize(in, out)));
    for (int i = 0; i < 2; ++i) {
        // A fresh copy for each frame, because Compress writes the frame's size into the header's
        // biSizeImage.
        BitmapInfoHeader o = out;
        uint32_t flags = 0;
        uint32_t ckid = 0;
        CompressCall call;
        call.flags = i == 0 ? kCompressKeyFrame : 0;
        call.outFormat = &o;
        call.outData = buffer.data();
        call.outCapacity = buffer.size();
        call.inFormat = &in;
        call.inData = pixels.data();
        call.chunkId = &ckid;
        call.indexFlags = &flags;
        call.frameNum = i;
        call.quality = 7500;
        if (enc.Compress(call) != kOk) return false;
        // A stream has to start with a key frame. The flag of the second frame is not checked, so
        // encoders that make key frames only, such as mjpeg, pass too.
        if (i == 0 && (flags & kIndexKeyFrame) == 0) return false;
        // Turns one byte from 0x80 into 0xC0, so the second frame differs slightly from the first.
        pixels[static_cast<size_t>(i)] ^= 0x40;
    }
    return true;
}

// Owns neither pointer: spec points into kSpecs and codec to libavcodec's static description, both
// of which last as long as the program.
struct Entry {
    const EncoderSpec* spec;
    const AVCodec* codec;
};

class AvCodecTable : public CodecTable {
  public:
    AvCodecTable() {
        // Encoders report their statistics at the information level; a
        // recording program keeps only the errors, unless asked for more.
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
        // Taken by reference because the entry keeps the address of spec; the address of a loop
        // copy would dangle.
        for (const EncoderSpec& spec : kSpecs) {
            const AVCodec* codec = FindEncoder(spec);
            if (codec != nullptr && Works(spec, codec)) entries_.push_back({&spec, codec});
        }
    }

    // Callers count index up from 0 until the answer is false. A null info just asks whether the
    // index exists.
    bool Info(uint32_t type, int index, CodecInfo* info) const override {
        if (!SameFourCC(type, kTypeVideo) || index < 0 ||
            static_cast<size_t>(index) >= entries_.size())
            return false;
        if (info != nullptr) {
            const Entry& e = entries_[static_cast<size_t>(index)];
            info->type = kTypeVideo;
            info->handler = e.spec->fourcc;
            info->flags = AvEncoder::Flags(*e.spec);
            info->name = std::string(e.codec->name).substr(0, 16);
            info->description = e.spec->description;
        }
        return true;
    }

    // Each call makes a separate encoder object that the caller owns. The AVCodec found while the
    // table was built is reused, so no name lookup happens here.
    std::unique_ptr<Codec> Open(uint32_t type, uint32_t handler, Mode mode) const override {
        if (!SameFourCC(type, kTypeVideo)) return nullptr;
        for (const Entry& e : entries_)
            if (SameFourCC(e.spec->fourcc, handler))
                return std::make_unique<AvEncoder>(*e.spec, e.codec, mode);
        return nullptr;
    }

  private:
    std::vector<Entry> entries_;
};

}  // namespace

// The first call builds the table and so test-encodes with each encoder found, which makes it much
// slower than later ones. Initialization of a local static is thread-safe in C++, so simultaneous
// first callers wait for one build.
const CodecTable& InstalledCodecs() {
    static const AvCodecTable table;
    return table;
}

}  // namespace wk::vcm
