/*
 * Turns session messages into length-prefixed frames and cuts a received byte stream back into
 * them. The encoders for names and ids lay out a body and pass it to Encode, while EncodeData
 * writes its frame directly and so copies the payload only once. FrameReader keeps its progress
 * between calls, so each stream needs a reader of its own, fed in arrival order.
 */
#include "platform/peer/peer_wire.h"

#include <algorithm>
#include <cstring>

namespace wk::peerwire {
namespace {
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
}  // namespace

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<uint8_t> Encode(uint8_t kind, const void* body, size_t size) {
    std::vector<uint8_t> v;
    v.reserve(size + 5);
    // The length counts the kind byte but not itself: an 8-byte body gives length 9 and 13 bytes
    // in all.
    Put32(v, static_cast<uint32_t>(size + 1));
    v.push_back(kind);
    const auto* b = static_cast<const uint8_t*>(body);
    if (size) v.insert(v.end(), b, b + size);
    return v;
}

std::vector<uint8_t> EncodeData(uint32_t player, const void* data, size_t size) {
    std::vector<uint8_t> v;
    v.reserve(size + 9);
    Put32(v, static_cast<uint32_t>(size + 5));
    v.push_back(kData);
    Put32(v, player);
    const auto* b = static_cast<const uint8_t*>(data);
    if (size) v.insert(v.end(), b, b + size);
    return v;
}

std::vector<uint8_t> EncodeJoin(const std::string& session, const std::string& player) {
    std::vector<uint8_t> body;
    // The prefix has 16 bits, so a longer session name is cut to 65535 bytes to keep prefix and
    // bytes in agreement. The player name needs no length because it takes the rest of the body.
    const size_t n = std::min<size_t>(session.size(), 0xffff);
    body.push_back(static_cast<uint8_t>(n));
    body.push_back(static_cast<uint8_t>(n >> 8));
    body.insert(body.end(), session.begin(), session.begin() + static_cast<ptrdiff_t>(n));
    body.insert(body.end(), player.begin(), player.end());
    return Encode(kJoin, body.data(), body.size());
}

std::vector<uint8_t> EncodeIdName(uint8_t kind, uint32_t id, const std::string& name) {
    std::vector<uint8_t> body;
    Put32(body, id);
    body.insert(body.end(), name.begin(), name.end());
    return Encode(kind, body.data(), body.size());
}

std::vector<uint8_t> EncodeIds(uint8_t kind, uint32_t a, uint32_t b) {
    std::vector<uint8_t> body;
    Put32(body, a);
    Put32(body, b);
    return Encode(kind, body.data(), body.size());
}

std::vector<uint8_t> EncodeId(uint8_t kind, uint32_t id) {
    std::vector<uint8_t> body;
    Put32(body, id);
    return Encode(kind, body.data(), body.size());
}

std::optional<std::pair<std::string, std::string>> DecodeJoin(const std::vector<uint8_t>& body) {
    if (body.size() < 2) return std::nullopt;
    const size_t n = size_t{body[0]} | size_t{body[1]} << 8;
    // At least 2 bytes are present here, so the subtraction cannot wrap. A session name that fills
    // the body exactly leaves an empty player name.
    if (body.size() - 2 < n) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(body.data()) + 2;
    return std::make_pair(std::string(p, n), std::string(p + n, body.size() - 2 - n));
}

// Alternates between gathering the 4 length bytes and the frame they announce; either may be split
// across calls or share one call with other frames. Once broken, the reader stays so, since the
// next frame's start can no longer be found, but frames already put in out remain there.
bool FrameReader::Feed(const uint8_t* data, size_t size, std::vector<Frame>& out) {
    while (size > 0 && !broken_) {
        if (!inFrame_) {
            const size_t take = std::min(size, 4 - lengthHave_);
            std::memcpy(lengthBytes_ + lengthHave_, data, take);
            lengthHave_ += take;
            data += take;
            size -= take;
            if (lengthHave_ < 4) break;
            // Cleared now so that the next frame's length starts again at byte 0.
            lengthHave_ = 0;
            const uint32_t length = ReadU32(lengthBytes_);
            // Checked before anything is allocated for it.
            if (length == 0 || length > limit_) {
                broken_ = true;
                break;
            }
            need_ = length;
            current_.clear();
            current_.reserve(length);
            inFrame_ = true;
            continue;
        }
        const size_t take = std::min<size_t>(size, need_);
        current_.insert(current_.end(), data, data + take);
        data += take;
        size -= take;
        need_ -= static_cast<uint32_t>(take);
        if (need_ == 0) {
            Frame f;
            // A length of 0 was refused above, so the kind byte is present.
            f.kind = current_[0];
            f.body.assign(current_.begin() + 1, current_.end());
            out.push_back(std::move(f));
            inFrame_ = false;
        }
    }
    return !broken_;
}

}  // namespace wk::peerwire
