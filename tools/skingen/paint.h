#pragma once
// Shared drawing pieces of the skins: the brushed metal body, bevels and
// grooves, in the program's dark steel look.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace skingen {

// A fresh transparent picture.
QImage Blank(int w, int h);
// The body of a window: steel gradient, fine brushing, dark rim and a light
// inner edge, inside a rounded rectangle.
void Body(QPainter& p, const QRectF& r, qreal radius);
// A recessed area (screen, field panel).
void Recess(QPainter& p, const QRectF& r, qreal radius, const QColor& inner, const QColor& outer);
// A horizontal groove across [x0, x1] at y.
void Groove(QPainter& p, qreal x0, qreal x1, qreal y);
// A glossy navy strip (title bars of the dialogs).
void NavyStrip(QPainter& p, const QRectF& r, qreal radius);
// A camera lens mark: rings and a glint.
void LensMark(QPainter& p, QPointF centre, qreal radius, int alpha);
// The mask of a picture: black where it is opaque, white elsewhere.
QImage MaskOf(const QImage& picture);
// Mixes a into b by t (0 = a, 1 = b).
QColor Mix(const QColor& a, const QColor& b, qreal t);

}  // namespace skingen
