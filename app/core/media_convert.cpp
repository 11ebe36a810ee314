// Starting the WBMP converter: an argument vector, the working folder set
// for the child alone, and a reaper so no child is left a zombie.
#include <condition_variable>
#include <memory>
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

// How one child ended, written by its reaper under g_childMutex.
struct ChildEnd {
    bool ended = false;
    int status = 0;
};

// The base name comes from a viewer's request: it must stay a plain name in
// the WAP folder and must not read as an option.
bool PlainBaseName(const std::string& s) {
    return !s.empty() && s[0] != '-' && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos && s != "." && s != "..";
}

}  // namespace

namespace {

int StartConverter(const std::string& baseName, int width, int height,
                   const std::shared_ptr<ChildEnd>& end) {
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
            [end](int status) {
                std::lock_guard lock(g_childMutex);
                --g_children;
                end->ended = true;
                end->status = status;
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

}  // namespace

int ConvertJpgToWbmp(const std::string& baseName, int width, int height) {
    try {
        return StartConverter(baseName, width, height, std::make_shared<ChildEnd>());
    } catch (...) {
        return -1;
    }
}

int RunConverter(const std::string& baseName, int width, int height,
                 std::chrono::milliseconds timeout) {
    std::shared_ptr<ChildEnd> end;
    try {
        end = std::make_shared<ChildEnd>();
    } catch (...) {
        return -1;
    }
    if (const int r = StartConverter(baseName, width, height, end); r != 0) return r;
    std::unique_lock lock(g_childMutex);
    if (!g_childEnded.wait_for(lock, timeout, [&] { return end->ended; })) return -3;
    return ExitedWithSuccess(end->status) ? 0 : -4;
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
