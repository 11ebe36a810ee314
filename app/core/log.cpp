#include "app/core/log.h"

#include <cerrno>
#include <string>

#include "app/core/globals.h"
#include "app/core/locks.h"
#include "app/core/system.h"
#include "platform/system/diagnostics.h"
#include "platform/system/file_ops.h"
#include "platform/text/control_chars.h"
#include "platform/text/encoding.h"

namespace wk {
namespace {

// The platform layer's messages (a broken settings file, a failed save)
// become log lines with their date.
void LogPlatformMessage(std::string_view message) {
    WriteLog(NowText() + std::string(message));
}

[[maybe_unused]] const bool kPlatformMessagesLogged =
    (SetDiagnosticSink(&LogPlatformMessage), true);

}  // namespace

void WriteLog(std::string_view line) {
    try {
        // Converted before the lock: the lock covers the file operations only.
        // A log line is one line: a line break in a stored value or a
        // server's reply is written as "\r\n", never as a new line.
        std::string bytes = FromUtf8(EscapeControlChars(line), Encoding::Windows1250);
        bytes += "\r\n";
        std::lock_guard lock(LogLock);
        const std::string& file = LogFileName;
        if (file.empty()) return;
        if (GetFileSize64(file) > LogMaxSize) RemoveFile(file);
        // The log names users, hosts, the alarm address and phone number:
        // for the owner alone, like the settings file, whatever the umask
        // (and also when an older run left it readable to others). Appended:
        // the line goes at the end even when someone else appended.
        AppendToFile(file, bytes, 0600, true);
    } catch (...) {
        // A line that cannot be written is lost; the caller goes on.
    }
}

}  // namespace wk
