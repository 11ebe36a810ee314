// Text files read as one line, the run marker and the installer leftovers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// "appended" is only what the call must add behind the text already in the string, not the whole
// result.
struct LinesCase {
    const char* label;
    const char* bytes;
    const char* appended;
};

// Every line is followed by one blank, whether it ends in LF, CR LF or the end of the file. So
// "one\n\ntwo\n" is read as "one", "" and "two" and gives "one  two " with two blanks in the
// middle. An empty file has no line and adds nothing, while a lone "\n" is one empty line and adds
// one blank.
const LinesCase kLinesCases[] = {
    {"LF", "one\ntwo\n", "one two "},
    {"CR LF", "one\r\ntwo\r\n", "one two "},
    {"no end on the last line", "one\ntwo", "one two "},
    {"CR LF, no end on the last line", "one\r\ntwo", "one two "},
    {"empty line", "one\n\ntwo\n", "one  two "},
    {"empty line, CR LF", "one\r\n\r\ntwo\r\n", "one  two "},
    {"blanks kept", " a b \n", " a b  "},
    {"empty file", "", ""},
    {"only an end", "\n", " "},
    {"8-bit bytes as they are", "Jako\xB6\xE6\r\n", "Jako\xB6\xE6 "},
};

TEST(ReadTextFileAsLine, AppendsEachLineAndABlank) {
    TempDir dir;
    for (const auto& c : kLinesCases) {
        SCOPED_TRACE(c.label);
        const fs::path file = dir.path() / "page.html";
        WriteFileBytes(file, c.bytes);
        // The string starts with text in it, so a call that overwrites instead of appending fails
        // here.
        std::string text = "before:";
        ASSERT_EQ(ReadTextFileAsLine(file.string(), text), 0);
        EXPECT_EQ(text, std::string("before:") + c.appended);
    }
}

TEST(ReadTextFileAsLine, FailureLeavesTheTextAlone) {
    TempDir dir;
    std::string text = "kept";
    EXPECT_EQ(ReadTextFileAsLine((dir.path() / "missing.html").string(), text), -1);
    EXPECT_EQ(text, "kept");
    // On Linux a directory can be opened for reading and fails only at the read, so this can reach
    // a later failure than the missing file does.
    EXPECT_EQ(ReadTextFileAsLine(dir.str(), text), -1);  // a folder
    EXPECT_EQ(text, "kept");
}

// The current folder belongs to the whole process, so it is put back on scope exit, even when an
// ASSERT leaves the test early.
class CurrentFolderGuard {
  public:
    explicit CurrentFolderGuard(const fs::path& p) : saved_(fs::current_path()) {
        fs::current_path(p);
    }
    ~CurrentFolderGuard() { fs::current_path(saved_); }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

  private:
    fs::path saved_;
};

class RunMarkerTest : public test::ExeDirFixture {
  protected:
    // Built from ExeDir at each call, so it follows a test that changes ExeDir.
    fs::path marker() const { return fs::path(ExeDir) / "Run.wk"; }
};

// Creating gives 0 on success. Deleting gives 1 when a marker was removed and 0 when there was
// none.
TEST_F(RunMarkerTest, CreateThenDelete) {
    EXPECT_EQ(SetRunMarker(false), 0);  // none yet
    ASSERT_EQ(SetRunMarker(true), 0);
    ASSERT_TRUE(fs::is_regular_file(marker()));
    EXPECT_EQ(fs::file_size(marker()), 0u);
    EXPECT_EQ(SetRunMarker(false), 1);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(SetRunMarker(false), 0);
}

TEST_F(RunMarkerTest, CreateEmptiesAnOldMarker) {
    WriteFileBytes(marker(), "left from a crash");
    ASSERT_EQ(SetRunMarker(true), 0);
    EXPECT_EQ(ReadFileBytes(marker()), "");
}

TEST_F(RunMarkerTest, UsesTheProgramFolderWhateverTheCurrentFolder) {
    TempDir elsewhere;
    // Declared after the temporary folder and so destroyed before it: the process has left that
    // folder by the time it is removed.
    CurrentFolderGuard cd(elsewhere.path());
    ASSERT_EQ(SetRunMarker(true), 0);
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "Run.wk"));

    // A decoy in the current folder, which the delete must leave in place.
    WriteFileBytes(elsewhere.path() / "Run.wk", "");
    EXPECT_EQ(SetRunMarker(false), 1);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "Run.wk"));
}

TEST_F(RunMarkerTest, CreateFailsWithoutAProgramFolder) {
    // The missing folder is not created on demand, so creating the marker fails, as it does with
    // an empty ExeDir. Deleting still gives 0 there, since no marker exists.
    ExeDir = (fs::path(ExeDir) / "gone").string();
    EXPECT_EQ(SetRunMarker(true), -1);
    ExeDir.clear();
    EXPECT_EQ(SetRunMarker(true), -1);
    EXPECT_EQ(SetRunMarker(false), 0);
}

TEST(DeleteSetupFiles, DeletesTheFourLeftoversOnly) {
    const char* const leftovers[] = {"setup.exe", "setup.cab", "setup.inf", "setup.ini"};
    // Near misses: another extension, another letter case and a longer name, so only exact names
    // may match.
    const char* const others[] = {"setup.txt", "Setup.exe", "setup.exe.bak", "wyrlakamera"};
    for (const std::string folderSuffix : {"", "/"}) {
        SCOPED_TRACE("folder given with \"" + folderSuffix + "\"");
        TempDir dir;
        for (const char* n : leftovers) WriteFileBytes(dir.path() / n, "x");
        for (const char* n : others) WriteFileBytes(dir.path() / n, "x");
        DeleteSetupFiles(dir.str() + folderSuffix);
        for (const char* n : leftovers) EXPECT_FALSE(fs::exists(dir.path() / n)) << n;
        for (const char* n : others) EXPECT_TRUE(fs::exists(dir.path() / n)) << n;
    }
}

TEST(DeleteSetupFiles, MissingFilesAreNoError) {
    TempDir dir;
    WriteFileBytes(dir.path() / "setup.inf", "x");
    DeleteSetupFiles(dir.str());
    EXPECT_FALSE(fs::exists(dir.path() / "setup.inf"));
    DeleteSetupFiles((dir.path() / "no such folder").string());
}

}  // namespace
}  // namespace wk
