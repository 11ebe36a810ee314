// The seven SMS gateways against a recording server on 127.0.0.1: the exact
// form each one posts, how each reads its gateway's reply, and the service
// gateway's address taken from the maker's page only when it is a bare host.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "notify/sms.h"
#include "platform/text/encoding.h"
#include "tests/sms/recording_http.h"

namespace wk::test {
namespace {

// Where the service gateway's host name is fetched from; the tests script its reply under this
// target and leave it out when they count posts.
constexpr const char* kPage = "/serw_of_smsgateway.html";
// "a&b=c d+%ś": every form character, and ś as its Windows-1250 byte.
const std::string kText = "a&b=c d+%\xc5\x9b";
// The blank becomes + while a real + becomes %2B, so the two stay apart; ś is two bytes in kText
// but one here.
const std::string kTextForm = "a%26b%3Dc+d%2B%25%9C";

std::string Latin2(const std::string& utf8) {
    return FromUtf8(utf8, Encoding::Iso8859_2);
}

ScriptedReply Body(const std::string& body, int status = 200) {
    return {status, "", body, false};
}

// Sends every gateway to one local server, new for each test. The endpoints are shared by the
// whole process, so a test may change them freely only because TearDown puts them back.
class GatewayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<RecordingHttpServer>();
        // The port stays 0 when the server could not listen; stopping here avoids a row of
        // misleading failures.
        ASSERT_GT(server_->Port(), 0);
        SmsEndpoints e = GetSmsEndpoints();
        e.makerSite = e.era = e.psWin = e.clickatell = e.plusGsm = server_->Base();
        // Keeps its real name because it only appears as text inside the Era form, in the success
        // and failure addresses; no request goes there.
        e.eraPages = "http://www.eraomnix.pl";
        // The page supplies only the host of the service gateway; scheme and port come from here,
        // so "localhost" leads back to the test server.
        e.serviceScheme = "http";
        e.servicePort = server_->Port();
        e.connectMs = 2000;
        // Short, so that the test with a stalled gateway ends after about 3 s.
        e.totalMs = 3000;
        SetSmsEndpoints(e);
        server_->SetReply(kPage, Body("localhost"));
    }
    void TearDown() override { ResetSmsEndpoints(); }

    // The gateway's requests (the maker's page left out).
    std::vector<RecordedRequest> Posts() const {
        std::vector<RecordedRequest> out;
        // Requests() returns a copy taken under the server's lock, and the loop keeps that copy
        // alive. Requests pile up during a test, so the tests compare the count before and after a
        // send.
        for (const RecordedRequest& r : server_->Requests())
            if (r.target != kPage) out.push_back(r);
        return out;
    }

    std::unique_ptr<RecordingHttpServer> server_;
};

// One row: the call to make, the target and form body it must post, the reply the server gives,
// and the result expected from reading that reply. send is a closure because the rows call
// different functions.
struct GatewayCase {
    const char* name;
    std::function<int()> send;
    const char* path;
    std::string body;
    ScriptedReply reply;
    int result;
};

ScriptedReply Redirect(const std::string& location) {
    // The server inserts these headers as they are, so the line must bring its own line break.
    return {302, "Location: " + location + "\r\n", "", false};
}

