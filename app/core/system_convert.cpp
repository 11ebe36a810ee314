#include <cstdio>
#include <cstring>
#include <limits>

#include "app/core/system.h"

namespace wk {
namespace {

// The scrambler's key, the same for every stored value. Each byte is below
// 128, so a byte below 128 plus a key byte never wraps to zero.
constexpr std::array<uint8_t, 4> kScrambleKey = {0x35, 0x6B, 0x1F, 0x52};

}  // namespace

int32_t StrBytesToInt(std::string_view text) {
    if (text.size() > 4) throw ConvertError("four-character code too long: " + std::string(text));
    uint32_t value = 0;
    for (size_t i = 0; i < text.size(); ++i)
        value |= uint32_t{static_cast<unsigned char>(text[i])} << (8 * i);
    if (value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw ConvertError("four-character code out of range: " + std::string(text));
    return static_cast<int32_t>(value);
}

void IntToStrBytes(int32_t value, std::string& text) {
    char hex[16];
    const int len = std::snprintf(hex, sizeof hex, "%04X", static_cast<uint32_t>(value));
    text.clear();
    // Digit pairs from the right end, each one byte; an odd leading digit is
    // a byte of its own.
    for (int end = len; end > 0; end -= 2) {
        const int start = end >= 2 ? end - 2 : 0;
        const std::string pair(hex + start, hex + end);
        text += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
}

bool SameGUID(const Guid& a, const Guid& b) {
    return std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()) == 0;
}

bool IsAlphaNumeric(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!ok) return false;
    }
    return true;
}

int ScrambleString(std::string& text, int direction) {
    if (text.empty()) return 0;
    if (direction != 1 && direction != -1) return -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t key = kScrambleKey[i % kScrambleKey.size()];
        const auto code = static_cast<uint8_t>(text[i]);
        text[i] = static_cast<char>(static_cast<uint8_t>(direction > 0 ? code + key : code - key));
    }
    return 0;
}

}  // namespace wk
