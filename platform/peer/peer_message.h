#pragma once
// The peer message: a 24-byte frame around the data, little-endian.
//   0 u32 type, 4 i32 camera (1-based, 0 = none), 8 i64 value,
//   16 i32 data size, 20 data, then four zero bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace wk {

enum PeerMessageType : uint32_t {
    kPeerLoginRequest = 0,
    kPeerLoginAccepted = 1,
    kPeerLoginRejected = 2,
    kPeerFormatRequest = 3,
    kPeerVideoFormat = 4,
    kPeerFrameRequest = 5,
    kPeerFrameWithdrawn = 6,
    kPeerVideoFrame = 7,
};

constexpr size_t kPeerHeaderSize = 20;
constexpr size_t kPeerOverhead = 24;

// A parsed message; Data points into the block it was read from.
struct PeerMessage {
    uint32_t MsgType = 0;
    int32_t CamNo = 0;
    int64_t Flag = 0;
    int32_t DataSize = 0;
    const uint8_t* Data = nullptr;
};

// size + 24 bytes; the data may be null only when size is 0.
std::vector<uint8_t> BuildPeerMessage(uint32_t type, int32_t camera, int64_t value,
                                      const void* data, uint32_t size);

// A block shorter than the header, or whose data size is negative or larger
// than what follows the header, is no message. The trailing zeros are not
// required of what peers send.
std::optional<PeerMessage> ParsePeerMessage(const uint8_t* block, size_t size);

}  // namespace wk
