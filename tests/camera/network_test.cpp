// The network side of the panel set: restart of the HTTP server and the peer
// session, the indicators, the retry timer, and the connection object.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <thread>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "camera/obrazy_kam.h"
#include "notify/internet.h"
#include "remote/http_server_api.h"
#include "remote/peer_link_api.h"
#include "settings/links.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

class NetworkTest : public CameraFixture {};

struct RestartCase {
    const char* name;
    uint8_t modeComm;
    uint8_t connectMode;
    bool online;
    bool serverOn;  // and the session open
};

TEST_F(NetworkTest, RestartFollowsModeAndOnlineState) {
    const RestartCase cases[] = {
        {"direct, LAN, online", 0, 1, true, true},
        {"direct, LAN, offline", 0, 1, false, false},
        {"direct, no connection", 0, 0, true, false},
        {"WWW server", 1, 1, true, false},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        http_.Clear();
        CfgModeComm = c.modeComm;
        CfgConnectMode = c.connectMode;
        CfgHttpPort = 8081;
        net_->Set(c.online, c.online ? "192.168.7.9" : "");
        Show(1);
        TObrazyKam* set = ObrazyKam;
        EXPECT_EQ(set->SerwerHttp->Active(), c.serverOn);
        EXPECT_EQ(set->DXPlay()->IsOpen(), c.serverOn);
        EXPECT_EQ(main_->ImageInternet()->isVisibleTo(main_->Window()), c.online);
        EXPECT_EQ(main_->dxfLabelInt2()->isVisibleTo(main_->Window()), !c.online);
        if (c.serverOn) {
            EXPECT_EQ(set->SerwerHttp->BindIP, "192.168.7.9");
            EXPECT_EQ(set->SerwerHttp->Port, 8081);
            EXPECT_EQ(set->DXPlay()->SessionName, "WK_jan");
            EXPECT_EQ(set->DXPlay()->PlayerName, "WK_");
            EXPECT_TRUE(set->TimerDXPlay->isActive());
            EXPECT_NE(
                std::find(main_->infoTexts.begin(), main_->infoTexts.end(), std::string(Txt(211))),
                main_->infoTexts.end());
        } else {
            EXPECT_TRUE(http_.Calls().empty());
        }
        FreeCameras();
    }
}

TEST_F(NetworkTest, GoingOfflineStopsServerAndSessionAndOnlineRestartsOnNewAddress) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Show(1);
    TObrazyKam* set = ObrazyKam;
    ASSERT_TRUE(set->SerwerHttp->Active());
    net_->Set(false, "");
    set->Internet->CheckNow();
    EXPECT_FALSE(set->SerwerHttp->Active());
    EXPECT_FALSE(set->DXPlay()->IsOpen());
    EXPECT_FALSE(set->TimerDXPlay->isActive());
    net_->Set(true, "10.9.9.9");
    set->Internet->CheckNow();
    EXPECT_TRUE(set->SerwerHttp->Active());
    EXPECT_EQ(set->SerwerHttp->BindIP, "10.9.9.9");
    EXPECT_TRUE(set->DXPlay()->IsOpen());
}

TEST_F(NetworkTest, ServerThatCannotStartIsLogged) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    CfgHttpPort = 80;
    Show(1);
    http_.SetFailStart(true);
    ObrazyKam->RestartNetwork(nullptr);
    EXPECT_FALSE(ObrazyKam->SerwerHttp->Active());
    EXPECT_EQ(CountInLog(" Serwer HTTP nie uruchomiony na 10.1.2.3:80"), 1);
}

TEST_F(NetworkTest, WithoutStoredUserTheServerStartsButNoSession) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Services().readStoredUser = [](std::string&) { return -1; };
    Show(1);
    EXPECT_TRUE(ObrazyKam->SerwerHttp->Active());
    EXPECT_FALSE(ObrazyKam->DXPlay()->IsOpen());
    EXPECT_TRUE(ObrazyKam->TimerDXPlay->isActive());
}

TEST_F(NetworkTest, PeerLabelCountsOtherPlayersWhileTheSessionIsOpen) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Show(1);
    QLabel* label = main_->dxfLabelDXPlay();
    EXPECT_EQ(label->text(), "0");
    EXPECT_TRUE(label->isVisibleTo(main_->Window()));
    peers_->SetOtherPlayers(2);
    EXPECT_EQ(label->text(), "2");
    peers_->LoseSession();
    EXPECT_FALSE(label->isVisibleTo(main_->Window()));
}

