// The settings window: its modes, OK / Apply / Cancel with the busy state,
// the open and close protocol, the information page and the progress panel.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTimer>

#include "settings/config_api.h"
#include "tests/settings/settings_fixture.h"

namespace wk::test {
namespace {

// Drives the modal window from inside its own event loop. ShowConfigWindow blocks until the window
// closes, so whatever a test wants to see in the open window has to be copied out by the callback
// given to Show.
class Window : public SettingsTest {
  protected:
    // Runs `act` once the modal window is up; closes it with Cancel after.
    int Show(int mode, int cam, const std::function<void()>& act) {
        QTimer timer;  // gone with this call: a window that never opened leaves no stale callback
        timer.setSingleShot(true);
        // The callback captures by reference, which holds because Show stays on the stack until
        // the modal call returns.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            shownVisible_ = F().isVisible();
            tabs_.clear();
            // Records the object names of the visible pages in tab order; hidden pages keep their
            // index but are left out of the list.
            for (int i = 0; i < F().PageControlConfig->count(); ++i)
                if (F().PageControlConfig->isTabVisible(i))
                    tabs_.push_back(F().PageControlConfig->widget(i)->objectName());
            act();
            // Cancels just when `act` left the window open. A test that closes it itself therefore
            // gets its own result from Show, and the others get -1.
            if (F().isVisible()) F().ButtonAnuluj->click();
        });
        // A zero timeout fires as soon as an event loop runs, which here is the loop of the modal
        // window. If the window refuses to open, no loop runs and `act` is not called.
        timer.start(0);
        return ShowConfigWindow(mode, cam);
    }
    bool shownVisible_ = false;
    QStringList tabs_;
};

// Opens the window twice for the same camera, once per connection mode, and compares the page
// lists.
TEST_F(Window, CameraModeShowsTheCameraPages) {
    CfgModeComm = 0;
    QString title, current;
    // The callback just reads, so Show presses Cancel and the result is -1.
    EXPECT_EQ(Show(1, 2,
                   [&] {
                       title = F().windowTitle();
                       current = F().PageControlConfig->currentWidget()->objectName();
                   }),
              -1);
    EXPECT_TRUE(shownVisible_);
    // Cameras are numbered from zero in the code and from one in the title, so camera 2 appears as
    // 3.
    EXPECT_EQ(title, "Konfiguracja kamery 3");
    EXPECT_EQ(current, "TabSheet1");
    EXPECT_EQ(ConfigMode, 1);
    EXPECT_EQ(ConfigCamera, 2);
    // Direct connection: the page server is not offered.
    EXPECT_EQ(tabs_.join(' ').toStdString(),
              "TabSheet1 TabSheet2 TabSheetPow TabSheetWWW TabSheetWAP TabSheetSMTP "
              "TabSheetBramkaSMS TabSheetFTPAVI");
    CfgModeComm = 1;
    Show(1, 2, [] {});
    EXPECT_TRUE(tabs_.contains("TabSheetFTP"));
    // The eight pages of the first showing plus TabSheetFTP.
    EXPECT_EQ(tabs_.size(), 9);
}

TEST_F(Window, GeneralModeShowsTheGeneralPagesAndTheInformation) {
    QString title, current, version, user, ip;
    Show(0, -1, [&] {
        title = F().windowTitle();
        current = F().PageControlConfig->currentWidget()->objectName();
        version = F().LabelWersja->text();
        user = F().LabelKodU->text();
        ip = F().LabelIP->text();
    });
    EXPECT_EQ(title, "Konfiguracja ogólna");
    EXPECT_EQ(current, "TabSheetDP");
    EXPECT_EQ(tabs_.join(' ').toStdString(), "TabSheetDP TabSheet3");
    EXPECT_EQ(version, QString("Wersja: ") + FileVersionText());
    EXPECT_EQ(user, "Nazwa użytkownika: jan");
    EXPECT_EQ(ip, "Twój adres IP: 192.168.1.10");
    EXPECT_STREQ(FileVersionText(), "2.0.0.1");
}

