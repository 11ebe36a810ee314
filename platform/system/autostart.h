#pragma once
// Start with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop (default ~/.config/autostart).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wk {

std::filesystem::path AutostartFolder();
std::filesystem::path AutostartEntryFile(const std::string& entryName);

// The Exec value that starts argv[0] with the other arguments, quoted by the
// Desktop Entry rules: the program always in double quotes, other arguments
// only when they hold a reserved character; inside quotes " ` $ \ get a
// backslash, backslashes are then doubled for the string value, % becomes
// %%. Empty when an argument cannot be written (control characters, bytes
// that are not UTF-8).
std::optional<std::string> DesktopExecValue(const std::vector<std::string>& argv);

// Writes (replaces) the entry, creating the folder when missing.
bool WriteAutostartEntry(const std::string& entryName, const std::string& displayName,
                         const std::vector<std::string>& argv, std::string* error = nullptr);
// Removes the entry; a missing entry is success.
bool RemoveAutostartEntry(const std::string& entryName, std::string* error = nullptr);

}  // namespace wk
