/*
 * Composes the finished window pictures from the shared drawing pieces, adding the details that
 * belong to one window. Each function starts from a transparent picture and paints from back to
 * front, so the order of the calls decides what covers what. Design 2 selects the large layout and
 * any other number the small one. The title strip differs in that its pixels are written directly
 * before a painter adds the edges.
 */
#include "skins.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include "paint.h"

namespace skingen {

namespace {

// Whole-number margins fix the camera area for each design, while s scales the decoration around
// it, so the two do not agree to the pixel: 56 * 1.28 is 71.68, but the large design leaves 71.
struct Geometry {
    int w, h;
    qreal s;        // scale to the small design
    QRectF camera;  // the camera area
};

Geometry GeometryOf(int design) {
    if (design == 2) return {1024, 768, 1.28, QRectF(8, 38, 1024 - 71 - 8, 768 - 10 - 38)};
    // The area spans x 7 to 744 and y 30 to 592; what is left on the right holds the button
    // column.
    return {800, 600, 1.0, QRectF(7, 30, 800 - 56 - 7, 600 - 8 - 30)};
}

}  // namespace

QImage MainSkin(int design) {
    const Geometry g = GeometryOf(design);
    QImage img = Blank(g.w, g.h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on the outermost pixels; without it half
    // the stroke would fall outside the picture.
    Body(p, QRectF(0.5, 0.5, g.w - 1, g.h - 1), 12 * g.s);

    // The camera area: a dark screen with a faint mark until cameras show.
    Recess(p, g.camera, 3, QColor(20, 26, 34), QColor(5, 7, 10));
    LensMark(p, g.camera.center(), 70 * g.s, 12);

    // The button column.
    const QRectF col(g.camera.right() + 4 * g.s, g.camera.top(),
                     g.w - 4 * g.s - (g.camera.right() + 4 * g.s), g.camera.height());
    QPainterPath colPath;
    colPath.addRoundedRect(col, 6 * g.s, 6 * g.s);
    QLinearGradient cg(col.topLeft(), col.topRight());
    cg.setColorAt(0.0, QColor(44, 53, 64));
    cg.setColorAt(1.0, QColor(34, 41, 50));
    p.fillPath(colPath, cg);
    p.setPen(QPen(QColor(0, 0, 0, 140), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(colPath);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1.0));
    p.drawRoundedRect(col.adjusted(1, 1, -1, -1), 5 * g.s, 5 * g.s);

    // The program's mark at the head of the column.
    const QPointF mark(col.center().x(), col.top() + 40 * g.s);
    QRadialGradient body(mark, 17 * g.s);
    body.setColorAt(0.0, QColor(38, 46, 56));
    body.setColorAt(0.85, QColor(18, 22, 28));
    // The lighter last stop forms a thin metal ring from 0.85 of the radius outwards. The dark pen
    // set next also outlines the lens, and is dropped only for the highlight.
    body.setColorAt(1.0, QColor(70, 82, 96));
    p.setPen(QPen(QColor(8, 10, 13), 1.0));
    p.setBrush(body);
    p.drawEllipse(mark, 17 * g.s, 17 * g.s);
    QRadialGradient lens(mark, 10 * g.s);
    lens.setColorAt(0.0, QColor(70, 140, 210));
    lens.setColorAt(0.55, QColor(24, 60, 110));
    lens.setColorAt(1.0, QColor(6, 14, 28));
    p.setBrush(lens);
    p.drawEllipse(mark, 10 * g.s, 10 * g.s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(mark + QPointF(-3.5 * g.s, -3.5 * g.s), 2.6 * g.s, 2.6 * g.s);

    // Grooves between the groups of the column.
    const qreal x0 = col.left() + 6 * g.s, x1 = col.right() - 6 * g.s;
    // These heights count from the top of the picture in the small design, not from the top of the
    // column. The large one scales them: 103 becomes 131.84.
    for (qreal y : {103.0, 157.0, 216.0, 308.0, 518.0}) Groove(p, x0, x1, y * g.s);

    return img;
}

QImage TitleStrip(int design) {
    const int w = design == 2 ? 1013 : 794;
    const int h = design == 2 ? 29 : 23;
    QImage img = Blank(w, h);
    // Integer division fixes the column limits: 794 wide gives navy up to 238 and the fade up to
    // 309; 1013 wide gives 303 and 394.
    const int navyEnd = w * 30 / 100, fadeEnd = navyEnd + w * 9 / 100;
    const QColor navyTop(54, 92, 166), navyMid(22, 50, 112), navyLow(14, 36, 90);
    // The shading area must be exactly RGB 128, so it is set pixel by pixel.
    for (int y = 0; y < h; ++y) {
        const qreal t = static_cast<qreal>(y) / (h - 1);
        // The upper half runs from navyTop to navyMid. The lower half starts at only 0.3 of
        // navyMid over navyLow and ends in pure navyLow, so the colour drops suddenly at the
        // middle like a gloss edge.
        const QColor navy =
            t < 0.5 ? Mix(navyTop, navyMid, t * 2) : Mix(navyLow, navyMid, (1.0 - t) * 0.6);
        // Raw QRgb values fit this premultiplied format only because the colours written here are
        // opaque; a translucent one would have to be premultiplied first.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (x < navyEnd) {
                line[x] = navy.rgba();
            } else if (x < fadeEnd) {
                // The fade aims at this grey instead of 128. In the small strip it is 73 at x =
                // 238 and 81 at x = 308, just before the flat 128 begins.
                const int shaded = x * 80 / w + 50;  // what the grey becomes at run time
                line[x] = Mix(navy, QColor(shaded, shaded, shaded),
                              static_cast<qreal>(x - navyEnd) / (fadeEnd - navyEnd))
                              .rgba();
            } else {
                line[x] = qRgb(128, 128, 128);
            }
        }
    }
    // Rim and bevel; the outline is rounded by clearing the corners.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = h * 0.3;
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, w, h));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    // Clear erases whatever the path covers, whatever the colour given. SourceOver must be back
    // before the strokes below, or they would erase too. The half-covered edge pixels left by the
    // clearing are then covered by the dark outline.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(outside.subtracted(inside), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    p.drawLine(QPointF(radius, 1.5), QPointF(w - radius, 1.5));
    p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
    p.drawLine(QPointF(radius, h - 1.5), QPointF(w - radius, h - 1.5));
    p.setPen(QPen(QColor(5, 8, 14), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(inside);
    return img;
}

QImage ClockPanel(int design) {
    const int w = design == 2 ? 63 : 50;
    const int h = design == 2 ? 46 : 37;
    const qreal s = design == 2 ? 1.28 : 1.0;
    QImage img = Blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Two pixels stay clear on the right: the panel then ends with the column.
    const QRectF r(0.5, 0.5, w - 3, h - 1);
    QPainterPath path;
    path.addRoundedRect(r, 5 * s, 5 * s);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(14, 34, 22));
    g.setColorAt(1.0, QColor(6, 18, 11));
    p.fillPath(path, g);
    QPainterPath glass;
    // The reflection keeps to the upper part: for a panel 36 high the bottom edge moves up by
    // 18.72, to y 17.78.
    glass.addRoundedRect(r.adjusted(2, 2, -2, -r.height() * 0.52), 4 * s, 4 * s);
    p.fillPath(glass, QColor(255, 255, 255, 14));
    p.setPen(QPen(QColor(2, 6, 4), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(110, 230, 150, 46), 1.0));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4 * s, 4 * s);
    return img;
}

QImage DialogSkin(int width, int height, int fieldRows) {
    QImage img = Blank(width, height);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Body(p, QRectF(0.5, 0.5, width - 1, height - 1), 12);
    NavyStrip(p, QRectF(6.5, 6.5, width - 13, 24), 6);
    // Each field row takes 36 pixels, so two rows end the panel at 116. The height is not checked
    // against this; the caller must leave room below for the buttons.
    const qreal panelBottom = 44 + fieldRows * 36.0;
    Recess(p, QRectF(10, 42, width - 20, panelBottom - 42), 5, QColor(30, 37, 46),
           QColor(18, 23, 29));
    LensMark(p, QPointF(width - 30, 19), 8, 60);
    return img;
}

}  // namespace skingen
