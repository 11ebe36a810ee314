// The close confirmation and the orderly shutdown, also at SIGTERM and the
// end of the desktop session.
#include <QLineEdit>
#include <QTest>
#include <csignal>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "app/shell/change_password_form.h"
#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/tray_icon.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

// Brings the program up through a real login and then checks one of two opposite outcomes: a close
// that was refused and left no trace, or a shutdown that ran exactly once.
class Shutdown : public ShellFixture {
  protected:
    // A program that is up and logged in, its cameras running.
    TForm1& Running() {
        StoreCredentials("admin", "Secret12");
        TForm1& f = MakeForm();
        // Armed before FormActivate because that call blocks while the login is open; the handler
        // fires from a timer inside the dialog's own event loop.
        OnModal<TFormLogin>([](TFormLogin* w) { LogIn(w); });
        f.FormActivate();
        EXPECT_TRUE(GuiUnlocked);
        EXPECT_TRUE(MarkerExists());
        return f;
    }
    static void LogIn(TFormLogin* w, const char* password = "Secret12") {
        w->EditUser->setText(QStringLiteral("admin"));
        w->EditHaslo->setText(QString::fromUtf8(password));
        w->ActionOKExecute();
    }
    // Besides the untouched marker, log and cameras, this checks that the close button and tray
    // icon work again, as both are expected to be switched off at some point of a close. The label
    // tells which attempt failed.
    void ExpectStillRunning(TForm1& f, const char* how) {
        EXPECT_FALSE(f.Closed()) << how;
        EXPECT_TRUE(MarkerExists()) << how;
        EXPECT_EQ(CountInLog("Zamknięcie"), 0) << how;
        EXPECT_EQ(links_.destroyCalls, 0) << how;
        EXPECT_TRUE(f.dxfColorButtonClose->isEnabled()) << how;
        EXPECT_TRUE(f.CoolTrayIcon1->Enabled()) << how;
    }
    // The counts are compared with exactly 1, so a shutdown that runs twice, with a second log
    // line or a second camera teardown, fails as well.
    void ExpectOrderlyEnd(TForm1& f) {
        EXPECT_TRUE(f.Closed());
        EXPECT_FALSE(MarkerExists());
        EXPECT_EQ(CountInLog(" --- Zamknięcie --- \r\n"), 1);
        EXPECT_EQ(links_.destroyCalls, 1);
        EXPECT_FALSE(f.CoolTrayIcon1->IsVisible());
        EXPECT_EQ(f.TrayState(), 0);
    }
};

TEST_F(Shutdown, TheConfirmationIsTheLoginWithCloseCaptions) {
    TForm1& f = Running();
    QString ok, cancel;
    bool changeEnabled = false, trayOff = false;
    OnModal<TFormLogin>([&](TFormLogin* w) {
        ok = w->dxfColorButtonHasloOk->CaptionLines().value(0);
        cancel = w->dxfColorButtonHasloClose->CaptionLines().value(0);
        changeEnabled = w->dxfColorButtonHasloZm->isEnabled();
        trayOff = !f.CoolTrayIcon1->Enabled();
        w->ActionCancelExecute();
    });
    // Returns only once the handler has ended the confirmation, so the captured values are filled
    // in by the time they are compared.
    f.close();
    EXPECT_EQ(ok.toStdString(), Txt(13));
    EXPECT_EQ(cancel.toStdString(), Txt(14));
    EXPECT_TRUE(changeEnabled);
    EXPECT_TRUE(trayOff);
    ExpectStillRunning(f, "cancel");
}

