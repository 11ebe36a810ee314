// The request handler without sockets: modes, the picture road, pages and
// their cookies, static files and containment, the login.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "remote/http_server_api.h"
#include "tests/http/http_support.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

namespace fs = std::filesystem;

class RequestTest : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        StoreAccount("admin", "Secret12");
        server_.HtmlDir = WwwDir;
        server_.WmlDir = WapDir;
        server_.Cameras = &port_;
        // The frame handler writes "picture <name>" into the mode's folder.
        port_.SetServe([](int, PictureMode mode, const std::string& name) {
            WriteFileBytes((mode == PictureMode::Wap ? WapDir : WwwDir) + name, "picture " + name);
        });
    }
    // An empty accept stands for a request without that header, which the handler treats
    // differently from one with it.
    http::Response Ask(const std::string& path, const std::string& accept = "", bool login = true,
                       std::vector<std::pair<std::string, std::string>> cookies = {}) {
        http::Request q;
        q.method = "GET";
        q.path = path;
        q.accept = accept;
        q.hasAccept = !accept.empty();
        q.cookies = std::move(cookies);
        q.peer = "10.0.0.9";
        if (login) {
            q.hasAuth = true;
            q.user = "admin";
            q.password = "Secret12";
        }
        http::Response r;
        server_.HTTPServerCommandGet(q, r);
        return r;
    }
    static std::string Header(const http::Response& r, const std::string& name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return "<none>";
    }
    // Takes the descriptor out of the response, so it works once for each response; the descriptor
    // is closed on return. A single read of at most 4096 bytes is enough for the short files
    // written here, and a failed read gives an empty string.
    static std::string FileBody(http::Response& r) {
        if (!r.HasFile()) return "<no file>";
        UniqueFd fd = r.TakeFile();
        std::string out(4096, '\0');
        const ssize_t n = ::read(fd.get(), out.data(), out.size());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
    std::string LogText() const { return ReadFileBytes(LogFileName); }

    static FailedLoginRules Lenient() {
        FailedLoginRules r;
        r.freeFailures = 1000;
        return r;
    }
    FakeCameraPort port_{2};
    FailedLogins logins_{Lenient()};
    TSerwerHttp server_{nullptr, &logins_};
};

TEST(WapModeTest, AcceptHeaderAndForAnyTypeTheExtension) {
    struct Case {
        const char* accept;
        // Tells a missing header from an empty one.
        bool present;
        const char* name;
        bool wap;
    } cases[] = {
        {"text/vnd.wap.wmlscript", true, "index.html", true},
        {"image/vnd.wap.wbmp, image/gif", true, "x.jpg", true},
        {"application/vnd.wap.wmlc", true, "", true},
        {"text/html, */*", true, "1x176x144x50.wbmp", false},
        {"*/*", true, "1x176x144x50.wbmp", true},
        {"*/*", true, "kam1.wml", true},
        {"*/*", true, "1x320x240x50.jpg", false},
        {"*/*", true, "wml", false},
        {"*/*", true, "a.", false},
        {"", false, "kam1.wml", false},
        {"*/* ", true, "kam1.wml", false},
    };
    for (const Case& c : cases) {
        http::Request q;
        q.accept = c.accept;
        q.hasAccept = c.present;
        EXPECT_EQ(WapMode(q, c.name), c.wap) << c.accept << " " << c.name;
    }
}

