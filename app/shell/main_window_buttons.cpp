// The button column, the wait panel, the clock, the Internet indicator and
// the tray icon.
#include <QDateTime>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "app/core/globals.h"
#include "app/shell/links.h"
#include "app/shell/main_window.h"
#include "platform/sync/clock.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_trace.h"

namespace wk {

// Locks nest: a layout change made by Apply inside the open settings
// window must not open the column under that window.
void TForm1::LockMainButtons() {
    // The settings window raises the count to 1 and a layout change inside it to 2. The inner
    // unlock brings it back to 1 and the column stays shut until the outer unlock reaches 0.
    ++buttonLocks_;
    for (ColorButton* b : {dxfColorButtonx1, dxfColorButtonx4, dxfColorButtonx9, dxfColorButtonx16,
                           dxfColorButtonAdmin, dxfColorButtonMin, dxfColorButtonClose}) {
        b->setEnabled(false);
        // Draws the disabled look at once, without waiting for the event loop, which the caller
        // may keep busy.
        b->repaint();
    }
    CoolTrayIcon1->SetEnabled(false);
}

void TForm1::UnlockMainButtons() {
    // The test keeps a surplus unlock from driving the count below zero, which would make a later
    // lock count for nothing.
    if (buttonLocks_ > 0) --buttonLocks_;
    if (buttonLocks_ > 0) return;
    for (ColorButton* b : {dxfColorButtonx1, dxfColorButtonx4, dxfColorButtonx9, dxfColorButtonx16,
                           dxfColorButtonAdmin, dxfColorButtonMin, dxfColorButtonClose})
        b->setEnabled(true);
    CoolTrayIcon1->SetEnabled(true);
}

void TForm1::ClickLayoutButton(int count) {
    // Other counts are dropped before the lock is taken, so no unlock is owed.
    if (count != 1 && count != 4 && count != 9 && count != 16) return;
    LockMainButtons();
    UiTrace(QStringLiteral("layout"), QString::number(count));
    Links().ShowCameras(this, count, CameraMarginLeft, CameraMarginTop, CameraMarginRight,
                        CameraMarginBottom);
    UnlockMainButtons();
}

void TForm1::dxfColorButtonAdminClick() {
    LockMainButtons();
    Links().ShowConfigWindow(0, -1);
    UnlockMainButtons();
}

void TForm1::SetTrayIconEnabled(bool enabled) {
    CoolTrayIcon1->SetEnabled(enabled);
}
bool TForm1::TrayIconEnabled() const {
    return CoolTrayIcon1->Enabled();
}

void TForm1::dxfColorButtonMinClick() {
    CoolTrayIcon1->MinimiseToTray(this);
}

void TForm1::dxfColorButtonCloseClick() {
    close();
}

void TForm1::CoolTrayIcon1DblClick() {
    TrayIcon::RestoreWindow(this);
}

void TForm1::ShowInfoPanel(const QString& text, int seconds) {
    // Taken first, so the time spent drawing counts towards the panel's time: with 2 seconds asked
    // and 30 ms used, the sleep lasts 1970 ms.
    const uint32_t start = GetTickCount();
    PanelInfo->hide();
    // An empty text just removes the panel and returns without waiting.
    if (text.isEmpty()) {
        repaint();
        return;
    }
    // Characters, not bytes: Polish texts are longer in UTF-8.
    const int chars = static_cast<int>(text.toStdU32String().size());
    const int w = chars * 10;
    // In an 800 x 600 window 12 characters give w = 120, x = 310 and y = 280. The panel's centre
    // is then 30 pixels left of the window's and 5 below it.
    PanelInfo->setGeometry((width() - w - 60) / 2, (height() - 50 + 10) / 2, w, 50);
    PanelInfoResize();
    PanelInfo->setText(text);
    PanelInfo->raise();
    PanelInfo->show();
    // The panel must be painted now, because the sleep below stops the event loop.
    PanelInfo->repaint();
    const int64_t wanted = static_cast<int64_t>(seconds) * 1000;
    // Unsigned subtraction gives the right difference even if the tick counter wraps round in
    // between.
    const int64_t passed = static_cast<uint32_t>(GetTickCount() - start);
    // The wait blocks the GUI thread on purpose: callers wait for the panel's time.
    if (wanted > passed) QThread::msleep(static_cast<unsigned long>(wanted - passed));
}

void TForm1::PanelInfoResize() {
    PanelInfo->ApplyOutline();
    PanelInfo->repaint();
}

void TForm1::TimerClockTimer() {
    const auto now = CurrentClock().Now();
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    LabelTime->setText(t.toString(QStringLiteral("h:mm")));
    LabelTimeS->setText(t.toString(QStringLiteral("ss")));
    UiTrace(QStringLiteral("clock"), QString::number(ms));  // tests see the window answer
}

void TForm1::TimerInternetTimer() {
    // isHidden reads the picture's own flag. isVisible would also be false while the whole window
    // is hidden, and the flip would go wrong.
    imageInternet_->setHidden(!imageInternet_->isHidden());
}

void TForm1::ActionInternetChangedExecute() {
    if (Links().CamerasExist()) Links().InternetDetectorChanged();
}

}  // namespace wk
