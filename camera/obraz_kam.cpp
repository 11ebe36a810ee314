// The camera panel: construction and the camera shutdown.
#include "camera/obraz_kam.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/globals.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "camera/archive_player.h"
#include "camera/main_window_port.h"
#include "camera/obrazy_kam.h"
#include "camera/publishing.h"
#include "camera/status_bar.h"
#include "platform/capture/video_window.h"

namespace wk {

TObrazKam::TObrazKam(TObrazyKam* owner, int index) : QWidget(owner), owner_(owner), tag_(index) {
    if (index == 0 && Form1 && Form1->Window()) Form1->Window()->repaint();
    Build();
}

TObrazKam::TObrazKam(QWidget* parent, int index) : QWidget(parent), tag_(index) {
    Build();
}

void TObrazKam::Build() {
    QWidget* area = parentWidget();
    const int count = owner_ ? owner_->MaxObrazyKam() : 1;
    if (area) {
        const CameraCell c = CalcCameraCell(area->width(), area->height(), tag_ + 1, count);
        setGeometry(c.left, c.top, c.width, c.height);
    }
    Running = false;
    InFrameHandler.Clear();
    InDetection.Clear();

    FilterGraph = std::make_unique<CaptureGraph>();
    // A device failure on the streaming thread: only logged and shown; the
    // graph has stopped by itself.
    FilterGraph->SetErrorHandler([this](int32_t code) { FilterGraphGraphErrorAbort(code); });

    VideoWindow_ = new VideoWindow(this);
    VideoWindow_->resize(size());
    StatusBar = new CameraStatusBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(VideoWindow_, 1);
    layout->addWidget(StatusBar, 0);

    for (int k = 1; k <= 4; ++k) FtpSenders[static_cast<size_t>(k)] = MakeFtpChannel(k, tag_);
    EmailSenders[1] = MakeEmailChannel(1, tag_);
    SmsSenders[1] = MakeSmsChannel(1, tag_);

    TimerDR = new QTimer(this);
    TimerDR->setInterval(1000);
    connect(TimerDR, &QTimer::timeout, this, [this] { TimerDRTimer(); });

    DR = new TMED(this);
    DR->OnMotion = [this](TMED* s) { DRMotion(s); };
    DR->OnNotMotion = [this](TMED* s) { DRNotMotion(s); };
    DR->SetShowItem(TShowItem{});
    DR->setVisible(false);

    auto* marker = new QWidget(VideoWindow_);
    marker->setGeometry(10, 100, 10, 10);
    marker->setAutoFillBackground(true);
    QPalette mp = marker->palette();
    mp.setColor(QPalette::Window, QColor(0, 128, 0));
    marker->setPalette(mp);
    marker->hide();
    ZnacznikDR = marker;
    VideoCoDec = std::make_unique<TVideoCoDec>();
    auto* clock = new QLabel(QTime::currentTime().toString(" hh:mm:ss "), VideoWindow_);
    clock->move(10, 10);
    clock->setStyleSheet("background: black; color: red; font-size: 10pt;");
    clock->hide();
    Czas = clock;

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(64, 64, 64));
    setPalette(pal);

    connect(VideoWindow_, &VideoWindow::clicked, this, [this] { VideoWindowClick(); });
    connect(VideoWindow_, &VideoWindow::doubleClicked, this, [this] { VideoWindowDblClick(); });

    // Status bar and popup menu.
    StatusBar->SetText(0, std::string(Txt(122)) + std::to_string(CameraNumber()));
    PopupMenu = new QMenu(VideoWindow_);
    auto* live = new QActionGroup(PopupMenu);
    auto* play = new QActionGroup(PopupMenu);
    const int rows[8] = {123, 124, 0, 125, 126, 127, 0, 128};
    for (int i = 0; i < 8; ++i) {
        QAction* a = nullptr;
        if (rows[i] == 0) {
            a = PopupMenu->addSeparator();
        } else {
            a = PopupMenu->addAction(QString::fromUtf8(Txt(rows[i])));
            if (i <= 1 || (i >= 3 && i <= 5)) {
                a->setCheckable(true);
                (i <= 1 ? live : play)->addAction(a);
            }
        }
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { PopUpClick(i); });
        PopupItems[static_cast<size_t>(i)] = a;
    }

    Fifo = std::make_unique<TFifo>();
    // The record's part starts as CameraRecord sets it up.
    ClipMaxTime = wk::ClipMaxTime;
    PreAlarmTime = wk::PreAlarmTime;
    PostAlarmTime = wk::PostAlarmTime;
}

TObrazKam::~TObrazKam() {
    Shutdown();
}

// The camera shutdown. Processing is switched off and the frame handler and
// the detection are waited for before the graph goes, so no frame is being
// worked on when the capture buffers are released; the graph's stop then
// joins its streaming thread.
void TObrazKam::Shutdown() {
    CancelPublishing(tag_);  // its channels go with the panel
    if (TimerDR) TimerDR->stop();
    Running = false;
    WaitForWatki();
    if (Archive) Archive->Close();
    if (FilterGraph) FilterGraph->ClearGraph();
    for (int k = 1; k <= 4; ++k)
        if (auto& ch = FtpSenders[static_cast<size_t>(k)]) ch->Disconnect();
    if (AviWriter) {
        AviWriter->Close();
        AviWriter.reset();
    }
    if (RecordMode == 2 && AlarmPhase == 1 && Fifo && Fifo->Count() > 0) FlushFifoToAvi();
    Fifo.reset();
    if (VideoCoDec) {
        VideoCoDec->CompressEnd();
        VideoCoDec.reset();
    }
    VideoMediaTypes.clear();
    // The rest are Qt children or members and go with the panel.
}

}  // namespace wk
