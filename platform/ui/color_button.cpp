/*
 * Paints a button by hand in layers: gradient face, rim, border, focus ring, glyph and caption.
 * The setters and the hover events store state and ask for a repaint; paintEvent works out colours
 * and positions from that state each time. The caption lines feed both the painting and the size
 * hint, and their joined form is kept as the button's text.
 */
#include "platform/ui/color_button.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace wk {

namespace {

// Lightness runs from 0 to 255. The default face (200, 208, 216) has 208, so it counts as light
// and gets dark text.
bool IsLight(const QColor& c) {
    return c.lightness() >= 140;
}

// Mixes one third of the colour with two thirds of its weighted grey. Pure red has g = 76 and
// becomes (135, 50, 50).
QColor Desaturated(const QColor& c) {
    const int g = (c.red() * 30 + c.green() * 59 + c.blue() * 11) / 100;
    return QColor((c.red() + 2 * g) / 3, (c.green() + 2 * g) / 3, (c.blue() + 2 * g) / 3);
}

}  // namespace

ColorButton::ColorButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key only, so a click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void ColorButton::SetCaptionLines(const QStringList& lines) {
    lines_ = lines;
    // The painting reads lines_, so a direct setText() would not change the caption on screen.
    setText(lines_.join(QLatin1Char('\n')));
    update();
}

void ColorButton::SetCaptionLine(int index, const QString& text) {
    if (index < 0) return;
    while (lines_.size() <= index) lines_.append(QString());
    lines_[index] = text;
    SetCaptionLines(lines_);
}

void ColorButton::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorButton::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    update();
}

void ColorButton::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

// With a glyph and two lines of a font 15 pixels high, the height is 8 + 30 + 24 = 62.
QSize ColorButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 16, h = 8;
    for (const QString& l : lines_) w = std::max(w, fm.horizontalAdvance(l) + 16);
    h += static_cast<int>(lines_.size()) * fm.height();
    if (!glyph_.isNull()) h += 24;
    return {w, std::max(h, 24)};
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool down = isDown();
    QColor face = enabled ? color_ : Desaturated(color_);
    // Pressed wins over hovered, and a disabled button shows neither.
    if (enabled && down)
        face = face.darker(118);
    else if (enabled && hover_)
        face = face.lighter(108);

    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps its straight
    // edges sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(5.0, std::min(r.width(), r.height()) / 4.0);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);

    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // A factor of 100 leaves the colour as it is, so a pressed face loses its highlight.
    g.setColorAt(0.0, face.lighter(down ? 100 : 122));
    g.setColorAt(0.48, face);
    g.setColorAt(1.0, face.darker(down ? 104 : 116));
    p.fillPath(path, g);
    // A thin light rim at the top gives the face some depth.
    p.setPen(QPen(QColor(255, 255, 255, down ? 30 : 90), 1.0));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.0),
               QPointF(r.right() - radius, r.top() + 1.0));
    p.setPen(QPen(face.darker(enabled ? 175 : 140), 1.0));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.0, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), radius - 1, radius - 1);
    }

    const QColor text = textColor_.isValid()
                            ? textColor_
                            : (IsLight(face) ? QColor(24, 32, 40) : QColor(245, 248, 250));
    const int shift = down ? 1 : 0;
    const QFontMetrics fm(font());
    const int textHeight = static_cast<int>(lines_.size()) * fm.height();
    QRect area = rect().adjusted(2, 2 + shift, -2, -2 + shift);
    if (!glyph_.isNull()) {
        // The glyph gets the height the caption leaves. In a button 60 high with one 15-pixel
        // line, area is 56 high and room is 56 - 15 - 2 = 39. A glyph 32 high stays at 32, because
        // side is capped by the picture's own height.
        const int room = std::max(4, area.height() - textHeight - (textHeight ? 2 : 0));
        const int side = std::min({room, area.width() - 4, glyph_.height()});
        const QPixmap scaled =
            glyph_.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const int top = area.top() + (room - scaled.height()) / 2 + (textHeight ? 1 : 0);
        p.setOpacity(enabled ? 1.0 : 0.45);
        p.drawPixmap(area.left() + (area.width() - scaled.width()) / 2 + shift, top, scaled);
        p.setOpacity(1.0);
        // Moves only the top edge, so the caption is centred in what remains below the glyph.
        area.setTop(area.top() + room + 1);
    }
    if (textHeight) {
        p.setPen(enabled ? text : QColor(text.red(), text.green(), text.blue(), 120));
        p.drawText(area.translated(shift, 0), Qt::AlignCenter, lines_.join(QLatin1Char('\n')));
    }
}

void ColorButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ColorButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace wk
