// The real program in a network namespace of the test's own, with live
// synthetic cameras, asked by curl: modes, pictures decoded at the asked
// size, 404s, one slot for two viewers, the time-out, headers, cookies,
// static files and the login.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/core/globals.h"
#include "platform/capture/synthetic_camera.h"
#include "platform/settings/registry.h"
#include "tests/http/http_support.h"
#include "tests/http/netns.h"
#include "tests/http/slow_clients.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts the built program as a process of its own and checks its HTTP answers from outside. SetUp
// writes the account and the camera settings before the program starts, then polls until the
// server asks for a login. When something it needs is not there, it leaves a reason in skip_ and
// no process, so a test looks at skip_ before anything else. Cameras start later than the server,
// hence WaitForPictures ahead of the checks. Camera 4 withholds its pictures unless AllShare says
// otherwise, which gives the tests a request that waits on the server for as long as they need.
constexpr int kPort = 8080;

// The camera setting "Format" is written as an index into the list of media types, so the wanted
// size is looked up here. The first entry of that size wins; -1 means the list has none.
int SyntheticFormat(int width, int height) {
    const std::vector<MediaType> types = SyntheticMediaTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].width == width && types[i].height == height) return static_cast<int>(i);
    return -1;
}

class ProgramTest : public ExeDirFixture {
  protected:
    // A hook for derived fixtures. SetUp runs after construction is complete, so the call there
    // reaches the override.
    virtual bool AllShare() const { return false; }
    void SetUp() override {
        ExeDirFixture::SetUp();
        // Ok gets skip_ to put its reason in. This return and the two below leave without a
        // running program.
        if (!ns_.Ok(&skip_)) return;
        if (!HaveProgram("curl")) {
            skip_ = "curl is not installed";
            return;
        }
        if (!LayOutProgramFolder(dir_.path(), &program_)) {
            skip_ = "the program is not built next to the tests";
            return;
        }
        // Must be the login that Curl sends with -u, or every request with login ends in 401.
        StoreAccount("admin", "Secret12");
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(RegKeyPath, true));
        reg.WriteInteger("Mode Comm", 0);
        reg.WriteInteger("Connect Mode", 1);
        reg.WriteInteger("P2P_Lokal_Port", kPort);
        reg.CloseKey();
        // Keys count from 1 and devices from 0: cam 3 writes "Kamera 4" with device 3. The sharing
        // test cam < 3 therefore covers cameras 1 to 3.
        for (int cam = 0; cam < 4; ++cam) {
            ASSERT_TRUE(reg.OpenKey(RegKeyPath + "Kamera " + std::to_string(cam + 1) + "\\", true));
            reg.WriteBool("Active", true);
            reg.WriteInteger("Device", cam);
            reg.WriteInteger("Format", SyntheticFormat(320, 240));
            // 25 frames a second make a frame time of 40 ms. Together with 15 s that is the
            // 15040ms the time-out test expects in the log, so the two must change together.
            reg.WriteInteger("System Fps", 25);
            // Camera 4 runs but shares nothing: its pictures never come.
            reg.WriteBool("WWW-zezw", cam < 3 || AllShare());
            reg.WriteBool("WAP-zezw", cam < 3 || AllShare());
            reg.WriteBool("WAP 1.2.1", true);
            reg.CloseKey();
        }
        // A run marker: the program logs in by itself and starts the cameras.
        WriteFileBytes(dir_.path() / "Run.wk", "");
        // Stays empty and is handed over as WK_V4L2_DIR, so that video devices of the machine do
        // not mix with the four synthetic cameras.
        fs::create_directories(dir_.path() / "novideo");
        // The offscreen platform lets Qt run without a display. What the program prints goes to a
        // file, which is shown if the server never answers.
        ASSERT_TRUE(program_process_.Start(
            ns_, program_,
            {"QT_QPA_PLATFORM=offscreen", "WK_SYNTH_CAMERAS=4",
             "WK_V4L2_DIR=" + (dir_.path() / "novideo").string(),
             "WK_SETTINGS_FILE=" + (dir_.path() / "Rejestr.wk").string(),
             "XDG_RUNTIME_DIR=" + dir_.str(), "ASAN_OPTIONS=detect_leaks=0",
             // Qt is not built for ThreadSanitizer: its reports must not stop the program.
             "TSAN_OPTIONS=halt_on_error=0:exitcode=0"},
            dir_.path() / "program-output.txt"));
        // Ends in a slash, so names are appended without one of their own.
        base_ = "http://" + ns_.Address() + ":" + std::to_string(kPort) + "/";
        // Up once it asks for the login.
        const auto end = std::chrono::steady_clock::now() + 40s;
        // Also ends when the process has died, so a crash at the start fails at once and not after
        // 40 s.
        while (std::chrono::steady_clock::now() < end && program_process_.Running()) {
            // Asked without a login on purpose: 401 shows both that the server listens and that
            // the stored account is in force. A refused connection gives another status, and the
            // loop tries again.
            if (Curl("", "").status == 401) return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the server did not answer\n"
               << ReadFileBytes(dir_.path() / "program-output.txt") << "\n"
               << ReadFileBytes(LogFileName);
    }
    void TearDown() override {
        // Stopped first, so that the log read below is complete and the program no longer uses the
        // folder when the base class tears it down.
        program_process_.Stop();
        if (HasFailure()) std::cerr << ReadFileBytes(LogFileName) << "\n";
        ExeDirFixture::TearDown();
    }
    // Each call takes a new number from replies_ and so a body file of its own, reply1, reply2 and
    // so on. Requests running at the same time therefore do not overwrite each other's body, and a
    // result's body can still be read after later calls.
    CurlResult Curl(const std::string& name, const std::string& options, bool login = false) {
        const fs::path body = dir_.path() / ("reply" + std::to_string(++replies_));
        return CurlIn(ns_, base_ + name, options + (login ? " -u admin:Secret12" : ""), body);
    }
    // Until the camera's first picture came (cameras start after the server).
    void WaitForPictures() {
        const auto end = std::chrono::steady_clock::now() + 20s;
        // Returns only after cameras 1, 2 and 3 have answered 200 in one pass. The break leaves
        // just the inner loop, so a failed camera starts the pass again at camera 1 until the time
        // is up. Camera 4 is left out because it may share nothing.
        while (std::chrono::steady_clock::now() < end)
            for (int cam = 1; cam <= 3; ++cam) {
                if (Curl(std::to_string(cam) + "x40x30x50.jpg", "", true).status != 200) break;
                if (cam == 3) return;
            }
        // Not fatal: the calling test goes on and reports its own failures as well.
        ADD_FAILURE() << "no pictures";
    }

