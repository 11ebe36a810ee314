#include "app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/core/globals.h"
#include "app/core/locks.h"
#include "app/core/system.h"
#include "platform/system/diagnostics.h"
#include "platform/system/unique_fd.h"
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
        std::string bytes = FromUtf8(line, Encoding::Windows1250);
        bytes += "\r\n";
        std::lock_guard lock(LogLock);
        const std::string& file = LogFileName;
        if (file.empty()) return;
        if (GetFileSize64(file) > LogMaxSize) ::unlink(file.c_str());
        // The log names users, hosts, the alarm address and phone number:
        // for the owner alone, like the settings file, whatever the umask
        // (and also when an older run left it readable to others).
        UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        if (!fd) return;
        struct stat st;
        if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
        // O_APPEND puts the line at the end even when someone else appended.
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            rest.remove_prefix(static_cast<size_t>(n));
        }
    } catch (...) {
        // A line that cannot be written is lost; the caller goes on.
    }
}

}  // namespace wk
