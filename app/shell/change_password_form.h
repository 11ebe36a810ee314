#pragma once
// The change-password window TFormChangePassword: the old password, the new
// one twice. A new password is stored as "P" and then changed at the maker's
// SMS gateway; a failure there is only logged. Result 1 done (or nothing to
// change), 2 cancelled.
#include "platform/ui/skin_dialog.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;

namespace wk {

class ColorButton;
class RoundPanel;
class TFormLogin;

class TFormChangePassword : public SkinDialog {
    Q_OBJECT

  public:
    // login: the login window, whose user name field names the account.
    TFormChangePassword(QWidget* parent, TFormLogin* login);

    void Action1Execute();
    void Action2Execute();
    void Timer1Timer();
    void PanelBladResize();

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    ColorButton* dxfColorButtonHasloOk;
    ColorButton* dxfColorButtonHasloClose;
    RoundPanel* PanelBlad;
    QTimer* Timer1;
    QAction* Action1;
    QAction* Action2;

  protected:
    // The fields are emptied when the window is shown, not at every repaint,
    // so what the user typed stays while the window is open.
    void showEvent(QShowEvent* event) override;

  private:
    void ShowMessage(const QString& text);
    void SetButtonsEnabled(bool enabled);

    TFormLogin* login_;
};

int SetChangePasswordFormTexts(TFormChangePassword& form);

}  // namespace wk
