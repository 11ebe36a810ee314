/*
 * Drives one installed video codec through a sequence of frames. Init stores the formats and opens
 * the codec, and Open sizes the buffers that later calls rely on. SetFramesInfo has to follow
 * Open, because Open clears the per-frame budget; then come CompressBegin, a CompressFrame per
 * picture and CompressEnd. The output buffer, key-frame countdown and byte balance are shared
 * state that each compressed frame updates. For codecs that need the previous picture handed to
 * them, every frame that will be referred to is decoded back into a buffer first.
 */
#include "video/video_codec.h"

#include <algorithm>
#include <cstring>

namespace wk {

namespace {

constexpr uint32_t kTypeVIDC = MakeFourCC('V', 'I', 'D', 'C');
// Serves both as the size passed for frame 0 and as the ceiling of every later budget.
constexpr uint32_t kFirstFrameSize = 0xFFFFFF;
// A codec that keeps answering with an empty 8-byte frame gets this many
// further tries before its last answer stands.
constexpr int kEmptyFrameRetries = 2;

// The cap keeps the signed result from going negative: a key rate above 0x7FFFFFFF would otherwise
// make every frame look due for a key frame.
int32_t CountdownOf(uint32_t keyRate) {
    return static_cast<int32_t>(std::min<uint32_t>(keyRate, 0x7FFFFFFF));
}

// The first bytes of text that fit max bytes without cutting a character.
std::string Clip(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // text[n] is the first byte left out. While it is a UTF-8 continuation byte the cut lies
    // inside a character, so n moves back. With max 16 and a two-byte character at bytes 15 and
    // 16, n becomes 15 and the whole character is dropped.
    size_t n = max;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace

TVideoCoDec::TVideoCoDec(const vcm::CodecTable& codecs) : codecs_(codecs) {}

TVideoCoDec::~TVideoCoDec() = default;

bool TVideoCoDec::Init(const BitmapInfoHeader& input, const BitmapInfoHeader& output,
                       uint32_t quality, uint32_t keyRate) {
    inFormat_ = CodecFormat{input, 0};
    outFormat_ = CodecFormat{output, 0};
    quality_ = quality;
    keyRate_ = keyRate;
    codecType_ = kTypeVIDC;
    codecCode_ = output.biCompression;
    return Open(false);
}

void TVideoCoDec::DropBuffers() {
    // Nothing of an earlier codec or format may reach the next sequence.
    outBuffer_.reset();
    outSize_ = 0;
    prevFrame_.clear();
    prevFrame_.shrink_to_fit();
    stateBuffer_.clear();
    stateSize_ = 0;
    opened_ = false;
}

bool TVideoCoDec::Open(bool keepCompressor) {
    name_.clear();
    description_.clear();
    decompressor_.reset();
    DropBuffers();
    if (!keepCompressor) {
        // The old handle closes before the new one opens, so two instances never exist side by
        // side.
        compressor_.reset();
        compressor_ = codecs_.Open(codecType_, codecCode_, vcm::Mode::Compress);
    }
    decompressor_ = codecs_.Open(codecType_, codecCode_, vcm::Mode::Decompress);
    // CompressOnce decrements before it tests, so 1 makes the first frame a key frame when
    // key-frame control is on and the key rate is not 0.
    keyCountdown_ = 1;

    vcm::CodecInfo info;
    // Only the compressor decides success; a missing decompressor does not fail the open. Failure
    // shows in the return value alone, since LastError reads 0.
    if (!compressor_ || !compressor_->GetInfo(&info)) {
        lastError_ = 0;
        return false;
    }
    lastError_ = 0;
    name_ = Clip(info.name, 16);
    description_ = Clip(info.description, 128);
    codecFlags_ = info.flags;

    const BitmapInfoHeader& in = inFormat_.header;
    // Such a codec uses differences between frames but keeps no previous frame itself. From here
    // on, a non-empty prevFrame_ is the sign that one must be supplied.
    if ((codecFlags_ & vcm::kCanTemporal) && !(codecFlags_ & vcm::kCanFastTemporalC)) {
        // Room for padded rows even when the header counts them unpadded.
        const uint64_t size = std::max<uint64_t>(
            in.biSizeImage, DibImageSize(in.biWidth, in.biHeight, in.biBitCount));
        prevFrame_.assign(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 31)), 0);
    }
    if (!(codecFlags_ & vcm::kCanQuality)) quality_ = 0;

    const int64_t outSize = compressor_->CompressGetSize(in, outFormat_.header);
    // Left unwritten: a frame touches only the bytes it fills, so room for
    // the worst case costs no memory.
    outSize_ = static_cast<size_t>(std::clamp<int64_t>(outSize, 0, int64_t{1} << 31));
    outBuffer_ = outSize_ > 0 ? std::make_unique_for_overwrite<uint8_t[]>(outSize_) : nullptr;

