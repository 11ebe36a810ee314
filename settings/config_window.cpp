// Opening and closing the settings window, OK and Apply with the busy state,
// the information page and the general load and apply.
#include <exception>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/texts.h"
#include "settings/config_api.h"
#include "settings/config_form.h"
#include "settings/links.h"
#include "settings/settings_store.h"

namespace wk {
namespace {

QString T(int row) {
    return QString::fromUtf8(Txt(row));
}

// Runs an optional service, or does nothing when it is not set.
template <class F>
void Call(const F& f) {
    if (f) f();
}

// The busy state of OK and Apply; it ends on every path out.
class BusyGuard {
  public:
    // Locks the controls before showing the panel. The panel is sized after its text is set, and
    // repaint() draws it at once, because the apply that follows keeps the event loop from
    // painting it.
    BusyGuard(TForm2& f, const QString& text) : f_(f) {
        SetLocked(true);
        f_.PanelProgres->setText(text);
        f_.PanelProgres->show();
        f_.PanelProgres->raise();
        f_.PanelProgresResize();
        f_.PanelProgres->repaint();
    }
    ~BusyGuard() {
        f_.PanelProgres->hide();
        SetLocked(false);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

  private:
    void SetLocked(bool on) {
        // Disabling the page control also blocks the controls on its pages without marking them as
        // disabled themselves, so OwnEnabled still reports each one's own state during an apply.
        for (QWidget* w : std::initializer_list<QWidget*>{f_.ButtonOK, f_.ButtonApply,
                                                          f_.ButtonAnuluj, f_.PageControlConfig})
            w->setEnabled(!on);
    }
    TForm2& f_;
};

// Tabs 0 and 1 belong to the general settings, the rest to a camera. With camera false, tab 1 is
// shown because both sides of the comparison are false, and tab 2 is hidden.
void ShowPages(TForm2& f, bool camera) {
    for (int i = 0; i < f.PageControlConfig->count(); ++i)
        f.PageControlConfig->setTabVisible(i, camera == (i >= 2));
}

}  // namespace

// Shared by OK and Apply; 0 means success. The guard is created outside the try block, so the busy
// state lasts until the result is known and also ends after an exception, which is logged and
// turned into -1.
int TForm2::RunApply() {
    BusyGuard busy(*this, ConfigMode == 1 ? T(43) : T(42));
    try {
        return ConfigMode == 1 ? Cameras().ApplyCameraConfig(ConfigCamera) : ApplyGeneralConfig();
    } catch (const std::exception& e) {
        WriteLog(NowText() + " Blad zapisu konfiguracji: " + e.what());
        return -1;
    }
}

void TForm2::ButtonOKClick() {
    const int r = RunApply();
    if (r == 0) {
        // 1 is the dialog result that ShowConfigWindow reads as success. After any other result of
        // the apply the window stays open.
        done(1);
        return;
    }
    // The camera apply has shown its own message; a general failure stays silent.
    if (ConfigMode == 1) ComboBoxDev->SetItemIndex(-1);
}

// The result is dropped on purpose of staying open: success or not, the window remains.
void TForm2::ButtonApplyClick() {
    RunApply();
}

void TForm2::FormActivate() {
    LabelWersja->setText(T(33) + ": " + FileVersionText());
    std::string user;
    // A missing service and a failed read both lead to an empty name. The clear also discards
    // anything a failed read may have left in the string.
    if (!Services().readStoredUser || Services().readStoredUser(user) != 0) user.clear();
    LabelKodU->setText(T(18) + ": " + QString::fromStdString(user));
    LabelIP->setText(T(159) + ": " +
                     QString::fromStdString(Services().localIP ? Services().localIP() : ""));
    LabelWersjaNew->clear();
}

void TForm2::ButtonWersjaNewClick() {
    LabelWersjaNew->setText(T(185));
    // Painted at once, because the check below runs before control returns to the event loop.
    LabelWersjaNew->repaint();
    // An empty string stands for no new version and also covers a missing service; both show text
    // 186.
    NewVersionText = Services().checkNewVersion ? Services().checkNewVersion() : std::string();
    LabelWersjaNew->clear();
    LabelWersjaNew->repaint();
    if (!NewVersionText.empty())
        Call(Services().showNewVersion);
    else
        LabelWersjaNew->setText(T(186));
}

// Fills the dial-up list even when reading the settings failed; the read's result is returned
// unchanged, and ShowConfigWindow treats anything but 0 as an error.
int LoadGeneralConfig() {
    TForm2& f = CreateForm2();
    const int r = ReadGeneralSettings();
    const std::vector<std::string> entries =
        Services().dialUpEntries ? Services().dialUpEntries() : std::vector<std::string>{};
    f.ComboBoxDialUp->clear();
    for (const auto& e : entries) f.ComboBoxDialUp->addItem(QString::fromStdString(e));
    // Qt selects the first item added to an empty combo box. Resetting to -1 keeps that item from
    // looking like the stored choice when no entry matches. If several entries match, the loop
    // leaves the last one chosen.
    f.ComboBoxDialUp->SetItemIndex(-1);
    for (int i = 0; i < f.ComboBoxDialUp->count(); ++i)
        if (f.ComboBoxDialUp->itemText(i).toStdString() == CfgDialUpEntry)
            f.ComboBoxDialUp->SetItemIndex(i);
    // Called directly because the radio group runs its handler only when the index changes, which
    // loading need not cause.
    f.RadioGroupConnectModeClick();
    return r;
}

// WriteGeneralSettings reports success as 1, while this function's callers expect 0. Any other
// value goes back as it is, without the log entry or the layout change.
int ApplyGeneralConfig() {
    const int r = WriteGeneralSettings();
    if (r != 1) return r;
    try {
        LogGeneralConfig();
        const int count = Services().panelSetCameraCount ? Services().panelSetCameraCount() : -1;
        // Counts of 1, 9 and 16 have a layout of their own and the rest use 4: a count of 6 gives
        // 4. A missing count service gives -1 and skips this step.
        if (count >= 0 && Services().clickLayoutButton)
            Services().clickLayoutButton(count == 1 || count == 9 || count == 16 ? count : 4);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

void LogGeneralConfig() {
    LogGeneralDump();
}

// Runs the window modally between two matching halves: network handler detached and tray disabled
// before, tray enabled and network resumed after. Returns 0 when closed with OK, the load's code
// if loading failed, and -1 on cancel or an exception. Cancelling after a successful Apply still
// gives -1.
int ShowConfigWindow(int mode, int cameraIndex) {
    TForm2& f = CreateForm2();
    SettingsServices& s = Services();
    Call(s.detachNetworkHandler);
    Call(s.checkOnlineNow);
    const std::string ipBefore = s.localIP ? s.localIP() : std::string();
    if (s.setTrayEnabled) s.setTrayEnabled(false);
    int result = -1;
    try {
        // Set before the window opens, because RunApply uses both to decide what to save.
        ConfigMode = mode;
        ConfigCamera = cameraIndex;
        f.PanelProgres->hide();
        const bool camera = mode == 1;
        if (camera) {
            f.setWindowTitle(T(41) + " " + QString::number(cameraIndex + 1));
            ShowPages(f, true);
            f.PageControlConfig->setCurrentIndex(FirstPageOfMode());
            const int ftp = f.PageControlConfig->indexOf(f.findChild<QWidget*>("TabSheetFTP"));
            // Must follow ShowPages, which makes each camera tab visible, this one included.
            f.PageControlConfig->setTabVisible(ftp, CfgModeComm != 0);
        } else {
            f.setWindowTitle(T(40));
            ShowPages(f, false);
            f.PageControlConfig->setCurrentIndex(FirstPageOfMode());
        }
        // Loading comes before exec(), so a failed load shows an error and the window never opens.
        const int load = camera ? Cameras().LoadCameraConfig(cameraIndex) : LoadGeneralConfig();
        if (load != 0) {
            if (s.showError) s.showError(T(15));
            result = load;
        } else {
            result = f.exec() == 1 ? 0 : -1;
        }
    } catch (const std::exception& e) {
        WriteLog(NowText() + " Blad okna konfiguracji: " + e.what());
    }
    if (s.setTrayEnabled) s.setTrayEnabled(true);
    Call(s.checkOnlineNow);
    const std::string ipAfter = s.localIP ? s.localIP() : std::string();
    // A changed address restarts the network; otherwise the handler detached at the start is put
    // back. Exactly one of the two branches runs.
    if (ipAfter != ipBefore)
        Call(s.restartNetwork);
    else
        Call(s.attachNetworkHandler);
    return result;
}

const char* FileVersionText() {
    return WK_FILE_VERSION;
}

}  // namespace wk
