#pragma once
// The pictures that come with the program: skins (":/skins/NAME.png" and
// their masks ":/skins/NAME_mask.png", black inside) and icons
// (":/icons/NAME.png"). A missing picture gives a plain one, never nothing.
#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace wk {

QImage SkinPicture(const QString& name, QSize fallbackSize);
// The mask file when there is one, else the picture's opaque pixels.
QBitmap SkinMask(const QString& name, const QImage& picture);
QPixmap IconPicture(const QString& name);

}  // namespace wk