// The click on OK closes the window inside the callback, so Show skips Cancel and returns the
// window's own result, 0. The tray and the network handler must come back on this path as well as
// after Cancel.
TEST_F(Window, OkSavesAndClosesWithZero) {
    EXPECT_EQ(Show(0, -1,
                   [&] {
                       F().SpinEditHTTPPort->SetValue(8080);
                       F().ButtonOK->click();
                   }),
              0);
    EXPECT_EQ(CfgHttpPort, 8080);
    EXPECT_TRUE(trayEnabled_);
    EXPECT_TRUE(handlerAttached_);
}

TEST_F(Window, WhileOpenTheTrayIsOffAndTheNetworkHandlerDetached) {
    // Both start as true, so the checks below also fail if the callback never ran.
    bool trayWhileOpen = true, handlerWhileOpen = true;
    Show(0, -1, [&] {
        trayWhileOpen = trayEnabled_;
        handlerWhileOpen = handlerAttached_;
    });
    EXPECT_FALSE(trayWhileOpen);
    EXPECT_FALSE(handlerWhileOpen);
    EXPECT_TRUE(trayEnabled_);
    EXPECT_TRUE(handlerAttached_);
    // The address was the same at opening and closing, so the handler was attached again without a
    // restart.
    EXPECT_EQ(restarts_, 0);
}

TEST_F(Window, AFailedLoadShowsTheMessageAndNeverOpens) {
    SeedGeneral([](Registry& r) { r.WriteString("Connect Mode", "x"); });
    bool opened = false;
    EXPECT_EQ(Show(0, -1, [&] { opened = true; }), -1);
    // The size is asserted before errors_[0] is read, since indexing an empty vector is undefined.
    // It also proves that the message came exactly once.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Błąd krytyczny konfiguracyjnych rejestrów Windows !!!");
    EXPECT_FALSE(opened);
    // A refused opening has to leave the tray and the network handler usable, just like a normal
    // close.
    EXPECT_TRUE(trayEnabled_);
    EXPECT_TRUE(handlerAttached_);
}

TEST_F(Window, AFailedCameraApplyKeepsTheWindowOpenWithoutADevice) {
    cams_.apply = [](int) { return -3; };
    bool stillOpen = false;
    // Starts at 0 so that the -1 expected below can come from the callback alone.
    int device = 0;
    EXPECT_EQ(Show(1, 0,
                   [&] {
                       // A device is selected first, otherwise an empty selection after the
                       // failure would prove nothing.
                       F().ComboBoxDev->SetItemIndex(1);
                       F().ButtonOK->click();
                       stillOpen = F().isVisible();
                       device = F().ComboBoxDev->ItemIndex();
                   }),
              -1);
    // OK closes the window just when the apply succeeds. Here it returned -3, so the window
    // stayed, lost its device selection and was then cancelled by Show.
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(device, -1);
}

TEST_F(Window, ApplyNeverCloses) {
    // The apply succeeds, so the window stays open because of the button used and not because of
    // an error.
    cams_.apply = [](int) { return 0; };
    bool stillOpen = false;
    Show(1, 0, [&] {
        F().ButtonApply->click();
        stillOpen = F().isVisible();
    });
    EXPECT_TRUE(stillOpen);
}