TEST_F(Shutdown, NothingButARightPasswordLetsTheCloseGoOn) {
    TForm1& f = Running();
    const std::vector<std::pair<const char*, std::function<void(TFormLogin*)>>> refusals = {
        {"wrong password then Esc",
         [](TFormLogin* w) {
             // A wrong password must keep the window open with PanelBlad showing, which is why
             // this case needs Esc to finish.
             LogIn(w, "Secret13");
             EXPECT_TRUE(w->isVisible());
             EXPECT_FALSE(w->PanelBlad->isHidden());
             QTest::keyClick(w->EditHaslo, Qt::Key_Escape);
         }},
        {"Esc", [](TFormLogin* w) { QTest::keyClick(w->EditUser, Qt::Key_Escape); }},
        {"window manager close", [](TFormLogin* w) { w->close(); }},
        {"cancel button",
         [](TFormLogin* w) { QTest::mouseClick(w->dxfColorButtonHasloClose, Qt::LeftButton); }},
    };
    // All refusals act on the same running window, so damage left by one attempt would show up in
    // the next. OnModal serves a single window and is therefore armed again in each round.
    for (const auto& [how, act] : refusals) {
        OnModal<TFormLogin>(act);
        f.close();
        ExpectStillRunning(f, how);
    }
    // One detach for each of the four refused closes; the exact number also shows that the
    // start-up in Running() added none.
    EXPECT_EQ(links_.detachCalls, 4);
    EXPECT_EQ(links_.attachCalls, 4);  // the address stayed: re-attached, no restart
    EXPECT_EQ(links_.restartCalls, 0);

    bool lockedAfterOk = false;
    OnModal<TFormLogin>([](TFormLogin* w) { LogIn(w); });
    f.close();
    lockedAfterOk = !f.dxfColorButtonx1->isEnabled() && !f.dxfColorButtonClose->isEnabled();
    EXPECT_TRUE(lockedAfterOk);
    ExpectOrderlyEnd(f);
    EXPECT_EQ(links_.attachCalls, 4);  // the callback stays detached while shutting down
}

TEST_F(Shutdown, ANewAddressWhileAskingRestartsTheNetworkOnCancel) {
    TForm1& f = Running();
    links_.localIps = {"10.0.0.1", "10.0.0.2"};
    links_.ipReads = 0;
    OnModal<TFormLogin>([](TFormLogin* w) { w->ActionCancelExecute(); });
    f.close();
    EXPECT_EQ(links_.restartCalls, 1);
    // The restart takes the place of re-attaching; an unchanged address gives the reverse, as the
    // refusals test shows.
    EXPECT_EQ(links_.attachCalls, 0);
}

TEST_F(Shutdown, TheChangePasswordWindowIsReachableOnlyFromTheConfirmation) {
    TForm1& f = Running();
    bool opened = false;
    OnModal<TFormLogin>([&](TFormLogin* w) {
        // The inner handler has to be armed before the click, because the click does not return
        // until the nested window is closed. Only then is the confirmation, still open beneath it,
        // cancelled.
        OnModal<TFormChangePassword>([&](TFormChangePassword* c) {
            opened = true;
            c->Action2Execute();
        });
        QTest::mouseClick(w->dxfColorButtonHasloZm, Qt::LeftButton);
        w->ActionCancelExecute();
    });
    f.close();
    EXPECT_TRUE(opened);
    ExpectStillRunning(f, "after change-password window");
}

TEST_F(Shutdown, TheCloseButtonAsksLikeAnyClose) {
    TForm1& f = Running();
    int asked = 0;
    OnModal<TFormLogin>([&](TFormLogin* w) {
        ++asked;
        w->ActionCancelExecute();
    });
    // Goes through the visible button and not f.close(), to show that it leads to the same
    // question.
    QTest::mouseClick(f.dxfColorButtonClose, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    ExpectStillRunning(f, "close button");
}

TEST_F(Shutdown, SigtermEndsInOrderWithoutAsking) {
    TForm1& f = Running();
    // The signal is only raised here; the shutdown gets up to 100 ms of event processing to
    // complete.
    std::raise(SIGTERM);
    Pump(100);
    EXPECT_EQ(ModalsSeen(), 1);  // only the start login
    ExpectOrderlyEnd(f);
}

TEST_F(Shutdown, TheEndOfTheSessionCancelsAnOpenConfirmationAndStillEnds) {
    TForm1& f = Running();
    // The handler leaves the login open on purpose. EndSession has to end it, otherwise f.close()
    // would stay blocked until the watchdog reports a failure.
    OnModal<TFormLogin>([&](TFormLogin*) { f.EndSession(); });
    f.close();
    Pump(50);
    ExpectOrderlyEnd(f);
}

TEST_F(Shutdown, TheEndOfTheSessionDuringTheFirstLoginEndsWithoutAStart) {
    StoreCredentials("admin", "Secret12");
    TForm1& f = MakeForm();
    // Raised while FormActivate is still waiting in the login, so the start has to be abandoned
    // from inside: a closing line is logged without any starting line before it.
    OnModal<TFormLogin>([&](TFormLogin*) { std::raise(SIGHUP); });
    f.FormActivate();
    Pump(50);
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(CountInLog("Uruchomienie"), 0);
    EXPECT_EQ(CountInLog("Zamknięcie"), 1);
    EXPECT_FALSE(MarkerExists());
}

}  // namespace
}  // namespace wk::test
