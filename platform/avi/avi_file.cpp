// Writing AVI files: the file, its streams and the chunk writes.
#include "platform/avi/avi_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/avi/riff_buffer.h"

namespace wk::avi {

namespace {

// Turns samples into an AVI file that grows at pos_ and is patched in place near its front. The
// first sample, or Close, runs StartMovi, which writes the header and opens the movi list; from
// then on the streams and their formats are frozen. WriteSample fills gaps, WriteChunk appends a
// chunk and records it in the stream's entries_, and NextSegment starts a new RIFF when the limit
// would be passed. Close adds the last indexes, then the final header and sizes. Streams share
// their file's non-recursive mutex: private methods expect it held and must not call the locking
// public ones.
constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr size_t kMaxStreams = 100;  // chunk ids carry two digits

std::atomic<int> g_users{0};

// Two digits and a two-letter kind: stream 3 gives 03db for uncompressed video, 03dc for
// compressed video and 03wb for other types. The compression code is bytes 16 to 19 of the format;
// a shorter format counts as uncompressed.
uint32_t ChunkIdFor(int stream, const StreamInfo& info, const std::vector<uint8_t>& format) {
    const char d0 = static_cast<char>('0' + stream / 10), d1 = static_cast<char>('0' + stream % 10);
    if (info.fccType != kStreamTypeVideo) return FourCC(d0, d1, 'w', 'b');
    uint32_t compression = 0;
    if (format.size() >= 20) std::memcpy(&compression, format.data() + 16, 4);
    return compression == 0 ? FourCC(d0, d1, 'd', 'b') : FourCC(d0, d1, 'd', 'c');
}

}  // namespace

void AVIFileInit() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
    g_users.fetch_add(1);
}

void AVIFileExit() {
    int n = g_users.load();
    // A failed exchange reloads n, so the test sees the fresh count. An exit without a matching
    // start leaves the count at 0.
    while (n > 0 && !g_users.compare_exchange_weak(n, n - 1)) {
    }
}

int AVIFileUsers() {
    return g_users.load();
}

// --- AviStream ---------------------------------------------------------------

AviStream::AviStream(AviFile* file, const StreamInfo& info, int index)
    : file_(file), info_(info), index_(index) {
    chunkId_ = ChunkIdFor(index_, info_, format_);
}

int32_t AviStream::SetFormat(const void* format, size_t size) {
    std::lock_guard lock(file_->mutex_);
    if (file_->closed_) return kErrClosed;
    // The format lies inside the header, and a change of its length after StartMovi would no
    // longer fit before the movi list.
    if (file_->started_) return kErrUnsupported;
    if (format == nullptr || size == 0 || size > 65536) return kErrBadParam;
    const auto* p = static_cast<const uint8_t*>(format);
    format_.assign(p, p + size);
    chunkId_ = ChunkIdFor(index_, info_, format_);
    return kOk;
}

int32_t AviStream::Write(int32_t start, int32_t samples, const void* data, uint32_t size,
                         uint32_t flags) {
    std::lock_guard lock(file_->mutex_);
    // Null data with size 0 makes an empty chunk. Sizes stay below 2^31 because the standard index
    // uses the top bit of its size field as a flag.
    if (samples != 1 || (data == nullptr && size > 0) || size > 0x7FFFFFFFu) return kErrBadParam;
    return file_->WriteSample(*this, start, data, size, flags);
}

int32_t AviStream::Length() const {
    std::lock_guard lock(file_->mutex_);
    return static_cast<int32_t>(entries_.size());
}

// --- AviFile -----------------------------------------------------------------

std::unique_ptr<AviFile> AviFile::Open(const std::string& path, uint32_t mode, int32_t* error,
                                       const Options& options) {
    int32_t dummy = 0;
    int32_t& err = error != nullptr ? *error : dummy;
    if ((mode & kModeCreateWrite) != kModeCreateWrite || path.empty() ||
        options.superIndexEntries == 0 || options.riffLimit < 4096) {
        err = kErrBadParam;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = kErrFileOpen;
        return nullptr;
    }
    std::unique_ptr<AviFile> f(new (std::nothrow) AviFile(fd, path, options));
    if (!f) {
        ::close(fd);
        err = kErrNoMemory;
        return nullptr;
    }
    err = kOk;
    return f;
}

AviFile::AviFile(int fd, std::string path, const Options& options)
    : fd_(fd), path_(std::move(path)), options_(options) {}

AviFile::~AviFile() {
    Close();
}

