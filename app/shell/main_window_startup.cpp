// The start: FormCreate (folders, defaults, design, the start checks) and
// FormActivate (settings, login, start line, cameras).
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <filesystem>

#include "app/core/credentials.h"
#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/names.h"
#include "app/core/system.h"
#include "app/core/texts.h"
#include "app/shell/application.h"
#include "app/shell/change_password_form.h"
#include "app/shell/links.h"
#include "app/shell/login_form.h"
#include "app/shell/main_window.h"
#include "platform/ui/color_button.h"
#include "platform/ui/dx_probe.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pictures.h"
#include "platform/ui/shaped_skin.h"

namespace wk {

namespace {

// Takes the program from its first checks to a logged-in main window. FormCreate prepares folders
// and design, then refuses the start if the DirectX check fails or another instance runs.
// FormActivate does its work once: it loads the settings, logs in, writes the start line and may
// offer an update. RunMarkerFound selects between asking for the login at once and using the
// stored one first, with the buttons locked until someone confirms.
QString T(int row) {
    return QString::fromUtf8(Txt(row));
}

// Missing parent folders are made too, and an existing folder is no error, so this can run at
// every start.
void MakeFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir,
                                        ec);  // a failure shows later, where the folder is used
}

void Refuse(const QString& text) {
    ShowInformation(nullptr, T(11), text);
}

}  // namespace

void TForm1::FormCreate(const std::string& exeDir) {
    SetTrayIconState(0);
    ActivateCount = 0;
    GuiUnlocked = false;
    SetMainFormTexts(*this);

    // The program defaults (RegKeyPath, the recording times, the modes) were
    // set before main by ResetGlobals.
    SetProgramFolders(exeDir);
    QDir::setCurrent(QString::fromStdString(ExeDir));
    DeleteSetupFiles(ExeDir);
    for (const std::string* d : {&ConverterDir, &FilmsDir, &PicturesDir, &WwwDir, &WapDir})
        MakeFolder(*d);

    PlaceControls();
    // PlaceControls has set design_ and the label's final size, so the icon can be scaled only
    // now.
    if (design_ == 2) {
        imageInternet_->setPixmap(
            IconPicture(QStringLiteral("internet"))
                .scaled(imageInternet_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    const DirectXProbe dx = ProbeDirectXVersion();
    // The limit is 589824, with 9 in the upper 16 bits; a lower version or a non-zero status
    // refuses the start.
    if (dx.status != 0 || dx.version < 9u * 65536u) {
        Refuse(dx.version == 0 ? T(191) + T(193)
                               : T(192) + QString::fromStdString(dx.text) + T(193));
        // Makes closeEvent accept at once, with neither the question nor FormClose.
        refused_ = true;
        RequestTerminate();
        // Already 1 here, the counter reaches 2 in FormActivate, which then returns.
        ++ActivateCount;
        return;
    }
    if (IsAlreadyRunning("Dodadodizar")) {
        Refuse(T(12));
        refused_ = true;
        RequestTerminate();
        ++ActivateCount;
    }
}

void TForm1::FormActivate() {
    ++ActivateCount;
    if (ActivateCount > 1 || closing_ || closed_) return;

    // The settings are applied only if loading returned 0.
    if (Links().LoadGeneralConfig() != 0 || Links().ApplyGeneralConfig() != 0) {
        ShowInformation(this, T(11), T(15));
        refused_ = true;
        RequestTerminate();
        return;
    }

    formLogin_ = std::make_unique<TFormLogin>(this);
    formLogin_->move(x() + (width() - formLogin_->width()) / 2,
                     y() + (height() - formLogin_->height()) / 2);
    // Disabled for the start login; FormCloseQuery enables it when the same window confirms a
    // close.
    formLogin_->dxfColorButtonHasloZm->setEnabled(false);
    formChangePassword_ = std::make_unique<TFormChangePassword>(this, formLogin_.get());
    formChangePassword_->move(formLogin_->x() + 30, formLogin_->y() - 20);
    formLogin_->SetChangePasswordForm(formChangePassword_.get());

    // Read before SetRunMarker(true) below, which belongs to the present run.
    RunMarkerFound = std::filesystem::exists(ExeDir + "/Run.wk");

    bool loggedIn = false;
    if (!RunMarkerFound) {
        loggedIn = formLogin_->exec() == kModalOk;
    } else {
        std::string user, password;
        loggedIn = ReadStoredUser(user) == 0 && ReadStoredPassword(password) == 0 &&
                   CheckLogin(user, password) == 1;
    }
    // GuiUnlocked is still false, so this close asks nothing but still goes through FormClose.
    if (!loggedIn) {
        close();
        return;
    }
    if (!RunMarkerFound) GuiUnlocked = true;

    dxfShapedForm800x600->update();
    dxfShapedForm1024x768->update();
    WriteLog(NowText() + " --- Uruchomienie " + Links().FileVersionText() + " ---");
    // Missing sound is logged and does not stop the start.
    SoundOK = Links().LoadAlarmSounds() == 0;
    if (!SoundOK) WriteLog(" Blad inicjalizacji dzwieku!");
    Links().LogGeneralConfig();
    SetRunMarker(true);
    dxfColorButtonx4Click();

    if (RunMarkerFound) {
        GuiUnlocked = false;
        LockMainButtons();
        if (formLogin_->exec() != kModalOk) {
            close();
            return;
        }
        GuiUnlocked = true;
        UnlockMainButtons();
    }

    QCoreApplication::processEvents();
    // The events just processed may have closed the window; no update is offered then.
    if (closing_ || closed_) return;
    if (CfgAutoUpgrade) {
        NewVersionText = Links().CheckNewVersion();
        if (!NewVersionText.empty()) Links().ShowNewVersion();
    }
}

}  // namespace wk
