/*
 * Packs a peer message into one block and reads it back, moving integers byte by byte so that host
 * byte order and alignment do not matter. The builder returns a block of its own. The parser
 * copies no data, so the block it is given must outlive the result.
 */
#include "platform/peer/peer_message.h"

#include <cstring>

namespace wk {
namespace {

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

std::vector<uint8_t> BuildPeerMessage(uint32_t type, int32_t camera, int64_t value,
                                      const void* data, uint32_t size) {
    // Zero-filling supplies the trailer that no later line writes: 3 data bytes make a block of
    // 27, its last four zero.
    std::vector<uint8_t> m(size_t{size} + kPeerOverhead, 0);
    Put32(&m[0], type);
    Put32(&m[4], static_cast<uint32_t>(camera));
    Put64(&m[8], static_cast<uint64_t>(value));
    Put32(&m[16], size);
    if (size) std::memcpy(&m[kPeerHeaderSize], data, size);
    return m;
}

std::optional<PeerMessage> ParsePeerMessage(const uint8_t* block, size_t size) {
    if (!block || size < kPeerHeaderSize) return std::nullopt;
    PeerMessage m;
    m.MsgType = Get32(block);
    m.CamNo = static_cast<int32_t>(Get32(block + 4));
    m.Flag = static_cast<int64_t>(Get64(block + 8));
    m.DataSize = static_cast<int32_t>(Get32(block + 16));
    // The size check at the top keeps this subtraction from wrapping; a 24-byte block allows data
    // sizes 0 to 4.
    if (m.DataSize < 0 || static_cast<size_t>(m.DataSize) > size - kPeerHeaderSize)
        return std::nullopt;
    m.Data = block + kPeerHeaderSize;
    return m;
}

}  // namespace wk
