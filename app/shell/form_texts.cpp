// The texts of the shell's windows, put on each window once at its creation.
#include <QLabel>
#include <exception>

#include "app/core/texts.h"
#include "app/shell/application.h"
#include "app/shell/change_password_form.h"
#include "app/shell/login_form.h"
#include "app/shell/main_window.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/tray_icon.h"

namespace wk {

namespace {
// Reads the row as UTF-8, so letters outside ASCII arrive intact in the QString.
QString T(int row) {
    return QString::fromUtf8(Txt(row));
}
}  // namespace

// Writes the texts one after another and gives up at the first std::exception. The texts set
// before it stay on the window, so -1 can mean a partly labelled window. The components must
// already exist, because their pointers are used unchecked.
int SetMainFormTexts(TForm1& f) {
    try {
        SetApplicationTitle(T(0));
        f.setWindowTitle(T(0));
        f.dxfLabelTytul->setText(T(0));
        if (!f.dxfColorButtonAdmin->CaptionLines().isEmpty())
            f.dxfColorButtonAdmin->SetCaptionLine(0, T(1));
        f.dxfColorButtonAdmin->setToolTip(T(2));
        f.dxfColorButtonx1->setToolTip(T(3));
        f.dxfColorButtonx4->setToolTip(T(4));
        f.dxfColorButtonx9->setToolTip(T(5));
        f.dxfColorButtonx16->setToolTip(T(6));
        f.dxfColorButtonMin->setToolTip(T(7));
        f.dxfColorButtonClose->setToolTip(T(8));
        f.ImageInternet()->setToolTip(T(138));
        f.dxfLabelInt2()->setText(T(163));
        f.CoolTrayIcon1->SetHint(T(0));
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// The login window's constructor calls this as its last step, once the labels, buttons and error
// panel exist.
int SetLoginFormTexts(TFormLogin& f) {
    try {
        f.PanelBlad->setText(T(17));
        f.LabelUser->setText(T(18));
        f.LabelHaslo->setText(T(19));
        f.dxfColorButtonHasloZm->SetCaptionLine(0, T(20));
        f.dxfColorButtonHasloOk->SetCaptionLine(0, T(21));
        f.dxfColorButtonHasloClose->SetCaptionLine(0, T(13));
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int SetChangePasswordFormTexts(TFormChangePassword& f) {
    try {
        f.Label1->setText(T(30));
        f.Label2->setText(T(31));
        f.Label3->setText(T(153));
        f.dxfColorButtonHasloOk->SetCaptionLine(0, T(32));
        f.dxfColorButtonHasloClose->SetCaptionLine(0, T(14));
        return 0;
    } catch (const std::exception&) {
        // The exception ends here and the caller sees only the code. An exception not derived from
        // std::exception would still pass through.
        return -1;
    }
}

}  // namespace wk
