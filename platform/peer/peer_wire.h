#pragma once
// The session protocol's framing on a TCP stream: a 32-bit little-endian
// length of what follows, then one kind byte and its body. The reader checks
// the length against its limit before it allocates anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wk::peerwire {

enum Kind : uint8_t {
    kEnum = 1,       // client: which session is here?       body: none
    kSession = 2,    // host: the session's name             body: name
    kJoin = 3,       // client: u16 session name length, session name, player name
    kWelcome = 4,    // host: u32 your id, u32 the host's id
    kRefused = 5,    // host: u8 reason (kRefused*)
    kPlayerAdd = 6,  // host: u32 id, name
    kPlayerDel = 7,  // host: u32 id
    kData = 8,       // u32 player id (sender from the host, target from a client), bytes
};

enum RefusedReason : uint8_t { kRefusedName = 1, kRefusedFull = 2 };

// Frames a host accepts from its players: logins and requests are small.
constexpr uint32_t kHostFrameLimit = 64 * 1024;
// Frames a client accepts: a compressed camera frame.
constexpr uint32_t kClientFrameLimit = 16 * 1024 * 1024;

struct Frame {
    uint8_t kind = 0;
    std::vector<uint8_t> body;
};

std::vector<uint8_t> Encode(uint8_t kind, const void* body, size_t size);
std::vector<uint8_t> EncodeData(uint32_t player, const void* data, size_t size);
std::vector<uint8_t> EncodeJoin(const std::string& session, const std::string& player);
std::vector<uint8_t> EncodeIdName(uint8_t kind, uint32_t id, const std::string& name);
std::vector<uint8_t> EncodeIds(uint8_t kind, uint32_t a, uint32_t b);
std::vector<uint8_t> EncodeId(uint8_t kind, uint32_t id);

uint32_t ReadU32(const uint8_t* p);

// Splits a join body; nullopt when it is malformed.
std::optional<std::pair<std::string, std::string>> DecodeJoin(const std::vector<uint8_t>& body);

// Collects frames from the bytes of a stream.
class FrameReader {
  public:
    explicit FrameReader(uint32_t limit) : limit_(limit) {}
    // Takes bytes; false once the stream broke the framing (a length of 0 or
    // above the limit). Complete frames go to out.
    bool Feed(const uint8_t* data, size_t size, std::vector<Frame>& out);
    bool Broken() const { return broken_; }
    // A frame has begun and not ended.
    bool Partial() const { return inFrame_ || lengthHave_ > 0; }

  private:
    uint32_t limit_;
    uint8_t lengthBytes_[4] = {};
    size_t lengthHave_ = 0;
    uint32_t need_ = 0;  // bytes of the current frame still to come
    std::vector<uint8_t> current_;
    bool inFrame_ = false;
    bool broken_ = false;
};

}  // namespace wk::peerwire
