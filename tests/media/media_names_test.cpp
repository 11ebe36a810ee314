/*
 * Pins down the names given to saved clips and pictures by comparing whole strings. One test
 * builds names from language, camera, label, suffix and a fixed time; the other puts files on disk
 * and checks that a taken name gets a number. The language index is a global, so the first test
 * sets it for each case and puts it back to 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

using namespace std::chrono;

system_clock::time_point At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    // The fields are taken as UTC, so the expected names show the same hour only while the names
    // are formatted in UTC too.
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

class MediaNames : public test::ExeDirFixture {};

TEST_F(MediaNames, FollowTheNamePattern) {
    struct Case {
        int lang;
        int camera;
        const char* name;
        const char* ext;
        const char* expected;
    };
    // Camera indexes count from 0 and names from 1, so 2 gives "Cam3". An empty label drops its
    // brackets as well, the suffix is appended unchanged, and a slash in a label becomes "_" so
    // that it cannot start a new folder.
    const Case cases[] = {
        {0, 0, "", ".avi", "Kam1 2005_03_01 12_30_45.avi"},
        {1, 2, "Brama", ".jpg", "Cam3 (Brama) 2005_03_01 12_30_45.jpg"},
        {1, 0, "", ".jpg", "Cam1 2005_03_01 12_30_45.jpg"},
        {1, 0, "Gate", "_r.jpg", "Cam1 (Gate) 2005_03_01 12_30_45_r.jpg"},
        {2, 15, "Inngang", "_m.jpg", "Kam16 (Inngang) 2005_03_01 12_30_45_m.jpg"},
        {0, 9, "Wejście główne", "_b.jpg", "Kam10 (Wejście główne) 2005_03_01 12_30_45_b.jpg"},
        {0, 0, "Brama/Tył", ".jpg", "Kam1 (Brama_Tył) 2005_03_01 12_30_45.jpg"},
    };
    for (const Case& c : cases) {
        LangIndex = c.lang;
        EXPECT_EQ(MakeMediaFileName(c.camera, "/x/", c.name, c.ext, At(2005, 3, 1, 12, 30, 45)),
                  std::string("/x/") + c.expected);
    }
    LangIndex = 0;
    // Every field keeps its leading zero; the hour runs on the 24-hour clock.
    EXPECT_EQ(MakeMediaFileName(0, FilmsDir, "", ".avi", At(2009, 1, 2, 3, 4, 5)),
              FilmsDir + "Kam1 2009_01_02 03_04_05.avi");
    EXPECT_EQ(MakeMediaFileName(0, "", "", ".avi", At(2024, 12, 31, 23, 59, 58)),
              "Kam1 2024_12_31 23_59_58.avi");
}

TEST_F(MediaNames, NewClipNeverTakesAnExistingName) {
    const std::string base = FilmsDir + "Kam1 2005_03_01 12_30_45.avi";
    EXPECT_EQ(MakeUniqueFileName(base), base);
    test::WriteFileBytes(base, "x");
    EXPECT_EQ(MakeUniqueFileName(base), FilmsDir + "Kam1 2005_03_01 12_30_45 (2).avi");
    test::WriteFileBytes(FilmsDir + "Kam1 2005_03_01 12_30_45 (2).avi", "x");
    // The number goes before the extension and counts up from 2 until no such file exists; here
    // the plain name and (2) are both taken.
    EXPECT_EQ(MakeUniqueFileName(base), FilmsDir + "Kam1 2005_03_01 12_30_45 (3).avi");
    // A dot in a folder name is no extension.
    const std::string dotted = dir_.str() + "/a.b/clip";
    std::filesystem::create_directories(dir_.path() / "a.b");
    test::WriteFileBytes(dotted, "x");
    EXPECT_EQ(MakeUniqueFileName(dotted), dotted + " (2)");
}

}  // namespace
}  // namespace wk
