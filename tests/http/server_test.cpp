// The server on loopback through libcurl: what goes over the wire, one slot
// for two viewers, whole pictures for parallel readers, a stop that wakes
// waiting viewers, and starts that cannot bind.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"
#include "platform/system/files.h"
#include "remote/http_server_api.h"
#include "tests/http/http_support.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

using namespace std::chrono_literals;

// Runs the server on a loopback port and sends it requests over real connections while a fake
// camera port stands in for the cameras. Each test sets how the port serves a claim: at once, when
// released, or not at all. Requests that have to overlap run on threads of their own, and
// WaitUntil polls the port's pending count until they have really claimed their slots; without
// that the later steps could run too early. SetUp configures the server before activating it, and
// TearDown stops it while the port it uses still exists.
template <class F>
bool WaitUntil(F done, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Looked at only after done(), so the condition is tried at least once even with a timeout
        // of zero.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ServerTest : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        StoreAccount("admin", "Secret12");
        server_.BindIP = "127.0.0.1";
        server_.Port = 0;
        server_.HtmlDir = WwwDir;
        server_.WmlDir = WapDir;
        server_.Cameras = &port_;
        ASSERT_TRUE(server_.SetActive(true)) << server_.LastError();
        boundPort_ = server_.BoundPort();
        base_ = "http://127.0.0.1:" + std::to_string(boundPort_) + "/";
    }
    void TearDown() override {
        server_.SetActive(false);
        ExeDirFixture::TearDown();
    }
    Reply Ask(const std::string& name, std::string method = "GET", bool login = true,
              std::string source = "") {
        Get g;
        g.url = base_ + name;
        g.method = std::move(method);
        g.source = std::move(source);
        if (login) g.userPassword = "admin:Secret12";
        return Fetch(g);
    }

    // Four cameras with a browser and a phone slot each make eight slots.
    FakeCameraPort port_{4};
    TSerwerHttp server_;
    std::string base_;
    // Kept because a test starts the stopped server again on the same port.
    uint16_t boundPort_ = 0;
};

TEST_F(ServerTest, HeadersCookiesLoginAndMethodsOnTheWire) {
    // Writes to the browser folder whatever the mode, as this test asks only for browser pictures.
    port_.SetServe([](int, PictureMode, const std::string& name) {
        WriteFileBytes(WwwDir + name, std::string(5000, 'j'));
    });
    const Reply denied = Ask("login_ok.html", "GET", false);
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.Header("www-authenticate"), "Basic realm=\"Wyrl Camera\"");
    EXPECT_NE(denied.body.find("Authentication failed"), std::string::npos);

    const Reply page = Ask("login_ok.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("content-type"), "text/html");
    EXPECT_EQ(page.Header("server"), "Wyrl Camera");
    EXPECT_EQ(page.Headers("date").size(), 1u);
    const auto cookies = page.Headers("set-cookie");
    ASSERT_EQ(cookies.size(), 4u);
    EXPECT_EQ(cookies[0], "wk_dimx=320; Max-Age=2592000; Path=/");
    EXPECT_EQ(cookies[3], "wk_q=50; Max-Age=2592000; Path=/");
    EXPECT_NE(page.body.find("charset=ISO-8859-2"), std::string::npos);

    const Reply picture = Ask("1x320x240x50.jpg?1234");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, std::string(5000, 'j'));
    EXPECT_EQ(picture.Header("content-length"), "5000");
    EXPECT_EQ(picture.Header("content-type"), "image/jpeg");
    EXPECT_EQ(picture.Header("cache-control"), "no-cache, max-age=0");
    // An HTTP date has a fixed length of 29 characters; the last four, from position 25, are "
    // GMT".
    EXPECT_EQ(picture.Header("expires").size(), 29u);
    EXPECT_EQ(picture.Header("expires").substr(25), " GMT");

    // HEAD gets the status of the page without its body.
    const Reply head = Ask("login_ok.html", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(Ask("login_ok.html", "POST").status, 200);
    EXPECT_EQ(Ask("login_ok.html", "DELETE").status, 405);
    const Reply missing = Ask("%2e%2e/Rejestr.wk");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("Not Found"), std::string::npos);
}