    NetNamespace ns_;
    // Empty means the test may run.
    std::string skip_;
    fs::path program_;
    // Declared after ns_, so it is destroyed before the namespace it runs in.
    NsProgram program_process_;
    std::string base_;
    std::atomic<int> replies_{0};  // the time-out request runs on a thread of its own
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on.
#define SKIP_WITHOUT_NAMESPACE()                   \
    do {                                           \
        if (!skip_.empty()) GTEST_SKIP() << skip_; \
    } while (0)

TEST_F(ProgramTest, TheRequestTableAgainstTheRunningProgram) {
    SKIP_WITHOUT_NAMESPACE();
    ASSERT_FALSE(HasFatalFailure());
    WaitForPictures();
    // The time-out runs alongside the rest: camera 4 never serves.
    auto timedOut = std::async(std::launch::async,
                               [this] { return Curl("4x320x240x50.jpg", "", true).status; });

    // Pictures, decoded at the asked size by the real decoders.
    struct Picture {
        // Camera, width, height and one more number, joined by x.
        const char* name;
        // Empty adds no Accept option to the curl call.
        const char* accept;
        const char* type;
        // A command that turns the body into PNM. Where it is not installed, only the size check
        // is left out.
        const char* decoder;
        // The size expected back, which is not always the one in the name: 2000x10 comes back as
        // 720x30, the width cut to its upper limit and the height raised to its lower one.
        int w, h;
    } pictures[] = {
        {"1x320x240x50.jpg", "", "image/jpeg", "djpeg", 320, 240},
        {"2x176x144x80.jpg", "image/*", "image/jpeg", "djpeg", 176, 144},
        {"1x2000x10x50.jpg", "", "image/jpeg", "djpeg", 720, 30},
        {"2x176x144x50.wbmp", "*/*", "image/vnd.wap.wbmp", "wbmptopbm", 176, 144},
        {"3x160x120x50.gif", "text/vnd.wap.wml", "image/gif", "giftopnm", 160, 120},
        {"3x120x90x50.jpg", "text/vnd.wap.wml", "image/jpeg", "djpeg", 120, 90},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string accept = *p.accept ? std::string(" -H 'Accept: ") + p.accept + "'" : "";
        // The query must not change which picture is served; it makes the URL a new one, as the
        // browser page does.
        const CurlResult r = Curl(std::string(p.name) + "?17", accept, true);
        // Fatal, because the headers and the body mean nothing without a picture.
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("content-type"), p.type);
        EXPECT_EQ(r.Header("pragma"), "no-cache");
        EXPECT_EQ(r.Header("cache-control"), "no-cache, max-age=0");
        EXPECT_EQ(r.Header("server"), "Wyrl Camera");
        EXPECT_FALSE(r.Header("expires").empty());
        if (HaveProgram(p.decoder)) {
            // The size is read from the decoded picture, so the body has to be a real image of the
            // announced type.
            const std::string pnm =
                RunCommand(std::string(p.decoder) + " '" + r.body.string() + "' 2>/dev/null");
            EXPECT_EQ(PnmSize(pnm), std::make_pair(p.w, p.h));
        }
    }