// The name is brought within limits before a slot is claimed: 1x2000x10x0 becomes 1x720x30x1, with
// the width cut to 720, the height raised to 30 and the last number raised to 1. Camera, port and
// file all see the new name.
TEST_F(RequestTest, PicturesAreMadeOnRequestUnderTheirCanonicalName) {
    struct Case {
        const char* path;
        const char* accept;
        int status;
        const char* type;
        const char* claimed;  // "" when no slot may be claimed
        const char* folder;   // "www" or "wap"
    } cases[] = {
        {"/1x320x240x50.jpg", "", 200, "image/jpeg", "1x320x240x50.jpg", "www"},
        {"/1x2000x10x0.jpg", "image/*", 200, "image/jpeg", "1x720x30x1.jpg", "www"},
        {"/2x176x144x50.wbmp", "*/*", 200, "image/vnd.wap.wbmp", "2x176x144x50.wbmp", "wap"},
        {"/1x176x144x50.gif", "text/vnd.wap.wml", 200, "image/gif", "1x176x144x50.gif", "wap"},
        {"/1x176x144x50.jpg", "text/vnd.wap.wml", 200, "image/jpeg", "1x176x144x50.jpg", "wap"},
        // What the browser's picture maker does not write is refused first.
        {"/1x320x240x50.gif", "", 404, "", "", ""},
        {"/1x320x240x50.wbmp", "text/html, */*", 404, "", "", ""},
        // Camera 3 is not in a layout of two.
        {"/3x320x240x50.jpg", "", 404, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Claims add up over the rows, so each row compares with the count before its own request.
        const size_t before = port_.Claims().size();
        http::Response r = Ask(c.path, c.accept);
        EXPECT_EQ(r.status, c.status);
        const auto claims = port_.Claims();
        if (*c.claimed) {
            ASSERT_EQ(claims.size(), before + 1);
            EXPECT_EQ(claims.back(), c.claimed);
            EXPECT_EQ(r.contentType, c.type);
            // The serve function wrote the name into the file, so this shows that the answer is
            // the file made for this very claim.
            EXPECT_EQ(FileBody(r), std::string("picture ") + c.claimed);
            EXPECT_EQ(Header(r, "Pragma"), "no-cache");
            EXPECT_EQ(Header(r, "Cache-Control"), "no-cache, max-age=0");
            EXPECT_NE(Header(r, "Expires"), Header(r, "Date"));
            EXPECT_EQ(Header(r, "Date"), Header(r, "Last-Modified"));
            // The mode picks the folder, not the file type: the same kind of jpg lands in the WAP
            // folder when a phone asks. The file is still there after the answer.
            EXPECT_TRUE(fs::exists((std::string(c.folder) == "wap" ? WapDir : WwwDir) + c.claimed));
        } else {
            // Refused before any claim, so a bad name cannot block a slot. The answer has neither
            // a body nor the headers of a picture.
            EXPECT_EQ(claims.size(), before);
            EXPECT_TRUE(r.body.empty());
            EXPECT_EQ(Header(r, "Pragma"), "<none>");
        }
        EXPECT_EQ(Header(r, "Server"), "Wyrl Camera");
    }
}

TEST_F(RequestTest, AStoppedCameraAPendingSlotAndATimeOutAnswer404) {
    // The port counts cameras from 0, the names from 1: index 1 is the camera in
    // "/2x320x240x50.jpg".
    port_.SetRunning(1, false);
    EXPECT_EQ(Ask("/2x320x240x50.jpg").status, 404);
    EXPECT_TRUE(port_.Claims().empty());

    // The picture never comes: the wait ends, its line is logged, and the
    // slot stays claimed, so the next request is answered at once.
    port_.SetServe({});
    // Lets the wait run out without the test having to sit through it.
    port_.SetTimeOutAtOnce(true);
    EXPECT_EQ(Ask("/1x320x240x50.jpg").status, 404);
    EXPECT_NE(LogText().find(" OczekujNaFalseBlock - 15040ms"), std::string::npos) << LogText();
    // Nothing served the claim, so it is still pending after the 404.
    EXPECT_TRUE(port_.PictureRequestPending(0, PictureMode::Html));
    EXPECT_EQ(Ask("/1x100x100x50.jpg").status, 404);
    // Still the one claim of the first request: the second was refused without making another.
    EXPECT_EQ(port_.Claims().size(), 1u);
    // The other mode has a slot of its own.
    port_.Served(0, PictureMode::Wap);
    port_.SetServe(
        [](int, PictureMode, const std::string& name) { WriteFileBytes(WapDir + name, "w"); });
    port_.SetTimeOutAtOnce(false);
    // Camera 1 still has its browser slot pending at this point, and the phone picture comes
    // through all the same.
    EXPECT_EQ(Ask("/1x100x100x50.wbmp", "*/*").status, 200);

    // Served, but no file came of it.
    port_.SetServe([](int, PictureMode, const std::string&) {});
    EXPECT_EQ(Ask("/2x100x100x50.gif", "*/*").status, 404);
}

TEST_F(RequestTest, BrowserPagesSetTheMissingCookiesOnly) {
    struct Case {
        const char* path;
        // What the browser sends. WK_Q counts as wk_q, so names are compared without regard to
        // case, and a cookie that is present keeps its value whatever it is.
        std::vector<std::pair<std::string, std::string>> cookies;
        // The expected cookies in the order the server adds them; an empty list means none.
        std::vector<std::string> set;
    } cases[] = {
        {"/login_ok.html", {}, {"wk_dimx=320", "wk_dimy=240", "wk_ref=10", "wk_q=50"}},
        {"/kam3.html", {{"WK_Q", "5"}}, {"wk_dimx=320", "wk_dimy=240", "wk_ref=10"}},
        {"/login_ok.html",
         {{"wk_dimx", "1"}, {"wk_dimy", "2"}, {"wk_ref", "3"}, {"wk_q", "4"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        http::Response r = Ask(c.path, "", true, c.cookies);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.contentType, "text/html");
        EXPECT_EQ(Header(r, "Cache-Control"), "no-cache, max-age=0");
        std::vector<std::string> set;
        for (const auto& k : r.cookies) {
            set.push_back(k.name + "=" + k.value);
            EXPECT_EQ(k.maxAge, 2592000);
        }
        EXPECT_EQ(set, c.set);
        EXPECT_NE(r.body.find("<html>"), std::string::npos);
        // The page goes out as one line, without line feeds.
        EXPECT_EQ(r.body.find('\n'), std::string::npos);
    }
    // In WAP mode the browser page goes out under the phone's type.
    EXPECT_EQ(Ask("/login_ok.html", "text/vnd.wap.wml").contentType, "text/vnd.wap.wml");
}

// Phones get no cookies. Their settings are part of the requested name and are kept in Cookie.wk,
// from which later pages are built, so the steps of this test depend on each other.
TEST_F(RequestTest, PhonePagesStoreTheSettingsTheyAreGiven) {
    http::Response deck = Ask("/176x144x50x10xgif.wml", "text/vnd.wap.wml");
    EXPECT_EQ(deck.status, 200);
    EXPECT_EQ(deck.contentType, "text/vnd.wap.wml");
    EXPECT_EQ(Header(deck, "Cache-Control"), "no-cache, max-age=0, must-revalidate");
    EXPECT_TRUE(deck.cookies.empty());
    EXPECT_EQ(ReadFileBytes(WapDir + "Cookie.wk"), "176x144x50x10xgif\r\n");
    // The last part of the name, gif, becomes the picture format in the deck.
    EXPECT_NE(deck.body.find("<setvar name=\"frm\" value=\"gif\"/>"), std::string::npos);
    // Built from the line stored above: camera 2 with 176x144x50 and the extension gif. The fourth
    // value, 10, is not part of a picture name.
    http::Response card = Ask("/kam2.wml", "*/*");
    EXPECT_NE(card.body.find("src=\"2x176x144x50.gif\""), std::string::npos) << card.body;
    // A browser asking for the phone menu gets it as text/html.
    EXPECT_EQ(Ask("/login_ok.wml").contentType, "text/html");
    // A settings line that does not parse: an internal failure, not an empty page.
    WriteFileBytes(WapDir + "Cookie.wk", "garbage\r\n");
    // Both pages need the stored settings, so both fail on the unreadable line.
    for (const char* page : {"/login_ok.wml", "/kam1.wml"}) {
        http::Response r = Ask(page, "text/vnd.wap.wml");
        EXPECT_EQ(r.status, 500) << page;
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(RequestTest, StaticFilesStayInsideTheirFolders) {
    // Mixes both kinds of line end and has none after the last line. Text files go out with a
    // space for each line end and one after the last line, which gives "<html> <body>a</body>
    // </html> ".
    WriteFileBytes(WwwDir + "index.html", "<html>\r\n<body>a</body>\n</html>");
    WriteFileBytes(WwwDir + "tlo.jpg", "jpeg bytes");
    // Extensions are compared with regard to case, so .JPG is not taken for a picture: it goes out
    // as text/html and its lines are joined with spaces.
    WriteFileBytes(WwwDir + "OLD.JPG", "one\ntwo");
    fs::create_directories(WwwDir + "sub");
    WriteFileBytes(WwwDir + "sub/x.gif", "gif");
    WriteFileBytes(WapDir + "index.wml", "<wml/>");
    // Lies outside both served folders; the links and paths below try to reach it.
    WriteFileBytes(ExeDir + "/secret.txt", "secret");
    // Links are judged by where they lead. This one and "up" leave the folder and give 404, while
    // in.jpg points to a file inside and is served.
    fs::create_symlink(ExeDir + "/secret.txt", WwwDir + "out.txt");
    fs::create_symlink(ExeDir, WwwDir + "up");
    fs::create_symlink(WwwDir + "tlo.jpg", WwwDir + "in.jpg");
    struct Case {
        // A path with ".." is refused even if it would end inside the folder, as
        // /sub/../index.html does. A folder, a control character and a backslash give 404 too.
        const char* path;
        // Picks the folder as well: index.wml lies only in the WAP folder, so without the header
        // it is not found.
        const char* accept;
        int status;
        const char* type;
        // nullptr stands for the not-found page and "" for a body that must be empty, as for a
        // phone.
        const char* body;
    } cases[] = {
        {"/index.html", "", 200, "text/html", "<html> <body>a</body> </html> "},
        {"/tlo.jpg", "", 200, "image/jpeg", "jpeg bytes"},
        {"/in.jpg", "", 200, "image/jpeg", "jpeg bytes"},
        {"/OLD.JPG", "", 200, "text/html", "one two "},
        {"/sub/x.gif", "", 200, "image/gif", "gif"},
        {"/index.wml", "*/*", 200, "text/vnd.wap.wml", "<wml/> "},
        {"/index.wml", "", 404, "text/html", nullptr},
        {"/Kam1.html", "", 404, "text/html", nullptr},
        {"/", "", 404, "text/html", nullptr},
        {"/", "text/vnd.wap.wml", 404, "text/vnd.wap.wml", ""},
        {"/../secret.txt", "", 404, "text/html", nullptr},
        {"/sub/../index.html", "", 404, "text/html", nullptr},
        {"//etc/passwd", "", 404, "text/html", nullptr},
        {"/out.txt", "", 404, "text/html", nullptr},
        {"/up/secret.txt", "", 404, "text/html", nullptr},
        {"/sub", "", 404, "text/html", nullptr},
        {"/index.html\x01", "", 404, "text/html", nullptr},
        {"/sub\\x.gif", "", 404, "text/html", nullptr},
    };
    const std::string notFound =
        "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        http::Response r = Ask(c.path, c.accept);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentType, c.type);
        // Pictures come as an open file, text as a string in the response.
        const std::string body = r.HasFile() ? FileBody(r) : r.body;
        EXPECT_EQ(body, c.body ? std::string(c.body) : notFound);
        EXPECT_EQ(Header(r, "Server"), "Wyrl Camera");
    }
}

TEST_F(RequestTest, EveryAnswerAsksForTheStoredLogin) {
    struct Case {
        const char* path;
        const char* accept;
        bool auth;
        const char* user;
        const char* password;
        const char* body;
    } cases[] = {
        {"/login_ok.html", "", false, "", "", "Authentication failed"},
        {"/1x320x240x50.jpg", "", true, "admin", "secret12", "Authentication failed"},
        {"/index.html", "", true, "Admin", "Secret12", "Authentication failed"},
        {"/index.html", "", true, "admin", "Secret12 ", "Authentication failed"},
        {"/index.html", "", true, "", "", "Authentication failed"},
        {"/login_ok.wml", "text/vnd.wap.wml", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.user + ":" + c.password);
        http::Request q;
        q.path = c.path;
        q.accept = c.accept;
        q.hasAccept = *c.accept;
        q.hasAuth = c.auth;
        q.user = c.user;
        q.password = c.password;
        http::Response r;
        server_.HTTPServerCommandGet(q, r);
        EXPECT_EQ(r.realm, "Wyrl Camera");
        if (*c.body)
            EXPECT_EQ(r.body, std::string("<html><head><title>Error</title></head><body><h1>") +
                                  c.body + "</h1></body></html>");
        else
            EXPECT_TRUE(r.body.empty());
    }
    EXPECT_TRUE(port_.Claims().empty());
    // Without a stored account nobody gets in, an empty login included.
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Wyrla Kamera\\", false));
    reg.DeleteValue("ID");
    reg.DeleteValue("P");
    reg.CloseKey();
    TSerwerHttp fresh(nullptr, &logins_);
    fresh.HtmlDir = WwwDir;
    http::Request q;
    q.path = "/login_ok.html";
    q.hasAuth = true;
    http::Response r;
    fresh.HTTPServerCommandGet(q, r);
    EXPECT_EQ(r.realm, "Wyrl Camera");
}

}  // namespace
}  // namespace wk::test