TEST_F(GatewayTest, EachGatewayPostsItsFormAndReadsItsReply) {
    // The letter a after \x82 is written as \x61, because a hex escape takes in all hex digits
    // that follow and would swallow a plain a.
    const std::string serviceOk =
        FromUtf8("<p>SMS zosta\xc5\x82 wys\xc5\x82\x61ny</p>", Encoding::Windows1250);
    // Stops before the mode field: type 0 adds mode=norm, type 1 adds mode=flash, and type 3 posts
    // the form without it.
    const std::string serviceBody =
        "jez=pol&user=WKabc&pass=tajne&nrtel=600123456&nadawca=WyrlCamera&tekst=" + kTextForm;
    // The phone number is left out because its field differs: the basic variant calls it number,
    // the paid and omnix ones numbers.
    const std::string era = "login=jan&password=p%40ss&message=" + kTextForm +
                            "&singnature=WyrlCamera"
                            "&success=http%3A%2F%2Fwww.eraomnix.pl%2Fservice%2Fgw%2Fbsms_ok.html"
                            "&failure=http%3A%2F%2Fwww.eraomnix.pl%2Fservice%2Fgw%2Fbsms_nok.html";
    const std::string plusSent =
        Latin2("Twoja wiadomo\xc5\x9b\xc4\x87 zosta\xc5\x82\x61 wys\xc5\x82\x61na");
    auto sms = [&](int gateway, int type, const std::string& phone) {
        // Captured by value, since gateway, type and phone are gone once the outer lambda returns
        // and the call is made much later.
        return [=] {
            return SMS_Send(gateway, type, phone, gateway == 0 ? "WKabc" : "jan",
                            gateway == 0 ? "tajne" : "p@ss", kText, "WyrlCamera", "3141");
        };
    };
    // Gateway 0 is the service, 1 to 3 the Era variants, 4 PSWinCom, 5 Clickatell and 6 Plus GSM.
    // A recognised reply gives 0, another one -3. Era is judged by the token in the Location
    // header: each variant has its own, another variant's does not count, nor does one in the
    // body. The service's reply may come in Windows-1250 or UTF-8, that of Plus GSM only in
    // ISO-8859-2. Plus GSM also splits the phone after three characters: "601234567" posts 601 and
    // 234567, "12345" posts 123 and 45.
    const GatewayCase cases[] = {
        {"service, SMS", sms(0, 0, "600123456"), "/smsgateway/sms_send.php",
         serviceBody + "&mode=norm", Body(serviceOk), 0},
        {"service, UTF-8 reply", sms(0, 0, "600123456"), "/smsgateway/sms_send.php",
         serviceBody + "&mode=norm", Body("SMS zosta\xc5\x82 wys\xc5\x82\x61ny"), 0},
        {"service, flash", sms(0, 1, "600123456"), "/smsgateway/sms_send.php",
         serviceBody + "&mode=flash", Body("Blad"), -3},
        {"service, no such type", sms(0, 3, "600123456"), "/smsgateway/sms_send.php", serviceBody,
         Body(serviceOk), 0},
        {"service, WAP push",
         [] {
             // The WAP push form has no sender and no mode field; the page address is
             // percent-encoded so that its colons and slashes survive as one form value.
             return SMS_SendWapPush(0, "600123456", "WKabc", "tajne", kText,
                                    "http://10.0.0.5:8080/kam1.wml", "");
         },
         "/smsgateway/sms_send.php",
         "jez=pol&user=WKabc&pass=tajne&nrtel=600123456&tekst=" + kTextForm +
             "&wap_push=1&url=http%3A%2F%2F10.0.0.5%3A8080%2Fkam1.wml",
         Body(serviceOk), 0},
        {"service, password change",
         [] { return SMS_ServiceChangePassword("WKabc", "stare1", "nowe2", "nowe2"); },
         "/smsgateway/sms_user_chgpass.php",
         "jez=pol&user=WKabc&pass1=stare1&pass2=nowe2&pass2_=nowe2",
         Body("<b>Has&#322;o zosta&#322;o zmienione</b>"), 0},
        {"service, password not changed",
         [] { return SMS_ServiceChangePassword("WKabc", "stare1", "nowe2", "nowe2"); },
         "/smsgateway/sms_user_chgpass.php",
         "jez=pol&user=WKabc&pass1=stare1&pass2=nowe2&pass2_=nowe2", Body("Blad hasla"), -3},
        {"Era basic", sms(1, 0, "600123456"), "/sms/do/extern/tinker/free/send",
         era + "&number=600123456", Redirect("http://www.eraomnix.pl/ok?X-ERA-counter=4"), 0},
        {"Era basic, flash asked: the same form", sms(1, 1, "600123456"),
         "/sms/do/extern/tinker/free/send", era + "&number=600123456",
         Redirect("http://www.eraomnix.pl/ok?X-ERA-counter=4"), 0},
        {"Era paid", sms(2, 0, "600123456"), "/sms/do/extern/tinker/super/send",
         era + "&numbers=600123456", Redirect("http://www.eraomnix.pl/ok?X-ERA-tokens=9"), 0},
        {"Era paid, another variant's token", sms(2, 0, "600123456"),
         "/sms/do/extern/tinker/super/send", era + "&numbers=600123456",
         Redirect("http://www.eraomnix.pl/ok?X-ERA-counter=9"), -3},
        {"Era omnix", sms(3, 0, "600123456"), "/sms/do/extern/tinker/multi/send",
         era + "&numbers=600123456", Redirect("http://www.eraomnix.pl/ok?X-ERA-universalTokens=1"),
         0},
        {"Era without Location", sms(3, 0, "600123456"), "/sms/do/extern/tinker/multi/send",
         era + "&numbers=600123456", Body("X-ERA-universalTokens"), -3},
        {"PSWinCom", sms(4, 0, "4790000000"), "/http4sms/send.asp",
         "USER=jan&PW=p%40ss&RCV=4790000000&TXT=" + kTextForm + "&SND=WyrlCamera", Body("0 OK"), 0},
        {"PSWinCom, error status keeps its reply", sms(4, 0, "4790000000"), "/http4sms/send.asp",
         "USER=jan&PW=p%40ss&RCV=4790000000&TXT=" + kTextForm + "&SND=WyrlCamera", Body("0", 500),
         0},
        {"PSWinCom refused", sms(4, 0, "4790000000"), "/http4sms/send.asp",
         "USER=jan&PW=p%40ss&RCV=4790000000&TXT=" + kTextForm + "&SND=WyrlCamera", Body("1 Failed"),
         -3},
        {"PSWinCom empty reply", sms(4, 0, "4790000000"), "/http4sms/send.asp",
         "USER=jan&PW=p%40ss&RCV=4790000000&TXT=" + kTextForm + "&SND=WyrlCamera", Body(""), -3},
        {"Clickatell", sms(5, 0, "447700900000"), "/http/sendmsg",
         "api_id=3141&user=jan&password=p%40ss&to=447700900000&text=" + kTextForm +
             "&from=WyrlCamera&msg_type=SMS_TEXT",
         Body("ID: 5a8f"), 0},
        {"Clickatell, flash", sms(5, 1, "447700900000"), "/http/sendmsg",
         "api_id=3141&user=jan&password=p%40ss&to=447700900000&text=" + kTextForm +
             "&from=WyrlCamera&msg_type=SMS_FLASH",
         Body("ERR: 001, Authentication failed"), -3},
        {"Plus GSM, 9 digits", sms(6, 0, "601234567"), "/sms/sendsms.php",
         "tprefix=601&numer=234567&odkogo=WyrlCamera&dzien=1899-12-30&godz=0&min=0&tekst=" +
             kTextForm,
         Body(plusSent), 0},
        {"Plus GSM, +48 and 12 characters", sms(6, 0, "+48601234567"), "/sms/sendsms.php",
         "tprefix=%2B48&numer=601234&odkogo=WyrlCamera&dzien=1899-12-30&godz=0&min=0&tekst=" +
             kTextForm,
         Body(plusSent), 0},
        {"Plus GSM, 5 characters, reply in UTF-8", sms(6, 0, "12345"), "/sms/sendsms.php",
         "tprefix=123&numer=45&odkogo=WyrlCamera&dzien=1899-12-30&godz=0&min=0&tekst=" + kTextForm,
         Body("Twoja wiadomo\xc5\x9b\xc4\x87 zosta\xc5\x82\x61 wys\xc5\x82\x61na"), -3},
    };
    for (const GatewayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty target is the server's fallback for targets without a reply of their own. The
        // maker's page keeps its entry from SetUp, so the service gateway still finds its host.
        server_->SetReply("", c.reply);
        const size_t before = Posts().size();
        // The server records a request before it answers, so the post is in the list by the time
        // send returns.
        EXPECT_EQ(c.send(), c.result);
        const auto posts = Posts();
        // An assertion that ends the test, because back() below needs a list that is not empty.
        ASSERT_EQ(posts.size(), before + 1);  // one post; a redirect is not followed
        const RecordedRequest& r = posts.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, c.path);
        // The server stores header names in lower case, so the lookup does not depend on how the
        // client writes them.
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.body, c.body);
    }
}

