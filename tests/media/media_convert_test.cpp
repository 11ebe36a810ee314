// The WBMP converter: our own program started the way the program starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "platform/image/wbmp_codec.h"
#include "tests/media/media_test_util.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A failed getcwd gives an empty string, so it also shows up as a difference when two results are
// compared.
std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

class Converter : public test::ExeDirFixture {
  protected:
    void InstallReal() { fs::copy_file(WK_WBMPCONV, ConverterDir + "wbmpconv.exe"); }
    // A stand-in that records its arguments and working folder.
    void InstallRecorder() {
        // The converter's arguments are -w, width, -h, height, input, output, so $6 is the output
        // name. That name is relative, so the .args file lands in whatever folder the child was
        // started in and its place is evidence too.
        const std::string script = ConverterDir + "wbmpconv.exe";
        test::WriteFileBytes(
            script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$6.args\"\n");
        chmod(script.c_str(), 0755);
    }
    std::string Wap(const std::string& name) { return WapDir + name; }
};

TEST_F(Converter, RealConverterWritesAWbmpOfTheRequestedSize) {
    if (!test::HaveProgram("wbmptopbm") || !test::HaveProgram("pnmfile"))
        GTEST_SKIP() << "netpbm missing";
    InstallReal();
    ASSERT_EQ(SaveJpegFile(test::TestPicture().View(), Wap("1x96x64.jpg"), 60), 0);
    const std::string home = Cwd();
    ASSERT_EQ(ConvertJpgToWbmp("1x96x64", 96, 64), 0);
    EXPECT_EQ(Cwd(), home);
    // A return of 0 from ConvertJpgToWbmp means the converter was started, not that it has
    // finished, so the output may be read only after this wait.
    ASSERT_TRUE(WaitForConverters(seconds(10)));
    int rc = 0;
    const std::string info =
        test::RunCommand("wbmptopbm " + test::Quote(Wap("1x96x64.wbmp")) + " | pnmfile", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(info.find("PBM raw, 96 by 64"), std::string::npos) << info;
    // The bars are neither all black nor all white after dithering.
    const std::string w = test::ReadFileBytes(Wap("1x96x64.wbmp"));
    // 96 and 64 are both below 128 and take one header byte each, so the pixels begin at offset 4.
    // A byte of 0xFF or 0 is eight equal pixels; if the two counts do not add up to the data size,
    // at least one byte mixes black and white.
    const size_t ones = std::count_if(w.begin() + 4, w.end(), [](char c) { return c == '\xFF'; });
    const size_t zeros = std::count(w.begin() + 4, w.end(), '\0');
    EXPECT_LT(ones + zeros, w.size() - 4);
}

TEST_F(Converter, StartsByArgumentVectorInTheWapFolderOnly) {
    InstallRecorder();
    const std::string home = Cwd();
    ASSERT_EQ(ConvertJpgToWbmp("1x96x64x50", 96, 64), 0);
    ASSERT_TRUE(WaitForConverters(seconds(10)));
    EXPECT_EQ(Cwd(), home);
    const std::string args = test::ReadFileBytes(Wap("1x96x64x50.wbmp.args"));
    EXPECT_EQ(args, fs::canonical(WapDir).string() +
                        "\n[-w]\n[96]\n[-h]\n[64]\n[1x96x64x50.jpg]\n[1x96x64x50.wbmp]\n");
    // Blanks and shell signs reach the program as one plain argument.
    ASSERT_EQ(ConvertJpgToWbmp("a b;$(touch x)", 8, 8), 0);
    ASSERT_TRUE(WaitForConverters(seconds(10)));
    EXPECT_NE(test::ReadFileBytes(Wap("a b;$(touch x).wbmp.args")).find("[a b;$(touch x).jpg]"),
              std::string::npos);
    // A shell would have run the touch in the child's working folder, the WAP folder, so a file
    // named x there would betray one.
    EXPECT_FALSE(fs::exists(Wap("x")));
}

TEST_F(Converter, TwoThreadsConvertingNeverMoveTheCurrentFolder) {
    InstallRecorder();
    const std::string home = Cwd();
    std::atomic<bool> done{false};
    std::atomic<int> moved{0};
    // The current folder belongs to the whole process, so a chdir in either converting thread
    // would be visible here, even one that is undone at once if a sample falls in between. The
    // flag is set after the final wait, so the watch spans both the starts and the runs.
    std::thread watcher([&] {
        while (!done)
            if (Cwd() != home) ++moved;
    });
    auto convert = [&](int camera) {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(ConvertJpgToWbmp(std::to_string(camera) + "x" + std::to_string(i), 96, 64),
                      0);
    };
    std::thread a(convert, 1), b(convert, 2);
    a.join();
    b.join();
    ASSERT_TRUE(WaitForConverters(seconds(20)));
    done = true;
    watcher.join();
    EXPECT_EQ(moved, 0);
    // Both threads used 20 names of their own, so 40 separate argument files must exist; a lost
    // start or a wrong folder leaves a gap.
    for (int camera : {1, 2})
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(
                fs::exists(Wap(std::to_string(camera) + "x" + std::to_string(i) + ".wbmp.args")));
    EXPECT_EQ(RunningConverters(), 0);
}

// The result tells the cases apart: -2 for a converter that is not installed, -1 for a request
// that is refused or a child that cannot start. The -2 check must come before InstallRecorder.
TEST_F(Converter, MissingConverterAndBadRequestsStartNothing) {
    const std::string home = Cwd();
    EXPECT_EQ(ConvertJpgToWbmp("1x96x64", 96, 64), -2);
    EXPECT_EQ(Cwd(), home);
    InstallRecorder();
    // These names would be empty, lead out of the folder or begin like an option: "-w" would reach
    // the converter as "-w.jpg".
    for (const char* bad : {"", "../up", "a/b", "-w", ".."})
        EXPECT_EQ(ConvertJpgToWbmp(bad, 96, 64), -1) << bad;
    EXPECT_EQ(ConvertJpgToWbmp("ok", 0, 64), -1);
    EXPECT_EQ(ConvertJpgToWbmp("ok", 96, -1), -1);
    // A WAP folder that is gone: the child cannot start there.
    fs::remove_all(WapDir);
    EXPECT_EQ(ConvertJpgToWbmp("ok", 96, 64), -1);
    EXPECT_EQ(Cwd(), home);
    EXPECT_EQ(RunningConverters(), 0);
}

TEST_F(Converter, ToolRefusesBadInputWithItsExitCodes) {
    const std::string tool = WK_WBMPCONV;
    const std::string jpg = Wap("in.jpg");
    ASSERT_EQ(SaveJpegFile(test::TestPicture(40, 30).View(), jpg, 75), 0);
    // The bytes open with the JPEG start marker, so a check of the first two bytes alone would not
    // reject the file. The blank after \xD8 also ends the hex escape.
    test::WriteFileBytes(Wap("broken.jpg"), "\xFF\xD8 not a picture");
    const std::string out = Wap("out.wbmp");
    struct Case {
        std::string args;
        int rc;
    };
    // Exit codes by cause: 2 for wrong arguments, 3 for an input that cannot be read or decoded, 4
    // for an output that cannot be written. The options may come in either order, and a number
    // with trailing letters such as "1x" counts as a wrong argument.
    const Case cases[] = {
        {"-w 16 -h 8 " + jpg + " " + out, 0},
        {"-h 8 -w 16 " + jpg + " " + out, 0},
        {"-w 16 " + jpg + " " + out, 2},
        {"-w 0 -h 8 " + jpg + " " + out, 2},
        {"-w 4097 -h 8 " + jpg + " " + out, 2},
        {"-w 1x -h 8 " + jpg + " " + out, 2},
        {"-w 16 -h 8 " + jpg, 2},
        {"-w 16 -h 8 " + Wap("none.jpg") + " " + out, 3},
        {"-w 16 -h 8 " + Wap("broken.jpg") + " " + out, 3},
        {"-w 16 -h 8 " + jpg + " " + dir_.str() + "/no/such/out.wbmp", 4},
    };
    for (const Case& c : cases) {
        int rc = -1;
        test::RunCommand(test::Quote(tool) + " " + c.args + " 2>/dev/null", &rc);
        EXPECT_EQ(rc, c.rc) << c.args;
    }
    uint32_t w = 0, h = 0;
    size_t header = 0;
    const std::string bytes = test::ReadFileBytes(out);
    // Later refused runs named this same output, so finding 16 by 8 here also shows that they left
    // the good file alone.
    ASSERT_TRUE(ReadWbmpHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h,
                               &header));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 8u);
    // 16 pixels pack into 2 bytes a row, and 8 rows make 16 bytes after the header.
    EXPECT_EQ(bytes.size(), header + 2 * 8);
}

