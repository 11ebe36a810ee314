// The page builders in the three languages, the phones' settings file, and
// every phone deck checked by xmllint.
#include "remote/pages.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

class PagesTest : public ExeDirFixture {
  protected:
    // LangIndex is global to the process, so it goes back to Polish for whatever test runs next.
    void TearDown() override {
        LangIndex = 0;
        ExeDirFixture::TearDown();
    }
    static bool Has(const std::string& page, const std::string& text) {
        return page.find(text) != std::string::npos;
    }
    // xmllint's verdict on a deck (its DTD is not fetched).
    std::string Lint(const std::string& deck, const char* name) {
        const auto file = dir_.path() / name;
        WriteFileBytes(file, deck);
        int rc = 0;
        const std::string out =
            RunCommand("xmllint --noout --nonet '" + file.string() + "' 2>&1", &rc);
        // An empty result means well formed. "failed" stands in when xmllint fails without
        // printing, so that a failure cannot look like success. Without --valid the deck is not
        // checked against its DTD.
        return rc == 0 ? std::string() : out.empty() ? "failed" : out;
    }
};

TEST_F(PagesTest, TemplatesAreTheirIso8859_2BytesAndPagesOneLine) {
    const TForm_HTML_WML& f = Form_HTML_WML();
    ASSERT_FALSE(f.MemoLogin_OK_html.empty());
    // The line counts are pinned because lines are picked out by position below: 3 must be blank
    // and 42 must hold the quality label.
    EXPECT_EQ(f.MemoKam1_wml.size(), 14u);
    EXPECT_EQ(f.MemoLogin_OK_wml.size(), 50u);
    EXPECT_EQ(f.MemoLogin_OK_wml[3], "");
    // "Jakość" as ISO-8859-2 bytes, not UTF-8.
    EXPECT_TRUE(Has(f.MemoLogin_OK_wml[42], "Jako\xB6\xE6"));
    LangIndex = 0;
    const std::string card = BuildKamWml(1);
    EXPECT_FALSE(Has(card, "XXX"));
    // Each template line is followed by a space instead of a line break, hence the trailing space;
    // the expected login page below is joined the same way.
    EXPECT_EQ(card.back(), ' ');
    EXPECT_FALSE(Has(card, "\n"));
    std::string page;
    for (const auto& line : f.MemoLogin_OK_html) page += line + " ";
    EXPECT_EQ(BuildLoginOkHtml(), page);  // Polish: the template joined, nothing else
}

