#pragma once
// Writing a file that others may be reading: the bytes go to a temporary
// file in the same folder, which is then renamed over the target, so a
// reader sees the old file or the new one, never part of one. On failure
// the old file stays and the temporary one is removed.
#include <cstddef>
#include <string>

namespace wk {

bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);

}  // namespace wk
