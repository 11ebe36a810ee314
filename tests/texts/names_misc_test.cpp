// Camera grid cells, URL paths, the program's own address and text
// replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

// The first row holds the arguments, with cameras counted from 1, and the second the expected
// cell.
struct CellCase {
    int clientWidth, clientHeight, camera, count;
    int left, top, width, height;
};

// Cells run left to right, then down, in a square grid. Camera 6 of 9 in 900x600 has 300x200 cells
// and lies in the third column of the second row, at 600, 200. A count between layouts takes the
// next larger one, so 2 uses the 2x2 grid and 5 the 3x3 grid. Counts 0 and 17 give the whole area,
// and a camera outside the grid gets the first cell. Division drops the remainder: 801x601 halves
// to 400x300.
const CellCase kCellCases[] = {
    {900, 600, 6, 9, 600, 200, 300, 200},   {900, 600, 17, 16, 0, 0, 225, 150},
    {900, 600, 16, 16, 675, 450, 225, 150}, {900, 600, 1, 1, 0, 0, 900, 600},
    {900, 600, 3, 1, 0, 0, 900, 600},       {801, 601, 2, 4, 400, 0, 400, 300},
    {801, 601, 3, 4, 0, 300, 400, 300},     {801, 601, 4, 2, 400, 300, 400, 300},
    {801, 601, 5, 4, 0, 0, 400, 300},       {900, 600, 0, 9, 0, 0, 300, 200},
    {900, 600, 9, 5, 600, 400, 300, 200},   {900, 600, 1, 0, 0, 0, 900, 600},
    {900, 600, 1, 17, 0, 0, 900, 600},
};

TEST(CalcCameraCell, CaseTable) {
    for (const auto& c : kCellCases) {
        SCOPED_TRACE(::testing::Message() << "camera " << c.camera << " of " << c.count);
        const CameraCell cell = CalcCameraCell(c.clientWidth, c.clientHeight, c.camera, c.count);
        EXPECT_EQ(cell.left, c.left);
        EXPECT_EQ(cell.top, c.top);
        EXPECT_EQ(cell.width, c.width);
        EXPECT_EQ(cell.height, c.height);
        // No expected value is negative, so an output that the second overload leaves unset shows
        // up.
        int left = -1, top = -1, width = -1, height = -1;
        EXPECT_EQ(CalcCameraCell(c.clientWidth, c.clientHeight, c.camera, c.count, left, top, width,
                                 height),
                  0);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(CalcCameraCell, CamerasOfALayoutTileTheAreaOnce) {
    for (int count : {1, 4, 9, 16}) {
        SCOPED_TRACE(count);
        // Neither size divides evenly by 3 or 4, so strips at the right and bottom stay uncovered.
        // With nine cameras the cells are 334x252, and 334 * 252 * 9 = 757512 pixels must be
        // covered exactly once.
        const int w = 1003, h = 757;
        std::vector<int> covered(static_cast<size_t>(w * h), 0);
        for (int cam = 1; cam <= count; ++cam) {
            const CameraCell c = CalcCameraCell(w, h, cam, count);
            // These stop the test on failure because the loops below use the coordinates as an
            // index into covered.
            ASSERT_LE(c.left + c.width, w);
            ASSERT_LE(c.top + c.height, h);
            for (int y = c.top; y < c.top + c.height; ++y)
                for (int x = c.left; x < c.left + c.width; ++x)
                    ++covered[static_cast<size_t>(y * w + x)];
        }
        int once = 0, more = 0;
        for (int v : covered) {
            once += v == 1;
            more += v > 1;
        }
        EXPECT_EQ(more, 0);
        const CameraCell first = CalcCameraCell(w, h, 1, count);
        EXPECT_EQ(once, first.width * first.height * count);
    }
}

// A slash is added only at an end that lacks one, and one slash can serve as both ends: "" becomes
// "/", not "//", while "//" stays as it is.
TEST(NormalizeUrlPath, CaseTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"cam1", "/cam1/"},  {"/cam1/", "/cam1/"}, {"", "/"},        {"/", "/"},
        {"/cam1", "/cam1/"}, {"cam1/", "/cam1/"},  {"a/b", "/a/b/"}, {"//", "//"},
    };
    for (const auto& [in, out] : cases) {
        std::string path = in;
        EXPECT_EQ(NormalizeUrlPath(path), 0);
        EXPECT_EQ(path, out) << "from \"" << in << "\"";
    }
}

class MakeHttpUrlTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override {
        // An installed source outlives the test body, and one below refers to a local counter, so
        // it must be removed here.
        SetLocalIpSource({});
        ResetGlobals();
    }
};

TEST_F(MakeHttpUrlTest, LocalAddressWithoutForwarding) {
    CfgHttpPort = 8080;
    // The external address is filled in but must not appear, as forwarding has not been switched
    // on.
    CfgExternalIP = "203.0.113.7";
    CfgExternalPort = 9000;
    EXPECT_EQ(MakeHttpUrl(), "http://127.0.0.1:8080/");
    SetLocalIpSource([] { return std::string("192.168.1.20"); });
    EXPECT_EQ(MakeHttpUrl(), "http://192.168.1.20:8080/");
    SetLocalIpSource({});
    EXPECT_EQ(MakeHttpUrl(), "http://127.0.0.1:8080/");
}

TEST_F(MakeHttpUrlTest, ExternalAddressWithForwarding) {
    int calls = 0;
    SetLocalIpSource([&calls] {
        ++calls;
        return std::string("192.168.1.20");
    });
    CfgPortForward = true;
    CfgHttpPort = 8080;
    CfgExternalIP = "203.0.113.7";
    CfgExternalPort = 9000;
    EXPECT_EQ(MakeHttpUrl(), "http://203.0.113.7:9000/");
    // With forwarding on, the local address is not even asked for.
    EXPECT_EQ(calls, 0);
}

struct ReplaceCase {
    const char* pattern;
    const char* replacement;
    const char* text;
    const char* expected;
};

// At most eleven replacements are made, each searching again from the start of the text. Twelve
// "a" therefore leave one over, and "a" to "aa" grows by one letter eleven times, to twelve.
// Removing "ab" from "aabbab" leaves "abab", then "ab", then nothing, so matches formed by an
// earlier removal count too. An empty pattern changes nothing.
const ReplaceCase kReplaceCases[] = {
    {"a", "b", "aaaaaaaaaaaa", "bbbbbbbbbbba"},
    {"a", "b", "aaaaaaaaaaa", "bbbbbbbbbbb"},
    {"XXX1", "10", "<a>XXX1</a><b>XXX1</b>", "<a>10</a><b>10</b>"},
    {"a", "aa", "a", "aaaaaaaaaaaa"},
    {"ab", "", "aabbab", ""},
    {"", "b", "aaa", "aaa"},
    {"zz", "b", "aaa", "aaa"},
    {"a", "b", "", ""},
    {"ś", "s", "Jakość ś", "Jakosć s"},
};

TEST(ReplaceAllText, CaseTable) {
    for (const auto& c : kReplaceCases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAllText(c.pattern, c.replacement, text), 0);
        EXPECT_EQ(text, c.expected) << c.pattern << " -> " << c.replacement << " in " << c.text;
    }
}

}  // namespace
}  // namespace wk