AviStream* AviFile::CreateStream(const StreamInfo& info) {
    std::lock_guard lock(mutex_);
    if (closed_ || started_ || streams_.size() >= kMaxStreams || info.fccType == 0) return nullptr;
    try {
        // The index is the stream's place in streams_. The vector holds pointers, so handed-out
        // streams stay put when it grows.
        streams_.push_back(std::unique_ptr<AviStream>(
            new AviStream(this, info, static_cast<int>(streams_.size()))));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return streams_.back().get();
}

int AviFile::StreamCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

AviStream* AviFile::Stream(int index) const {
    std::lock_guard lock(mutex_);
    return index >= 0 && static_cast<size_t>(index) < streams_.size()
               ? streams_[static_cast<size_t>(index)].get()
               : nullptr;
}

uint32_t AviFile::FailedWrites() const {
    std::lock_guard lock(mutex_);
    return failedWrites_;
}

int AviFile::LastErrno() const {
    std::lock_guard lock(mutex_);
    return lastErrno_;
}

int32_t AviFile::Fail(int err) {
    ++failedWrites_;
    lastErrno_ = err;
    return kErrFileWrite;
}

// Sends the pieces with one pwritev and repeats until all bytes are out. The offset is explicit,
// so patches near the front do not disturb appends; the caller moves pos_ after success.
int32_t AviFile::WriteAt(uint64_t offset, const void* a, size_t na, const void* b, size_t nb,
                         const void* c, size_t nc) {
    iovec iov[3] = {
        {const_cast<void*>(a), na}, {const_cast<void*>(b), nb}, {const_cast<void*>(c), nc}};
    int cnt = 3;
    while (cnt > 0 && iov[cnt - 1].iov_len == 0) --cnt;
    iovec* v = iov;
    uint64_t at = offset;
    while (cnt > 0) {
        const ssize_t n = ::pwritev(fd_, v, cnt, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno and could repeat forever, so it counts as a full disk.
            const int err = n < 0 ? errno : ENOSPC;
            // Cut a half-written piece off the end, so the file ends with
            // whole chunks. Rewrites inside the file are never cut.
            if (at > offset && offset >= pos_ &&
                ::ftruncate(fd_, static_cast<off_t>(offset)) != 0) {
            }
            return Fail(err);
        }
        at += static_cast<uint64_t>(n);
        size_t left = static_cast<size_t>(n);
        // Passes the pieces that went out whole and resumes inside the next: with pieces of 8 and
        // 100 bytes and n = 50, left becomes 42 and the second piece continues there with 58 bytes
        // to go.
        while (cnt > 0 && left >= v->iov_len) {
            left -= v->iov_len;
            ++v;
            --cnt;
        }
        if (cnt > 0) {
            v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
            v->iov_len -= left;
        }
    }
    return kOk;
}

// Writes the header and the head of the movi list together. A failed write leaves started_ false
// and pos_ at 0, so the next sample tries again.
int32_t AviFile::StartMovi() {
    try {
        std::vector<uint8_t> head = BuildHeader();
        RiffBuffer b(head);
        const uint64_t moviPos = head.size();
        b.U32(kList);
        b.U32(4);
        b.U32(kMovi);
        if (const int32_t rc = WriteAt(0, head.data(), head.size()); rc != kOk) return rc;
        // The header may never outgrow this length, or a rewrite would run into the movi list;
        // RewriteHeader compares against it.
        headerSize_ = static_cast<size_t>(moviPos);
        Segment p;
        p.riffPos = 0;
        p.moviPos = moviPos;
        p.firstEntry.assign(streams_.size(), 0);
        segments_.push_back(std::move(p));
        pos_ = head.size();
        started_ = true;
        return kOk;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int32_t AviFile::WriteSample(AviStream& s, int32_t start, const void* data, uint32_t size,
                             uint32_t flags) {
    if (closed_) return kErrClosed;
    if (!started_) {
        if (const int32_t rc = StartMovi(); rc != kOk) return rc;
    }
    const int32_t length = static_cast<int32_t>(s.entries_.size());
    // A negative start means the next position. With 5 samples written, a start of 7 first adds
    // empty chunks at 5 and 6, and a start of 4 is refused.
    if (start < 0) start = length;
    if (start < length) return kErrUnsupported;
    // Positions skipped since the last sample are dropped frames.
    for (int32_t i = length; i < start; ++i) {
        if (const int32_t rc = WriteChunk(s, nullptr, 0, 0); rc != kOk) return rc;
    }
    return WriteChunk(s, data, size, flags);
}

int32_t AviFile::WriteChunk(AviStream& s, const void* data, uint32_t size, uint32_t flags) {
    // Header, data and pad byte: 5 bytes of data take 8 + 5 + 1 = 14, though the size field says
    // 5.
    const uint64_t total = 8 + uint64_t{size} + (size & 1u);
    const Segment& cur = segments_.back();
    bool segmentEmpty = true;
    for (const auto& st : streams_)
        if (st->entries_.size() > cur.firstEntry[static_cast<size_t>(st->index_)])
            segmentEmpty = false;
    // An empty segment takes its first chunk whatever the size; otherwise a chunk larger than
    // riffLimit would leave an empty segment behind it.
    if (!segmentEmpty && pos_ + total - cur.riffPos > options_.riffLimit) {
        // This can reallocate segments_, so cur must not be used afterwards.
        if (const int32_t rc = NextSegment(); rc != kOk) return rc;
    }
    uint8_t head[8];
    std::memcpy(head, &s.chunkId_, 4);
    std::memcpy(head + 4, &size, 4);
    const uint8_t pad = 0;
    try {
        // Room is made before the write, so push_back cannot fail after the chunk is on disk and
        // leave it out of the indexes.
        s.entries_.reserve(s.entries_.size() + 1);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    if (const int32_t rc = WriteAt(pos_, head, 8, data, size, &pad, size & 1u); rc != kOk)
        return rc;
    s.entries_.push_back({pos_, size, flags});
    if (size > s.maxChunk_) s.maxChunk_ = size;
    pos_ += total;
    return kOk;
}

// Closes the current segment and opens the next with a single append. If that append fails, pos_
// and segments_ are unchanged and the next sample tries again.
int32_t AviFile::NextSegment() {
    if (segments_.size() >= options_.superIndexEntries) {
        Fail(EFBIG);
        return kErrIndexFull;
    }
    try {
        Segment& cur = segments_.back();
        std::vector<uint8_t> out;
        AppendStandardIndexes(cur, pos_, out);
        // Taken between the two kinds of index: standard indexes lie inside the movi list, while
        // idx1 follows it within the same RIFF.
        const uint64_t moviEnd = pos_ + out.size();
        const bool first = segments_.size() == 1;
        if (first) AppendIdx1(cur, out);
        const uint64_t riffEnd = pos_ + out.size();
        RiffBuffer b(out);
        b.U32(kRiff);
        b.U32(4);
        b.U32(FourCC('A', 'V', 'I', 'X'));
        b.U32(kList);
        b.U32(4);
        b.U32(kMovi);
        if (const int32_t rc = WriteAt(pos_, out.data(), out.size()); rc != kOk) return rc;
        if (first) hasIdx1_ = true;
        // cur points into segments_, so this must come before the push_back below.
        PatchSizes(cur, moviEnd, riffEnd);
        Segment next;
        next.riffPos = riffEnd;
        next.moviPos = riffEnd + 12;
        for (const auto& st : streams_) next.firstEntry.push_back(st->entries_.size());
        segments_.push_back(std::move(next));
        pos_ += out.size();
        // The super index names the new segment's predecessors at once, so a
        // file cut short by a crash still finds them. Closing writes it
        // again, so a failure here costs no frame.
        RewriteHeader();
        return kOk;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

// Replaces everything before the movi list with a header built from the current counts. With a
// single segment this resets the RIFF size to 0, so Close has to call PatchSizes after it.
int32_t AviFile::RewriteHeader() {
    const std::vector<uint8_t> head = BuildHeader();
    if (head.size() != headerSize_) return kErrUnsupported;
    const int32_t rc = WriteAt(0, head.data(), head.size());
    return rc;
}

// Sizes leave out the 8 bytes of id and size field: a RIFF from 0 to 10000 gets 9992. The second
// write is tried even if the first fails.
int32_t AviFile::PatchSizes(const Segment& segment, uint64_t moviEnd, uint64_t riffEnd) {
    const uint32_t riffSize = static_cast<uint32_t>(riffEnd - segment.riffPos - 8);
    const uint32_t moviSize = static_cast<uint32_t>(moviEnd - segment.moviPos - 8);
    const int32_t a = WriteAt(segment.riffPos + 4, &riffSize, 4);
    const int32_t b = WriteAt(segment.moviPos + 4, &moviSize, 4);
    return a != kOk ? a : b;
}

int32_t AviFile::Close() {
    std::lock_guard lock(mutex_);
    if (closed_) return kOk;
    int32_t result = kOk;
    auto keep = [&result](int32_t rc) {
        if (result == kOk && rc != kOk) result = rc;
    };
    // A file without samples still gets a header and an empty movi list.
    if (!started_) keep(StartMovi());
    if (started_) {
        try {
            Segment& last = segments_.back();
            std::vector<uint8_t> out;
            // A single segment gets idx1 alone. With more segments, idx1 was written when the
            // first one closed, and the last needs its standard indexes.
            if (IsOpenDml()) AppendStandardIndexes(last, pos_, out);
            const uint64_t moviEnd = pos_ + out.size();
            if (!IsOpenDml()) AppendIdx1(last, out);
            // Indexes first, headers last: a failed index leaves a file that
            // readers still take by scanning its chunks.
            uint64_t riffEnd = pos_;
            const int32_t rc = WriteAt(pos_, out.data(), out.size());
            keep(rc);
            if (rc == kOk) {
                riffEnd = pos_ + out.size();
                pos_ = riffEnd;
                if (!IsOpenDml()) hasIdx1_ = true;
            } else if (IsOpenDml()) {
                // The positions were filled in before the write failed; clearing them keeps
                // BuildHeader from naming indexes that are not there.
                last.indexPos.assign(streams_.size(), 0);
                last.indexSize.assign(streams_.size(), 0);
            }
            keep(RewriteHeader());
            // moviEnd counts the standard indexes, so after a failed write the list ends at the
            // last chunk instead.
            keep(PatchSizes(last, rc == kOk ? moviEnd : riffEnd, riffEnd));
        } catch (const std::bad_alloc&) {
            keep(kErrNoMemory);
        }
    }
    if (::close(fd_) != 0) keep(Fail(errno));
    closed_ = true;
    return result;
}

}  // namespace wk::avi
