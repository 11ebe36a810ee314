// The settings file as a file: its text, broken files, crashes mid-save.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/settings/registry.h"
#include "tests/platform/settings_fixture.h"
#include "tests/platform/test_helpers.h"

namespace wk {
namespace {

const std::string kKey = "\\Software\\Wyrla Kamera\\";
using test::SettingsStoreTest;

// Covers what a person may type but the writer need not produce: mixed line endings, indentation,
// extra spaces, comments after a value and upper-case hex. A # inside quotes is text, as in "#1",
// and does not start a comment.
TEST_F(SettingsStoreTest, AHandWrittenFileIsRead) {
    test::WriteFileBytes(file(),
                         "# written by hand\r\n"
                         "[\\Software\\Wyrla Kamera\\]\r\n"
                         "\"Connect Mode\" integer -3\r\n"
                         "  \"DialUp\"   string \"Moje %22łącze%22 #1\"   # a comment\n"
                         "; another comment\n"
                         "\"P\" string \"%00%0d%0a%25\"\n"
                         "\"Ruch\" binary 000000000000F83F\n"
                         "\"Path\" expand \"\"\n"
                         "\n"
                         "[\\Software\\Wyrla Kamera\\Kamera 1\\]\n");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false)) << AllMessages();
    EXPECT_EQ(reg.ReadInteger("connect mode"), -3);
    EXPECT_EQ(reg.ReadString("DialUp"), "Moje \"łącze\" #1");
    // The length is given because the expected text begins with a zero byte, which would end a
    // plain literal at once.
    EXPECT_EQ(reg.ReadStringBytes("P"), std::string("\0\r\n%", 4));
    // The hex is the double's bytes, lowest first: 000000000000F83F is 0x3FF8000000000000, which
    // is 1.5.
    EXPECT_EQ(reg.ReadFloat("Ruch"), 1.5);
    EXPECT_EQ(reg.GetDataType("Path"), RegKind::ExpandString);
    // A key header with no values under it is enough for the key to exist.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Kamera 1"});
}