// A call refused before anything is sent gives -1, unlike the -3 for a reply that is missing or
// not recognised. Here that covers WAP push over gateways 1 and 5 and gateway numbers outside 0 to
// 6.
TEST_F(GatewayTest, NoRequestWhereNothingMayBeSent) {
    server_->SetReply("", Body("ID: 1"));
    EXPECT_EQ(SMS_SendWapPush(5, "447700900000", "jan", "p", "t", "http://x/kam1.wml", "1"), -1);
    EXPECT_EQ(SMS_SendWapPush(1, "600123456", "jan", "p", "t", "http://x/kam1.wml", ""), -1);
    EXPECT_EQ(SMS_Send(7, 0, "600123456", "jan", "p", "t", "WyrlCamera", ""), -1);
    EXPECT_EQ(SMS_Send(-1, 0, "600123456", "jan", "p", "t", "WyrlCamera", ""), -1);
    // Checks all requests and not just Posts(), so the maker's page must not be fetched either.
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(GatewayTest, TheServiceAddressMustBeABareHostName) {
    struct PageCase {
        const char* name;
        ScriptedReply page;
        bool posted;
    };
    // White space around the name is cut off; anything else beyond a host name gives -1 and no
    // post. A 404 is refused even though its body holds a good name, so the status counts too.
    const PageCase cases[] = {
        {"trailing line break", Body("localhost\r\n"), true},
        {"blanks around", Body("  localhost \n"), true},
        {"with a path", Body("localhost/evil"), false},
        {"with user information", Body("user@localhost"), false},
        {"with a port", Body("localhost:8080"), false},
        {"two lines", Body("localhost\r\nX-Injected: 1"), false},
        {"label starting with a hyphen", Body("-bad.example"), false},
        {"empty page", Body(""), false},
        {"page missing", Body("localhost", 404), false},
    };
    // A success text for the service gateway: with a good page the result must be 0, which leaves
    // the page as the only thing that varies.
    server_->SetReply("", Body("SMS zosta\xc5\x82 wys\xc5\x82\x61ny"));
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetReply(kPage, c.page);
        const size_t before = Posts().size();
        const int result =
            SMS_SendServiceGateway(0, "WKabc", "tajne", "600123456", "WyrlCamera", "t");
        EXPECT_EQ(result, c.posted ? 0 : -1);
        EXPECT_EQ(Posts().size(), before + (c.posted ? 1 : 0));
    }
    // The maker's site not answering at all: its port is closed.
    int closedPort = 0;
    {
        // The inner block ends this server and closes its port before the number is used, so a
        // connection to it is refused.
        RecordingHttpServer gone;
        closedPort = gone.Port();
    }
    // This change lasts until TearDown, so the step has to come after the table, which needs the
    // page to be reachable.
    SmsEndpoints e = GetSmsEndpoints();
    e.makerSite = "http://127.0.0.1:" + std::to_string(closedPort);
    SetSmsEndpoints(e);
    const size_t before = Posts().size();
    EXPECT_EQ(SMS_ServiceChangePassword("WKabc", "a", "b", "b"), -1);
    EXPECT_EQ(Posts().size(), before);
    // A good name comes back unchanged, hyphens inside a label included; a bad one gives "". The
    // label of 64 letters is one over the DNS limit of 63.
    EXPECT_EQ(ServiceGatewayHost("a.b-c.example"), "a.b-c.example");
    EXPECT_EQ(ServiceGatewayHost(std::string(64, 'a') + ".example"), "");
}

