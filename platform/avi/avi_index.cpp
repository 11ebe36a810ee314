// The header list and the indexes of an AVI file.
#include <algorithm>

#include "platform/avi/avi_file.h"
#include "platform/avi/riff_buffer.h"

namespace wk::avi {

namespace {

// Builds the header and the indexes in memory; the callers write them to disk. BuildHeader runs at
// the start, after each new segment and at the end, and must give the same length each time
// because it replaces the earlier header in place. AppendStandardIndexes records where a segment's
// indexes will lie, and BuildHeader turns those records into super index entries, so a closing
// segment needs its indexes first. AppendIdx1 covers the first segment. All three draw on the
// entries_ that the chunk writes recorded.
constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kJunk = FourCC('J', 'U', 'N', 'K');
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;
constexpr size_t kDmlhSize = 248;

uint32_t IndexChunkId(int stream) {
    return FourCC('i', 'x', static_cast<char>('0' + stream / 10),
                  static_cast<char>('0' + stream % 10));
}

}  // namespace

std::vector<uint8_t> AviFile::BuildHeader() const {
    std::vector<uint8_t> out;
    RiffBuffer b(out);
    b.U32(kRiff);
    // The first segment's size once it is closed; until then it is patched at the end.
    b.U32(segments_.size() > 1 ? static_cast<uint32_t>(segments_[1].riffPos - 8) : 0);
    b.U32(FourCC('A', 'V', 'I', ' '));
    const size_t hdrl = b.BeginList(kList, FourCC('h', 'd', 'r', 'l'));

    const AviStream* first = streams_.empty() ? nullptr : streams_.front().get();
    uint32_t width = 0, height = 0, maxChunk = 0;
    for (const auto& s : streams_) maxChunk = std::max(maxChunk, s->maxChunk_);
    if (first != nullptr && first->info_.fccType == kStreamTypeVideo &&
        first->format_.size() >= 12) {
        int32_t w = 0, h = 0;
        std::memcpy(&w, first->format_.data() + 4, 4);
        std::memcpy(&h, first->format_.data() + 8, 4);
        width = static_cast<uint32_t>(w);
        // Top-down bitmaps have a negative height; -480 is stored as 480.
        height = static_cast<uint32_t>(h < 0 ? -h : h);
    }
    // The main header counts the first segment's frames, while the stream header and dmlh count
    // all: if the second segment starts at sample 900 of 1500, they say 900 and 1500.
    const size_t firstSegmentFrames =
        first == nullptr
            ? 0
            : (segments_.size() > 1 ? segments_[1].firstEntry[0] : first->entries_.size());

    const size_t avih = b.Begin(FourCC('a', 'v', 'i', 'h'));
    uint32_t usPerFrame = 0, bytesPerSec = 0;
    if (first != nullptr && first->info_.rate > 0) {
        // The 64-bit product avoids overflow; rate 30000 and scale 1001 give 33366 after rounding
        // down.
        usPerFrame =
            static_cast<uint32_t>(uint64_t{1000000} * first->info_.scale / first->info_.rate);
        if (first->info_.scale > 0)
            bytesPerSec = static_cast<uint32_t>(std::min<uint64_t>(
                0xFFFFFFFFu, uint64_t{maxChunk} * first->info_.rate / first->info_.scale));
    }
    b.U32(usPerFrame);
    b.U32(bytesPerSec);
    b.U32(0);  // padding granularity
    b.U32(hasIdx1_ ? kAvifHasIndex : 0);
    b.U32(static_cast<uint32_t>(firstSegmentFrames));
    b.U32(0);  // initial frames
    b.U32(static_cast<uint32_t>(streams_.size()));
    b.U32(maxChunk);
    b.U32(width);
    b.U32(height);
    b.Zeros(16);
    b.End(avih);

    for (const auto& s : streams_) {
        const StreamInfo& i = s->info_;
        const size_t strl = b.BeginList(kList, FourCC('s', 't', 'r', 'l'));
        const size_t strh = b.Begin(FourCC('s', 't', 'r', 'h'));
        b.U32(i.fccType);
        b.U32(i.fccHandler);
        b.U32(i.flags);
        b.U16(i.priority);
        b.U16(i.language);
        b.U32(i.initialFrames);
        b.U32(i.scale);
        // This must land at kFirstStreamRateOffset: the first strh data begins at byte 108, and
        // the fields before the rate take 24 bytes, giving 132. Changing anything earlier in the
        // header moves it.
        b.U32(i.rate);
        b.U32(i.start);
        b.U32(static_cast<uint32_t>(s->entries_.size()));
        b.U32(std::max(i.suggestedBufferSize, s->maxChunk_));
        b.U32(i.quality);
        b.U32(i.sampleSize);
        b.U16(static_cast<uint16_t>(i.frameLeft));
        b.U16(static_cast<uint16_t>(i.frameTop));
        b.U16(static_cast<uint16_t>(i.frameRight));
        b.U16(static_cast<uint16_t>(i.frameBottom));
        b.End(strh);

        const size_t strf = b.Begin(FourCC('s', 't', 'r', 'f'));
        b.Raw(s->format_.data(), s->format_.size());
        b.End(strf);

        // The super index; a placeholder of the same size until a second segment exists.
        const size_t indx = b.Begin(IsOpenDml() ? FourCC('i', 'n', 'd', 'x') : kJunk);
        if (IsOpenDml()) {
            // Only segments whose standard index is on disk are named.
            const size_t si = static_cast<size_t>(s->index_);
            uint32_t inUse = 0;
            // The segment being filled has no indexSize yet, so it is left out until it closes.
            for (const Segment& p : segments_)
                if (si < p.indexSize.size() && p.indexSize[si] > 0) ++inUse;
            // Entry size in 4-byte units: a 64-bit position and two 32-bit values make 16 bytes.
            b.U16(4);
            b.U8(0);
            b.U8(kIndexOfIndexes);
            b.U32(inUse);
            b.U32(s->chunkId_);
            b.Zeros(12);
            for (size_t k = 0; k < segments_.size(); ++k) {
                const Segment& p = segments_[k];
                if (si >= p.indexSize.size() || p.indexSize[si] == 0) continue;
                const size_t from = p.firstEntry[si];
                // A segment's samples end where the next one's begin; for starts of 900 and 1800
                // the entry says 900.
                const size_t to =
                    k + 1 < segments_.size() ? segments_[k + 1].firstEntry[si] : s->entries_.size();
                b.U64(p.indexPos[si]);
                b.U32(p.indexSize[si]);
                b.U32(static_cast<uint32_t>(to - from));
            }
            // Unused entries are zeroed to keep the length fixed: with 256 entries and 3 in use,
            // 253 * 16 = 4048 bytes. NextSegment caps the segments at superIndexEntries, so the
            // subtraction cannot wrap.
            b.Zeros(16 * (size_t{options_.superIndexEntries} - inUse));
        } else {
            // Matches the other branch, whose fixed fields take 24 bytes.
            b.Zeros(24 + 16 * size_t{options_.superIndexEntries});
        }
        b.End(indx);

        if (!i.name.empty()) {
            const size_t strn = b.Begin(FourCC('s', 't', 'r', 'n'));
            b.Raw(i.name.data(), i.name.size());
            // The ending zero counts in the chunk size: a 4-letter name gives size 5 and then a
            // pad byte.
            b.U8(0);
            b.End(strn);
        }
        b.End(strl);
    }

    const size_t odml = b.BeginList(kList, FourCC('o', 'd', 'm', 'l'));
    const size_t dmlh = b.Begin(FourCC('d', 'm', 'l', 'h'));
    b.U32(first == nullptr ? 0 : static_cast<uint32_t>(first->entries_.size()));
    b.Zeros(kDmlhSize - 4);
    // Chunks close from the inside out, so each outer size includes the inner pad bytes.
    b.End(dmlh);
    b.End(odml);
    b.End(hdrl);
    return out;
}

// Adds one index per stream, running from the segment's firstEntry to the stream's end, so the
// segment must still be the last one. The value at is the file position that the first byte of out
// will have. A stream without samples here still gets an index of 32 bytes, so its indexSize is
// not 0.
void AviFile::AppendStandardIndexes(Segment& segment, uint64_t at,
                                    std::vector<uint8_t>& out) const {
    RiffBuffer b(out);
    segment.indexPos.assign(streams_.size(), 0);
    segment.indexSize.assign(streams_.size(), 0);
    for (const auto& s : streams_) {
        const size_t si = static_cast<size_t>(s->index_);
        const size_t from = segment.firstEntry[si];
        // Taken before Begin, whose result points 4 bytes further, at the size field.
        const size_t start = b.Size();
        const size_t ix = b.Begin(IndexChunkId(s->index_));
        b.U16(2);
        b.U8(0);
        b.U8(kIndexOfChunks);
        b.U32(static_cast<uint32_t>(s->entries_.size() - from));
        b.U32(s->chunkId_);
        b.U64(segment.moviPos);
        b.U32(0);
        for (size_t e = from; e < s->entries_.size(); ++e) {
            const AviStream::Entry& en = s->entries_[e];
            // Points at the data, past the 8-byte chunk header, relative to the movi list so that
            // it fits 32 bits. The segment's first chunk gives 12 + 8 = 20.
            b.U32(static_cast<uint32_t>(en.offset + 8 - segment.moviPos));
            // A key frame of 1000 bytes is stored as 1000, another sample of that size as
            // 0x800003E8.
            b.U32(en.size | ((en.flags & kIndexKeyFrame) ? 0u : kNotKeyFrameBit));
        }
        b.End(ix);
        segment.indexPos[si] = at + start;
        segment.indexSize[si] = static_cast<uint32_t>(b.Size() - start);
    }
}

// Merges the streams by repeatedly taking the unused entry with the lowest offset: video chunks at
// 5000 and 9000 and audio at 7000 come out as video, audio, video. Without samples the chunk is
// empty.
void AviFile::AppendIdx1(const Segment& segment, std::vector<uint8_t>& out) const {
    RiffBuffer b(out);
    const size_t idx1 = b.Begin(FourCC('i', 'd', 'x', '1'));
    const uint64_t base = segment.moviPos + 8;  // the 'movi' type field
    // Entries in file order across the streams.
    std::vector<size_t> next(streams_.size(), 0);
    const size_t nsegments = segments_.size();
    for (;;) {
        const AviStream* pick = nullptr;
        for (const auto& s : streams_) {
            const size_t si = static_cast<size_t>(s->index_);
            const size_t end = nsegments > 1 ? segments_[1].firstEntry[si] : s->entries_.size();
            if (next[si] < end &&
                (pick == nullptr ||
                 s->entries_[next[si]].offset <
                     pick->entries_[next[static_cast<size_t>(pick->index_)]].offset))
                pick = s.get();
        }
        if (pick == nullptr) break;
        const AviStream::Entry& en = pick->entries_[next[static_cast<size_t>(pick->index_)]++];
        b.U32(pick->chunkId_);
        b.U32(en.flags);
        // Points at the chunk header, unlike the standard index; the first chunk gives 4.
        b.U32(static_cast<uint32_t>(en.offset - base));
        b.U32(en.size);
    }
    b.End(idx1);
}

}  // namespace wk::avi
