/*
 * Runs a modal login that ends with kModalOk after a matching name and password, or with
 * kModalCancel. The constructor builds the controls with the login_look helpers, wires buttons,
 * keys and timer to the handlers, and fills in the texts last. A failed check keeps the window
 * open and shows PanelBlad until Timer1 hides it. The password change window is only borrowed,
 * through SetChangePasswordForm.
 */
#include "app/shell/login_form.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include "app/core/credentials.h"
#include "app/core/texts.h"
#include "app/shell/change_password_form.h"
#include "platform/ui/color_button.h"
#include "platform/ui/pictures.h"
#include "platform/ui/round_panel.h"

namespace wk {

TFormLogin::TFormLogin(QWidget* parent) : SkinDialog(parent) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QString::fromUtf8(Txt(0)));
    const QImage skin = SkinPicture(QStringLiteral("login"), {380, 192});
    // The mask is made from the same picture that is set as the skin, so the two match in size and
    // outline.
    SetSkin(skin, SkinMask(QStringLiteral("login"), skin));
    dxfShapedForm1 = Skin();
    dxfShapedForm1->setObjectName(QStringLiteral("dxfShapedForm1"));

    using namespace login_look;
    Title(this, QString::fromUtf8(Txt(0)));
    LabelUser = Label(this, "LabelUser", {16, 52, 132, 26});
    EditUser = TextEdit(this, "EditUser", {158, 52, 200, 26});
    LabelHaslo = Label(this, "LabelHaslo", {16, 88, 132, 26});
    EditHaslo = PasswordEdit(this, "EditHaslo", {158, 88, 200, 26});
    dxfColorButtonHasloOk =
        Button(this, "dxfColorButtonHasloOk", {22, 140, 104, 32}, QColor(150, 214, 160));
    dxfColorButtonHasloClose =
        Button(this, "dxfColorButtonHasloClose", {138, 140, 104, 32}, QColor(198, 206, 216));
    dxfColorButtonHasloZm =
        Button(this, "dxfColorButtonHasloZm", {254, 140, 104, 32}, QColor(198, 206, 216));
    PanelBlad = ErrorPanel(this, {300, 40});
    Timer1 = MessageTimer(this);
    ActionOK = KeyAction(this, {Qt::Key_Return, Qt::Key_Enter});
    ActionCancel = KeyAction(this, {Qt::Key_Escape});
    setTabOrder(EditUser, EditHaslo);

    connect(dxfColorButtonHasloOk, &QAbstractButton::clicked, this, &TFormLogin::ActionOKExecute);
    connect(dxfColorButtonHasloClose, &QAbstractButton::clicked, this,
            &TFormLogin::ActionCancelExecute);
    connect(dxfColorButtonHasloZm, &QAbstractButton::clicked, this,
            &TFormLogin::dxfColorButtonHasloZmClick);
    connect(ActionOK, &QAction::triggered, this, &TFormLogin::ActionOKExecute);
    // Enter reaches a field instead of the shortcut while the window is not yet active.
    for (QLineEdit* e : {EditUser, EditHaslo})
        connect(e, &QLineEdit::returnPressed, this, &TFormLogin::ActionOKExecute);
    connect(ActionCancel, &QAction::triggered, this, &TFormLogin::ActionCancelExecute);
    connect(Timer1, &QTimer::timeout, this, &TFormLogin::Timer1Timer);
    connect(PanelBlad, &RoundPanel::Resized, this, &TFormLogin::PanelBladResize);
    // The panel got its size before Resized was connected, so it must be centred once by hand.
    // With a 380 x 192 skin and a 300 x 40 panel it lands at x = 40 and y = 76 + 1 = 77.
    PanelBladResize();
    SetLoginFormTexts(*this);
}

// Each showing starts with an empty password field, so a password typed earlier does not remain in
// the window when it is used again.
void TFormLogin::showEvent(QShowEvent* event) {
    EditHaslo->clear();
    // First the user name; later showings keep it, so the password is next.
    if (!shownBefore_ || EditUser->text().isEmpty())
        EditUser->setFocus();
    else
        EditHaslo->setFocus();
    shownBefore_ = true;
    SkinDialog::showEvent(event);
}

void TFormLogin::ActionOKExecute() {
    // Enter can arrive both through ActionOK and through a field's returnPressed. Once done() has
    // hidden the window, a second trigger stops here.
    if (!isVisible()) return;
    // Only the result 1 counts as a match; any other value leads to the error panel.
    if (CheckLogin(EditUser->text().toStdString(), EditHaslo->text().toStdString()) == 1) {
        done(kModalOk);
        return;
    }
    PanelBlad->raise();
    PanelBlad->show();
    // Starting a running timer begins its interval again, so a second failure shows the message
    // for its full time.
    Timer1->start();
}

void TFormLogin::ActionCancelExecute() {
    done(kModalCancel);
}

void TFormLogin::dxfColorButtonHasloZmClick() {
    // Without a form set the button does nothing. The login window stays open beneath and takes no
    // notice of the result.
    if (changePassword_) changePassword_->exec();
}

void TFormLogin::Timer1Timer() {
    PanelBlad->hide();
    Timer1->stop();
}

void TFormLogin::PanelBladResize() {
    PanelBlad->move((dxfShapedForm1->width() - PanelBlad->width()) / 2,
                    (dxfShapedForm1->height() - PanelBlad->height()) / 2 + 1);
}

}  // namespace wk
