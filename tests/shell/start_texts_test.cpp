// The language argument, and the titles, texts and folders it gives.
#include <QLabel>
#include <filesystem>

#include "app/core/globals.h"
#include "app/shell/application.h"
#include "platform/ui/color_button.h"
#include "platform/ui/tray_icon.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

struct ArgsCase {
    std::vector<const char*> args;  // after the program name
    int lang;
};

// Language 0 is the fallback for whatever is not exactly "ang" or "nor" in first place. Other
// letter case, a trailing space, a longer word or an empty first argument all give 0, and a second
// argument changes nothing.
TEST(LanguageArgument, OnlyAnExactFirstArgumentChoosesTheLanguage) {
    const ArgsCase cases[] = {
        {{}, 0},          {{"ang"}, 1},        {{"nor"}, 2},       {{"Nor"}, 0},
        {{"NOR"}, 0},     {{"ANG"}, 0},        {{"ang "}, 0},      {{"x", "nor"}, 0},
        {{"", "ang"}, 0}, {{"nor", "ang"}, 2}, {{"angielski"}, 0}, {{"pl"}, 0},
    };
    for (const ArgsCase& c : cases) {
        std::vector<char*> argv{const_cast<char*>("wyrlakamera")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        // Ends the array with a null pointer as main() receives it, and the count passed below
        // leaves it out: {"nor", "ang"} makes four entries, so the count is 3 and the result 2.
        argv.push_back(nullptr);
        EXPECT_EQ(LanguageFromArguments(static_cast<int>(argv.size()) - 1, argv.data()), c.lang)
            << "first argument: " << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// What one language index must produce. The folder names are relative to the program folder.
struct LanguageCase {
    int lang;
    const char* title;
    const char* admin;  // first caption line of the settings button
    const char* noConnection;
    const char* films;
    const char* pictures;
    const char* audio;  // chosen, never made
};

class StartTexts : public ShellFixture, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StartTexts, TitleTextsAndFoldersFollowTheLanguage) {
    const LanguageCase& c = GetParam();
    // Removed first so that a folder found afterwards was made by the window; in language 1, for
    // example, a "Filmy" folder would then be an error.
    std::filesystem::remove_all(dir_.path() / "Filmy");
    std::filesystem::remove_all(dir_.path() / "Zdjecia");
    for (const char* leftover : {"setup.exe", "setup.cab", "setup.inf", "setup.ini"})
        WriteFileBytes(dir_.path() / leftover, "x");
    // Shares the "setup" stem with the four leftovers but must survive, so the clean-up has to go
    // by exact names and not by a pattern.
    WriteFileBytes(dir_.path() / "setup.dat", "kept");

    // Only the constructor runs in this test. FormActivate is not called, so the checks below
    // describe the state before any login.
    TForm1& f = MakeForm(c.lang);
    EXPECT_EQ(f.windowTitle().toStdString(), c.title);
    EXPECT_EQ(ApplicationTitle().toStdString(), c.title);
    EXPECT_EQ(f.dxfLabelTytul->text().toStdString(), c.title);
    EXPECT_EQ(f.CoolTrayIcon1->Hint().toStdString(), c.title);
    EXPECT_EQ(f.dxfColorButtonAdmin->CaptionLines().value(0).toStdString(), c.admin);
    EXPECT_EQ(f.dxfLabelInt2()->text().toStdString(), c.noConnection);
    EXPECT_FALSE(f.dxfColorButtonMin->toolTip().isEmpty());

    // ExeDir carries no slash at its end, while the films, pictures and audio paths do: with "/p"
    // as program folder, language 1 gives "/p/Films/".
    EXPECT_EQ(ExeDir, dir_.str());
    EXPECT_EQ(std::filesystem::current_path(), dir_.path());
    EXPECT_EQ(FilmsDir, dir_.str() + "/" + c.films + "/");
    EXPECT_EQ(PicturesDir, dir_.str() + "/" + c.pictures + "/");
    EXPECT_EQ(AudioDir, dir_.str() + "/" + c.audio + "/");
    EXPECT_EQ(LogFileName, dir_.str() + "/DodadOdizar.log");
    // The last three names are the same in each language; only films and pictures are translated.
    for (const char* made : {c.films, c.pictures, "Konwerter", "WWW", "WAP"})
        EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / made)) << made;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / c.audio));
    for (const char* other : {"Filmy", "Films", "Filmklipp"}) {
        // Skips the language's own folder, so for "Films" the loop demands that "Filmy" and
        // "Filmklipp" are absent. The std::string makes this a comparison of contents, not of
        // pointers.
        if (std::string(other) == c.films) continue;
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / other)) << other;
    }
    for (const char* leftover : {"setup.exe", "setup.cab", "setup.inf", "setup.ini"})
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / leftover)) << leftover;
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "setup.dat"));

    // The registry key and the users path do not follow the language, so the settings stay in one
    // place whichever language is chosen.
    EXPECT_EQ(RegKeyPath, "\\Software\\Wyrla Kamera\\");
    EXPECT_EQ(UsersUrlPath, "dodadodizar_users/");
    // An accepted start leaves this at 0 until activation, whereas a refused one has already
    // raised it to 1.
    EXPECT_EQ(ActivateCount, 0);
    EXPECT_FALSE(GuiUnlocked);
    EXPECT_EQ(f.TrayState(), 0);
    EXPECT_TRUE(messages_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StartTexts,
    ::testing::Values(
        LanguageCase{0, "Wyrla Kamera", "Opcje", " Brak", "Filmy", "Zdjecia", "Audio"},
        LanguageCase{1, "Wyrl Camera", "Conf", " None", "Films", "Pictures", "Audio_ang"},
        LanguageCase{2, "Wyrt Kamera", "Konf", " Ingen", "Filmklipp", "Bilder", "Audio_nor"}),
    [](const auto& tpi) {
        const int lang = tpi.param.lang;
        return std::string(lang == 0 ? "Polish" : lang == 1 ? "English" : "Norwegian");
    });

}  // namespace
}  // namespace wk::test
