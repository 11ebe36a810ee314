/*
 * Shows a picture and, once activated, cuts the top-level window to its outline. A new picture
 * resizes the widget, repaints it and renews the outline if it is active. A left press can also
 * drag the whole window.
 */
#include "platform/ui/shaped_skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace wk {

ShapedSkin::ShapedSkin(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ShapedSkin::SetPicture(const QImage& picture, const QBitmap& mask) {
    picture_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    mask_ = mask;
    if (mask_.isNull() && !picture_.isNull() && picture_.hasAlphaChannel())
        mask_ = QBitmap::fromImage(picture_.createAlphaMask());
    resize(picture_.size());
    PictureChanged();
}

void ShapedSkin::PictureChanged() {
    update();
    if (active_) Activate();
}

QRegion ShapedSkin::Outline() const {
    if (!mask_.isNull()) return QRegion(mask_);
    return QRegion(rect());
}

void ShapedSkin::Activate() {
    active_ = true;
    QWidget* top = window();
    if (!top || top == this) return;
    // The outline is in this widget's coordinates, so it is shifted to where the widget sits in
    // the window.
    top->setMask(Outline().translated(mapTo(top, QPoint(0, 0))));
}

void ShapedSkin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void ShapedSkin::mousePressEvent(QMouseEvent* event) {
    if (!dragsWindow_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A window manager moves the window best; without one we move it ourselves.
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) return;
    dragging_ = true;
    // move() places the frame, hence frameGeometry(). A press at (500, 300) with the frame at
    // (400, 250) stores (100, 50); a cursor at (510, 300) then puts the frame at (410, 250).
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void ShapedSkin::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void ShapedSkin::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace wk
