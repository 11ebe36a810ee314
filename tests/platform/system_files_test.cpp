/*
 * Checks the file helpers on real temporary folders: atomic replacement, removal of stale
 * temporary files, free space and whole-file reading. Each test makes its own TempDir, lets a
 * helper act and then inspects the result from outside, with ModeOf for the permission bits and
 * Names for the folder listing. Listings are compared as a whole, which is how a leftover
 * temporary file shows up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/system/files.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

// Masks off the file type and keeps the permission, set-id and sticky bits. No mode equals -1, so
// a missing file fails the comparison.
int ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    // directory_iterator promises no order, so the names are sorted to match a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileAtomically, WritesOrReplacesWithTheModeAsked) {
    test::TempDir dir;
    const auto file = dir.path() / "obraz1.jpg";
    std::string error;
    // The explicit length 7 keeps the bytes after the embedded NUL; without it the string would
    // end at "one" and a cut write would go unnoticed.
    ASSERT_TRUE(ReplaceFileAtomically(file, std::string("one\0two", 7), 0640, &error)) << error;
    EXPECT_EQ(test::ReadFileBytes(file), std::string("one\0two", 7));
    EXPECT_EQ(ModeOf(file), 0640);
    // Now the file exists with mode 0640: the new mode must win over the old one, and empty data
    // must still leave a file.
    ASSERT_TRUE(ReplaceFileAtomically(file, "", 0600, &error)) << error;
    EXPECT_EQ(test::ReadFileBytes(file), "");
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"obraz1.jpg"})
        << "no temporary file left";
}

TEST(ReplaceFileAtomically, AFailureLeavesWhatWasThereAndNoTemporaryFile) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(dir.path() / "missing" / "x", "data", 0644, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    // A folder in the way: the rename fails, the folder and its file stay.
    const auto target = dir.path() / "kam1.html";
    std::filesystem::create_directory(target);
    test::WriteFileBytes(target / "inside", "kept");
    EXPECT_FALSE(ReplaceFileAtomically(target, "new", 0644, &error));
    EXPECT_EQ(test::ReadFileBytes(target / "inside"), "kept");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"kam1.html"});
}

TEST(RemoveStaleTempFiles, RemovesOnlyTheTemporaryFilesOfThatFile) {
    test::TempDir dir;
    // The first two names go: the file's own prefix and exactly six characters after the dash. An
    // ending of eight characters, another file's temporary file and the file itself stay.
    for (const char* name : {".Rejestr.wk.tmp-a1B2c3", ".Rejestr.wk.tmp-zzzzzz",
                             ".Rejestr.wk.tmp-long1234", ".Other.wk.tmp-a1B2c3", "Rejestr.wk"})
        test::WriteFileBytes(dir.path() / name, "x");
    RemoveStaleTempFiles(dir.path() / "Rejestr.wk");
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{".Other.wk.tmp-a1B2c3", ".Rejestr.wk.tmp-long1234",
                                        "Rejestr.wk"}));
}

TEST(FreeDiskSpace, IsReadForAFolderAndReportedMissingOtherwise) {
    test::TempDir dir;
    std::string error;
    const auto free = FreeDiskSpace(dir.path(), &error);
    ASSERT_TRUE(free.has_value()) << error;
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(FreeDiskSpace(dir.path() / "no such folder", &error).has_value());
    EXPECT_NE(error.find("no such folder"), std::string::npos);
}

TEST(ReadWholeFile, GivesTheBytesOrTheError) {
    test::TempDir dir;
    std::string out = "old";
    EXPECT_EQ(ReadWholeFile(dir.path() / "missing", out), ENOENT);
    test::WriteFileBytes(dir.path() / "f", std::string(200000, '\0'));
    // The result is an errno value, 0 for success. The bytes replace what out held before;
    // appending would fail the comparison below.
    EXPECT_EQ(ReadWholeFile(dir.path() / "f", out), 0);
    EXPECT_EQ(out, std::string(200000, '\0'));
    EXPECT_EQ(ReadWholeFile(dir.path(), out), EISDIR);
}

}  // namespace
}  // namespace wk
