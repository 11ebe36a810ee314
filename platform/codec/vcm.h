#pragma once
// The installed video compressors, reached the way the Video Compression
// Manager offers them: a table of codecs found by type and index, handles
// opened by FourCC, and one call per message. The system's table is built on
// libavcodec; tests hand their own table to the compressor wrapper.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/codec/dib.h"

namespace wk::vcm {

constexpr uint32_t kTypeVideo = MakeFourCC('v', 'i', 'd', 'c');

// Capability flags of a codec.
enum : uint32_t {
    kCanQuality = 0x0001,
    kCanCrunch = 0x0002,  // compresses to a requested frame size
    kCanTemporal = 0x0004,
    kCanCompressFrames = 0x0008,
    kCanDraw = 0x0010,
    kCanFastTemporalC = 0x0020,  // keeps its own reference frame when compressing
    kCanFastTemporalD = 0x0080,
};

constexpr uint32_t kCompressKeyFrame = 0x0001;           // Compress: make a key frame
constexpr uint32_t kDecompressNotKeyFrame = 0x08000000;  // Decompress: input is a delta frame
constexpr uint32_t kIndexKeyFrame = 0x10;                // index flag of a key frame
constexpr uint32_t kNoFrameSizeLimit = 0xFFFFFF;

enum class Mode { Compress, Decompress };

// Result codes of every call.
enum : int32_t {
    kOk = 0,
    kDontDraw = 1,
    kNewPalette = 2,
    kGotoKeyFrame = 3,
    kStopDrawing = 4,
    kUnsupported = -1,
    kBadFormat = -2,
    kMemory = -3,
    kInternal = -4,
    kBadFlags = -5,
    kBadParam = -6,
    kBadSize = -7,
    kBadHandle = -8,
    kCantUpdate = -9,
    kAbort = -10,
    kError = -100,
    kBadBitDepth = -200,
    kBadImageSize = -201,
};

struct CodecInfo {
    uint32_t type = kTypeVideo;
    uint32_t handler = 0;     // FourCC
    uint32_t flags = 0;       // kCan*
    std::string name;         // short name, at most 16 characters
    std::string description;  // at most 128 characters, UTF-8
};

// What the caller tells a codec about the sequence to come.
struct FramesInfo {
    uint32_t flags = 0;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    uint32_t quality = 0;  // 0..10000
    uint32_t dataRate = 0;
    uint32_t keyRate = 0;
    uint32_t rate = 0;  // frames per second = rate / scale
    uint32_t scale = 0;
};

// One Compress call. The codec writes the compressed frame to outData (never
// more than outCapacity bytes), its size into outFormat->biSizeImage, and the
// key flag into *indexFlags.
struct CompressCall {
    uint32_t flags = 0;  // kCompressKeyFrame
    BitmapInfoHeader* outFormat = nullptr;
    uint8_t* outData = nullptr;
    size_t outCapacity = 0;
    const BitmapInfoHeader* inFormat = nullptr;
    const uint8_t* inData = nullptr;  // bottom-up rows, stride by the bitmap rule
    uint32_t* chunkId = nullptr;
    uint32_t* indexFlags = nullptr;
    int32_t frameNum = 0;
    uint32_t frameSize = 0;  // wanted size in bytes; kNoFrameSizeLimit or 0 for none
    uint32_t quality = 0;
    const BitmapInfoHeader* prevFormat = nullptr;  // only for temporal codecs without
    const uint8_t* prevData = nullptr;             // their own reference frame
};

struct DecompressCall {
    uint32_t flags = 0;  // kDecompressNotKeyFrame
    const BitmapInfoHeader* inFormat = nullptr;
    const uint8_t* inData = nullptr;
    const BitmapInfoHeader* outFormat = nullptr;
    uint8_t* outData = nullptr;
    size_t outCapacity = 0;
};

// An open codec handle; destroying it closes the handle. A handle is used by
// one thread at a time.
class Codec {
  public:
    virtual ~Codec() = default;
    // False when the codec gives no information record.
    virtual bool GetInfo(CodecInfo* info) const = 0;
    // An upper bound on the size of any compressed frame for these formats.
    virtual int64_t CompressGetSize(const BitmapInfoHeader& in, const BitmapInfoHeader& out) = 0;
    virtual int32_t CompressBegin(const BitmapInfoHeader& in, const BitmapInfoHeader& out) = 0;
    virtual int32_t CompressEnd() = 0;
    virtual int32_t CompressFramesInfo(const FramesInfo& info) = 0;
    virtual int32_t Compress(CompressCall& call) = 0;
    virtual int32_t DecompressBegin(const BitmapInfoHeader&, const BitmapInfoHeader&) {
        return kUnsupported;
    }
    virtual int32_t DecompressEnd() { return kUnsupported; }
    virtual int32_t Decompress(DecompressCall&) { return kUnsupported; }
    // With buffer nullptr: the size of the configuration state (0 for none).
    // Otherwise fills the buffer and answers the bytes written.
    virtual int64_t GetState(void*, size_t) { return 0; }
    virtual int32_t SetState(const void*, size_t) { return kOk; }
};

// The installed codecs. Immutable once built, so any thread may use it.
class CodecTable {
  public:
    virtual ~CodecTable() = default;
    // The codec at index among those of the type (compared without case);
    // false past the last one.
    virtual bool Info(uint32_t type, int index, CodecInfo* info) const = 0;
    // A handle on the codec with that FourCC (compared without case), or
    // nullptr when there is none or it cannot work in that mode.
    virtual std::unique_ptr<Codec> Open(uint32_t type, uint32_t handler, Mode mode) const = 0;
};

// Equal FourCCs, ignoring the case of ASCII letters.
bool SameFourCC(uint32_t a, uint32_t b);

// The compressors of this system: the video encoders of libavcodec that can
// work one frame in, one frame out, with every key frame decodable alone.
const CodecTable& InstalledCodecs();

}  // namespace wk::vcm
