// The camera panel set: construction, the panels, the shutdown.
#include "camera/obrazy_kam.h"

#include <QComboBox>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/media.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "camera/camera_port.h"
#include "camera/main_window_port.h"
#include "camera/obraz_kam.h"
#include "camera/publishing.h"
#include "notify/alarm_line.h"
#include "notify/internet.h"
#include "platform/capture/device_enumerator.h"
#include "remote/http_server_api.h"
#include "remote/peer_link_api.h"
#include "video/video_codec.h"

namespace wk {

TObrazyKam* ObrazyKam = nullptr;
// ShowCameras fills these before it creates the set, because the constructor reads its position
// and size from them.
int CameraAreaLeft = 0, CameraAreaTop = 0, CameraAreaWidth = 0, CameraAreaHeight = 0;

namespace {

void InfoPanel(int row, int seconds = 0) {
    if (Form1) Form1->ShowInfoPanel(row ? Txt(row) : "", seconds);
}

}  // namespace

TObrazyKam::TObrazyKam(QWidget* owner) : QWidget(owner) {
    InstallCameraLinks();
    SetLeft(CameraAreaLeft);
    SetTop(CameraAreaTop);
    SetWidth(CameraAreaWidth);
    SetHeight(CameraAreaHeight);
    // A child widget does not paint its own background by default, so the grey set below would not
    // show without this.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);

    DevEnum = std::make_unique<DeviceEnumerator>();

    CodecList = new QComboBox(this);
    CodecList->hide();
    {
        // The codec object lives only for this block. Each list item carries the codec's code as
        // its data, so a choice can be read without taking the description apart.
        TVideoCoDec codec;
        std::vector<CodecListEntry> codecs;
        codec.EnumCodecs(codecs);
        for (const CodecListEntry& c : codecs)
            CodecList->addItem(QString::fromStdString(c.description),
                               QVariant::fromValue(c.fourcc));
    }

    SerwerHttp = new TSerwerHttp(this);
    SerwerHttp->HtmlDir = WwwDir;
    SerwerHttp->WmlDir = WapDir;
    SerwerHttp->Cameras = &CamerasPort();

    TimerDXPlay = new QTimer(this);
    // Ten seconds between checks. The timer is not started here; RestartNetwork does that once the
    // connection is up.
    TimerDXPlay->setInterval(10000);
    connect(TimerDXPlay, &QTimer::timeout, this, [this] { TimerDXPlayTimer(); });

    Internet = new TInternet(this);
    Internet->DX_Play = new TDX_Play(Internet);
    SerwerHttp->Internet = Internet;
    // These handlers capture this set, so the destructor has to clear them before the connection
    // object goes.
    Internet->OnDialUp_Connecting = [this](QObject* s) { InternetDialUp_Connecting(s); };
    Internet->OnDialUp_Error = [this](QObject* s) { RestartNetwork(s); };
    Internet->OnStateChanged = [this](QObject* s) { RestartNetwork(s); };
    Internet->OnPlayersChange = [this](QObject* s) { InternetPlayersChange(s); };
    Internet->AlarmJobsRunning = [this] { return AlarmJobsRunning(*this); };
    Internet->Cameras = &CamerasPort();

    // Picture addresses and the disk cleanup ask the set while it exists.
    TInternet* net = Internet;
    SetLocalIpSource([net] { return net->GetLocalIP(); });
    SetSenderConnection(net);  // the alarm mail and SMS workers use the line through it
    SetInUseFilesSource([] { return TObrazKam::ClipFilesInUse(); });

    // Comes last so that a state change reported by this call finds its handlers in place. No
    // panels exist yet, so a network restart now would only note that the server should start
    // later.
    Internet->INetDetectorChanged();
}

TObrazyKam::~TObrazyKam() {
    hide();
    Internet->StopDialing();  // a worker dialling now lets its panel go at once
    // The program's end: no camera alarms while the others shut down, and
    // slow servers cost their bound once, not once per camera.
    StopAlarmsAndSenders();
    SetMaxObrazyKam(0);
    DevEnum.reset();
    if (Internet->ConnectMode == 3) Internet->Disconnect();
    StopServer();
    SetInUseFilesSource({});
    SetLocalIpSource({});
    if (SenderConnection() == Internet) SetSenderConnection(nullptr);
    Internet->OnDialUp_Connecting = nullptr;
    Internet->OnDialUp_Error = nullptr;
    Internet->OnStateChanged = nullptr;
    Internet->OnPlayersChange = nullptr;
    Internet->AlarmJobsRunning = nullptr;
    if (Internet->DX_Play) Internet->DX_Play->OnPlayersChange = nullptr;
    setParent(nullptr);
}

void TObrazyKam::SetLeft(int v) {
    FLeft = v;
    move(v, y());
}
void TObrazyKam::SetTop(int v) {
    FTop = v;
    move(x(), v);
}
void TObrazyKam::SetWidth(int v) {
    FWidth = v;
    // Margins wider than the owner give a negative width. With an owner of 100 and margins of 80
    // and 40, FWidth keeps -20 while the widget is resized to 0.
    resize(std::max(v, 0), height());
}
void TObrazyKam::SetHeight(int v) {
    FHeight = v;
    resize(width(), std::max(v, 0));
}

TObrazKam* TObrazyKam::Camera(int i) const {
    // Gives nullptr for an index out of range, and also for a slot whose panel is being freed or
    // is not made yet, so callers have to test the result.
    return i >= 0 && i < static_cast<int>(Cameras.size()) ? Cameras[static_cast<size_t>(i)]
                                                          : nullptr;
}

TDX_Play* TObrazyKam::DXPlay() const {
    return Internet ? Internet->DX_Play : nullptr;
}

void TObrazyKam::SetMaxObrazyKam(int n) {
    const bool hadPanels = !Cameras.empty();
    if (hadPanels) InfoPanel(209);
    // No connection thread may look at a panel while the panels change.
    const bool serverWasOn = SerwerHttp && SerwerHttp->Active();
    StopServer();
    serverPending_ = serverPending_ || serverWasOn;
    panelsReady_ = false;
    // The slot is cleared first: while a panel shuts down (its waits run
    // events) nobody finds it half gone.
    for (auto& slot : Cameras) {
        TObrazKam* k = slot;
        slot = nullptr;
        delete k;
    }
    maxObrazyKam_ = n;
    Cameras.assign(static_cast<size_t>(std::max(n, 0)), nullptr);
    if (n <= 0) return;

    setVisible(false);
    for (int i = 0; i < n; ++i) {
        Cameras[static_cast<size_t>(i)] = new TObrazKam(this, i);
        Cameras[static_cast<size_t>(i)]->show();
    }
    setVisible(true);
    InfoPanel(135);
    for (TObrazKam* k : Cameras) k->FitStatusPanels();
    for (int i = 0; i < n; ++i)
        if (TObrazKam* k = Camera(i)) k->PopUpClick(0);
    for (TObrazKam* k : Cameras) k->AttachPopupToVideoWindow();
    panelsReady_ = true;
    StartQueuedPublishing();  // the pages show every camera's values now
    if (serverPending_) StartServer();
    InfoPanel(0);
}

}  // namespace wk
