#pragma once
// File helpers on POSIX calls.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wk {

// Replaces file with bytes so that a reader (another thread, process or a
// viewer) sees either the old or the new content, and a crash leaves one of
// the two: the bytes go to a temporary file in the same folder, which is
// fsync'd, given mode and renamed over file; then the folder is fsync'd.
// On failure the previous file stays and *error says why.
// Pictures rewritten every second or so need no sync: FileSync::None keeps
// the replacement atomic for readers without the cost of reaching the disk.
enum class FileSync { Durable, None };
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           unsigned mode = 0644, std::string* error = nullptr,
                           FileSync sync = FileSync::Durable);

// Removes temporary files that ReplaceFileAtomically left for file when a
// process died mid-write. Only for callers that hold a lock every writer of
// file takes, since a live writer's temporary file looks the same.
void RemoveStaleTempFiles(const std::filesystem::path& file);

// Reads a whole file. 0 on success, else the errno value (ENOENT: missing).
int ReadWholeFile(const std::filesystem::path& file, std::string& out);

// Bytes free for an unprivileged user on the file system of folder (statvfs
// on the folder itself). Empty when it cannot be read, never a made-up 0.
std::optional<uint64_t> FreeDiskSpace(const std::filesystem::path& folder,
                                      std::string* error = nullptr);

// The running program's own file and its folder.
std::filesystem::path ProgramFile();
std::filesystem::path ProgramDir();

}  // namespace wk
