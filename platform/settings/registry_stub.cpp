/*
 * Holds the store's path in a global and returns it as set.
 */
#include "platform/settings/registry.h"
namespace wk {
namespace { std::filesystem::path g_file; }
void SetSettingsFile(const std::filesystem::path& file) { g_file = file; }
std::filesystem::path SettingsFile() { return g_file; }
}  // namespace wk