TEST_F(ServerTest, OfTwoViewersOfOneSlotOneGetsThePictureTheOther404) {
    std::promise<void> release;
    // Shared, because the serve function is stored as a copyable object and a plain future cannot
    // be copied.
    std::shared_future<void> released = release.get_future().share();
    port_.SetServe([released](int, PictureMode, const std::string& name) {
        // Holds the picture back, so the slot stays claimed while the other requests are made.
        released.wait();
        WriteFileBytes(WwwDir + name, "picture");
    });
    auto first = std::async(std::launch::async, [&] { return Ask("1x320x240x50.jpg?1"); });
    // Without this wait the second request could claim the slot first.
    ASSERT_TRUE(WaitUntil([&] { return port_.Pending() == 1; }));
    EXPECT_EQ(Ask("1x320x240x50.jpg?2").status, 404);
    EXPECT_EQ(Ask("1x100x100x50.jpg?3").status, 404);  // the slot, not the name
    // Must come before first.get(), which would otherwise wait for a picture that is held back.
    release.set_value();
    const Reply r = first.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "picture");
    // The two refused requests made no claim.
    EXPECT_EQ(port_.Claims().size(), 1u);
}

TEST_F(ServerTest, ParallelReadersOfOnePictureGetWholeFiles) {
    constexpr size_t kSize = 1 << 20;
    std::atomic<int> turn{0};
    port_.SetServe([&](int, PictureMode, const std::string& name) {
        const char c = (turn++ % 2) ? 'A' : 'B';
        ASSERT_TRUE(ReplaceFileAtomically(WwwDir + name, std::string(kSize, c), 0644, nullptr,
                                          FileSync::None));
    });
    std::atomic<int> whole{0}, torn{0}, refused{0};
    std::vector<std::thread> readers;
    // Five viewers on each of four addresses, within the cap per address.
    for (int i = 0; i < 20; ++i)
        readers.emplace_back([&, i] {
            const std::string from = "127.0.0." + std::to_string(2 + i % 4);
            for (int k = 0; k < 15; ++k) {
                const Reply r =
                    Ask("2x640x480x50.jpg?" + std::to_string(i * 100 + k), "GET", true, from);
                if (r.status == 404) {
                    ++refused;
                    continue;
                }
                const bool ok = r.status == 200 && r.body.size() == kSize &&
                                r.body.find_first_not_of(r.body[0]) == std::string::npos;
                ++(ok ? whole : torn);
            }
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(whole.load(), 0);
    EXPECT_EQ(whole + refused, 300);
}

TEST_F(ServerTest, StopWakesEveryWaitingViewerAndTheServerStartsAgain) {
    // Pictures that never come: eight viewers wait on the eight slots.
    std::vector<std::future<Reply>> viewers;
    for (int cam = 1; cam <= 4; ++cam) {
        const std::string n = std::to_string(cam);
        viewers.push_back(
            std::async(std::launch::async, [this, n] { return Ask(n + "x320x240x50.jpg"); }));
        // The phone's slot of the same camera; the header together with .wbmp selects WAP mode.
        viewers.push_back(std::async(std::launch::async, [this, n] {
            Get g;
            g.url = base_ + n + "x176x144x50.wbmp";
            g.headers = {"Accept: */*"};
            g.userPassword = "admin:Secret12";
            return Fetch(g);
        }));
    }
    // The stop must find all eight waiting, or it would prove nothing about waking them.
    ASSERT_TRUE(WaitUntil([&] { return port_.Pending() == 8; }));
    const auto start = std::chrono::steady_clock::now();
    server_.SetActive(false);
    const auto took = std::chrono::steady_clock::now() - start;
    // Far below the 15 s the waits would take on their own.
    EXPECT_LT(took, 5s);
    EXPECT_GE(port_.WakeCalls(), 1);
    for (auto& v : viewers) EXPECT_NE(v.get().status, 200);
    EXPECT_FALSE(server_.Active());

    // The exact port from before, not 0: the start succeeds only if the stop has let go of it, and
    // base_ stays valid.
    server_.Port = boundPort_;
    ASSERT_TRUE(server_.SetActive(true)) << server_.LastError();
    EXPECT_EQ(Ask("kam1.html").status, 200);
}

TEST_F(ServerTest, AStartThatCannotBindSaysWhy) {
    TSerwerHttp second;
    second.BindIP = "127.0.0.1";
    // Taken by the server of the fixture, which is already listening.
    second.Port = server_.BoundPort();
    EXPECT_FALSE(second.SetActive(true));
    EXPECT_EQ(second.LastError(), "Address already in use");
    EXPECT_FALSE(second.Active());
    // An address that is not this machine's.
    second.BindIP = "192.0.2.1";
    EXPECT_FALSE(second.SetActive(true));
    EXPECT_EQ(second.LastError(), "Cannot assign requested address");
    second.BindIP = "nonsense";
    EXPECT_FALSE(second.SetActive(true));
    second.BindIP = "127.0.0.1";
    // Above 65535, the highest port there is.
    second.Port = 70000;
    EXPECT_FALSE(second.SetActive(true));
    EXPECT_EQ(Ask("kam1.html").status, 200);  // the first one serves on
}

}  // namespace
}  // namespace wk::test