TEST(WbmpCodec, PacksRowsToWholeBytesWithWhiteAsOne) {
    // 10 x 2: a white row and a black row; rows take two bytes each.
    std::vector<uint8_t> gray(20, 255);
    std::fill(gray.begin() + 10, gray.end(), 0);
    const std::vector<uint8_t> w = EncodeWbmp(gray.data(), 10, 2, 10);
    // Ten white pixels fill 0xFF and then the top two bits of the next byte, 0xC0; the six padding
    // bits stay 0.
    EXPECT_EQ(w, (std::vector<uint8_t>{0, 0, 10, 2, 0xFF, 0xC0, 0x00, 0x00}));
    // Sizes above 127 take two header bytes.
    std::vector<uint8_t> wide(200, 0);
    const std::vector<uint8_t> big = EncodeWbmp(wide.data(), 200, 1, 200);
    // 200 is 1 * 128 + 72: the first byte holds 1 with the continuation bit set, 0x81, and the
    // second holds 72, 0x48. With the height in one byte the header is 5 bytes long.
    EXPECT_EQ(big[2], 0x81);
    EXPECT_EQ(big[3], 0x48);
    uint32_t width = 0, height = 0;
    size_t header = 0;
    ASSERT_TRUE(ReadWbmpHeader(big.data(), big.size(), &width, &height, &header));
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(header, 5u);
    // Mid grey dithers to about half white.
    std::vector<uint8_t> grey(64 * 64, 128);
    const std::vector<uint8_t> g = EncodeWbmp(grey.data(), 64, 64, 64);
    int ones = 0;
    // Rows of 64 pixels fill 8 bytes exactly, so no padding bits distort the count, expected near
    // 2048 of 4096.
    for (size_t i = 4; i < g.size(); ++i) ones += __builtin_popcount(g[i]);
    EXPECT_NEAR(ones, 64 * 64 / 2, 64);
}

}  // namespace
}  // namespace wk
