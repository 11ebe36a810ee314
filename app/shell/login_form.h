#pragma once
// The login window TFormLogin: user name and password, checked against the
// stored credentials. Shown at start, over the running cameras after an
// unclean end, and as the confirmation before the program closes.
// Result 1 logged in (only after a matching login), 2 cancelled.
#include <QString>

#include "platform/ui/skin_dialog.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;

namespace wk {

class ColorButton;
class RoundPanel;
class TFormChangePassword;

class TFormLogin : public SkinDialog {
    Q_OBJECT

  public:
    explicit TFormLogin(QWidget* parent = nullptr);

    void SetChangePasswordForm(TFormChangePassword* form) { changePassword_ = form; }

    void ActionOKExecute();
    void ActionCancelExecute();
    void dxfColorButtonHasloZmClick();
    void Timer1Timer();
    void PanelBladResize();

    QLabel* LabelUser;
    QLineEdit* EditUser;
    QLabel* LabelHaslo;
    QLineEdit* EditHaslo;
    ColorButton* dxfColorButtonHasloOk;
    ColorButton* dxfColorButtonHasloClose;
    ColorButton* dxfColorButtonHasloZm;
    RoundPanel* PanelBlad;
    QTimer* Timer1;
    QAction* ActionOK;
    QAction* ActionCancel;
    ShapedSkin* dxfShapedForm1;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TFormChangePassword* changePassword_ = nullptr;
    bool shownBefore_ = false;
};

int SetLoginFormTexts(TFormLogin& form);

// The look shared by the two login windows.
namespace login_look {
QLabel* Title(QWidget* parent, const QString& text);
QLabel* Label(QWidget* parent, const char* name, const QRect& geometry);
QLineEdit* PasswordEdit(QWidget* parent, const char* name, const QRect& geometry);
QLineEdit* TextEdit(QWidget* parent, const char* name, const QRect& geometry);
ColorButton* Button(QWidget* parent, const char* name, const QRect& geometry, const QColor& color);
RoundPanel* ErrorPanel(QWidget* parent, const QSize& size);
// Hides a message panel 2000 ms after it was last shown.
QTimer* MessageTimer(QObject* parent);
QAction* KeyAction(QWidget* parent, std::initializer_list<int> keys);
}  // namespace login_look

}  // namespace wk
