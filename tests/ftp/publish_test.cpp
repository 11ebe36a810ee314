// The published pages: what the builders write, and a WWW and a WAP
// publishing run against a real FTP server through a real channel.
#include "remote/publish.h"

#include <gtest/gtest.h>

#include <set>

#include "remote/publish_pages.h"
#include "tests/ftp/ftp_fixture.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

TEST(PublishPages, NumbersFollowTheIntervalWhateverTheLocale) {
    // With this locale, printf-style output would give "2,5", which is no valid number in a page.
    // Where the locale is missing, setlocale changes nothing and the cases still have to hold.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale when installed
    // Milliseconds become seconds without padding or lost digits: 2500 gives "2.5", 10000 gives
    // "10" with no trailing ".0", and 333.5 gives "0.3335".
    const std::pair<double, const char*> cases[] = {
        {1000, "1"}, {2500, "2.5"}, {10000, "10"}, {400, "0.4"}, {333.5, "0.3335"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(RefreshSeconds(ms), text) << ms;
    // The locale is global to the process, so it is put back for the tests that follow.
    setlocale(LC_NUMERIC, "C");
    EXPECT_NE(ObrazHtmlText(3, 2500).find(R"(content="2.5">)"), std::string::npos);
    // A WML timer counts tenths of a second: 10000 ms is 100. In the next check 1250 ms is 12.5
    // tenths and must come out as the whole number 12.
    EXPECT_NE(ObrazWmlText(2, 1, 10000, "menu").find(R"(<timer value="100"/>)"), std::string::npos);
    EXPECT_NE(ObrazWmlText(2, 1, 1250, "menu").find(R"(<timer value="12"/>)"), std::string::npos);
}

TEST(PublishPages, MarkersBecomeCameraNumbersPicturesAndLinks) {
    const std::string x4 = ObrazX4HtmlText(1000);
    for (int n = 1; n <= 4; ++n) {
        const std::string k = std::to_string(n);
        EXPECT_NE(x4.find("href=\"obraz" + k + ".html\""), std::string::npos) << n;
        EXPECT_NE(x4.find("src=\"obraz" + k + ".jpg\""), std::string::npos) << n;
        EXPECT_NE(x4.find("alt=\"Kamera " + k + "\""), std::string::npos) << n;
    }
    // None of the template's placeholders may survive in the finished page.
    for (const char* marker : {"xxx", "yyy", "vvv", "!!!", "???"})
        EXPECT_EQ(x4.find(marker), std::string::npos) << marker;
    // The first LF must sit right after the first CR: in "ab\r\n" they are found at 3 and 2. With
    // no CR LF at all, npos + 1 wraps to 0 and the comparison fails.
    EXPECT_EQ(x4.find("\n"), x4.find("\r\n") + 1);  // CR LF lines

    // The first argument picks the picture type, 1 for gif here and 0 for wbmp below; the second
    // is the camera number. The last is the menu's name without ".wml".
    const std::string card = ObrazWmlText(1, 3, 1000, "menu");
    EXPECT_NE(card.find(R"(<img src="obraz3.gif" alt="Kamera 3"/>)"), std::string::npos);
    EXPECT_NE(card.find(R"(<a href="menu.wml">)"), std::string::npos);
    EXPECT_NE(ObrazWmlText(0, 2, 1000, "menu_bw").find("obraz2.wbmp"), std::string::npos);

    // The suffixes stand in camera order and go into the card links, so the menu can mix cards of
    // both kinds.
    const std::string menu = MenuWmlText(0, {"_bw", "", "_bw", ""});
    EXPECT_NE(menu.find(R"(href="obraz1_bw.wml")"), std::string::npos);
    EXPECT_NE(menu.find(R"(href="obraz2.wml")"), std::string::npos);
    EXPECT_NE(menu.find(R"(href="obraz3_bw.wml")"), std::string::npos);
}

TEST(PublishPages, EnglishPagesSayCameraAndNorwegianOnesStayPolish) {
    // LangIndex is global. The texts are built first and the old value is restored before the
    // remaining checks, so later tests see the language they expect.
    const int saved = LangIndex;
    LangIndex = 0;
    const std::string polish = ObrazX4HtmlText(1000), polishCard = ObrazWmlText(2, 1, 1000, "m");
    LangIndex = 2;
    // Index 2 must give the same page as index 0, character for character.
    EXPECT_EQ(ObrazX4HtmlText(1000), polish);
    LangIndex = 1;
    const std::string english = ObrazX4HtmlText(1000);
    LangIndex = saved;
    // Just the camera word changes with the language in this title; the rest stays Polish, with
    // its special letter as a numeric entity.
    EXPECT_NE(english.find("<title>Wyrl Camera - podzia&#322;x4</title>"), std::string::npos);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(english.find("alt=\"Camera " + std::to_string(n) + "\""), std::string::npos);
    EXPECT_EQ(english.find("Kamera"), std::string::npos);
    EXPECT_NE(polishCard.find("Kamera 1"), std::string::npos);
}

// The links of a page: href="...", src="..." and url(...).
std::vector<std::string> Links(const std::string& page) {
    std::vector<std::string> links;
    const std::pair<std::string, char> marks[] = {{"href=\"", '"'}, {"src=\"", '"'}, {"url(", ')'}};
    for (const auto& [open, close] : marks) {
        // After a hit, at stands at the start of the link and the next search goes on from there.
        // In <a href="a.html"> the mark is found at 3, at becomes 9, the quote is at 15, and the
        // link is the 6 characters between. Links come out grouped by mark, not in page order.
        for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
            at += open.size();
            const size_t end = page.find(close, at);
            // A link without its closing character ends the search for this mark; the other marks
            // are still tried.
            if (end == std::string::npos) break;
            links.push_back(page.substr(at, end - at));
        }
    }
    return links;
}

// Fixture with a server, a channel and a publishing request r_ that has four cameras. The channel
// gets its account in SetUp but no session; a test calls Connect before it publishes.
class Publish : public FtpFixture {
  protected:
    void SetUp() override {
        FtpFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        for (const char* d : {"WWW", "WAP"})
            for (const auto& e : fs::directory_iterator(SourceDir() / "resources" / d))
                fs::copy_file(e.path(), fs::path(d == std::string("WWW") ? WwwDir : WapDir) /
                                            e.path().filename());
        // On failure channel_ stays null. Connect checks for that, so a test that starts with it
        // stops there.
        if (!StartServer(server_)) return;
        channel_ = std::make_unique<TFTP_SendFile>(1, 0, FtpChannelTimes{5000, 5000, 5000});
        channel_->SetServer(server_.Account());
        r_.WWWIndexDir = "/www/dodadodizar_users/";
        r_.WWWPictureDir = "/www/dodadodizar_users/admin/";
        r_.WAPIndexDir = "/www/dodadodizar_users/wap/";
        r_.WAPPictureDir = "/www/dodadodizar_users/wap/admin/";
        for (auto& c : r_.cameras) {
            c.exists = true;
            c.WAP121 = true;
            c.WAP121Format = 1;
        }
        // Taken after the cameras are filled in; a test that changes the first camera's formats
        // must assign own again.
        r_.own = r_.cameras[0];
    }
    bool Connect() { return channel_ && channel_->TestConnection() == 0; }
    // Each link of the uploaded page in folder resolves to an uploaded file;
    // picture links (made by the cameras) only name the pictures expected.
    void ExpectLinksResolve(const std::string& folder, const std::string& page,
                            const std::set<std::string>& pictures) {
        // Links are resolved against the page's own folder, as a browser would do it, so relative
        // paths that lead upwards work too.
        const fs::path dir = server_.Root() / folder;
        const std::string text = ReadFileBytes(dir / page);
        // A fatal failure leaves this helper but not the test that called it, so the remaining
        // pages are still checked.
        ASSERT_FALSE(text.empty()) << page;
        for (const std::string& link : Links(text)) {
            // Scripts and inline data name no file.
            if (link.rfind("javascript:", 0) == 0 || link.rfind("data:", 0) == 0) continue;
            if (pictures.count(link)) continue;
            EXPECT_TRUE(fs::exists(dir / link)) << page << " links to " << link;
        }
    }

    // Declared before channel_, so it is destroyed after it: the channel goes while the server
    // still runs.
    FtpServerProcess server_;
    std::unique_ptr<TFTP_SendFile> channel_;
    PublishRequest r_;
};

TEST_F(Publish, WwwPublishingLeavesExactlyThePagesAndStaticFiles) {
    ASSERT_TRUE(Connect());
    // Index 1 is camera 2; its interval shows up as 2.5 seconds in obraz2.html below.
    r_.cameras[1].WWWInterval = 2500;
    r_.cameras[2].exists = r_.cameras[3].exists = false;  // a two-camera layout
    ASSERT_EQ(FTP_PublikujWWW(*channel_, r_), 0);
    const std::set<std::string> expected = {
        "www/dodadodizar_users/php_ver.php",         "www/dodadodizar_users/index.html",
        "www/dodadodizar_users/admin/dvr_mini.html", "www/dodadodizar_users/admin/tlo_dvr_mini.jpg",
        "www/dodadodizar_users/admin/obraz_x4.html", "www/dodadodizar_users/admin/obraz1.html",
        "www/dodadodizar_users/admin/obraz2.html",   "www/dodadodizar_users/admin/obraz3.html",
        "www/dodadodizar_users/admin/obraz4.html"};
    // Pages for cameras 3 and 4 are expected even though the layout lacks them, so links between
    // the pages keep working.
    EXPECT_EQ(Tree(server_.Root()), expected);
    // Uploads are the local files byte for byte; built pages are gone locally.
    EXPECT_EQ(ReadFileBytes(server_.Root() / "www/dodadodizar_users/admin/tlo_dvr_mini.jpg"),
              ReadFileBytes(fs::path(WwwDir) / "tlo_dvr_mini.jpg"));
    // Just the four static files copied in SetUp may remain; the obraz pages are built in this
    // folder and must be removed after their upload.
    EXPECT_EQ(Tree(WwwDir), (std::set<std::string>{"php_ver.php", "index.html", "dvr_mini.html",
                                                   "tlo_dvr_mini.jpg"}));
    const std::string folder = "www/dodadodizar_users/admin";
    EXPECT_NE(ReadFileBytes(server_.Root() / folder / "obraz2.html").find(R"(content="2.5")"),
              std::string::npos);
    // obraz3.html belongs to a camera the layout lacks. It must still carry a refresh time, 10
    // seconds, though the test sets none for it.
    EXPECT_NE(ReadFileBytes(server_.Root() / folder / "obraz3.html").find(R"(content="10")"),
              std::string::npos);
    // Only the two cameras of the layout upload pictures.
    const std::set<std::string> pictures = {"obraz1.jpg", "obraz2.jpg"};
    // A link to obraz3.jpg or obraz4.jpg would fail here, being neither in the set nor on the
    // server. Pages of absent cameras must therefore not point at pictures that no one uploads.
    for (const char* page :
         {"obraz_x4.html", "obraz1.html", "obraz3.html", "obraz4.html", "dvr_mini.html"})
        ExpectLinksResolve(folder, page, pictures);
    const std::string x4 = ReadFileBytes(server_.Root() / folder / "obraz_x4.html");
    EXPECT_NE(x4.find(R"(src="obraz2.jpg")"), std::string::npos);
    EXPECT_NE(x4.find("Kamera 3"), std::string::npos) << "the caption stays";
    // Folders that exist already are no error.
    EXPECT_EQ(FTP_PublikujWWW(*channel_, r_), 0);
}

TEST_F(Publish, WapCardsMenuAndLinksAgreeAlsoWithMixedFormats) {
    struct Case {
        const char* name;
        std::array<int, 4>
            format;  // -2: WAP 1.0 (wbmp), -1 neither, else WAP 1.2.1 with that format
        std::set<std::string> cards;
        std::string menu;
    } cases[] = {
        {"all gif",
         {1, 1, 1, 1},
         {"obraz1.wml", "obraz2.wml", "obraz3.wml", "obraz4.wml"},
         "menu.wml"},
        {"all wbmp",
         {-2, -2, -2, -2},
         {"obraz1_bw.wml", "obraz2_bw.wml", "obraz3_bw.wml", "obraz4_bw.wml"},
         "menu_bw.wml"},
        {"mixed",
         {1, -2, 2, 0},
         {"obraz1.wml", "obraz2_bw.wml", "obraz3.wml", "obraz4_bw.wml"},
         "menu.wml"},
        // Camera 2 makes no phone pictures: no card, and no link to one.
        {"one camera without WAP",
         {1, -1, 1, 1},
         {"obraz1.wml", "obraz3.wml", "obraz4.wml"},
         "menu.wml"},
    };
    const bool xmllint = HaveProgram("xmllint");
    ASSERT_TRUE(Connect());
    int run = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::set<std::string> pictures;
        for (size_t i = 0; i < 4; ++i) {
            auto& c = r_.cameras[i];
            c.WAP10 = k.format[i] == -2;
            c.WAP121 = k.format[i] >= 0;
            c.WAP121Format = std::max(0, k.format[i]);
            pictures.insert("obraz" + std::to_string(i + 1) + "." +
                            WapPictureExtension(WapCardFormat(c)));
        }
        r_.own = r_.cameras[0];
        const std::string user = "u" + std::to_string(run++);
        r_.WAPPictureDir = r_.WAPIndexDir + user + "/";
        ASSERT_EQ(FTP_PublikujWAP(*channel_, r_), 0);
        const fs::path dir = server_.Root() / "www/dodadodizar_users/wap" / user;
        std::set<std::string> expected = k.cards;
        expected.insert(k.menu);
        EXPECT_EQ(Tree(dir), expected);
        EXPECT_TRUE(fs::exists(server_.Root() / "www/dodadodizar_users/wap/index.wml"));
        EXPECT_TRUE(fs::exists(server_.Root() / "www/dodadodizar_users/wap/index_bw.wml"));
        EXPECT_TRUE(fs::exists(server_.Root() / "www/dodadodizar_users/php_ver.php"));
        for (const std::string& f : expected) {
            ExpectLinksResolve("www/dodadodizar_users/wap/" + user, f, pictures);
            if (xmllint) {
                int rc = 0;
                RunCommand("xmllint --noout --nonet '" + (dir / f).string() + "' 2>&1", &rc);
                EXPECT_EQ(rc, 0) << f << " is not well-formed";
            }
        }
    }
    EXPECT_EQ(Tree(WapDir), (std::set<std::string>{"index.wml", "index_bw.wml"}));
}