// While OK or Apply runs the window is busy: Esc and the close button are
// refused, and the busy state ends on every path, also after an exception.
TEST_F(Window, EscAndCloseAreRefusedWhileBusy) {
    bool visibleAfterEsc = false, visibleAfterClose = false, panelShown = false,
         pagesLocked = false;
    QString panelText;
    // This hook runs in the middle of Apply, which makes it the one place where the busy state can
    // be sampled. The flags are stored here and checked after the window has closed.
    cams_.apply = [&](int) -> int {
        panelShown = !F().PanelProgres->isHidden();
        panelText = F().PanelProgres->text();
        pagesLocked = !F().PageControlConfig->isEnabled() && !F().ButtonOK->isEnabled() &&
                      !F().ButtonAnuluj->isEnabled() && !F().ButtonApply->isEnabled();
        // The key event and close() are both handled before the next line runs, so isVisible tells
        // at once whether the request was refused.
        TypeKey(&F(), Qt::Key_Escape);
        visibleAfterEsc = F().isVisible();
        F().close();
        visibleAfterClose = F().isVisible();
        // Leaves the apply by an exception rather than a result code, to show that the unlocking
        // does not depend on a normal return.
        throw std::runtime_error("apply failed");
    };
    bool unlocked = false, panelHidden = false;
    const int r = Show(1, 0, [&] {
        F().ButtonApply->click();
        // Read after click() has returned, so the exception was already handled inside the window
        // and the busy state has ended.
        unlocked = F().ButtonOK->isEnabled() && F().PageControlConfig->isEnabled();
        panelHidden = F().PanelProgres->isHidden();
    });
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(panelText, "Prosze czekać. Trwa aktualizowanie ustawień kamery.");
    EXPECT_TRUE(pagesLocked);
    EXPECT_TRUE(visibleAfterEsc);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(panelHidden);
    EXPECT_EQ(r, -1);  // closed by Cancel afterwards
}

TEST_F(Window, EscClosesAsCancelWhenNotBusy) {
    // Esc closes the window inside the callback, so Show does not press Cancel and the -1 comes
    // from the key itself.
    EXPECT_EQ(Show(0, -1, [&] { TypeKey(&F(), Qt::Key_Escape); }), -1);
    EXPECT_FALSE(F().isVisible());
}

// Apply with a changed port rebuilds the panel set under the open window;
// closing restarts the network only when the local address changed.
TEST_F(Window, ApplyRebuildsThePanelSetAndCloseRestartsOnANewAddress) {
    // The panel set reports four cameras, so the rebuild appears as one click on the layout button
    // for 4.
    panelCount_ = 4;
    Show(0, -1, [&] {
        F().SpinEditHTTPPort->SetValue(8081);
        F().ButtonApply->click();
    });
    EXPECT_EQ(layoutClicks_, std::vector<int>{4});
    EXPECT_EQ(restarts_, 0);
    // The address changes while the window is open. The one seen at closing then differs from the
    // one at opening, and the restart count goes from 0 to 1.
    Show(0, -1, [&] { ip_ = "192.168.1.77"; });
    EXPECT_EQ(restarts_, 1);
}

// Apply and switching pages keep everything typed in the window.
TEST_F(Window, NothingTypedIsLostByApplyOrSwitchingPages) {
    CfgModeComm = 1;
    std::string name, host, password;
    bool flash = false, voice = false;
    int page = -1;
    // cams_.apply is left unset, so each Apply takes the fake's default path and really writes the
    // camera's settings. That is what lets the stored value be checked at the end.
    Show(1, 0, [&] {
        F().EditNazwaKam->setText("Ogród");
        F().CheckBoxSMS->SetChecked(true);
        F().RadioButtonSMSTyp1->setChecked(true);
        F().CheckBoxGlos->SetChecked(true);
        F().EditFTPHost->setText("ftp.example.org");
        F().EditSMTPPassword->setText("tajne");
        // Walks through the pages from index 2 on before applying, because a page change could
        // reload or clear its fields.
        for (int i = 2; i < F().PageControlConfig->count(); ++i)
            F().PageControlConfig->setCurrentIndex(i);
        F().ButtonApply->click();
        // A second Apply from page 4 checks that the current page is kept as well as the typed
        // text.
        F().PageControlConfig->setCurrentIndex(4);
        F().ButtonApply->click();
        page = F().PageControlConfig->currentIndex();
        name = F().EditNazwaKam->Text();
        host = F().EditFTPHost->Text();
        password = F().EditSMTPPassword->Text();
        flash = F().RadioButtonSMSTyp1->isChecked();
        voice = F().CheckBoxGlos->Checked();
    });
    EXPECT_EQ(page, 4);
    EXPECT_EQ(name, "Ogród");
    EXPECT_EQ(host, "ftp.example.org");
    EXPECT_EQ(password, "tajne");
    EXPECT_TRUE(flash);
    EXPECT_TRUE(voice);
    // Reads the key after the window was cancelled: radio button 1 was stored by Apply, and Cancel
    // did not take it back.
    EXPECT_EQ(CameraInt(0, "SMS typ"), 1);
}

