// A camera's SMS channel end to end against a recording gateway: the account
// of the maker's gateway, the WAP push address, the types that send nothing,
// the log line of a refused message, the busy refusal and the forced stop.
#include "notify/sms_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "app/core/system.h"
#include "notify/alarm_line.h"
#include "notify/internet.h"
#include "notify/sms.h"
#include "platform/settings/registry.h"
#include "settings/links.h"
#include "tests/sms/recording_http.h"
#include "tests/support/simulated_net.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

// The last escape spells a plain letter a. Written as a letter it would be taken into the hex
// escape before it, since such an escape runs on through every hex digit that follows.
const std::string kServiceOk = "SMS zosta\xc5\x82 wys\xc5\x82\x61ny";

// Every endpoint leads to one local server, so the tests see each request of the channel in one
// list. Camera record 0, the line state and the endpoints are global, which is why SetUp fills
// them and TearDown puts most of them back.
class SmsChannelTest : public ExeDirFixture {
  protected:
    void SetUp() override {
        ExeDirFixture::SetUp();
        server_ = std::make_unique<RecordingHttpServer>();
        server_->SetReply("/serw_of_smsgateway.html", {200, "", "localhost", false});
        server_->SetReply("", {200, "", kServiceOk, false});
        SmsEndpoints e = GetSmsEndpoints();
        e.makerSite = e.era = e.psWin = e.clickatell = e.plusGsm = server_->Base();
        e.serviceScheme = "http";
        e.servicePort = server_->Port();
        // Short limits, well under the 20 s that SendAndWait polls, so a job that gets no answer
        // ends by itself before the poll gives up.
        e.connectMs = 2000;
        e.totalMs = 3000;
        SetSmsEndpoints(e);
        SetCameraLink(nullptr);
        // A pointer into the global camera list, not a copy: what a test writes through record_ is
        // what the channel of camera index 0 works with.
        record_ = Cameras().Record(0);
        *record_ = CameraRecord{};
        record_->SmsPhone = "600123456";
        CfgHttpPort = 8080;
        SetLocalIpSource([] { return std::string("10.1.2.3"); });
        Line(1, true);
    }
    void TearDown() override {
        // The sender holds the raw pointer of internet_, so it is taken away before the object
        // goes. Line keeps the same order.
        SetSenderConnection(nullptr);
        internet_.reset();
        SetConnectionBackendFactory({});
        SetLocalIpSource({});
        ResetSmsEndpoints();
        SetSmsTimings({});
        ExeDirFixture::TearDown();
    }

    // Builds the connection anew in the given mode and state. A test may call it again to replace
    // the line SetUp made. The backend factory and the mode are in place before TInternet is
    // built, and the sender gets the pointer last.
    void Line(int mode, bool online) {
        SetSenderConnection(nullptr);
        internet_.reset();
        connection_ = std::make_shared<SimulatedConnection>();
        connection_->Set(online, online ? "10.1.2.3" : "");
        SetConnectionBackendFactory(SimulatedFactory(connection_));
        CfgConnectMode = static_cast<uint8_t>(mode);
        internet_ = std::make_unique<TInternet>();
        internet_->INetDetectorChanged();
        SetSenderConnection(internet_.get());
    }

    // The ASSERT checks leave only this helper, not the test that called it, so after a failed
    // write the test runs on and fails at its own checks.
    void StoreCredentials(const std::string& user, const std::string& password) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Wyrla Kamera\\", true));
        // Each pair is copied, because the elements of an initializer list are const and
        // ScrambleString works on the string that is then written.
        for (auto [name, value] :
             {std::pair<const char*, std::string>{"ID", user}, {"P", password}, {"M", "1"}}) {
            ASSERT_EQ(ScrambleString(value, +1), 0);
            reg.WriteString(name, value);
        }
        reg.CloseKey();
    }

    // Sends and waits for the job to end; the gateway's requests.
    std::vector<RecordedRequest> SendAndWait(TSMS_Send& channel, int expect = 0) {
        EXPECT_EQ(channel.Send("Ruch w kamerze 1"), expect);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The job ends with the help of Qt events on this thread, so the loop keeps delivering
        // them instead of just sleeping. The 20 s bound turns a hang into a failed check.
        while (channel.Busy() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(channel.Busy());
        std::vector<RecordedRequest> posts;
        // Other methods are left out, so the size checks of the tests count messages and not pages
        // fetched on the way.
        for (const RecordedRequest& r : server_->Requests())
            if (r.method == "POST") posts.push_back(r);
        return posts;
    }

    std::string Log() { return ReadFileBytes(LogFileName); }

    std::unique_ptr<RecordingHttpServer> server_;
    CameraRecord* record_ = nullptr;
    std::shared_ptr<SimulatedConnection> connection_;
    std::unique_ptr<TInternet> internet_;
};

TEST_F(SmsChannelTest, TheMakersGatewayGetsTheProgramsOwnLoginAndTheWapPage) {
    StoreCredentials("abc", "Haslo1");
    record_->SmsGateway = 0;
    record_->SmsType = 2;
    record_->SmsUser = "ignored";
    TSMS_Send channel(1, 0);
    const auto posts = SendAndWait(channel);
    ASSERT_EQ(posts.size(), 1u);
    // The login is the stored "abc" with WK before it, and SmsUser does not appear. Type 2 adds
    // wap_push and the page address, made of the local IP, CfgHttpPort 8080 and kam1 for camera
    // index 0, with colons and slashes escaped.
    EXPECT_EQ(posts[0].body,
              "jez=pol&user=WKabc&pass=Haslo1&nrtel=600123456&tekst=Ruch+w+kamerze+1&wap_push=1"
              "&url=http%3A%2F%2F10.1.2.3%3A8080%2Fkam1.wml");
    EXPECT_EQ(Log().find("Blad SMS"), std::string::npos);
}