    // Answers without a picture.
    struct Answer {
        const char* name;
        // Options for curl. Without --path-as-is curl would resolve the ".." itself and the server
        // would never see it.
        const char* options;
        // Adds the right login. The row with a wrong password brings its own -u and leaves this
        // false.
        bool login;
        int status;
        const char* type;
        // Text the body must contain. An empty string is found in any body, so it checks nothing.
        const char* bodyHas;
    } answers[] = {
        {"login_ok.html", "", false, 401, "text/html", "Authentication failed"},
        {"login_ok.html", " -u admin:wrong", false, 401, "text/html", "Authentication failed"},
        {"login_ok.wml", " -H 'Accept: text/vnd.wap.wml'", false, 401, "text/vnd.wap.wml", ""},
        {"1x320x240x50.jpg", "", false, 401, "text/html", "Authentication failed"},
        {"", "", true, 404, "text/html", "<h1>Not Found</h1>"},
        {"1x320x240x50.gif", "", true, 404, "text/html", ""},
        {"Kam1.html", "", true, 404, "text/html", "Not Found"},
        {"%2e%2e/Rejestr.wk", " --path-as-is", true, 404, "text/html", "Not Found"},
        {"../Rejestr.wk", " --path-as-is", true, 404, "text/html", "Not Found"},
        {"..%2fRejestr.wk", " --path-as-is", true, 404, "text/html", "Not Found"},
        {"%2fetc%2fpasswd", " --path-as-is", true, 404, "text/html", "Not Found"},
        {"index.html", "", true, 200, "text/html", "<title>Wyrla Kamera</title> "},
        {"tlo_dvr_mini.jpg", "", true, 200, "image/jpeg", ""},
        {"index.wml", " -H 'Accept: */*'", true, 200, "text/vnd.wap.wml", "login_ok.wml"},
        {"kam2.wml", " -H 'Accept: text/vnd.wap.wml'", true, 200, "text/vnd.wap.wml",
         "<img src=\"2x100x100x50.wbmp\""},
        {"kam3.html", "", true, 200, "text/html", "Wyrla Kamera - kamera 3"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name + std::string(a.options));
        const CurlResult r = Curl(a.name, a.options, a.login);
        EXPECT_EQ(r.status, a.status);
        EXPECT_EQ(r.Header("content-type"), a.type);
        EXPECT_EQ(r.Header("server"), "Wyrl Camera");
        if (a.status == 401) {
            EXPECT_EQ(r.Header("www-authenticate"), "Basic realm=\"Wyrl Camera\"");
        }
        EXPECT_NE(ReadFileBytes(r.body).find(a.bodyHas), std::string::npos);
    }

    // Cookies: all four the first time, only the missing ones later.
    const CurlResult first = Curl("login_ok.html", "", true);
    EXPECT_EQ(first.Count("set-cookie"), 4);
    // Max-Age counts seconds: 30 days of 86400 s are 2592000.
    EXPECT_NE(first.headers.find("wk_dimx=320; Max-Age=2592000"), std::string::npos);
    EXPECT_EQ(first.Header("cache-control"), "no-cache, max-age=0");
    // The browser already holds wk_q, so 4 - 1 = 3 cookies are set and its own value 5 is not
    // overwritten.
    const CurlResult again = Curl("login_ok.html", " -b 'wk_q=5'", true);
    EXPECT_EQ(again.Count("set-cookie"), 3);
    EXPECT_EQ(again.headers.find("wk_q="), std::string::npos);

