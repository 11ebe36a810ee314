// wbmpconv -w WIDTH -h HEIGHT input.jpg output.wbmp
//
// Turns a JPEG picture into a black-and-white WBMP (type 0) of the given
// size for WAP phones: grey, scaled by area averaging, dithered by error
// diffusion. The output appears whole or not at all (it is written to a
// temporary name and renamed). Exit status 0 done, 2 bad arguments, 3 the
// input cannot be read (also: not a regular file, corrupt or cut short, or
// a picture larger than the program ever makes), 4 the output cannot be
// written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/jpeg_codec.h"
#include "platform/image/wbmp_codec.h"
#include "platform/system/files.h"

namespace {

constexpr long kMaxSide = 4096;
constexpr long kMaxInput = 64L * 1024 * 1024;

int Usage(const char* why) {
    std::fprintf(stderr, "wbmpconv: %s\nusage: wbmpconv -w WIDTH -h HEIGHT input.jpg output.wbmp\n",
                 why);
    return 2;
}

bool ParseSide(const char* s, long* v) {
    if (!*s || std::strlen(s) > 5) return false;
    *v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        *v = *v * 10 + (*p - '0');
    }
    return *v >= 1 && *v <= kMaxSide;
}

// Only a regular file is read: a FIFO or a device could block for ever or
// never end. Opening does not block, so a FIFO without a writer is refused.
bool ReadAll(const char* name, std::vector<uint8_t>* out, std::string* why) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        *why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        *why = "not a regular file";
    else if (st.st_size > kMaxInput)
        *why = "larger than 64 MiB";
    bool ok = why->empty();
    uint8_t buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<long>(out->size()) + n > kMaxInput) {
            *why = "larger than 64 MiB";
            ok = false;
        } else {
            out->insert(out->end(), buf, buf + n);
        }
    }
    ::close(fd);
    return ok;
}

// Area average of the source rectangle under each target pixel (the
// nearest pixel when enlarging).
std::vector<uint8_t> Scale(const wk::DecodedImage& src, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int64_t sw = src.width, sh = src.height;
    for (int y = 0; y < h; ++y) {
        const int64_t y0 = y * sh / h;
        const int64_t y1 = std::max<int64_t>(y0 + 1, (y + 1) * sh / h);
        for (int x = 0; x < w; ++x) {
            const int64_t x0 = x * sw / w;
            const int64_t x1 = std::max<int64_t>(x0 + 1, (x + 1) * sw / w);
            uint64_t sum = 0;
            for (int64_t yy = y0; yy < y1; ++yy) {
                const uint8_t* row = src.pixels.data() + yy * sw;
                for (int64_t xx = x0; xx < x1; ++xx) sum += row[xx];
            }
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(sum / static_cast<uint64_t>((y1 - y0) * (x1 - x0)));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    long width = 0, height = 0;
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        const bool isW = std::strcmp(argv[i], "-w") == 0;
        if (isW || std::strcmp(argv[i], "-h") == 0) {
            if (i + 1 >= argc || !ParseSide(argv[i + 1], isW ? &width : &height))
                return Usage("width and height must be 1 to 4096");
            ++i;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (width == 0 || height == 0 || names.size() != 2) return Usage("bad arguments");

    std::vector<uint8_t> jpeg;
    wk::DecodedImage image;
    std::string error;
    if (!ReadAll(names[0], &jpeg, &error)) {
        std::fprintf(stderr, "wbmpconv: cannot read %s: %s\n", names[0], error.c_str());
        return 3;
    }
    if (!wk::DecodeJpeg(jpeg.data(), jpeg.size(), true, &image, static_cast<int32_t>(width),
                        static_cast<int32_t>(height), &error)) {
        std::fprintf(stderr, "wbmpconv: %s: %s\n", names[0], error.c_str());
        return 3;
    }
    const std::vector<uint8_t> gray =
        Scale(image, static_cast<int>(width), static_cast<int>(height));
    const std::vector<uint8_t> wbmp =
        wk::EncodeWbmp(gray.data(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                       static_cast<ptrdiff_t>(width));
    const std::string_view bytes(reinterpret_cast<const char*>(wbmp.data()), wbmp.size());
    if (!wk::ReplaceFileAtomically(names[1], bytes, 0644, &error, wk::FileSync::None)) {
        std::fprintf(stderr, "wbmpconv: %s: %s\n", names[1], error.c_str());
        return 4;
    }
    return 0;
}
