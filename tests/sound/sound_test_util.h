#pragma once
// Measuring sounds in tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/pcm.h"

namespace wk::test {

inline std::vector<int16_t> Channel(const PcmSound& s, int ch) {
    std::vector<int16_t> out;
    const size_t n = static_cast<size_t>(s.format.channels);
    for (size_t i = static_cast<size_t>(ch); i < s.samples.size(); i += n)
        out.push_back(s.samples[i]);
    return out;
}

// Sign changes of one channel, zeros skipped: twice the frequency per second.
inline int ZeroCrossings(const PcmSound& s, int ch) {
    int count = 0, last = 0;
    for (int16_t v : Channel(s, ch)) {
        const int sign = v > 0 ? 1 : (v < 0 ? -1 : 0);
        if (sign != 0 && last != 0 && sign != last) ++count;
        if (sign != 0) last = sign;
    }
    return count;
}

}  // namespace wk::test
