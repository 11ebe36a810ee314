// Main of the program that runs inside the test machine. Its GoogleTest
// report goes to the serial console, where the host reads it.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The console is a serial line: no colours, and every line out at once.
    ::testing::GTEST_FLAG(color) = "no";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RUN_ALL_TESTS();
}
