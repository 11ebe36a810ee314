/*
 * Wraps POSIX calls and short sequences of them, turning a failure into false, an empty result or
 * an invalid descriptor; StatFile and SetFileMode also pass the errno value on. No state is kept
 * between calls. Files are opened with O_CLOEXEC, so a program started meanwhile does not inherit
 * them.
 */
#include "platform/system/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/unique_fd.h"

namespace wk {

std::optional<FileStatus> StatFile(const std::string& name, bool followLinks, int* errorCode) {
    struct stat st {};
    const int rc = followLinks ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
    if (rc != 0) {
        if (errorCode) *errorCode = errno;
        return std::nullopt;
    }
    FileStatus s;
    s.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
             : S_ISDIR(st.st_mode) ? FileKind::Folder
             : S_ISLNK(st.st_mode) ? FileKind::Link
                                   : FileKind::Other;
    s.size = static_cast<int64_t>(st.st_size);
    s.modified = st.st_mtime;
    return s;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
        }
        ::closedir(d);
    }
    return names;
}

bool RemoveFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

bool CreateEmptyFile(const std::string& name, unsigned mode) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

bool AppendToFile(const std::string& name, std::string_view bytes, unsigned mode,
                  bool restrictToMode) {
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
    if (!fd) return false;
    struct stat st;
    // A file of 0644 with mode 0600 has 0044 beyond it and is set to 0600; one of 0600 with mode
    // 0644 has nothing beyond it and keeps its mode.
    if (restrictToMode && ::fstat(fd.get(), &st) == 0 && (st.st_mode & 0777 & ~mode) != 0)
        ::fchmod(fd.get(), mode & 0777);
    while (!bytes.empty()) {
        // O_APPEND finds the end anew for each write, so when one call writes only a part, another
        // writer's bytes can land between the parts.
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool OverwriteAt(const std::string& name, int64_t offset, std::string_view bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure, though the bytes it wrote stay in the file.
    const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                    static_cast<ssize_t>(bytes.size());
    // close comes first in the test so that the descriptor is released after a failed write too.
    return ::close(fd) == 0 && ok;
}

UniqueFd CreateFreshPrivateFile(const std::string& name) {
    ::unlink(name.c_str());
    // O_EXCL makes the open fail if another process takes the name after the unlink.
    return UniqueFd(
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool MakePrivateFolder(const std::string& dir) {
    // EEXIST says only that something has the name; lstat then looks at a link itself, which fails
    // the folder test.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // 0750 has 0050 for group and others and is tightened; 0500 has nothing there and stays.
    return (st.st_mode & 0077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

int SetFileMode(const std::string& name, unsigned mode) {
    return ::chmod(name.c_str(), mode) == 0 ? 0 : -errno;
}

}  // namespace wk
