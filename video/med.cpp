#include "video/med.h"

#include <QImage>
#include <QPainter>
#include <cstring>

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
        const TNotifyEvent& handler = grid_.MotionFound() ? OnMotion : OnNotMotion;
        if (handler) handler(this);
    });
}

void TMED::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const DibBitmap& work = grid_.WorkBitmap();
    if (work.Empty()) return;
    QImage image(work.Width(), work.Height(), QImage::Format_BGR888);
    for (int y = 0; y < work.Height(); ++y)
        std::memcpy(image.scanLine(y), work.ScanLine(y), static_cast<size_t>(work.Width()) * 3);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

}  // namespace wk
