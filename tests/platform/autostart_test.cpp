/*
 * Checks how a command line becomes the Exec value of a desktop entry, and how that entry is
 * written, found and removed in the autostart folder. The table test calls the quoting function
 * alone; the fixture tests point XDG_CONFIG_HOME into a temporary folder and work on real files
 * there. The folder is not created beforehand, so a successful write also shows that missing
 * parents are made.
 */
#include "platform/system/autostart.h"

#include <gtest/gtest.h>

#include "tests/platform/test_helpers.h"
#include "tests/support/temp_dir.h"

namespace wk {
namespace {

TEST(DesktopExecValue, QuotesByTheDesktopEntryRules) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> exec;
    };
    // The cases show that the program is quoted even when it needs no quotes, while later
    // arguments are quoted only when they hold a space or are empty. A percent sign is doubled in
    // both, so 50% becomes 50%%. A newline, a byte that is not UTF-8 and an empty argv give no
    // value at all.
    const Case cases[] = {
        {{"/opt/wk/wyrlakamera"}, R"("/opt/wk/wyrlakamera")"},
        {{"/opt/Wyrla Kamera/wyrlakamera", "ang"}, R"("/opt/Wyrla Kamera/wyrlakamera" ang)"},
        // Inside quotes " ` $ \ get a backslash, then every backslash is
        // doubled for the string value.
        {{R"(/a/$x/`b`/"q"/w)"}, R"("/a/\\$x/\\`b\\`/\\"q\\"/w")"},
        {{R"(/a\b/p)"}, R"("/a\\\\b/p")"},
        {{"/a%b/p", "50%"}, R"("/a%%b/p" 50%%)"},
        {{"/p", "two words", ""}, R"("/p" "two words" "")"},
        {{"/zażółć/p"}, R"("/zażółć/p")"},
        {{"/p\n"}, std::nullopt},
        {{"/p\xFF"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecValue(c.argv), c.exec) << (c.argv.empty() ? "" : c.argv[0]);
}

class Autostart : public ::testing::Test {
  protected:
    std::filesystem::path Config() const { return dir_.path() / "config home"; }
    test::TempDir dir_;
    // Must stay below dir_: members are built in declaration order, and this initializer already
    // uses the folder's path.
    test::ScopedEnv env_{"XDG_CONFIG_HOME", (dir_.path() / "config home").string()};
};

TEST_F(Autostart, TheEntryIsWrittenValidAndRemoved) {
    const std::string program = (dir_.path() / "Wyrla Kamera $1 %u" / "wyrlakamera").string();
    std::string error;
    ASSERT_TRUE(WriteAutostartEntry("DodadOdizar", "Wyrla Kamera", {program, "nor"}, &error))
        << error;
    const auto file = Config() / "autostart" / "DodadOdizar.desktop";
    EXPECT_EQ(AutostartEntryFile("DodadOdizar"), file);
    const std::string text = test::ReadFileBytes(file);
    // The newlines on both sides make the match a whole line, so extra text after the value would
    // fail it.
    EXPECT_NE(text.find("\nExec=" + *DesktopExecValue({program, "nor"}) + "\n"), std::string::npos)
        << text;
    if (!test::HaveProgram("desktop-file-validate")) {
        // GTEST_SKIP returns from the test body, so the removal steps below run only where the
        // tool is installed.
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    } else {
        int rc = -1;
        const std::string out =
            test::RunCommand("desktop-file-validate '" + file.string() + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out << text;
        EXPECT_EQ(out, "") << text;
    }
    ASSERT_TRUE(RemoveAutostartEntry("DodadOdizar", &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(RemoveAutostartEntry("DodadOdizar", &error)) << "nothing to remove is fine";
}

TEST_F(Autostart, TheFolderIsFoundAndCreated) {
    EXPECT_EQ(AutostartFolder(), Config() / "autostart");
    {
        test::ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
        test::ScopedEnv home("HOME", dir_.str());
        EXPECT_EQ(AutostartFolder(), dir_.path() / ".config" / "autostart");
        test::ScopedEnv relative("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(AutostartFolder(), dir_.path() / ".config" / "autostart");
    }
    ASSERT_TRUE(WriteAutostartEntry("DodadOdizar", "Wyrla Kamera", {"/p"}));
    EXPECT_TRUE(std::filesystem::exists(Config() / "autostart" / "DodadOdizar.desktop"));
}

TEST_F(Autostart, AWriteThatCannotHappenFails) {
    // A plain file stands where a parent folder would have to be, so creating the folder fails
    // whatever rights the user has.
    test::WriteFileBytes(dir_.path() / "a file", "");
    test::ScopedEnv blocked("XDG_CONFIG_HOME", (dir_.path() / "a file" / "config").string());
    std::string error;
    EXPECT_FALSE(WriteAutostartEntry("DodadOdizar", "Wyrla Kamera", {"/p"}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteAutostartEntry("DodadOdizar", "Wyrla Kamera", {"/p\n"}, &error));
}

}  // namespace
}  // namespace wk
