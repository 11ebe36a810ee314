#pragma once
// AVI files written the way the platform's AVI file interface writes them:
// RIFF 'AVI ' with the header list first (so the first stream's rate sits at
// byte 132), one chunk per sample, an idx1 index with key flags, and beyond
// the RIFF size limit the OpenDML continuation (RIFF 'AVIX' segments, a super
// index per stream, one standard index per segment), so a clip of any length
// is one valid file. Every call answers an error code; nothing throws.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wk::avi {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kStreamTypeVideo = FourCC('v', 'i', 'd', 's');
constexpr uint32_t kIndexKeyFrame = 0x10;  // sample flag: key frame
// Open modes of the file interface: create (truncating) and write.
constexpr uint32_t kModeWrite = 0x0001;
constexpr uint32_t kModeCreate = 0x1000;
constexpr uint32_t kModeCreateWrite = kModeCreate | kModeWrite;

// Byte offset of the first stream header's rate in every file written here.
constexpr uint64_t kFirstStreamRateOffset = 132;

enum : int32_t {
    kOk = 0,
    kErrBadParam = -1,
    kErrFileOpen = -2,
    kErrFileWrite = -3,
    kErrNoMemory = -4,
    kErrUnsupported = -5,  // e.g. a sample before the end of the stream
    kErrClosed = -6,
    kErrIndexFull = -7,  // the super index has no room for another segment
};

struct StreamInfo {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;  // samples per second = rate / scale
    uint32_t start = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t quality = 0;
    uint32_t sampleSize = 0;
    int16_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    std::string name;
};

struct Options {
    // Size at which a RIFF segment is closed and the next one begins.
    uint64_t riffLimit = uint64_t{1} << 30;
    // Segments the super index can name: 256 segments of 1 GiB.
    uint32_t superIndexEntries = 256;
};

class AviFile;

// One stream of an AviFile; it lives as long as its file.
class AviStream {
  public:
    // The stream format (for video the 40-byte bitmap info header). Only
    // before the first sample of the file.
    int32_t SetFormat(const void* format, size_t size);
    // Writes `samples` (1) sample at `start`, which may lie past the end: the
    // positions between become empty samples (dropped frames). A negative
    // start appends.
    int32_t Write(int32_t start, int32_t samples, const void* data, uint32_t size, uint32_t flags);
    const StreamInfo& Info() const { return info_; }
    // Samples in the stream (the next position).
    int32_t Length() const;

  private:
    friend class AviFile;
    AviStream(AviFile* file, const StreamInfo& info, int index);

    struct Entry {
        uint64_t offset;  // of the chunk header in the file
        uint32_t size;
        uint32_t flags;
    };
    AviFile* file_;
    StreamInfo info_;
    int index_;
    uint32_t chunkId_ = 0;
    std::vector<uint8_t> format_;
    std::vector<Entry> entries_;
    uint32_t maxChunk_ = 0;
};

class AviFile {
  public:
    // Opens path in kModeCreateWrite; nullptr with *error set when it cannot.
    static std::unique_ptr<AviFile> Open(const std::string& path, uint32_t mode, int32_t* error,
                                         const Options& options = {});
    // Completes the file (Close) when that was not done.
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // A new stream, or nullptr once samples were written or the info is unusable.
    AviStream* CreateStream(const StreamInfo& info);
    int StreamCount() const;
    AviStream* Stream(int index) const;

    // Writes the indexes and the final headers and closes the file. What was
    // written before a failure stays readable. Answers the first error.
    int32_t Close();

    // Writes that failed (also those of the completion).
    uint32_t FailedWrites() const;
    // errno of the last failure, 0 when none.
    int LastErrno() const;
    const std::string& Path() const { return path_; }

  private:
    friend class AviStream;
    struct Segment {
        uint64_t riffPos;                // 'RIFF'
        uint64_t moviPos;                // 'LIST' of its movi list
        std::vector<size_t> firstEntry;  // per stream: its first sample in this segment
        std::vector<uint64_t> indexPos;  // per stream: its standard index chunk
        std::vector<uint32_t> indexSize;
    };

    AviFile(int fd, std::string path, const Options& options);
    int32_t WriteSample(AviStream& s, int32_t start, const void* data, uint32_t size,
                        uint32_t flags);
    int32_t WriteChunk(AviStream& s, const void* data, uint32_t size, uint32_t flags);
    int32_t StartMovi();
    int32_t NextSegment();
    // The standard index chunks of a segment, each stream's, at the end of its movi list.
    void AppendStandardIndexes(Segment& segment, uint64_t at, std::vector<uint8_t>& out) const;
    void AppendIdx1(const Segment& segment, std::vector<uint8_t>& out) const;
    // Writes all of the pieces at offset. A failed append is cut back to
    // offset; a failed rewrite inside the file leaves the file as it is.
    int32_t WriteAt(uint64_t offset, const void* a, size_t na, const void* b = nullptr,
                    size_t nb = 0, const void* c = nullptr, size_t nc = 0);
    int32_t RewriteHeader();
    int32_t PatchSizes(const Segment& segment, uint64_t moviEnd, uint64_t riffEnd);
    std::vector<uint8_t> BuildHeader() const;
    int32_t Fail(int err);
    bool IsOpenDml() const { return segments_.size() > 1; }

    mutable std::mutex mutex_;
    int fd_;
    std::string path_;
    Options options_;
    std::vector<std::unique_ptr<AviStream>> streams_;
    std::vector<Segment> segments_;
    uint64_t pos_ = 0;  // end of the data written
    size_t headerSize_ = 0;
    bool started_ = false;
    bool closed_ = false;
    bool hasIdx1_ = false;
    uint32_t failedWrites_ = 0;
    int lastErrno_ = 0;
};

// Use count of the AVI file library: each clip starts and ends its own use.
// Files stay valid whatever the count. The first start makes a write past
// the file-size limit fail with EFBIG instead of ending the process.
void AVIFileInit();
void AVIFileExit();
int AVIFileUsers();

}  // namespace wk::avi
