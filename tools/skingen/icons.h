#pragma once
#include <QColor>
#include <QImage>

namespace skingen {

// The tray and program icon: a camera in the state colour.
QImage CameraIcon(int size, const QColor& colour);
QImage GearGlyph(int size, const QColor& colour);
QImage MinimiseGlyph(int size, const QColor& colour);
QImage CloseGlyph(int size, const QColor& colour);
QImage GlobeIcon(int size);

}  // namespace skingen
