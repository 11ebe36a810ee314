/*
 * Counts this process's threads by listing /proc/self/task, where Linux keeps one entry for each
 * live thread.
 */
#include "tests/support/threads.h"

#include <filesystem>
#include <mutex>
#include <thread>

namespace wk::test {

int ThreadCount() {
    static std::once_flag first;
    std::call_once(first, [] { std::thread([] {}).join(); });
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace wk::test