TEST_F(SmsChannelTest, WithoutStoredCredentialsTheMakersGatewayIsNotTried) {
    record_->SmsGateway = 0;
    TSMS_Send channel(1, 0);
    // The refusal comes from Send itself: -1 and no job, unlike the cases below, where Send
    // returns 0 and simply nothing is posted.
    EXPECT_EQ(channel.Send("x"), -1);
    EXPECT_FALSE(channel.Busy());
    EXPECT_TRUE(server_->Requests().empty());
}

struct NothingCase {
    const char* name;
    int mode;
    bool online;
    int type;
};

// Each row spoils one condition and leaves the others good: the mode, the line or the type. The
// log must stay free of "SMS" too, so these cases are not reported as errors.
TEST_F(SmsChannelTest, NothingIsSentWithoutALineOrForAnUnknownType) {
    const NothingCase cases[] = {
        {"no connection mode", 0, true, 0},
        {"offline", 1, false, 0},
        {"type 3", 1, true, 3},
    };
    record_->SmsGateway = 4;
    for (const NothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Line(c.mode, c.online);
        record_->SmsType = c.type;
        TSMS_Send channel(1, 0);
        EXPECT_TRUE(SendAndWait(channel).empty());
        EXPECT_EQ(Log().find("SMS"), std::string::npos) << Log();
    }
}

TEST_F(SmsChannelTest, ARefusedMessageLogsTheCameraAndTheGateway) {
    record_->SmsGateway = 4;
    record_->SmsUser = "jan";
    record_->SmsPassword = "tajne";
    server_->SetReply("", {200, "", "1 refused", false});
    // The record of index 2 is filled only after the channel is built, so the login in the
    // expected body shows that the channel reads it no earlier than Send.
    TSMS_Send channel(1, 2);
    *Cameras().Record(2) = *record_;
    const auto posts = SendAndWait(channel);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "USER=jan&PW=tajne&RCV=600123456&TXT=Ruch+w+kamerze+1&SND=" +
                                 std::string("DodadOdizar"));
    // The log counts cameras from 1, so index 2 is Kam3; the number at the end is SmsGateway.
    EXPECT_NE(Log().find(" Kam3 Blad SMS - 4\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("tajne"), std::string::npos);
}

// A stored value with a line break is never sent: the gateway gets no
// request, the log says once which value it was (never a password's text).
TEST_F(SmsChannelTest, AStoredValueWithALineBreakSendsNothingAndLogsWhy) {
    struct Case {
        const char* name;
        int gateway;
        std::string CameraRecord::*field;
        const char* value;
    } cases[] = {
        {"SMS tel", 4, &CameraRecord::SmsPhone, "600123456\r\nRCV=700000000"},
        {"SMS User", 4, &CameraRecord::SmsUser, "jan\nPW=x"},
        {"SMS Pass", 4, &CameraRecord::SmsPassword, "tajne\r\nSND=zly"},
        {"SMS API_id", 5, &CameraRecord::SmsApiId, "123\t456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LogFileName);
        *record_ = CameraRecord{};
        record_->SmsPhone = "600123456";
        record_->SmsUser = "jan";
        record_->SmsPassword = "tajne";
        record_->SmsGateway = c.gateway;
        (*record_).*c.field = c.value;
        const size_t before = server_->Requests().size();
        TSMS_Send channel(1, 0);
        SendAndWait(channel, -1);
        SendAndWait(channel, -1);  // the same refusal, not logged again
        const std::string log = Log();
        const std::string line = " Kam1 SMS: \"" + std::string(c.name) +
                                 "\" zawiera znak sterujacy - nic nie wyslano\r\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
        EXPECT_EQ(log.find("tajne"), std::string::npos) << log;
        EXPECT_EQ(server_->Requests().size(), before);
    }
}

TEST_F(SmsChannelTest, ABusyChannelRefusesAndAStalledGatewayIsStopped) {
    server_->SetReply("", {200, "", "", true});
    SmsEndpoints e = GetSmsEndpoints();
    e.totalMs = 60000;  // only the stop ends the job
    SetSmsEndpoints(e);
    SetSmsTimings({200, 0, 200});
    record_->SmsGateway = 5;
    auto channel = std::make_unique<TSMS_Send>(1, 0);
    // Only its address matters: a pointer that is not the channel's own, standing for some other
    // user of the line.
    const int otherChannel = 0;
    ASSERT_EQ(channel->Send("a"), 0);
    EXPECT_EQ(channel->Send("b"), -1);
    // While it works, the line is in use for every other channel's hang-up.
    EXPECT_TRUE(OtherLineUsers(&otherChannel));
    EXPECT_FALSE(OtherLineUsers(channel.get()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (channel->Busy() && std::chrono::steady_clock::now() < end) {
        // The stop is driven from outside: without these repeated calls the job would wait for the
        // stalled gateway up to the 60 s limit, past the end of this loop.
        channel->CheckTimeout(0);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(channel->Busy());
    EXPECT_NE(Log().find(" Kam1 Blad SMS - 5\r\n"), std::string::npos) << Log();
    EXPECT_FALSE(OtherLineUsers(&otherChannel));
    // A channel closed while its job runs cuts and joins it.
    ASSERT_EQ(channel->Send("c"), 0);
    channel.reset();
}

}  // namespace
}  // namespace wk::test
