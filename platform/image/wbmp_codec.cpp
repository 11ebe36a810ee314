/*
 * Writes a grey picture as one-bit rows after a header of variable-length sizes, and reads such a
 * header back. PutUintVar and GetUintVar mirror each other, so the two must change together.
 */
#include "platform/image/wbmp_codec.h"

#include <algorithm>

namespace wk {
namespace {

// Seven bits a byte, highest group first, with the top bit set on all but the last byte: 300
// becomes 0x82 0x2C. A value of 0 still gives one byte.
void PutUintVar(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) out.push_back(static_cast<uint8_t>(tmp[--n] | 0x80));
    out.push_back(tmp[0]);
}

bool GetUintVar(const uint8_t* data, size_t size, size_t* pos, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 5 && *pos < size; ++i) {
        const uint8_t b = data[(*pos)++];
        *v = (*v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> EncodeWbmp(const uint8_t* gray, int32_t width, int32_t height,
                                ptrdiff_t step) {
    std::vector<uint8_t> out = {0, 0};
    PutUintVar(out, static_cast<uint32_t>(width));
    PutUintVar(out, static_cast<uint32_t>(height));
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // Floyd-Steinberg with the errors of this row and the next.
    std::vector<int> cur(static_cast<size_t>(width) + 2, 0),
        next(static_cast<size_t>(width) + 2, 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = gray + step * y;
        std::fill(next.begin(), next.end(), 0);
        const size_t at = out.size();
        out.resize(at + rowBytes, 0);
        for (int32_t x = 0; x < width; ++x) {
            // Errors are kept in sixteenths and one slot to the right, so the first and last
            // pixels need no edge test. A grey of 100 turns black with e = 100, and the next pixel
            // gets 700 / 16 = 43 from it.
            const int v = row[x] + cur[static_cast<size_t>(x) + 1] / 16;
            const bool white = v >= 128;
            const int e = v - (white ? 255 : 0);
            if (white)
                out[at + static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
            cur[static_cast<size_t>(x) + 2] += e * 7;
            next[static_cast<size_t>(x)] += e * 3;
            next[static_cast<size_t>(x) + 1] += e * 5;
            next[static_cast<size_t>(x) + 2] += e;
        }
        std::swap(cur, next);
    }
    return out;
}

bool ReadWbmpHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                    size_t* headerSize) {
    if (size < 4 || data[0] != 0 || data[1] != 0) return false;
    size_t pos = 2;
    if (!GetUintVar(data, size, &pos, width) || !GetUintVar(data, size, &pos, height)) return false;
    *headerSize = pos;
    // pos is at most size here, so the subtraction cannot wrap. Bytes after the pixels are
    // accepted, and headerSize is set even when the pixels are cut short.
    return size - pos >= ((static_cast<size_t>(*width) + 7) / 8) * *height;
}

}  // namespace wk