TEST_F(GatewayTest, AStalledGatewayEndsWithinTheBound) {
    // With stall set the server takes the request and sends nothing back, so only the client's
    // total limit from SetUp can end the call.
    server_->SetReply("", {200, "", "", true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SMS_SendPSWin("4790000000", "jan", "p", "t", "WyrlCamera"), -3);
    const auto took = std::chrono::steady_clock::now() - start;
    // Bounded by the 3 s limit (generously: only a hang fails here).
    EXPECT_LT(took, std::chrono::seconds(30));
    // The request was recorded before the stall, and exactly one shows that the send is not tried
    // again after the time-out.
    EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(GatewayTest, CancellingCutsTheExchange) {
    server_->SetReply("", {200, "", "", true});
    SmsEndpoints e = GetSmsEndpoints();
    // Raised from 3 s so that the normal limit does not end the exchange before the flag is set.
    e.totalMs = 60000;
    SetSmsEndpoints(e);
    std::atomic<bool> cancel{false};
    int result = 0;
    std::thread worker([&] {
        // The flag is set and cleared on the thread that sends. It points to a local of this test,
        // so it must not stay registered after the send.
        SetSmsCancelFlag(&cancel);
        result = SMS_SendPSWin("4790000000", "jan", "p", "t", "WyrlCamera");
        SetSmsCancelFlag(nullptr);
    });
    // Waits until the server has the request, so that the cancel meets an exchange already under
    // way; the 10 s keep the test from hanging if no request comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Posts().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.store(true);
    // result is a plain int written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(result, -3);
}

}  // namespace
}  // namespace wk::test
