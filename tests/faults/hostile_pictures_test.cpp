// Pictures made to hurt: a header that claims 60000 x 60000 pixels, a file
// cut short, a FIFO in place of a file. The converter is run as the program
// runs it, without an address-space limit, and its peak memory is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/jpeg_codec.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small grey picture as libjpeg writes it, progressive or baseline.
std::string SmallJpeg(bool progressive, int side = 32) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, which is acceptable for input built
    // here, and it has to be in place before the compressor is created.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // A null buffer and zero size make libjpeg allocate and grow the memory itself; it belongs to
    // the caller, so it is copied out and freed at the end.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(side);
    c.image_height = static_cast<JDIMENSION>(side);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    // Defaults depend on the input colour space, so that is set first, and they would overwrite a
    // progressive script chosen earlier.
    jpeg_set_defaults(&c);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(side));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < side; ++x)
            row[static_cast<size_t>(x)] =
                static_cast<unsigned char>((x * 7 + c.next_scanline * 3) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    free(mem);
    return out;
}

// The same picture whose frame header claims another size.
std::string WithClaimedSize(std::string jpeg, uint16_t w, uint16_t h) {
    // Finds FF C0 (baseline) or FF C2 (progressive). Two length bytes and one precision byte
    // follow the marker, so the height starts at i + 5 and the width at i + 7, high byte first:
    // 60000 is EA 60. The scan data stays that of the small picture, and the bound keeps i + 8
    // inside the string.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The outcome of one child. ended stays false when it was killed at the deadline or did not start;
// peakKb is the kernel's ru_maxrss, in KiB on Linux.
struct ChildRun {
    bool ended = false;
    int status = -1;
    long peakKb = 0;
    std::string err;
};

// Runs the converter with a deadline; a converter still running then is
// killed and reported as not ended.
ChildRun Convert(const fs::path& dir, const std::string& input,
                 std::chrono::seconds deadline = 30s) {
    const std::string errFile = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The child alone changes directory, so a relative input and out.wbmp are looked up in dir
    // while the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const char* argv[] = {WK_WBMPCONV, "-w", "96", "-h", "64", input.c_str(), "out.wbmp", nullptr};
    pid_t pid = 0;
    ChildRun r;
    const int rc =
        posix_spawn(&pid, WK_WBMPCONV, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start the converter";
        return r;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    rusage usage{};
    for (;;) {
        // wait4 also returns this one child's resource usage; the getrusage total for children
        // would keep the highest peak of earlier runs.
        const pid_t got = wait4(pid, &r.status, WNOHANG, &usage);
        if (got == pid) {
            r.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            // Killed and then waited for without WNOHANG, so no zombie is left; ended stays false.
            kill(pid, SIGKILL);
            wait4(pid, &r.status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(10ms);  // polling the child's end, bounded by the deadline
    }
    r.peakKb = usage.ru_maxrss;
    r.err = test::ReadFileBytes(errFile);
    return r;
}

// A child ended by a signal gives -1, as does the initial status, so a crash cannot pass for an
// expected 0 or 3.
int ExitCode(const ChildRun& r) {
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

TEST(HostilePictures, TheConverterRefusesThemBeforeAnyLargeAllocationAndWritesNothing) {
    const std::string good = SmallJpeg(true);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // in the converter's message
    };
    const Case cases[] = {
        {"a progressive header claiming 60000 x 60000", WithClaimedSize(good, 60000, 60000),
         "60000x60000"},
        {"a baseline header claiming 60000 x 60000",
         WithClaimedSize(SmallJpeg(false), 60000, 60000), "60000x60000"},
        {"a progressive header claiming one side too many", WithClaimedSize(good, 16385, 16),
         "16385x16"},
        {"a file cut in its scans", good.substr(0, good.size() * 2 / 3), ""},
        {"a file cut before its end marker", good.substr(0, good.size() - 2), ""},
        {"garbage in the scan data",
         good.substr(0, good.size() / 2) + std::string(64, '\xFF') + good.substr(good.size() / 2),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so files of an earlier run cannot hide or fake a
        // result.
        test::TempDir dir;
        test::WriteFileBytes(dir.path() / "in.jpg", c.bytes);
        const ChildRun r = Convert(dir.path(), "in.jpg");
        ASSERT_TRUE(r.ended) << "the converter did not end";
        EXPECT_EQ(ExitCode(r), 3) << r.err;
        // 60000 x 60000 at one byte a pixel is 3.6 GB, so a converter that filled a buffer of the
        // claimed size would pass far beyond 100 MiB.
        EXPECT_LT(r.peakKb, 100 * 1024) << "peak memory in KiB";
        EXPECT_NE(r.err.find("in.jpg"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.wbmp"));
        // Covers temporary names as well: a half-written output left under another name fails too.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_TRUE(e.path().filename() == "in.jpg" || e.path().filename() == "stderr.txt")
                << e.path();
    }
    // The untouched picture converts: the refusals are the attack's, not the format's.
    test::TempDir dir;
    test::WriteFileBytes(dir.path() / "in.jpg", good);
    const ChildRun r = Convert(dir.path(), "in.jpg");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(ExitCode(r), 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "out.wbmp"));
    // An extra check where the tool is installed: it has to read the result, and P4 is the
    // signature of a raw PBM.
    if (test::HaveProgram("wbmptopbm")) {
        int rc = -1;
        const std::string pbm = test::RunCommand(
            "wbmptopbm " + (dir.path() / "out.wbmp").string() + " 2>/dev/null | head -c 2", &rc);
        EXPECT_EQ(pbm, "P4");
    }
}

TEST(HostilePictures, TheConverterReadsOnlyARegularFile) {
    test::TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here;
    // /dev/zero never ends. The 10 s deadline below turns a hang into a failure.
    ASSERT_EQ(mkfifo((dir.path() / "in.jpg").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.jpg");
    for (const char* input : {"in.jpg", "folder.jpg", "/dev/zero"}) {
        SCOPED_TRACE(input);
        const ChildRun r = Convert(dir.path(), input, 10s);
        ASSERT_TRUE(r.ended) << "the converter blocked";
        EXPECT_EQ(ExitCode(r), 3) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.wbmp"));
    }
}

TEST(HostilePictures, TheDecoderRefusesOversizedCorruptAndCutPictures) {
    const std::string good = SmallJpeg(true);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // nullptr: it decodes
    };
    const Case cases[] = {
        {"whole", good, nullptr},
        {"one pixel over the largest side",
         WithClaimedSize(good, static_cast<uint16_t>(kMaxPictureSide + 1), 32), "more than"},
        {"claiming 60000 x 60000", WithClaimedSize(good, 60000, 60000), "60000x60000"},
        {"cut short", good.substr(0, good.size() / 2), "Premature end"},
        {"no end marker", good.substr(0, good.size() - 2), "Premature end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        std::string error;
        // Runs inside the test process. libjpeg by itself treats a missing end as a warning and
        // makes up an end marker; here it has to come back as a failure with that text.
        const bool ok = DecodeJpeg(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                   true, &image, 0, 0, &error);
        ASSERT_EQ(ok, c.why == nullptr) << error;
        if (c.why) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        } else {
            EXPECT_EQ(image.width, 32);
            // One byte a pixel: 32 x 32 gives 1024.
            EXPECT_EQ(image.pixels.size(), 32u * 32u);
        }
    }
}

}  // namespace
}  // namespace wk