    // The phones' settings, stored by the program, and a well-formed deck.
    const CurlResult deck = Curl("176x144x50x10xgif.wml", " -H 'Accept: text/vnd.wap.wml'", true);
    EXPECT_EQ(deck.status, 200);
    EXPECT_EQ(deck.Header("cache-control"), "no-cache, max-age=0, must-revalidate");
    // The requested name without .wml becomes the stored line.
    EXPECT_EQ(ReadFileBytes(dir_.path() / "WAP" / "Cookie.wk"), "176x144x50x10xgif\r\n");
    if (HaveProgram("xmllint")) {
        int rc = 0;
        // --nonet keeps xmllint from fetching the DTD; with --noout only its exit code matters.
        RunCommand("xmllint --noout --nonet '" + deck.body.string() + "'", &rc);
        EXPECT_EQ(rc, 0);
    }

    // Two viewers of one slot at the same moment: never both refused, and
    // over a few rounds one of them is.
    int refused = 0;
    // Whether the two requests meet depends on timing, so up to ten rounds are tried, ending with
    // the first refusal.
    for (int round = 0; round < 10 && refused == 0; ++round) {
        // The round and the letter a or b make every URL different while the slot stays the same.
        const std::string url = base_ + "1x640x480x90.jpg?" + std::to_string(round);
        // --parallel-immediate opens both connections at once instead of waiting to reuse one. -w
        // prints a status for each URL, such as "200 404 ".
        const std::string codes = ns_.Run(
            "curl -s --no-progress-meter --noproxy '*' -u admin:Secret12 --parallel "
            "--parallel-immediate "
            "-o /dev/null -o /dev/null -w '%{http_code} ' '" +
            url + "a' '" + url + "b'");
        EXPECT_NE(codes.find("200"), std::string::npos) << codes;
        if (codes.find("404") != std::string::npos) ++refused;
    }
    EXPECT_GT(refused, 0);

