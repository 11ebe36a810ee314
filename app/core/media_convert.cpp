// Starting the WBMP converter: an argument vector, the working folder set
// for the child alone, and a reaper so no child is left a zombie.
#include <condition_variable>
#include <mutex>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "platform/system/file_ops.h"
#include "platform/system/process.h"

namespace wk {
namespace {

std::mutex g_childMutex;
std::condition_variable g_childEnded;
int g_children = 0;

// The base name comes from a viewer's request: it must stay a plain name in
// the WAP folder and must not read as an option.
bool PlainBaseName(const std::string& s) {
    return !s.empty() && s[0] != '-' && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos && s != "." && s != "..";
}

}  // namespace

int ConvertJpgToWbmp(const std::string& baseName, int width, int height) {
    const std::string program = ConverterDir + "wbmpconv.exe";
    const auto st = StatFile(program, true);
    if (!st || st->kind != FileKind::Regular) return -2;
    if (!PlainBaseName(baseName) || width < 1 || height < 1) return -1;
    const std::string w = std::to_string(width), h = std::to_string(height);
    try {
        {
            std::lock_guard lock(g_childMutex);
            ++g_children;
        }
        const bool started = SpawnDetached(
            program, {program, "-w", w, "-h", h, baseName + ".jpg", baseName + ".wbmp"}, WapDir,
            [](int) {
                std::lock_guard lock(g_childMutex);
                --g_children;
                g_childEnded.notify_all();
            });
        if (!started) {
            std::lock_guard lock(g_childMutex);
            --g_children;
            return -1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

int RunningConverters() {
    std::lock_guard lock(g_childMutex);
    return g_children;
}

bool WaitForConverters(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_childMutex);
    return g_childEnded.wait_for(lock, timeout, [] { return g_children == 0; });
}

}  // namespace wk
