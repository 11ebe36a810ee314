// The end: the close confirmation (FormCloseQuery), the orderly shutdown
// (FormClose), and the end without asking at SIGTERM or the end of the
// desktop session.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "app/shell/application.h"
#include "app/shell/links.h"
#include "app/shell/login_form.h"
#include "app/shell/main_window.h"
#include "app/shell/update_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/skin_dialog.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_trace.h"

namespace wk {

namespace {

// Runs the closing steps that must follow the question whatever happened in it.
class Finally {
  public:
    template <class F>
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() { f_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

  private:
    std::function<void()> f_;
};

}  // namespace

void TForm1::FormCloseQuery(bool& canClose) {
    const bool cameras = Links().CamerasExist();
    std::string ipBefore;
    if (cameras) {
        Links().DetachNetworkEvents();
        Links().CheckOnlineNow();
        ipBefore = Links().CurrentLocalIP();
    }
    CoolTrayIcon1->SetEnabled(false);
    Finally after([&] {
        if (!canClose && Links().CamerasExist()) {
            Links().CheckOnlineNow();
            if (Links().CurrentLocalIP() != ipBefore)
                Links().RestartNetwork();
            else
                Links().AttachNetworkEvents();
        }
        CoolTrayIcon1->SetEnabled(true);
    });
    if (!GuiUnlocked || !formLogin_) return;

    formLogin_->dxfColorButtonHasloZm->setEnabled(true);
    formLogin_->dxfColorButtonHasloOk->SetCaptionLine(0, QString::fromUtf8(Txt(13)));
    formLogin_->dxfColorButtonHasloClose->SetCaptionLine(0, QString::fromUtf8(Txt(14)));
    const int result = formLogin_->exec();
    // Only a confirmed login lets the close go on; an end of the session
    // cancels the window and closes all the same.
    if (result != kModalOk && !sessionEnding_) {
        canClose = false;
        return;
    }
    LockMainButtons();
}

void TForm1::FormClose() {
    if (Form3) Form3->EndWithoutQuestion();
    CoolTrayIcon1->MinimiseToTray(this);
    SetTrayIconState(0);
    ShowInfoPanel(QString::fromUtf8(Txt(209)), 0);
    if (Links().CamerasExist()) Links().DestroyCameras();
    WriteLog(NowText() + " --- Zamknięcie --- ");
    SetRunMarker(false);
    CoolTrayIcon1->Hide();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closed_ || refused_) {
        event->accept();
        return;
    }
    if (closing_) {  // a second close while the first one runs
        event->ignore();
        return;
    }
    closing_ = true;
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        closing_ = false;
        UiTrace(QStringLiteral("close"), QStringLiteral("refused"));
        event->ignore();
        return;
    }
    FormClose();
    closed_ = true;
    UiTrace(QStringLiteral("closed"));
    event->accept();
    QCoreApplication::quit();
}

void TForm1::CancelModalWindows() {
    // Innermost first; a cancelled window leaves the modal stack at once.
    for (int guard = 0; guard < 16; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) break;
        dialog->reject();
    }
}

void TForm1::EndSession() {
    if (closed_ || refused_) return;
    sessionEnding_ = true;
    GuiUnlocked = false;  // nothing left to confirm
    UiTrace(QStringLiteral("session-end"));
    // A download stops at once, without its question.
    if (Form3) Form3->EndWithoutQuestion();
    CancelModalWindows();
    // The windows just cancelled return first; then the close runs.
    QTimer::singleShot(0, this, [this] {
        if (!closed_ && !closing_) close();
    });
}

// The loop ends without FormClose only when the desktop quits the program
// itself; the shutdown still runs then.
void TForm1::OnAboutToQuit() {
    if (closed_ || refused_ || closing_ || TerminateRequested()) return;
    sessionEnding_ = true;
    closing_ = true;
    FormClose();
    closed_ = true;
}

}  // namespace wk
