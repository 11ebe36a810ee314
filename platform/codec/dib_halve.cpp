/*
 * Packs every other 3-byte pixel of a row into a tight output row. HalveBgrRow picks the path at
 * run time: on x86 with SSSE3, blocks go through byte shuffles and the plain loop finishes the
 * tail; elsewhere the plain loop does the whole row.
 */
#include "platform/codec/dib_halve.h"

#include <cstring>

namespace wk {
namespace {

// Four pixels from three 8-byte loads, out as 8 + 4 bytes; the rest one by one.
void HalvePlain(uint8_t* __restrict out, const uint8_t* __restrict in, int count) {
    int x = 0;
    for (; x + 4 <= count; x += 4, in += 24, out += 12) {
        uint64_t a, b, c;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + 8, 8);
        std::memcpy(&c, in + 16, 8);
        // The wanted pixels start at source bytes 0, 6, 12 and 18. With little-endian loads, p1
        // joins bytes 6 and 7 from a to byte 8 from b, and p2 is bytes 12 to 14. The shift by 48
        // drops p2's last byte from lo, so hi starts with it.
        const uint64_t p1 = a >> 48 | (b & 0xFFu) << 16;
        const uint64_t p2 = b >> 32 & 0xFFFFFFu;
        const uint64_t lo = (a & 0xFFFFFFu) | p1 << 24 | p2 << 48;
        const auto hi = static_cast<uint32_t>(p2 >> 16 | (c >> 16 & 0xFFFFFFu) << 8);
        std::memcpy(out, &lo, 8);
        std::memcpy(out + 8, &hi, 4);
    }
    for (; x < count; ++x, in += 6, out += 3) std::memcpy(out, in, 3);
}

#if defined(__x86_64__) || defined(__i386__)
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Sixteen pixels a step: each 16 output bytes come from 32 source bytes
// through one two-register byte shuffle.
__attribute__((target("ssse3"))) void HalveSsse3(uint8_t* __restrict out,
                                                 const uint8_t* __restrict in, int count) {
    int x = 0;
    for (; x + 16 <= count; x += 16, in += 96, out += 48) {
        Bytes16 a, b, c, d, e, f;
        std::memcpy(&a, in, 16);
        std::memcpy(&b, in + 16, 16);
        // Starts at 30, not 32: o1 needs source bytes 31 to 61, which must fit one 32-byte pair.
        // The last pair likewise starts at 62 and ends at 93, inside the 96-byte block.
        std::memcpy(&c, in + 30, 16);
        std::memcpy(&d, in + 46, 16);
        std::memcpy(&e, in + 62, 16);
        std::memcpy(&f, in + 78, 16);
        const Bytes16 o0 =
            __builtin_shufflevector(a, b, 0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24, 25, 26, 30);
        const Bytes16 o1 = __builtin_shufflevector(c, d, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24,
                                                   25, 26, 30, 31);
        const Bytes16 o2 = __builtin_shufflevector(e, f, 0, 4, 5, 6, 10, 11, 12, 16, 17, 18, 22, 23,
                                                   24, 28, 29, 30);
        std::memcpy(out, &o0, 16);
        std::memcpy(out + 16, &o1, 16);
        std::memcpy(out + 32, &o2, 16);
    }
    // At most 15 pixels remain, and both pointers already stand past the finished blocks.
    HalvePlain(out, in, count - x);
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void HalveBgrRow(uint8_t* out, const uint8_t* in, int count) {
#if defined(__x86_64__) || defined(__i386__)
    if (HaveSsse3()) return HalveSsse3(out, in, count);
#endif
    HalvePlain(out, in, count);
}

}  // namespace wk