TEST_F(SettingsStoreTest, TheFileIsReadableText) {
    {
        // There is no CloseKey here: the Registry commits when the block ends, before the file is
        // read below.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey + "Kamera 1\\", true));
        reg.WriteString("Nazwa", "Brama wjazdowa");
        reg.WriteInteger("DR-czułość", 5);
        reg.WriteFloat("Czas", 0.25);
        reg.WriteString("P", std::string("a\"b%\n\0", 6));
    }
    const std::string text = test::ReadFileBytes(file());
    for (const char* line :
         {"[\\Software\\Wyrla Kamera\\Kamera 1\\]\n", "\"Nazwa\" string \"Brama wjazdowa\"\n",
          "\"DR-czułość\" integer 5\n", "\"Czas\" binary 000000000000d03f  # 0.25\n",
          "\"P\" string \"a%22b%25%0a%00\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

TEST_F(SettingsStoreTest, ABrokenFileIsReportedAndNeverOverwritten) {
    struct Case {
        const char* why;
        std::string text;
        const char* line;  // where the report points
    };
    const Case cases[] = {
        {"not a settings file",
         "\x7f"
         "ELF\x02\x01",
         "line 1: neither"},
        {"value before any key", "\"x\" integer 1\n", "line 1"},
        {"integer past 32 bits", "[\\A\\]\n\"x\" integer 2147483648\n", "line 2"},
        {"unterminated text", "[\\A\\]\n\"x\" string \"abc\n", "line 2"},
        {"bad escape", "[\\A\\]\n\n\"x\" string \"%zz\"\n", "line 3"},
        {"odd hex", "[\\A\\]\n\"x\" binary abc\n", "line 2"},
        {"unknown kind", "[\\A\\]\n\"x\" dword 1\n", "line 2"},
        {"same name twice", "[\\A\\]\n\"Łoś\" integer 1\n\"ŁOŚ\" integer 2\n", "line 3"},
        {"key without a root", "[A\\]\n", "line 1"},
        {"text after the data", "[\\A\\]\n\"x\" integer 1 2\n", "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Registry reg;
        test::WriteFileBytes(file(), "");
        ASSERT_TRUE(reg.OpenKey("\\", false));  // a good file again, so the next fault is news
        test::WriteFileBytes(file(), c.text);
        // Drops anything caught so far, so the report searched below comes from this case's text.
        Messages().clear();
        // Asking to create the key must not turn an unreadable file into a fresh one.
        EXPECT_FALSE(reg.OpenKey(kKey, true));
        EXPECT_FALSE(reg.OpenKey("\\A\\", false));
        EXPECT_THROW(reg.WriteInteger("x", 1), RegistryError);  // no key is open
        reg.CloseKey();
        EXPECT_EQ(test::ReadFileBytes(file()), c.text);
        EXPECT_NE(AllMessages().find(c.line), std::string::npos) << AllMessages();
    }
}

// The file is good when the key is opened and broken when the commit comes. The commit therefore
// has to read the file again and refuse, and not write out what it read at the start.
TEST_F(SettingsStoreTest, ACommitOverAFileBrokenMeanwhileFailsAndKeepsIt) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("x", 1);
    const std::string broken = "[\\A\\]\n\"x\" integer one\n";
    test::WriteFileBytes(file(), broken);
    EXPECT_THROW(reg.CloseKey(), RegistryError);
    EXPECT_EQ(test::ReadFileBytes(file()), broken);
}

// The write itself succeeds because values are only staged in memory; the missing folder matters
// first when CloseKey commits.
TEST_F(SettingsStoreTest, ACommitThatCannotWriteThrowsAndIsReported) {
    SetSettingsFile(dir_.path() / "missing" / "Rejestr.wk");
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));  // a missing file is an empty store
    reg.WriteInteger("x", 2);
    EXPECT_THROW(reg.CloseKey(), RegistryError);
    EXPECT_NE(AllMessages().find("missing"), std::string::npos) << AllMessages();
    // A commit does not create the settings file's parent folder, unlike the autostart entry's
    // write.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

// A writer killed at any moment of a save leaves a file that parses and
// holds one whole generation of values, never a mix.
TEST_F(SettingsStoreTest, AWriterKilledDuringSavesLeavesTheOldOrTheNewValues) {
    constexpr int kValues = 20;
    // Saves one generation: every value holds the same number and the padding's letter follows
    // from it, so generation 27 gives 'b'. Any mix of two saves then shows as a mismatch. The
    // padding also makes the file large, which widens the time in which a kill can land mid-save.
    const auto save = [](int generation) {
        Registry reg;
        if (!reg.OpenKey(kKey, true)) return false;
        for (int i = 0; i < kValues; ++i) reg.WriteInteger("v" + std::to_string(i), generation);
        reg.WriteString("padding", std::string(50000, static_cast<char>('a' + generation % 26)));
        reg.CloseKey();
        return true;
    };
    ASSERT_TRUE(save(0));
    // The fixed seed repeats the same delays in each run, though where a kill lands still depends
    // on the machine.
    std::mt19937 random(20240305);
    int last = 0, rounds = 0, advanced = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        {
            // The child saves in an endless loop and is ended by the kill below. It takes the next
            // number from the file, so each round goes on from where the last one stopped.
            test::ChildProcess child([&](int fd) {
                test::ChildProcess::Say(fd, "started");
                for (;;) {
                    Registry reg;
                    // _exit leaves without running the exit handlers and static destructors that
                    // the child inherited from the test process.
                    if (!reg.OpenKey(kKey, false)) ::_exit(3);
                    const int next = reg.ReadInteger("v0") + 1;
                    // The reading Registry is closed before save opens its own, so no earlier view
                    // of the file is held across the write.
                    reg.CloseKey();
                    save(next);
                }
            });
            ASSERT_TRUE(child.started());
            ASSERT_EQ(child.ReadLine(), "started");  // a slow fork must not eat the time
            // Mostly mid-save; every fourth round long enough for whole
            // saves, so the values move on even on a slow, loaded machine.
            const auto extra = rounds % 4 == 3 ? 200000 : 0;
            // The wait is below 20 ms in most rounds; in rounds 3, 7, 11 and so on it is 200 ms to
            // just under 220 ms.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000 + extra));
            child.Kill();
        }
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false)) << AllMessages();
        const int generation = reg.ReadInteger("v0");
        for (int i = 1; i < kValues; ++i)
            ASSERT_EQ(reg.ReadInteger("v" + std::to_string(i)), generation);
        ASSERT_EQ(reg.ReadString("padding"),
                  std::string(50000, static_cast<char>('a' + generation % 26)));
        // Equal is allowed, since a child killed before its first finished save leaves the old
        // generation. A smaller number would mean that a finished save was lost.
        ASSERT_GE(generation, last);
        advanced += generation > last;
        last = generation;
        ++rounds;
    }
    // These two guard the test itself: without enough rounds, or with no save ever finished, the
    // checks above would pass while proving little.
    EXPECT_GT(rounds, 10);
    EXPECT_GT(advanced, 0) << rounds << " rounds";
    // The next save clears the temporary files the killed writers left.
    ASSERT_TRUE(save(last + 1));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".Rejestr.wk.tmp-"), std::string::npos)
            << entry.path();
}

}  // namespace
}  // namespace wk
