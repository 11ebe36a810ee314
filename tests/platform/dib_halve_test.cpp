// Halving a 24-bit row: every count, so both the wide steps and the pixels
// left after them are checked, and nothing past the row's end is written.
#include "platform/codec/dib_halve.h"

#include <gtest/gtest.h>

#include <vector>

namespace wk {
namespace {

TEST(HalveBgrRow, TakesEveryOtherPixelAtEveryCount) {
    for (int count = 0; count <= 70; ++count) {
        std::vector<uint8_t> in(static_cast<size_t>(count) * 6);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> out(static_cast<size_t>(count) * 3 + 16, 0xEE);
        HalveBgrRow(out.data(), in.data(), count);
        int wrong = 0;
        for (int x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c)
                if (out[static_cast<size_t>(3 * x + c)] != in[static_cast<size_t>(6 * x + c)])
                    ++wrong;
        EXPECT_EQ(wrong, 0) << count;
        for (size_t i = static_cast<size_t>(count) * 3; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE) << count << " wrote past the row at " << i;
    }
}

}  // namespace
}  // namespace wk
