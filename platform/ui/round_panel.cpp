/*
 * Rounds a label in two ways: paintEvent draws a smooth face, and a mask cuts the widget to the
 * same corner size. Each resize renews the mask before Resized is emitted, so listeners find the
 * new outline in place. The colours live in the palette, where the face and the label's text both
 * find them.
 */
#include "platform/ui/round_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace wk {

QRegion RoundRectRegion(int width, int height, int ellipse) {
    if (width <= 0 || height <= 0) return {};
    QPainterPath path;
    // The ellipse size is a diameter and Qt wants radii, so 20 gives corners of radius 10.
    path.addRoundedRect(QRectF(0, 0, width, height), ellipse / 2.0, ellipse / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

RoundPanel::RoundPanel(int cornerEllipse, QWidget* parent)
    : QLabel(parent), corner_(cornerEllipse) {
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(false);
    setWordWrap(false);
}

void RoundPanel::SetColors(const QColor& background, const QColor& text) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    setPalette(pal);
}

void RoundPanel::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLabel opens its own on the same widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner_ / 2.0,
                            corner_ / 2.0);
        const QColor bg = palette().color(QPalette::Window);
        p.fillPath(face, bg);
        p.setPen(QPen(bg.darker(140), 1.0));
        p.drawPath(face);
    }
    QLabel::paintEvent(event);
}

void RoundPanel::ApplyOutline() {
    setMask(RoundRectRegion(width(), height(), corner_));
}

void RoundPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ApplyOutline();
    emit Resized();
}

}  // namespace wk