TEST_F(Window, UpdateButtonReportsNoNewVersion) {
    QString label;
    Show(0, -1, [&] {
        F().ButtonWersjaNew->click();
        label = F().LabelWersjaNew->text();
    });
    EXPECT_EQ(label, "Nie ma nowej wersji do pobrania.");
    EXPECT_EQ(newVersionShown_, 0);
    newVersion_ = "2.1.0.0";
    Show(0, -1, [&] { F().ButtonWersjaNew->click(); });
    EXPECT_EQ(newVersionShown_, 1);
    EXPECT_EQ(NewVersionText, "2.1.0.0");
}

TEST_F(Window, ProgressPanelIsCentredAboveTheMiddle) {
    for (const auto& [lang, width] : {std::pair{0, 400}, std::pair{1, 280}, std::pair{2, 340}}) {
        // The window is rebuilt for each language, with LangIndex set before CreateForm2, because
        // the texts and the panel width are chosen during creation.
        DestroyForm2();
        LangIndex = lang;
        TForm2& f = CreateForm2();
        const QLabel* p = f.PanelProgres;
        EXPECT_EQ(p->width(), width) << lang;
        EXPECT_EQ(p->x(), (f.width() - p->width()) / 2);
        // The panel sits 50 pixels above the vertical centre: a 600-pixel window with a 40-pixel
        // panel would give 280 - 50 = 230.
        EXPECT_EQ(p->y(), (f.height() - p->height()) / 2 - 50);
        EXPECT_FALSE(p->mask().contains(QPoint(0, 0)));  // rounded corners
        // The middle of the upper edge belongs to the panel, so the mask cuts the corners and not
        // the whole top row.
        EXPECT_TRUE(p->mask().contains(QPoint(p->width() / 2, 1)));
        // At least the layout's width, and the whole caption.
        const QCheckBox* box = f.CheckBoxSMTPAutent;
        // Language 2 has a narrower minimum in the layout. The size hint checked next keeps a
        // longer caption from being cut off in any of the three.
        EXPECT_GE(box->width(), lang == 2 ? 70 : 177);
        EXPECT_GE(box->width(), box->sizeHint().width());
    }
}

TEST_F(Window, TextsFollowTheLanguage) {
    // SetUp has already built a window in the previous language, so it is replaced after LangIndex
    // changes. TearDown destroys the new one.
    DestroyForm2();
    LangIndex = 1;
    TForm2& f = CreateForm2();
    EXPECT_EQ(f.ButtonApply->text(), "Apply");
    EXPECT_EQ(f.PageControlConfig->tabText(9), "SMS Gateway");
    EXPECT_EQ(f.ComboBoxSMSBramka->itemText(0), "Wyrl Camera - (Polish, English)");
    EXPECT_EQ(f.ComboBoxTVWej->count(), 2);
    EXPECT_EQ(f.LabelPowiadTekst->text(), "Your text (max. 80 characters)");
    EXPECT_EQ(f.RadioGroupKomprMPEG4->Button(1)->text(), "Compression MPEG-4");
    EXPECT_TRUE(f.LabelStronaWWW->text().endsWith("/ang"));
    EXPECT_TRUE(f.RadioButtonSMSTyp0->isChecked());
    EXPECT_TRUE(f.GroupBoxComp->isHidden());
    EXPECT_EQ(f.GroupBoxP2P->pos(), QPoint(400, 16));
    EXPECT_EQ(f.EditFTPPasswordAVI->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace wk::test
