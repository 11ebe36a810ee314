/*
 * Picks the store path afresh on each call, so a later override or environment change takes
 * effect; an empty override or an empty variable falls through to the next source.
 */
#include <cstdlib>
#include <mutex>

#include "platform/settings/registry.h"
#include "platform/system/files.h"

namespace wk {
namespace {
std::mutex g_mutex;
std::filesystem::path g_file;
}  // namespace

void SetSettingsFile(const std::filesystem::path& file) {
    std::lock_guard lock(g_mutex);
    g_file = file;
}

std::filesystem::path SettingsFile() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_file.empty()) return g_file;
    }
    const char* env = std::getenv("WK_SETTINGS_FILE");
    if (env && *env) return env;
    return ProgramDir() / "Rejestr.wk";
}

}  // namespace wk