TEST_F(Publish, AFailedStepEndsTheSequenceAndKeepsWhatWasUploaded) {
    // With its local file gone, the upload of this picture must fail in the middle of the
    // sequence.
    fs::remove(fs::path(WwwDir) / "tlo_dvr_mini.jpg");
    ASSERT_TRUE(Connect());
    EXPECT_NE(FTP_PublikujWWW(*channel_, r_), 0);
    const auto tree = Tree(server_.Root());
    // These checks fix the order of the steps: dvr_mini.html goes up before the missing picture is
    // reached, and obraz_x4.html would have come after it.
    EXPECT_TRUE(tree.count("www/dodadodizar_users/admin/dvr_mini.html"));
    EXPECT_FALSE(tree.count("www/dodadodizar_users/admin/obraz_x4.html"));
    EXPECT_FALSE(fs::exists(fs::path(WwwDir) / "obraz_x4.html"));  // never built
}

TEST_F(Publish, AChannelWithoutASessionIsNoSuccess) {
    // The channel is dereferenced below, and it is null when SetUp could not start the server.
    ASSERT_TRUE(channel_);
    // Connect is not called, so there is no session: both publishers must report -2.
    EXPECT_EQ(FTP_PublikujWWW(*channel_, r_), -2);
    EXPECT_EQ(FTP_PublikujWAP(*channel_, r_), -2);
    // Tree lists files, so this shows that no file arrived; it would not notice an empty folder.
    EXPECT_TRUE(Tree(server_.Root()).empty());
}

}  // namespace
}  // namespace wk::test
