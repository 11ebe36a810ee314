/*
 * Draws the program's icons from shapes instead of stored pictures. Each function gets a square
 * image from Blank, paints on it with antialiasing and returns it, sharing no state with the
 * others. Positions and line widths are fractions of the requested size, so one drawing serves for
 * several sizes. Later shapes cover earlier ones, which makes the order of the drawing calls part
 * of the design.
 */
#include "icons.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

#include "paint.h"

namespace skingen {

QImage CameraIcon(int size, const QColor& colour) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The camera is laid out on a 32 by 32 grid. At size 64 a unit is 2 pixels, so the body's left
    // edge, at 2 units, falls on pixel 4.
    const qreal u = size / 32.0;
    // Body with a viewfinder hump.
    QPainterPath body;
    body.addRoundedRect(QRectF(2 * u, 9 * u, 28 * u, 19 * u), 4 * u, 4 * u);
    QPainterPath hump;
    hump.addRoundedRect(QRectF(9 * u, 5 * u, 11 * u, 7 * u), 2 * u, 2 * u);
    // The hump spans 5 to 12 units and the body starts at 9, so they overlap. Uniting them gives
    // one outline, with no line drawn across the join.
    body = body.united(hump);
    // Runs from the top of the hump to the bottom of the body, 9 + 19 = 28 units, so both share
    // one shading.
    QLinearGradient g(0, 5 * u, 0, 28 * u);
    g.setColorAt(0.0, colour.lighter(135));
    g.setColorAt(0.5, colour);
    g.setColorAt(1.0, colour.darker(150));
    p.setPen(QPen(QColor(10, 12, 16), 1.2 * u));
    p.setBrush(g);
    p.drawPath(body);
    // Lens.
    const QPointF c(16 * u, 18.5 * u);
    QRadialGradient ring(c, 8 * u);
    ring.setColorAt(0.0, QColor(40, 44, 52));
    ring.setColorAt(1.0, QColor(12, 14, 18));
    p.setBrush(ring);
    p.drawEllipse(c, 7.5 * u, 7.5 * u);
    // The centre is moved up and left, to the side where the white highlight is drawn below.
    QRadialGradient glass(c - QPointF(1.5 * u, 1.5 * u), 5 * u);
    glass.setColorAt(0.0, QColor(120, 170, 230));
    glass.setColorAt(1.0, QColor(16, 40, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(c, 4.6 * u, 4.6 * u);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(c - QPointF(1.8 * u, 1.8 * u), 1.3 * u, 1.3 * u);
    // Recording light.
    p.setBrush(colour.lighter(160));
    // The outline was switched off for the glass and has to be set again for the light.
    p.setPen(QPen(QColor(10, 12, 16), 0.8 * u));
    p.drawEllipse(QPointF(26 * u, 13 * u), 1.6 * u, 1.6 * u);
    return img;
}

QImage GearGlyph(int size, const QColor& colour) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal outer = size * 0.46, inner = size * 0.34, hole = size * 0.15;
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between the outer and inner radius, giving eight
    // teeth. Step 0 runs from -11.25 to 11.25 degrees, a tooth pointing right.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? outer : inner;
        // Each edge is shortened by 0.08 radians at both ends. The line joining it to the next
        // edge therefore spans 0.16 radians, which gives the teeth sloping sides.
        const QPointF p0 = c + QPointF(r * qCos(a0 + 0.08), r * qSin(a0 + 0.08));
        const QPointF p1 = c + QPointF(r * qCos(a1 - 0.08), r * qSin(a1 - 0.08));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath h;
    h.addEllipse(c, hole, hole);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The hole is cut out of the path, so the background shows through it.
    p.drawPath(gear.subtracted(h));
    return img;
}

QImage MinimiseGlyph(int size, const QColor& colour) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(size * 0.2, size * 0.62, size * 0.6, size * 0.16), size * 0.05,
                      size * 0.05);
    return img;
}

QImage CloseGlyph(int size, const QColor& colour) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps reach half the pen width past the end points: 0.73 + 0.075 = 0.805 of the size,
    // still inside the image.
    p.setPen(QPen(colour, size * 0.15, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.27, size * 0.27), QPointF(size * 0.73, size * 0.73));
    p.drawLine(QPointF(size * 0.73, size * 0.27), QPointF(size * 0.27, size * 0.73));
    return img;
}

QImage GlobeIcon(int size) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal r = size * 0.42;
    QRadialGradient g(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
    g.setColorAt(0.0, QColor(120, 220, 255));
    g.setColorAt(0.6, QColor(30, 130, 200));
    g.setColorAt(1.0, QColor(10, 60, 110));
    p.setPen(QPen(QColor(8, 30, 50), size * 0.03));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    // Without this the narrow ellipse would be filled and hide the shading of the globe.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(220, 245, 255, 190), size * 0.035));
    p.drawEllipse(c, r * 0.45, r);
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    for (qreal dy : {-0.55, 0.55}) {
        // Half the width of the circle at that height, so the line ends on the rim. At size 48 the
        // radius is 20.16, and 0.55 of it up or down leaves 20.16 * 0.835 = 16.8 to each side.
        const qreal half = r * qSqrt(1 - dy * dy);
        p.drawLine(QPointF(c.x() - half, c.y() + dy * r), QPointF(c.x() + half, c.y() + dy * r));
    }
    return img;
}

}  // namespace skingen
