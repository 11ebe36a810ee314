/*
 * Runs the motion grid on each frame at the widget's current size, then repaints if visible and
 * calls one of two handlers before Detect returns.
 */
#include "video/med.h"

#include <QImage>
#include <QPainter>

#include "platform/codec/dib_image.h"

namespace wk {

TMED::TMED(QWidget* owner) : QWidget(owner) {
    resize(320, 240);
    setVisible(false);
}

TMED::~TMED() = default;

void TMED::setVisible(bool visible) {
    visible_ = visible;
    QWidget::setVisible(visible);
}

bool TMED::Detect(const DibView* frame) {
    return grid_.Run(frame, width(), height(), [this] {
        if (visible_) repaint();
        // The grid stores its result before this callback, so MotionFound already describes the
        // current frame.
        const TNotifyEvent& handler = grid_.MotionFound() ? OnMotion : OnNotMotion;
        if (handler) handler(this);
    });
}

void TMED::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const DibBitmap& work = grid_.WorkBitmap();
    if (work.Empty()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, DibToImage(work.View()));
}

}  // namespace wk
