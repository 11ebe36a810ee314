/*
 * Replaces, reads and cleans up files, and asks the system for free space and the program's own
 * path. A replacement is written beside its target under a name from TempPrefix, and
 * RemoveStaleTempFiles recognises leftovers by the same prefix, so the two must agree on the
 * pattern. A failure up to the rename removes the temporary file and leaves the target alone;
 * after the rename the call reports success whatever the folder sync does.
 */
#include "platform/system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/system/unique_fd.h"

namespace wk {
namespace {

std::string TempPrefix(const std::filesystem::path& file) {
    return "." + file.filename().string() + ".tmp-";
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    const auto dir = file.parent_path();
    // A bare name has no parent path; "." stands for the working folder, where an empty path could
    // not be opened.
    return dir.empty() ? std::filesystem::path(".") : dir;
}

bool Fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                           std::string* error, FileSync sync) {
    const auto dir = FolderOf(file);
    std::string tmp = (dir / (TempPrefix(file) + "XXXXXX")).string();
    // mkostemp fills in the six X's inside tmp, so from here on tmp is the real name. It lies in
    // the target's folder because rename cannot cross file systems.
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) return Fail(error, "cannot create a temporary file in " + dir.string(), errno);
    const auto abandon = [&](const std::string& what) {
        // Saved first, since closing and unlinking may change errno before Fail turns it into
        // text.
        const int err = errno;
        fd.reset();
        ::unlink(tmp.c_str());
        return Fail(error, what + " " + tmp, err);
    };
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
        return abandon("cannot set the mode of");
    if (!WriteAll(fd.get(), bytes)) return abandon("cannot write");
    // The data must reach the disk before the rename does, or a crash could leave the final name
    // with incomplete content.
    if (sync == FileSync::Durable && ::fsync(fd.get()) != 0) return abandon("cannot sync");
    if (!fd.Close()) return abandon("cannot close");
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(error, "cannot rename " + tmp + " to " + file.string(), err);
    }
    if (sync == FileSync::None) return true;
    // Makes the rename itself durable; some file systems refuse, which
    // leaves the new file in place all the same.
    UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d) ::fsync(d.get());
    return true;
}

void RemoveStaleTempFiles(const std::filesystem::path& file) {
    const std::string prefix = TempPrefix(file);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(file), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For a.ini the prefix .a.ini.tmp- has 11 characters, so just names of 17 that begin with
        // it are removed.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink(it->path().c_str());
    }
}

int ReadWholeFile(const std::filesystem::path& file, std::string& out) {
    out.clear();
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was read before the error stays in out.
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<size_t>(n));
    }
}

std::optional<uint64_t> FreeDiskSpace(const std::filesystem::path& folder, std::string* error) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) {
        Fail(error, "cannot read the free space of " + folder.string(), errno);
        return std::nullopt;
    }
    // 1000 free blocks of 4096 bytes give 4096000. Both factors are widened first so that the
    // product is taken in 64 bits.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::filesystem::path ProgramFile() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::filesystem::path ProgramDir() {
    return ProgramFile().parent_path();
}

}  // namespace wk
