/*
 * Builds the change-password window and runs its checks, storage and gateway call. OK and Enter
 * both lead to Action1Execute, which either shows an error in PanelBlad and leaves the window
 * open, or ends it with kModalOk. Timer1 hides an error again after a while. The account checked
 * is the one typed in the login window, while the gateway is given the stored user.
 */
#include "app/shell/change_password_form.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include "app/core/credentials.h"
#include "app/core/log.h"
#include "app/core/system.h"
#include "app/core/texts.h"
#include "app/shell/links.h"
#include "app/shell/login_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/pictures.h"
#include "platform/ui/round_panel.h"

namespace wk {

namespace {
QString T(int row) {
    return QString::fromUtf8(Txt(row));
}
constexpr int kMaxPasswordLength = 10;
}  // namespace

TFormChangePassword::TFormChangePassword(QWidget* parent, TFormLogin* login)
    : SkinDialog(parent), login_(login) {
    setObjectName(QStringLiteral("FormChangePassword"));
    setWindowTitle(T(20));
    const QImage skin = SkinPicture(QStringLiteral("password"), {380, 228});
    // The skin has to be set before PanelBladResize runs below, since that method centres the
    // panel by the skin's size.
    SetSkin(skin, SkinMask(QStringLiteral("password"), skin));

    using namespace login_look;
    Title(this, T(20));
    Label1 = Label(this, "Label1", {16, 52, 132, 26});
    Edit1 = PasswordEdit(this, "Edit1", {158, 52, 200, 26});
    Label2 = Label(this, "Label2", {16, 88, 132, 26});
    Edit2 = PasswordEdit(this, "Edit2", {158, 88, 200, 26});
    Label3 = Label(this, "Label3", {16, 124, 132, 26});
    Edit3 = PasswordEdit(this, "Edit3", {158, 124, 200, 26});
    dxfColorButtonHasloOk =
        Button(this, "dxfColorButtonHasloOk", {80, 176, 104, 32}, QColor(150, 214, 160));
    dxfColorButtonHasloClose =
        Button(this, "dxfColorButtonHasloClose", {196, 176, 104, 32}, QColor(198, 206, 216));
    PanelBlad = ErrorPanel(this, {320, 40});
    Timer1 = MessageTimer(this);
    Action1 = KeyAction(this, {Qt::Key_Return, Qt::Key_Enter});
    Action2 = KeyAction(this, {Qt::Key_Escape});
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);

    connect(dxfColorButtonHasloOk, &QAbstractButton::clicked, this,
            &TFormChangePassword::Action1Execute);
    connect(dxfColorButtonHasloClose, &QAbstractButton::clicked, this,
            &TFormChangePassword::Action2Execute);
    connect(Action1, &QAction::triggered, this, &TFormChangePassword::Action1Execute);
    // Enter reaches a field instead of the shortcut while the window is not yet active.
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        connect(e, &QLineEdit::returnPressed, this, &TFormChangePassword::Action1Execute);
    connect(Action2, &QAction::triggered, this, &TFormChangePassword::Action2Execute);
    connect(Timer1, &QTimer::timeout, this, &TFormChangePassword::Timer1Timer);
    connect(PanelBlad, &RoundPanel::Resized, this, &TFormChangePassword::PanelBladResize);
    // Places the panel once by hand; later size changes arrive through the Resized signal.
    PanelBladResize();
    SetChangePasswordFormTexts(*this);
}

void TFormChangePassword::showEvent(QShowEvent* event) {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit1->setFocus();
    SkinDialog::showEvent(event);
}

void TFormChangePassword::ShowMessage(const QString& text) {
    PanelBlad->setText(text);
    PanelBlad->raise();
    PanelBlad->show();
    // Starting a running QTimer restarts it, so a second error gets its full display time.
    Timer1->start();
}

void TFormChangePassword::SetButtonsEnabled(bool enabled) {
    dxfColorButtonHasloOk->setEnabled(enabled);
    dxfColorButtonHasloClose->setEnabled(enabled);
}

void TFormChangePassword::Action1Execute() {
    // Enter comes through the shortcut and the fields as well as the button, so the disabled OK
    // button serves as the lock for every route while a change is in progress.
    if (!isVisible() || !dxfColorButtonHasloOk->isEnabled()) return;
    // Without a login window the check runs with an empty user name.
    const std::string user = login_ ? login_->EditUser->text().toStdString() : std::string();
    const std::string oldPassword = Edit1->text().toStdString();
    const std::string newPassword = Edit2->text().toStdString();
    const std::string repeat = Edit3->text().toStdString();

    // The checks run in a fixed order and the first failure decides the message, so a wrong old
    // password is reported before anything about the new one.
    if (CheckLogin(user, oldPassword) < 0) return ShowMessage(T(22));
    // An unchanged password counts as done: nothing is stored or sent, and the repeat field is not
    // looked at.
    if (newPassword == oldPassword) {
        done(kModalOk);
        return;
    }
    // This comes before the length check, which counts UTF-8 bytes rather than characters. Ten
    // bytes pass, eleven are refused with the limit put between the two halves of the message.
    if (!IsAlphaNumeric(newPassword)) return ShowMessage(T(29));
    if (newPassword.size() > kMaxPasswordLength)
        return ShowMessage(T(23) + QString::number(kMaxPasswordLength) + T(24));
    if (repeat != newPassword) return ShowMessage(T(25));
    // Scrambling changes the string in place, so it works on a copy; the gateway call below still
    // needs newPassword as typed.
    std::string scrambled = newPassword;
    if (ScrambleString(scrambled, +1) != 0) return ShowMessage(T(26));

    // This progress text bypasses ShowMessage so that no hide timer is started for it; the success
    // path hides it itself, and a storage error replaces it.
    PanelBlad->setText(T(27));
    PanelBlad->raise();
    PanelBlad->show();
    // Paints at once, because the storage and gateway calls follow before control returns to the
    // event loop.
    PanelBlad->repaint();
    SetButtonsEnabled(false);
    // A password that was not stored is not changed anywhere: the gateway
    // keeps the old one too, and the window stays open with the error.
    if (StoreScrambledPassword(scrambled) != 0) {
        SetButtonsEnabled(true);
        ShowMessage(T(26));
        return;
    }
    // The gateway is reached only after the password is stored, and only if the stored user can be
    // read. Its result doesn't alter the outcome: the window still closes with kModalOk.
    std::string storedUser;
    if (ReadStoredUser(storedUser) == 0 &&
        Links().SMS_ServiceChangePassword(GatewayLogin(storedUser), oldPassword, newPassword,
                                          repeat) != 0)
        WriteLog(NowText() + "Blad zmiany hasla w Brance SMS WK");
    PanelBlad->hide();
    SetButtonsEnabled(true);
    done(kModalOk);
}

void TFormChangePassword::Action2Execute() {
    done(kModalCancel);
}

// Stopping the timer makes it fire once per message, until ShowMessage starts it again.
void TFormChangePassword::Timer1Timer() {
    PanelBlad->hide();
    Timer1->stop();
}

// Centres the panel on the skin: a 320 by 40 panel on a 380 by 228 skin goes to 30, 94. A longer
// message that resizes the panel is centred again in the same way.
void TFormChangePassword::PanelBladResize() {
    PanelBlad->move((Skin()->width() - PanelBlad->width()) / 2,
                    (Skin()->height() - PanelBlad->height()) / 2);
}

}  // namespace wk
