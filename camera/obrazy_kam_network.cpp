// The camera panel set: the network restart, the peer session and its
// retry timer, the layout change and the pause of the other cameras.
#include <QLabel>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/texts.h"
#include "camera/main_window_port.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/internet.h"
#include "remote/http_server_api.h"
#include "remote/peer_link_api.h"
#include "settings/links.h"

namespace wk {

void DetachNetworkHandler() {
    if (ObrazyKam && ObrazyKam->Internet) ObrazyKam->Internet->OnStateChanged = nullptr;
}

void AttachNetworkHandler() {
    if (!ObrazyKam || !ObrazyKam->Internet) return;
    TObrazyKam* set = ObrazyKam;
    // A change that came while the handler was away (the same address back
    // after an offline spell, say) still needs its restart.
    if (set->Internet->TakeMissedStateChange()) {
        set->RestartNetwork(nullptr);
        return;
    }
    // The set is captured directly, not through ObrazyKam. Its destructor clears the handler, so
    // the pointer does not outlive the set.
    set->Internet->OnStateChanged = [set](QObject* s) { set->RestartNetwork(s); };
}

bool AlarmJobsRunning(const TObrazyKam& set, int skipCam, int skipFtpKind) {
    for (int i = 0; i < set.MaxObrazyKam(); ++i) {
        const TObrazKam* k = set.Camera(i);
        if (!k) continue;
        for (int kind : {3, 4}) {
            // Both values must match for a channel to be left out. With camera 2 and kind 3, that
            // camera's channel 4, its e-mail and its SMS still count. The default kind 0 matches
            // neither 3 nor 4, so nothing is left out.
            if (k->Tag() == skipCam && kind == skipFtpKind) continue;
            if (k->FtpSenders[kind] && k->FtpSenders[kind]->Busy()) return true;
        }
        if (k->EmailSenders[1] && k->EmailSenders[1]->Busy()) return true;
        if (k->SmsSenders[1] && k->SmsSenders[1]->Busy()) return true;
    }
    return false;
}

void TObrazyKam::StartServer() {
    // Cleared whatever the outcome: a failed start is not repeated until another restart or
    // rebuild asks for it.
    serverPending_ = false;
    if (SerwerHttp->SetActive(true)) {
        // Forgetting the old failure lets the same one be logged again if it returns after a
        // working spell.
        lastServerFailure_.clear();
        return;
    }
    // Logged once while the same start keeps failing the same way.
    const std::string failure = SerwerHttp->BindIP + ":" + std::to_string(SerwerHttp->Port) + " (" +
                                SerwerHttp->LastError() + ")";
    if (failure == lastServerFailure_) return;
    lastServerFailure_ = failure;
    WriteLog(NowText() + " Serwer HTTP nie uruchomiony na " + failure);
}

void TObrazyKam::StopServer() {
    if (SerwerHttp) SerwerHttp->SetActive(false);
}

void TObrazyKam::RestartNetwork(QObject*) {
    // Detached first so that a state change during the restart cannot enter this method a second
    // time.
    Internet->OnStateChanged = nullptr;
    Internet->TakeMissedStateChange();  // this restart reads the state as it is now
    // The handler goes back on every way out; a change that came meanwhile
    // (the wait panel runs the event loop) gets a restart of its own.
    struct Reattach {
        TObrazyKam* set;
        ~Reattach() {
            TInternet* net = set->Internet;
            net->OnStateChanged = [s = set](QObject* sender) { s->RestartNetwork(sender); };
            if (net->TakeMissedStateChange())
                QMetaObject::invokeMethod(
                    net, [net] { net->INetDetectorChanged(); }, Qt::QueuedConnection);
        }
    } reattach{this};

    TDX_Play* peer = DXPlay();
    // The main window is brought up to date before the early returns below, so its labels follow
    // the line even when no server or session is handled.
    if (Form1) {
        if (QTimer* t = Form1->TimerInternet()) t->stop();
        if (QLabel* l = Form1->ImageInternet()) l->setVisible(Internet->Online());
        if (QLabel* l = Form1->dxfLabelInt2()) l->setVisible(!Internet->Online());
        if (QLabel* l = Form1->dxfLabelDXPlay()) l->setVisible(peer && peer->IsOpen());
        if (QWidget* w = Form1->Window()) w->repaint();
    }
    if (CfgModeComm != 0 || Internet->ConnectMode == 0) return;

    // Everything tied to the old connection is shut down before the online test. When offline, the
    // method therefore leaves with the server stopped, the session closed and the retry timer off.
    TimerDXPlay->stop();
    StopServer();
    serverPending_ = false;
    if (peer) peer->Close();
    if (!Internet->Online()) return;

    // The server is stopped at this point, so the address just obtained and the configured port
    // apply to the next start, whether it comes now or after the panels are made.
    SerwerHttp->BindIP = Internet->GetLocalIP();
    SerwerHttp->Port = CfgHttpPort;
    // While the panels are being made the server waits for them.
    if (panelsReady_)
        StartServer();
    else
        serverPending_ = true;
    if (Form1) Form1->ShowInfoPanel(Txt(211), 3);
    std::string user;
    const auto& readUser = Services().readStoredUser;
    // The session is opened only when the stored user name could be read. A user "cam1" gives the
    // session name "WK_cam1".
    if (peer && readUser && readUser(user) == 0) peer->Open("", 0, true, "WK_" + user, "WK_");
    TimerDXPlay->start();
}

void TObrazyKam::InternetDialUp_Connecting(QObject*) {
    // Starts the main window's timer for the time of dialling; RestartNetwork stops it again.
    if (Form1)
        if (QTimer* t = Form1->TimerInternet()) t->start();
}

void TObrazyKam::InternetPlayersChange(QObject*) {
    TDX_Play* peer = DXPlay();
    if (!Form1 || !peer) return;
    if (QLabel* l = Form1->dxfLabelDXPlay()) {
        // One is taken off the count: 3 players show as 2, and both 1 and 0 show as 0.
        l->setText(QString::number(std::max(peer->Players() - 1, 0)));
        l->setVisible(peer->IsOpen());
    }
}

void TObrazyKam::TimerDXPlayTimer() {
    // Stopped while the session is reopened, so that no further tick can arrive during a slow
    // attempt. It is started again below even after an exception.
    TimerDXPlay->stop();
    bool failed = false;
    try {
        TDX_Play* peer = DXPlay();
        // An open session is left alone, and no attempt is made while offline.
        if (peer && Internet->Online() && !peer->IsOpen()) {
            WriteLog(NowText() + " Utracona sesja DXPlay. Proba wznowienia.");
            peer->Close();
            // The peer object's own host, port and names are passed again, so nothing has to be
            // read from the settings.
            peer->Open(peer->Host, peer->Port, true, peer->SessionName, peer->PlayerName);
        }
    } catch (...) {
        failed = true;
    }
    TimerDXPlay->start();
    if (failed) return;
    try {
        InternetPlayersChange(nullptr);
    } catch (...) {
    }
}

namespace {

// Skips the camera with index cam; an index outside the set, such as -1, skips none. The first
// exception ends the loop with -1, so the cameras after that one are not reached.
template <class Action>
int ForOtherCameras(int cam, Action action) {
    try {
        TObrazyKam* set = ObrazyKam;
        if (!set) return 0;
        for (int i = 0; i < set->MaxObrazyKam(); ++i) {
            if (i == cam) continue;
            TObrazKam* k = set->Camera(i);
            if (k && k->Active && k->FilterGraph && k->FilterGraph->HasSource())
                action(*k->FilterGraph);
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

int StopOtherCameras(int cam) {
    return ForOtherCameras(cam, [](CaptureGraph& g) { g.Stop(); });
}

int PlayOtherCameras(int cam) {
    return ForOtherCameras(cam, [](CaptureGraph& g) { g.Run(); });
}

namespace {
// A counter and not a flag, so that a nested ShowCameras does not report the end while the outer
// one is still running.
int g_showing = 0;
}  // namespace

bool CamerasBeingShown() {
    return g_showing > 0;
}

void ShowCameras(QWidget* owner, int count, int left, int top, int right, int bottom) {
    // The destructor lowers the count on every way out, including an exception.
    struct Showing {
        Showing() { ++g_showing; }
        ~Showing() { --g_showing; }
    } showing;
    SetTrayIconState(0);
    if (ObrazyKam) {
        if (Form1) Form1->ShowInfoPanel(Txt(209), 0);
        FreeCameras();
    }
    CameraAreaLeft = left;
    CameraAreaTop = top;
    // An owner 1024 wide with margins of 100 and 24 leaves 900. Without an owner the result can be
    // negative, which SetWidth handles.
    CameraAreaWidth = (owner ? owner->width() : 0) - left - right;
    CameraAreaHeight = (owner ? owner->height() : 0) - top - bottom;
    // The global is set before any panel is made, because starting a panel live ends in
    // AttachNetworkHandler, which looks for the set through it.
    ObrazyKam = new TObrazyKam(owner);
    ObrazyKam->show();
    // The count is held to 0 to 16: a request for 25 gives 16 panels and a negative one gives
    // none.
    ObrazyKam->SetMaxObrazyKam(std::clamp(count, 0, 16));
    if (Form1) Form1->ShowInfoPanel("", 0);
    SetTrayIconState(0);
}

void FreeCameras() {
    if (!ObrazyKam) return;
    // The global still points to the set while its destructor runs, so code called from the
    // panels' shutdown can reach it. It is cleared only afterwards.
    delete ObrazyKam;  // the complete shutdown of every camera
    ObrazyKam = nullptr;
}

}  // namespace wk
