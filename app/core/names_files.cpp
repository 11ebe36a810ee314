// File helpers of names.h: text files read as one line, the run marker and
// the installer leftovers.
#include "app/core/globals.h"
#include "app/core/names.h"
#include "platform/system/file_ops.h"
#include "platform/system/files.h"

namespace wk {

namespace {

std::string RunMarkerPath() {
    return ExeDir + "/Run.wk";
}

}  // namespace

int ReadTextFileAsLine(const std::string& fileName, std::string& text) {
    std::string bytes;
    // A folder reads as an error (EISDIR), as a missing file does.
    if (ReadWholeFile(fileName, bytes) != 0) return -1;
    std::string joined;
    joined.reserve(bytes.size() + 1);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        if (end > start && bytes[end - 1] == '\r') --end;
        joined.append(bytes, start, end - start);
        joined.push_back(' ');
        start = next;
    }
    text += joined;
    return 0;
}

int SetRunMarker(bool create) {
    // Without a program folder the name would point at the root folder.
    if (ExeDir.empty()) return create ? -1 : 0;
    const std::string path = RunMarkerPath();
    if (!create) return RemoveFile(path) ? 1 : 0;
    return CreateEmptyFile(path, 0666) ? 0 : -1;
}

void DeleteSetupFiles(const std::string& folder) {
    if (folder.empty()) return;
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    for (const char* name : {"setup.exe", "setup.cab", "setup.inf", "setup.ini"})
        RemoveFile(dir + name);
}

}  // namespace wk
