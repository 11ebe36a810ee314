#include "platform/system/network.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wk {
namespace {

// The list of a private network namespace is tested with GetLocalIPList.
TEST(LocalIPv4Addresses, GivesDottedAddressesWithoutLoopback) {
    for (const auto& a : LocalIPv4Addresses()) {
        EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 3) << a;
        EXPECT_NE(a.rfind("127.", 0), 0u) << a;
    }
}

}  // namespace
}  // namespace wk
