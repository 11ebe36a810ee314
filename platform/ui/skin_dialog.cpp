/*
 * Sizes a frameless modal dialog to its skin and sends both accept and reject through done, which
 * traces the result before Qt closes the window.
 */
#include "platform/ui/skin_dialog.h"

#include <QShowEvent>

#include "platform/ui/ui_trace.h"

namespace wk {

SkinDialog::SkinDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), skin_(new ShapedSkin(this)) {
    skin_->move(0, 0);
    skin_->SetDragsWindow(true);
    setModal(true);
}

void SkinDialog::SetSkin(const QImage& picture, const QBitmap& mask) {
    skin_->SetPicture(picture, mask);
    // SetPicture must come first, since it gives the skin the size read here; Activate shapes the
    // window last.
    setFixedSize(skin_->size());
    skin_->Activate();
}

int SkinDialog::exec() {
    return QDialog::exec() == kModalOk ? kModalOk : kModalCancel;
}

void SkinDialog::reject() {
    done(kModalCancel);
}

void SkinDialog::accept() {
    done(kModalCancel);
}

void SkinDialog::done(int result) {
    UiTrace(QStringLiteral("ended"), objectName() + QLatin1Char('\t') + QString::number(result));
    QDialog::done(result);
}

void SkinDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UiTraceShown(this);
}

}  // namespace wk
