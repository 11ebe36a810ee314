/*
 * Paints the shared pieces of the skins with gradients and thin strokes, on a painter the caller
 * has opened, and also makes empty pictures, mixes colours and derives masks. Smooth edges depend
 * on the antialiasing hint the caller sets. Callers must set their own pen and brush afterwards,
 * since only LensMark restores the painter in full. Half-pixel offsets put one-pixel lines on
 * pixel centres, where they stay sharp.
 */
#include "paint.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cstdint>

namespace skingen {

QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is blended
    // onto it.
    img.fill(Qt::transparent);
    return img;
}

// Alpha is mixed like the colours, and t is not clamped: outside 0 to 1 a channel can leave the
// range fromRgbF accepts.
QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

void Body(QPainter& p, const QRectF& r, qreal radius) {
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(63, 74, 88));
    g.setColorAt(0.06, QColor(50, 60, 72));
    g.setColorAt(0.55, QColor(37, 45, 55));
    g.setColorAt(1.0, QColor(26, 32, 40));
    p.fillPath(shape, g);

    // Brushing: faint horizontal lines of varying light, always the same.
    p.save();
    // The clip keeps the lines out of the rounded corners. It must be gone before the outline is
    // stroked, or the outer half of that stroke would be cut off.
    p.setClipPath(shape);
    uint32_t seed = 12345;
    for (int y = static_cast<int>(r.top()); y < static_cast<int>(r.bottom()); ++y) {
        // The fixed seed and the wrapping 32-bit arithmetic give the same lines on each run. The
        // first row yields v = 11, so black at alpha 6; white gets alpha 2 to 8 and black 2 to 9.
        seed = seed * 1103515245u + 12345u;
        const int v = static_cast<int>((seed >> 16) % 15);
        const QColor c = v < 7 ? QColor(255, 255, 255, v + 2) : QColor(0, 0, 0, v - 5);
        p.setPen(c);
        p.drawLine(QPointF(r.left(), y + 0.5), QPointF(r.right(), y + 0.5));
    }
    p.restore();

    p.setPen(QPen(QColor(6, 8, 11), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    QLinearGradient rim(r.topLeft(), r.bottomLeft());
    rim.setColorAt(0.0, QColor(255, 255, 255, 70));
    rim.setColorAt(0.3, QColor(255, 255, 255, 18));
    rim.setColorAt(1.0, QColor(255, 255, 255, 8));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

void Recess(QPainter& p, const QRectF& r, qreal radius, const QColor& inner, const QColor& outer) {
    // Light edge below and right, shadow above and left: the area sits lower.
    p.setBrush(Qt::NoBrush);
    // Both outlines share their top left corner, but the dark one ends a pixel earlier at the
    // right and bottom. Drawn second, it covers the light one above and left and leaves it showing
    // on the other two sides.
    p.setPen(QPen(QColor(255, 255, 255, 34), 1.0));
    p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1.0));
    p.drawRoundedRect(r.adjusted(-1.5, -1.5, 0.5, 0.5), radius + 1, radius + 1);
    QPainterPath area;
    area.addRoundedRect(r, radius, radius);
    // For an area of 737 x 562 the radius is about 457 and the corners lie about 463 from the
    // centre, so the outer colour is reached just there.
    QRadialGradient g(r.center(), std::max(r.width(), r.height()) * 0.62);
    g.setColorAt(0.0, inner);
    g.setColorAt(1.0, outer);
    p.fillPath(area, g);
    // Inner shadow along the top edge.
    QLinearGradient s(r.topLeft(), r.topLeft() + QPointF(0, 10));
    s.setColorAt(0.0, QColor(0, 0, 0, 110));
    s.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillPath(area, s);
}

void Groove(QPainter& p, qreal x0, qreal x1, qreal y) {
    p.setPen(QPen(QColor(0, 0, 0, 120), 1.0));
    p.drawLine(QPointF(x0, y + 0.5), QPointF(x1, y + 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
    p.drawLine(QPointF(x0, y + 1.5), QPointF(x1, y + 1.5));
}

void NavyStrip(QPainter& p, const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(58, 96, 170));
    g.setColorAt(0.5, QColor(26, 54, 118));
    // The stop right after 0.5 makes a nearly hard step, which reads as a reflection.
    g.setColorAt(0.51, QColor(18, 42, 100));
    g.setColorAt(1.0, QColor(22, 50, 112));
    p.fillPath(path, g);
    QLinearGradient fade(r.topLeft(), r.topRight());
    fade.setColorAt(0.0, QColor(0, 0, 0, 0));
    fade.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillPath(path, fade);
    p.setPen(QPen(QColor(6, 14, 34), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5),
               QPointF(r.right() - radius, r.top() + 1.5));
}

void LensMark(QPainter& p, QPointF c, qreal radius, int alpha) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        // The four rings shrink to 1, 0.8, 0.6 and 0.4 of the radius while their alpha falls in
        // quarters: 12 gives 12, 9, 6 and 3.
        const qreal rr = radius * (1.0 - i * 0.2);
        p.setPen(QPen(QColor(170, 200, 230, alpha * (4 - i) / 4), radius * 0.07));
        p.drawEllipse(c, rr, rr);
    }
    p.restore();
}

QImage MaskOf(const QImage& picture) {
    QImage m(picture.size(), QImage::Format_Mono);
    // In a one-bit picture setPixel takes an index into this table, not a colour, so index 1 has
    // to be the black, opaque side. Half-transparent edge pixels count as opaque from alpha 128
    // up.
    m.setColor(0, qRgb(255, 255, 255));
    m.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            m.setPixel(x, y, qAlpha(picture.pixel(x, y)) >= 128 ? 1 : 0);
    return m;
}

}  // namespace skingen