    // The call without a buffer asks for the size. The state read next is a snapshot that
    // CompressEnd puts back after each sequence.
    const int64_t stateSize = compressor_->GetState(nullptr, 0);
    if (stateSize > 0) {
        stateBuffer_.assign(static_cast<size_t>(std::min<int64_t>(stateSize, 1 << 24)), 0);
        const int64_t got = compressor_->GetState(stateBuffer_.data(), stateBuffer_.size());
        stateSize_ = got > 0 ? static_cast<size_t>(std::min<int64_t>(
                                   got, static_cast<int64_t>(stateBuffer_.size())))
                             : 0;
        if (stateSize_ != 0) compressor_->SetState(stateBuffer_.data(), stateSize_);
    }
    bytesPerFrame_ = 0;
    slack_ = 0;
    opened_ = true;
    return true;
}

void TVideoCoDec::SetFramesInfo(uint32_t dataRate, uint32_t scale, uint32_t frameCount) {
    if (!compressor_) return;
    bytesPerFrame_ = 0;
    // Bytes per second times microseconds per frame, rounded to the nearest byte: 200000 x 40000 /
    // 1000000 gives 8000. That product exceeds 32 bits, hence the 64-bit arithmetic.
    if (dataRate > 0 && (codecFlags_ & vcm::kCanCrunch))
        bytesPerFrame_ = static_cast<uint32_t>((uint64_t{dataRate} * scale + 500000) / 1000000);
    vcm::FramesInfo fi;
    fi.flags = 0;
    fi.startFrame = 0;
    fi.frameCount = static_cast<int32_t>(frameCount);
    fi.quality = quality_;
    fi.dataRate = dataRate;
    fi.keyRate = keyRate_;
    fi.rate = 1000000;
    fi.scale = scale;
    lastError_ = compressor_->CompressFramesInfo(fi);
}

bool TVideoCoDec::CompressBegin() {
    frameNum_ = 0;
    begun_ = false;
    if (!compressor_) {
        lastError_ = vcm::kBadHandle;
        return false;
    }
    if (!opened_) {
        lastError_ = vcm::kError;
        return false;
    }
    lastError_ = compressor_->CompressBegin(inFormat_.header, outFormat_.header);
    if (lastError_ != 0) return false;
    if (!prevFrame_.empty()) {
        lastError_ = compressor_->DecompressBegin(outFormat_.header, inFormat_.header);
        if (lastError_ != 0) {
            // Compression has already begun at this point, so it is ended again to leave no
            // half-started sequence. lastError_ keeps the decompressor's code.
            compressor_->CompressEnd();
            return false;
        }
    }
    begun_ = true;
    return true;
}

void TVideoCoDec::CompressEnd() {
    if (!begun_ || !compressor_) return;
    if (!prevFrame_.empty()) compressor_->DecompressEnd();
    compressor_->CompressEnd();
    begun_ = false;
    if (stateSize_ > 0 && !stateBuffer_.empty())
        compressor_->SetState(stateBuffer_.data(), stateSize_);
}

// Each retry is a complete CompressOnce, so it also advances the frame number, the countdown and
// the byte balance.
const uint8_t* TVideoCoDec::CompressFrame(const uint8_t* pixels, bool& keyFrame, uint32_t& size) {
    const uint8_t* out = CompressOnce(pixels, keyFrame, size);
    for (int i = 0; i < kEmptyFrameRetries && out != nullptr && size == 8 && out[0] == 0; ++i)
        out = CompressOnce(pixels, keyFrame, size);
    return out;
}

const uint8_t* TVideoCoDec::CompressOnce(const uint8_t* pixels, bool& keyFrame, uint32_t& size) {
    size = 0;
    keyFrame = false;
    if (!begun_ || !compressor_) return nullptr;
    if (pixels == nullptr) {
        lastError_ = vcm::kBadParam;
        return nullptr;
    }

    bool wantKey = false;
    // With a key rate of 3, frames 0, 3 and 6 are forced; with 0, only the first is. Without
    // key-frame control the choice is left to the codec.
    if (keyFrameControl_) {
        if (keyRate_ == 0) {
            wantKey = frameNum_ == 0;
        } else if (--keyCountdown_ <= 0) {
            keyCountdown_ = CountdownOf(keyRate_);
            wantKey = true;
        }
    }

    uint32_t budget = 0;
    // With a share of 4000, a balance of 8000 gives 6000. A balance of -12000 would give 1000, so
    // the floor of 2000 applies.
    if (bytesPerFrame_ > 0) {
        // A quarter of the balance on top of the per-frame share, never less
        // than half the share.
        const int64_t b = std::max<int64_t>(slack_ / 4 + bytesPerFrame_, bytesPerFrame_ / 2);
        budget = static_cast<uint32_t>(std::min<int64_t>(b, kFirstFrameSize));
    }

    // The codec reports the compressed size by overwriting this header field, so the original
    // value is kept and restored after the call.
    const uint32_t imageSize = outFormat_.header.biSizeImage;
    uint32_t indexFlags = wantKey ? vcm::kIndexKeyFrame : 0;
    uint32_t chunkId = 0;
    vcm::CompressCall call;
    call.flags = wantKey ? vcm::kCompressKeyFrame : 0;
    call.outFormat = &outFormat_.header;
    call.outData = outBuffer_.get();
    call.outCapacity = outSize_;
    call.inFormat = &inFormat_.header;
    call.inData = pixels;
    call.chunkId = &chunkId;
    call.indexFlags = &indexFlags;
    call.frameNum = static_cast<int32_t>(frameNum_);
    call.frameSize = frameNum_ == 0 ? kFirstFrameSize : budget;
    call.quality = quality_;
    if (!wantKey && !prevFrame_.empty()) {
        call.prevFormat = &inFormat_.header;
        call.prevData = prevFrame_.data();
    }
    lastError_ = compressor_->Compress(call);
    ++frameNum_;
    const uint32_t produced = outFormat_.header.biSizeImage;

    // The codec may make a key frame unasked; the countdown then restarts from that frame.
    const bool key = (indexFlags & vcm::kIndexKeyFrame) != 0;
    if (lastError_ == 0) {
        if (key) keyCountdown_ = CountdownOf(keyRate_);
        // The codec compares the next frame with this one unless that frame
        // will be a forced key frame.
        const bool nextForced = keyFrameControl_ && keyRate_ != 0 && keyCountdown_ <= 1;
        if (!prevFrame_.empty() && !nextForced) {
            vcm::DecompressCall d;
            d.flags = key ? 0 : vcm::kDecompressNotKeyFrame;
            d.inFormat = &outFormat_.header;
            d.inData = outBuffer_.get();
            d.outFormat = &inFormat_.header;
            d.outData = prevFrame_.data();
            d.outCapacity = prevFrame_.size();
            // The reference has to be the decoded result, which is what a player will have, not
            // the source pixels. An error here fails the frame even though it was compressed.
            lastError_ = compressor_->Decompress(d);
        }
    }
    outFormat_.header.biSizeImage = imageSize;
    // A reported size beyond the buffer is refused, so the caller is never told to read past its
    // end.
    if (lastError_ != 0 || produced > outSize_) {
        if (lastError_ == 0) lastError_ = vcm::kBadSize;
        return nullptr;
    }
    size = produced;
    if (bytesPerFrame_ > 0) {
        // With a share of 4000, a 3000-byte frame adds 1000 and a 20000-byte one takes off 16000.
        // The clamp bounds how far a long run can drift.
        slack_ = std::clamp<int64_t>(slack_ + bytesPerFrame_ - produced, -(int64_t{1} << 32),
                                     int64_t{1} << 32);
    }
    keyFrame = key;
    return outBuffer_.get();
}

void TVideoCoDec::GetOutputFormat(uint8_t* dest44) const {
    // The destination needs room for all 44 bytes: the header and the spare word, which Init sets
    // to 0.
    if (dest44 != nullptr) std::memcpy(dest44, &outFormat_, sizeof outFormat_);
}

int TVideoCoDec::EnumCodecs(std::vector<CodecListEntry>& list) const {
    list.clear();
    int found = 0;
    vcm::CodecInfo info;
    while (codecs_.Info(vcm::kTypeVideo, found, &info)) {
        // Counted before the codec is opened, because found is also the index of the next table
        // entry; one that fails to open must not stall the loop.
        ++found;
        auto codec = codecs_.Open(vcm::kTypeVideo, info.handler, vcm::Mode::Compress);
        vcm::CodecInfo opened;
        if (codec && codec->GetInfo(&opened))
            list.push_back({Clip(opened.description, 128), info.handler});
    }
    return found;
}

// CompressBegin and CompressOnce treat every nonzero code as failure, the positive ones included.
std::string CodecErrorText(int32_t code) {
    switch (code) {
        case 0:
            return "No error";
        case 1:
            return "Don't draw";
        case 2:
            return "New palette";
        case 3:
            return "Go to KeyFrame";
        case 4:
            return "Stop drawing";
        case -1:
            return "Unsupported function/format";
        case -2:
            return "Bad format";
        case -3:
            return "Not enough memory";
        case -4:
            return "Internal error";
        case -5:
            return "Bad flags";
        case -6:
            return "Bad parameter";
        case -7:
            return "Bad size";
        case -8:
            return "Bad handle";
        case -9:
            return "Can't update";
        case -10:
            return "Abort";
        case -100:
            return "Error";
        case -200:
            return "Bad bit-depth";
        case -201:
            return "Bad image size";
        default:
            return "Unknown error";
    }
}

}  // namespace wk
