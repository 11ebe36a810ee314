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
    TDX_Play* peer = ObrazyKam->DXPlay();
    QLabel* label = main_->dxfLabelDXPlay();
    EXPECT_EQ(label->text(), "0");
    EXPECT_TRUE(label->isVisibleTo(main_->Window()));
    peer->SetOtherPlayers(2);
    EXPECT_EQ(label->text(), "2");
    peer->LoseSession();
    EXPECT_FALSE(label->isVisibleTo(main_->Window()));
}

TEST_F(NetworkTest, RetryTimerReopensOnlyALostSessionWhileOnline) {
    CfgModeComm = 0;
    CfgConnectMode = 1;
    Show(1);
    TDX_Play* peer = ObrazyKam->DXPlay();
    const int opens = peer->OpenCalls();
    // Open: nothing to do.
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peer->OpenCalls(), opens);
    // Lost while online: one log line and the same session again.
    peer->LoseSession();
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peer->OpenCalls(), opens + 1);
    EXPECT_TRUE(peer->IsOpen());
    EXPECT_EQ(peer->SessionName, "WK_jan");
    EXPECT_EQ(CountInLog(" Utracona sesja DXPlay. Proba wznowienia."), 1);
    EXPECT_TRUE(ObrazyKam->TimerDXPlay->isActive());
    // Offline: nothing, even with the session gone.
    net_->Set(false, "");
    ObrazyKam->Internet->CheckNow();
    peer->LoseSession();
    ObrazyKam->TimerDXPlayTimer();
    EXPECT_EQ(peer->OpenCalls(), opens + 1);
    EXPECT_EQ(CountInLog(" Utracona sesja DXPlay. Proba wznowienia."), 1);
}

// Events raised on a worker thread (a dial-up in a sender worker) reach the
// handlers on the GUI thread, in the order they were raised, and a handler
// detached meanwhile is not run.
TEST(InternetTest, WorkerThreadEventsArriveOnGuiThreadInOrder) {
    auto net = std::make_shared<SimulatedConnection>();
    SetConnectionBackendFactory(SimulatedFactory(net));
    {
        TInternet internet;
        std::vector<std::string> seen;
        bool offGui = false;
        auto record = [&](const char* what) {
            return [&, what](QObject*) {
                if (QThread::currentThread() != internet.thread()) offGui = true;
                seen.push_back(what);
            };
        };
        internet.OnDialUp_Connecting = record("connecting");
        internet.OnStateChanged = record("state");
        std::thread worker([&] {
            net->Set(true, "10.0.0.1");
            internet.CheckNow();  // state
            net->Set(true, "10.0.0.2");
            internet.CheckNow();  // state again: the address changed
            internet.CheckNow();  // nothing changed: no event
        });
        worker.join();
        EXPECT_TRUE(seen.empty());
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, (std::vector<std::string>{"state", "state"}));
        EXPECT_FALSE(offGui);
        EXPECT_EQ(internet.GetLocalIP(), "10.0.0.2");
        EXPECT_TRUE(internet.Online());

        // Detached before delivery: dropped.
        std::thread late([&] {
            net->Set(false, "");
            internet.CheckNow();
        });
        late.join();
        internet.OnStateChanged = nullptr;
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_FALSE(internet.Online());
    }
    SetConnectionBackendFactory({});
}

// The LAN back end against the system's own view of its addresses.
TEST(InternetTest, LanBackendFindsTheFirstNonLoopbackAddress) {
    if (!HaveProgram("ip")) GTEST_SKIP() << "ip (iproute2) is not installed";
    int rc = 0;
    const std::string out = RunCommand(
        "ip -4 -o addr show up | awk '$2 != \"lo\" {split($4, a, \"/\"); print a[1]}' | "
        "grep -v '^127\\.' | head -1",
        &rc);
    std::string expected = out.substr(0, out.find('\n'));
    const ConnectionBackend::State s = MakeLanBackend()->Check();
    EXPECT_EQ(s.online, !expected.empty());
    if (!expected.empty()) {
        // getifaddrs and ip may list interfaces in another order; the address
        // must be one of the machine's.
        const std::string all = RunCommand("ip -4 -o addr show up");
        EXPECT_NE(all.find(" " + s.localIP + "/"), std::string::npos) << s.localIP;
    }
}

TEST(InternetTest, DialUpModesStayOfflineAndWithoutEntry) {
    SetConnectionBackendFactory({});
    for (uint8_t mode : {2, 3}) {
        CfgConnectMode = mode;
        TInternet internet;
        EXPECT_EQ(internet.ConnectMode, mode);
        EXPECT_EQ(internet.Connect(), -2);
        EXPECT_EQ(internet.Disconnect(), -2);
        EXPECT_FALSE(internet.CheckNow());
    }
    CfgConnectMode = 1;
    TInternet lan;
    EXPECT_EQ(lan.Connect(), 0);
    CfgConnectMode = 0;
}

}  // namespace
}  // namespace wk::test
