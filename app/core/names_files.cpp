// File helpers of names.h: text files read as one line, the run marker and
// the installer leftovers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/core/globals.h"
#include "app/core/names.h"

namespace wk {

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now so a failed close can be seen.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // a folder gives EISDIR here
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
}

std::string RunMarkerPath() {
    return ExeDir + "/Run.wk";
}

}  // namespace

int ReadTextFileAsLine(const std::string& fileName, std::string& text) {
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) return -1;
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
    if (!create) return ::unlink(path.c_str()) == 0 ? 1 : 0;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return -1;
    return fd.close() ? 0 : -1;
}

void DeleteSetupFiles(const std::string& folder) {
    if (folder.empty()) return;
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    for (const char* name : {"setup.exe", "setup.cab", "setup.inf", "setup.ini"})
        ::unlink((dir + name).c_str());
}

}  // namespace wk