TEST_F(NetworkTest, RetryTimerReopensOnlyALostSessionWhileOnline) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Show(1);
    TDX_Play* peer = ObrazyKam->DXPlay();
    const int opens = peers_->HostCalls();
    // Open: nothing to do.
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peers_->HostCalls(), opens);
    // Lost while online: one log line and the same session again.
    peers_->LoseSession();
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peers_->HostCalls(), opens + 1);
    EXPECT_TRUE(peer->IsOpen());
    EXPECT_EQ(peer->SessionName, "WK_jan");
    EXPECT_EQ(CountInLog(" Utracona sesja DXPlay. Proba wznowienia."), 1);
    EXPECT_TRUE(ObrazyKam->TimerDXPlay->isActive());
    // Offline: nothing, even with the session gone.
    net_->Set(false, "");
    ObrazyKam->Internet->CheckNow();
    peers_->LoseSession();
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peers_->HostCalls(), opens + 1);
    EXPECT_EQ(CountInLog(" Utracona sesja DXPlay. Proba wznowienia."), 1);
}

// A change that came while the restart handler was detached (offline and
// back on the same address during a camera apply, say) restarts the network
// when the handler is put back.
TEST_F(NetworkTest, AChangeMissedWhileDetachedRestartsWhenTheHandlerReturns) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Show(1);
    TObrazyKam* set = ObrazyKam;
    ASSERT_TRUE(set->SerwerHttp->Active());
    DetachNetworkHandler();
    net_->Set(false, "");
    set->Internet->CheckNow();
    net_->Set(true, "10.1.2.3");
    set->Internet->CheckNow();
    const size_t calls = http_.Calls().size();
    AttachNetworkHandler();
    const std::vector<std::string> after = http_.Calls();
    ASSERT_GT(after.size(), calls);
    EXPECT_EQ(after.back(), "SetActive 1 10.1.2.3:" + std::to_string(CfgHttpPort));
    // Attached again: the next change restarts as usual.
    net_->Set(false, "");
    set->Internet->CheckNow();
    EXPECT_FALSE(set->SerwerHttp->Active());

    // Nothing missed: putting the handler back restarts nothing.
    DetachNetworkHandler();
    const size_t quiet = http_.Calls().size();
    AttachNetworkHandler();
    EXPECT_EQ(http_.Calls().size(), quiet);
}

// A mode-3 dial on a worker: the indicator blinks while the line dials and
// the restart that follows the new state stops it and starts the server on
// the line's address.
TEST_F(NetworkTest, TheDialIndicatorBlinksWhileTheLineDials) {
    auto dialer = std::make_shared<SimulatedDialer>(net_);
    dialer->entries = {"Orange"};
    dialer->address = "10.64.0.9";
    SetConnectionBackendFactory(SimulatedFactory(net_, dialer));
    CfgModeComm = 0;
    CfgConnectMode = 3;
    CfgDialUpEntry = "Orange";
    net_->Set(false, "");
    Show(1);
    TObrazyKam* set = ObrazyKam;
    EXPECT_FALSE(set->SerwerHttp->Active());
    EXPECT_FALSE(main_->TimerInternet()->isActive());
    dialer->Hold();
    int result = -99;
    std::thread worker([&] { result = set->Internet->Connect(); });
    ASSERT_TRUE(dialer->WaitForDial(std::chrono::seconds(10)));
    EXPECT_TRUE(RunUntil([&] { return main_->TimerInternet()->isActive(); }));
    dialer->Release();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(RunUntil([&] { return !main_->TimerInternet()->isActive(); }));
    EXPECT_TRUE(set->SerwerHttp->Active());
    EXPECT_EQ(set->SerwerHttp->BindIP, "10.64.0.9");
    EXPECT_TRUE(main_->ImageInternet()->isVisibleTo(main_->Window()));
    FreeCameras();  // hangs the line up
    EXPECT_EQ(dialer->HangUps(), 1);
    CfgDialUpEntry.clear();
}

}  // namespace
}  // namespace wk::test
