#pragma once
// Small file operations the program's areas need, on POSIX calls.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/unique_fd.h"

namespace wk {

enum class FileKind { Regular, Folder, Link, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    int64_t size = 0;
    std::time_t modified = 0;
};

// The status of name (of a link itself when followLinks is false). Empty
// when it cannot be read; *errorCode (if given) is the errno value then.
std::optional<FileStatus> StatFile(const std::string& name, bool followLinks,
                                   int* errorCode = nullptr);

// The entry names of folder, "." and ".." left out; empty when unreadable.
std::vector<std::string> ListFolder(const std::string& folder);

// Removes a file (not a folder). False when it was not removed.
bool RemoveFile(const std::string& name);

// Creates name empty (or truncates it). False when it could not be made or
// closed.
bool CreateEmptyFile(const std::string& name, unsigned mode = 0666);

// Appends bytes at the end of name, creating it with mode when missing; the
// end is the end at the time of the write, even when another writer appended.
// With restrictToMode, permission bits beyond mode are taken from a file that
// already had them (an older file left readable to others).
bool AppendToFile(const std::string& name, std::string_view bytes, unsigned mode = 0644,
                  bool restrictToMode = false);

// A new file of that name for the owner alone: whatever had the name goes
// first, and the file is made exclusively, never through a link. Invalid
// when it could not be made.
UniqueFd CreateFreshPrivateFile(const std::string& name);

// Writes all bytes to fd (again after a signal). False on a failed write.
bool WriteAll(int fd, const void* data, size_t size);

// The folder exists as a real folder of this user's that nobody else may
// enter (made 0700, or tightened to it); false for a link, a folder owned by
// someone else, or one that cannot be made.
bool MakePrivateFolder(const std::string& dir);

// chmod; 0, or the negative errno value.
int SetFileMode(const std::string& name, unsigned mode);

// Overwrites bytes at offset in an existing file (nothing is created).
bool OverwriteAt(const std::string& name, int64_t offset, std::string_view bytes);

}  // namespace wk
