/*
 * Builds the text of a desktop entry from a program's argument list and puts it into, or takes it
 * out of, the session's autostart folder. Writing checks and encodes everything before it touches
 * the disk, then makes the folder and hands the finished text to ReplaceFileAtomically. Writing
 * and removing both get the path from AutostartEntryFile, so an entry is found again only under
 * the same entryName and environment.
 */
#include "platform/system/autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/system/files.h"
#include "platform/text/utf8.h"

namespace wk {
namespace {

// A line break in an argument would end the Exec line and start another key, so control bytes are
// refused rather than escaped. An empty text passes.
bool Writable(std::string_view s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return IsValidUtf8(s);
}

// The string-value escapes of a desktop file, for keys such as Name.
std::string EscapeString(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Two layers, in this order: quoting first, then the string escapes on the result. a$b is quoted
// as "a\$b" and leaves as "a\\$b"; 50% holds no reserved character and leaves as 50%% without
// quotes.
std::string ExecArgument(std::string_view arg, bool alwaysQuote) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument needs the quotes, or it would vanish between two blanks.
    const bool quote = alwaysQuote || arg.empty() || arg.find_first_of(kReserved) != arg.npos;
    std::string out;
    if (quote) out += '"';
    for (const char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return EscapeString(out);
}

}  // namespace

std::filesystem::path AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value counts as unset, and HOME is tried next.
    if (config && config[0] == '/') return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir;
    return std::filesystem::path(base) / ".config" / "autostart";
}

std::filesystem::path AutostartEntryFile(const std::string& entryName) {
    return AutostartFolder() / (entryName + ".desktop");
}

std::optional<std::string> DesktopExecValue(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (!Writable(argv[i])) return std::nullopt;
        if (i) out += ' ';
        out += ExecArgument(argv[i], i == 0);
    }
    return out;
}

bool WriteAutostartEntry(const std::string& entryName, const std::string& displayName,
                         const std::vector<std::string>& argv, std::string* error) {
    const auto exec = DesktopExecValue(argv);
    if (!exec || !Writable(displayName)) {
        if (error) *error = "the command cannot be written into a desktop entry";
        return false;
    }
    const auto folder = AutostartFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        EscapeString(displayName) +
        "\n"
        "Exec=" +
        *exec +
        "\n"
        "Terminal=false\n";
    return ReplaceFileAtomically(AutostartEntryFile(entryName), text, 0644, error);
}

bool RemoveAutostartEntry(const std::string& entryName, std::string* error) {
    const auto file = AutostartEntryFile(entryName);
    // ENOENT also covers a missing autostart folder.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return true;
    if (error) *error = "cannot remove " + file.string() + ": " + std::strerror(errno);
    return false;
}

}  // namespace wk