    // The time-out: 404 after one frame time plus 15 s, logged as the
    // program's waits do; the slot stays claimed, so the next one is refused
    // at once.
    EXPECT_EQ(timedOut.get(), 404);
    EXPECT_NE(ReadFileBytes(LogFileName).find(" OczekujNaFalseBlock - 15040ms"), std::string::npos);
    // The limit of 10 s leaves room for a slow machine but stays under the 15 s a waiting request
    // would take, so it tells a refusal from a wait.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Curl("4x100x100x50.jpg", "", true).status, 404);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

// At the end the server stops, waking its waiting viewers, before any
// camera is freed, so the program ends without waiting out the
// viewers' 15 s.
TEST_F(ProgramTest, EndingTheProgramWakesViewersThatWaitForAPicture) {
    SKIP_WITHOUT_NAMESPACE();
    ASSERT_FALSE(HasFatalFailure());
    WaitForPictures();
    // Browser and phone pictures of one camera have separate slots, so both viewers can wait on
    // camera 4 together.
    auto browser = std::async(std::launch::async,
                              [this] { return Curl("4x320x240x50.jpg", "", true).status; });
    auto phone = std::async(std::launch::async, [this] {
        return Curl("4x96x64x50.wbmp", " -H 'Accept: */*'", true).status;
    });
    // Both slots are claimed once a second viewer of each is refused at once.
    const auto end = std::chrono::steady_clock::now() + 10s;
    bool claimed = false;
    // A probe may reach a slot before its viewer does. It would then wait itself, so --max-time
    // ends it after 2 s with a status other than 404 and the loop asks again.
    while (!claimed && std::chrono::steady_clock::now() < end)
        claimed = Curl("4x40x30x50.jpg", " --max-time 2", true).status == 404 &&
                  Curl("4x40x30x50.wbmp", " --max-time 2 -H 'Accept: */*'", true).status == 404;
    ASSERT_TRUE(claimed);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(program_process_.Terminate(10s));
    // Only a picture would be wrong here: the viewer may get an error answer or a cut connection.
    EXPECT_NE(browser.get(), 200);
    EXPECT_NE(phone.get(), 200);
    // Well before the 15 s the waits would have taken.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 12s);
    // A wait that runs out logs this line, so its absence shows that the viewers were woken.
    EXPECT_EQ(ReadFileBytes(LogFileName).find("OczekujNaFalseBlock"), std::string::npos);
}

// 2000 slow connections from one address of the namespace, each sending a
// byte now and then and never ending its headers: a viewer from another
// address is served every time, the crowd's own address once it left, and
// the program gives back the crowd's sockets without waiting for a client.
TEST_F(ProgramTest, ACrowdOfSlowClientsFromOneAddressLocksNoViewerOut) {
    SKIP_WITHOUT_NAMESPACE();
    ASSERT_FALSE(HasFatalFailure());
    if (!EnsureDescriptors(3000)) GTEST_SKIP() << "needs 3000 file descriptors";
    const std::string crowdAddress = ns_.AddAddress(3), viewerAddress = ns_.AddAddress(4);
    ASSERT_FALSE(crowdAddress.empty() || viewerAddress.empty());
    const auto view = [this](const std::string& from) {
        return Curl("login_ok.html", " --max-time 5 --interface " + from, true).status;
    };
    ASSERT_EQ(view(viewerAddress), 200);
    const int pid = program_process_.Pid();
    const int baseline = SocketCount(pid);

    SlowClients crowd;
    ASSERT_EQ(crowd.Open(ns_.Name(), crowdAddress, ns_.Address(), kPort, 2000), 2000);
    crowd.Trickle();
    ASSERT_TRUE(WaitUntil([&] { return crowd.Settled() == 2000; }, 20s)) << crowd.Settled();
    for (int i = 0; i < 5; ++i) {
        crowd.Trickle();
        EXPECT_EQ(view(viewerAddress), 200) << "viewer " << i;
    }
    EXPECT_LE(crowd.Held(), 16);

    crowd.CloseAll();
    EXPECT_TRUE(WaitUntil([&] { return SocketCount(pid) <= baseline; }))
        << SocketCount(pid) - baseline << " sockets still held";
    EXPECT_EQ(view(crowdAddress), 200);
}

// Every camera shares its pictures: the browser page shows all four.
class BrowserTest : public ProgramTest {
  protected:
    bool AllShare() const override { return true; }
};

// A plain text search for output in the form "name":value without a space after the colon; the
// first match wins. Strings come back without their quotes, arrays with their brackets and other
// values as written. A missing name gives an empty string. It knows neither escaped quotes nor
// nested arrays.
std::string JsonField(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return {};
    size_t start = at + key.size(), end = start;
    if (json[start] == '"') {
        end = json.find('"', start + 1);
        return json.substr(start + 1, end - start - 1);
    }
    if (json[start] == '[') return json.substr(start, json.find(']', start) - start + 1);
    while (end < json.size() && json[end] != ',' && json[end] != '}') ++end;
    return json.substr(start, end - start);
}

TEST_F(BrowserTest, ChromiumLogsInShowsLivePicturesAndKeepsTheSettingsBarsValues) {
    SKIP_WITHOUT_NAMESPACE();
    ASSERT_FALSE(HasFatalFailure());
    if (!HaveProgram("chromium")) GTEST_SKIP() << "chromium is not installed";
    if (!HaveProgram("node")) GTEST_SKIP() << "node is not installed";
    WaitForPictures();
    const fs::path script = SourceDir() / "tests" / "http" / "browser_check.js";
    // 2>&1 puts node's own error messages into the text, so the trace below shows why a run
    // failed.
    const std::string json = ns_.Run("node '" + script.string() + "' '" + base_ +
                                     "' admin Secret12 '" + dir_.str() + "' 2>&1");
    SCOPED_TRACE(json);
    EXPECT_EQ(JsonField(json, "ok"), "true") << JsonField(json, "failure");
    EXPECT_EQ(JsonField(json, "errors"), "[]");
    EXPECT_NE(JsonField(json, "authChallenges"), "0");
    // The first picture has the values of the default cookies: 320, 240 and 50.
    EXPECT_NE(JsonField(json, "firstSrc").find("/1x320x240x50.jpg?"), std::string::npos);
    EXPECT_EQ(JsonField(json, "size"), "[160,120]");
    // The first three values return in the picture name after the reload, 1x160x120x60, and the
    // last one in the cookie wk_ref=1.
    EXPECT_EQ(JsonField(json, "fields"), "160,120,60,1");
    EXPECT_NE(JsonField(json, "cookies").find("wk_ref=1"), std::string::npos);
    EXPECT_NE(JsonField(json, "afterReload").find("/1x160x120x60.jpg?"), std::string::npos);
    EXPECT_EQ(JsonField(json, "picturesChanged"), "true");
    // The pictures lie in the test's temporary folder; they are kept only when this variable names
    // another one. copy_file throws if a picture is missing, which fails the test.
    if (const char* keep = std::getenv("WK_SCREENSHOT_DIR"))
        for (const char* shot : {"browser-1.png", "browser-2.png"})
            fs::copy_file(dir_.path() / shot, fs::path(keep) / shot,
                          fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace wk::test