TEST_F(PagesTest, BrowserPagesInEachLanguage) {
    // Each language lists texts its page must have and texts of another language that must be
    // gone. Width 250 is absent for language 1 but cannot be for language 2, where it is a proper
    // width of its own beside 280 and 170.
    struct Case {
        int lang;
        std::vector<std::string> present, absent;
    } cases[] = {
        {0,
         {"charset=ISO-8859-2", "width=\"250\"", "width=\"150\"", "width=\"230\"",
          " Klatka co :", "Jako\xB6\xE6", "<b>Wyrla Kamera</b>"},
         {"ISO-8859-1"}},
        {1,
         {"charset=ISO-8859-1", "width=\"270\"", "width=\"150\"", "width=\"230\"",
          "sec. between frame", "Dimension", "pixels", "Quality", "<b>Wyrl Camera</b>",
          "\"Camera \"", "Invalid entry!  Only numbers are accepted!",
          "<b>Copyright (c) Wyrla Kamera</b>"},
         {"width=\"250\"", "Klatka", "Rozmiar", "ISO-8859-2"}},
        {2,
         {"charset=ISO-8859-1", "width=\"280\"", "width=\"170\"", "width=\"250\"",
          "<b>Copyright (c) Wyrla Kamera</b>"},
         {"width=\"230\"", "width=\"150\"", "Rozmiar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        LangIndex = c.lang;
        const std::string page = BuildLoginOkHtml();
        ASSERT_FALSE(page.empty());
        for (const auto& t : c.present) EXPECT_TRUE(Has(page, t)) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(Has(page, t)) << t;
        if (c.lang == 2) {
            // Taken from the language table, so this check follows the table's wording and bytes.
            EXPECT_TRUE(Has(page, LangTextBytes(195, 2)));
        }
    }
    LangIndex = 1;
    const std::string kam3 = BuildKamHtml(3);
    EXPECT_TRUE(Has(kam3, "<title>Wyrl Camera - camera 3</title>"));
    EXPECT_TRUE(Has(kam3, "adres = \"3x\" + dimx"));
    EXPECT_TRUE(Has(kam3, "alt=\\\"Camera 3\\\""));
    // A leftover "1x" would make camera 3's page ask for camera 1's picture.
    EXPECT_FALSE(Has(kam3, "1x"));
    LangIndex = 0;
    EXPECT_TRUE(Has(BuildKamHtml(2), "<title>Wyrla Kamera - kamera 2</title>"));
    // Numbers outside the cameras' range give an empty page, tried here just below and just above
    // it.
    EXPECT_TRUE(BuildKamHtml(0).empty());
    EXPECT_TRUE(BuildKamHtml(5).empty());
}

TEST_F(PagesTest, PhoneSettingsCycleAndEveryDeckIsWellFormed) {
    if (!HaveProgram("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (int lang : {0, 1, 2}) {
        SCOPED_TRACE(lang);
        LangIndex = lang;
        // The previous language's round left its own settings behind, so without this the default
        // line would be tested once only.
        std::filesystem::remove(WapDir + "Cookie.wk");
        // No settings file: created with the default line.
        const std::string card = BuildKamWml(2);
        // The first three fields go into the picture name after the camera number, giving
        // 2x100x100x50, and the last is its extension. The refresh of 5 seconds becomes timer 50,
        // since WML timers count tenths of a second.
        EXPECT_EQ(ReadFileBytes(WapDir + "Cookie.wk"), "100x100x50x5xwbmp\r\n");
        EXPECT_TRUE(Has(card, "<img src=\"2x100x100x50.wbmp\""));
        EXPECT_TRUE(Has(card, "<timer value=\"50\"/>"));
        EXPECT_EQ(Lint(card, "card.wml"), "");
        EXPECT_EQ(Lint(BuildLoginOkWml("login_ok"), "menu.wml"), "");
        // Stored as it came, clamped when read.
        const std::string deck = BuildLoginOkWml("2000x100x50x0xgif");
        EXPECT_EQ(ReadFileBytes(WapDir + "Cookie.wk"), "2000x100x50x0xgif\r\n");
        // 2000 is cut to 720 and the refresh of 0 raised to 1, while the file keeps both as sent.
        EXPECT_TRUE(Has(deck, "<setvar name=\"x\" value=\"720\"/>"));
        EXPECT_TRUE(Has(deck, "<setvar name=\"refr\" value=\"1\"/>"));
        EXPECT_TRUE(Has(deck, "<setvar name=\"frm\" value=\"gif\"/>"));
        EXPECT_EQ(Lint(deck, "deck.wml"), "");
        // This card gets no settings passed in, so they must come from the file: 720 again, and a
        // timer of 1 * 10 = 10.
        const std::string kam1 = BuildKamWml(1);
        EXPECT_TRUE(Has(kam1, "src=\"1x720x100x50.gif\""));
        EXPECT_TRUE(Has(kam1, "<timer value=\"10\"/>"));
        EXPECT_EQ(Lint(kam1, "kam1.wml"), "");
        // Comparing two truth values checks presence and absence at once: Polish must not carry
        // this encoding, the other two must.
        EXPECT_EQ(Has(deck, "encoding=\"ISO-8859-1\""), lang != 0);
        EXPECT_EQ(Has(deck, "label=\"Back\""), lang == 1);
        // The format labels stay Polish in every language.
        EXPECT_TRUE(Has(deck, "Kolorowy (gif)"));
    }
}

// 20 threads store and read the one settings file 20 times each, 400 rounds in all, to show that
// no reader meets an empty or half-written line. The rest covers a missing file and a missing
// folder.
TEST_F(PagesTest, SettingsFileAlwaysHoldsOneWholeLine) {
    ASSERT_EQ(CreateWapCookie(), 0);
    std::vector<std::thread> writers;
    // Counts each mismatch in any thread; it is checked once, after all have been joined.
    std::atomic<int> empty{0};
    for (int i = 0; i < 20; ++i)
        writers.emplace_back([i, &empty] {
            for (int k = 0; k < 20; ++k) {
                // Widths 100 to 119 all have three digits, so every line is 16 characters long,
                // and all lie below the limit of 720, so the deck shows them unchanged.
                const std::string s = std::to_string(100 + i) + "x100x50x5xjpg";
                const std::string deck = BuildLoginOkWml(s);
                // The deck shows what this request has just stored.
                if (deck.find("<setvar name=\"x\" value=\"" + std::to_string(100 + i) + "\"/>") ==
                    std::string::npos)
                    ++empty;
                std::string line;
                // Only the length is compared, because another thread may have stored its own line
                // in between; a torn line would differ in length.
                if (ReadWapCookie(line) != 0 || line.size() != s.size()) ++empty;
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(empty.load(), 0);
    std::string line;
    EXPECT_EQ(ReadWapCookie(line), 0);
    // Reading alone does not create the file, unlike building a card, so a missing one is reported
    // as -1.
    std::filesystem::remove(WapDir + "Cookie.wk");
    EXPECT_EQ(ReadWapCookie(line), -1);
    // With the folder gone the file cannot be created, and the card comes back empty instead of
    // being built from defaults.
    std::filesystem::remove_all(WapDir);
    EXPECT_EQ(CreateWapCookie(), -1);
    EXPECT_TRUE(BuildKamWml(1).empty());
}

}  // namespace
}  // namespace wk::test
