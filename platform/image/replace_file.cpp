/*
 * Writes all bytes to a temporary file beside the target, closes it and then renames it; each step
 * that fails after the creation unlinks the temporary file before returning.
 */
#include "platform/image/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wk {

bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         std::string* error) {
    auto fail = [&](const char* what, int err) {
        if (error) *error = std::string(what) + ": " + std::strerror(err);
        return false;
    };
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return fail("no file name", EINVAL);
    // A dot name with a ".tmp" end, so no listing of pictures or clips sees it.
    std::string tmp = dir + "." + base + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp"; the six X before it are replaced in tmp itself, which the
    // later calls use as the name.
    const int fd = mkostemps(tmp.data(), 4, O_CLOEXEC);
    if (fd < 0) return fail("create", errno);
    // mkostemps creates the file with mode 0600, which would shut out other users' readers after
    // the rename.
    fchmod(fd, 0644);
    const auto* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first because close and unlink may overwrite it.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail("write", err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so the rename waits for its result.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail("close", err);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail("rename", err);
    }
    return true;
}

}  // namespace wk
