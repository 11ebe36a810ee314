// The camera panel: status bar, waits, the graph's and the video window's
// events, display mode.
#include <QMenu>
#include <QTimer>

#include "app/core/log.h"
#include "app/core/texts.h"
#include "app/core/waits.h"
#include "camera/obraz_kam.h"
#include "camera/status_bar.h"
#include "platform/capture/video_window.h"

namespace wk {

// A missing status bar or a throwing one is ignored, so callers such as the graph error handlers
// can report a state without guarding the call.
void TObrazKam::SetStatusText(int panel, const std::string& text) {
    try {
        if (StatusBar) StatusBar->SetText(panel, text);
    } catch (...) {
    }
}

std::string TObrazKam::StatusText(int panel) const {
    return StatusBar ? StatusBar->Text(panel) : std::string();
}

void TObrazKam::FitStatusPanels() {
    if (StatusBar) StatusBar->FitPanels();
}

// The two waits run in turn, each with its own limit in milliseconds. A wait that returns false is
// logged and the shutdown goes on, so a stuck handler delays the caller but does not block it for
// good.
void TObrazKam::WaitForSimpleGraber_DR(uint32_t frameTimeoutMs, uint32_t detectionTimeoutMs) {
    const std::string cam = " Kam" + std::to_string(CameraNumber());
    if (!OczekujNaFalse(InFrameHandler, frameTimeoutMs))
        WriteLog(NowText() + cam + " OczekujNaFalse - SimpleGraberBuffer");
    if (!OczekujNaFalse(InDetection, detectionTimeoutMs))
        WriteLog(NowText() + cam + " OczekujNaFalse - DR");
    if (TimerDR) TimerDR->stop();
}

// One frame time plus the picture-request time-out (15 s) plus 10 s.
uint32_t FrameHandlerWaitMs(double systemFps) {
    // At 25 frames a second this is 40 ms, so the result is 25040. A rate of zero or less adds
    // nothing, which also avoids the division by zero.
    const double frame = systemFps > 0 ? 1000.0 / systemFps : 0.0;
    return static_cast<uint32_t>(frame) + 25000u;
}

void TObrazKam::WaitForWatki() {
    // Frame processing is waited for before the senders are stopped, because the frame handler can
    // still hand a new file to an FTP channel.
    WaitForSimpleGraber_DR(FrameHandlerWaitMs(SystemFps), 1000);
    for (int k = 1; k <= 4; ++k)
        if (auto& ch = FtpSenders[static_cast<size_t>(k)]) ch->StopThread(60000);
    if (EmailSenders[1]) EmailSenders[1]->StopThread(60000);
    if (SmsSenders[1]) SmsSenders[1]->StopThread(20000);
}

void TObrazKam::FilterGraphGraphErrorAbort(int32_t code) {
    WriteLog(NowText() + " FilterGraphGraphErrorAbort - " + std::to_string(code));
    // The device has gone (unplugged) or failed: the camera no longer runs.
    SetStatusText(1, Txt(37));
}

void TObrazKam::FilterGraphGraphErrorStillPlaying(int32_t code) {
    WriteLog(NowText() + " FilterGraphGraphErrorStillPlaying - " + std::to_string(code));
}

void TObrazKam::FilterGraphGraphStreamErrorStillPlaying(int32_t operation, uint32_t value) {
    WriteLog(NowText() + " FilterGraphGraphStreamErrorStillPlaying - " + std::to_string(operation) +
             " " + std::to_string(value));
}

void TObrazKam::VideoWindowClick() {
    SnapshotRequest = true;
}

void TObrazKam::VideoWindowDblClick() {
    if (!VideoWindow_) return;
    // The window itself is asked for its state, so the toggle also works when full screen was
    // entered through SetModeDisplay.
    if (VideoWindow_->IsFullScreen())
        VideoWindow_->NormalPlayback();
    else
        VideoWindow_->StartFullScreen();
}

void TObrazKam::SetModeDisplay(TModeDisplay mode) {
    // Stored before the window test, so the chosen mode is kept even while there is no video
    // window.
    FModeDisplay = mode;
    if (!VideoWindow_) return;
    switch (mode) {
        case TModeDisplay::MdNormal:
            VideoWindow_->NormalPlayback();
            break;
        case TModeDisplay::MdDesktop:
            VideoWindow_->StartDesktopPlayback();
            break;
        case TModeDisplay::MdFullScreen:
            VideoWindow_->StartFullScreen();
            break;
    }
}

void TObrazKam::AttachPopupToVideoWindow() {
    if (!VideoWindow_ || !PopupMenu) return;
    // The policy doubles as the mark that the menu is already connected. Without this test a
    // second call would add a second connection and each right click would open the menu twice.
    if (VideoWindow_->contextMenuPolicy() == Qt::CustomContextMenu) return;
    VideoWindow_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position inside the window, while popup needs screen coordinates.
    connect(VideoWindow_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(VideoWindow_->mapToGlobal(at)); });
}

}  // namespace wk
