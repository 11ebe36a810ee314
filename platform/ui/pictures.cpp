/*
 * Loads skins and icons by name from the program's resources, with a flat picture or a derived
 * mask in place of what cannot be loaded.
 */
#include "platform/ui/pictures.h"

namespace wk {

QImage SkinPicture(const QString& name, QSize fallbackSize) {
    QImage img(QStringLiteral(":/skins/") + name + QStringLiteral(".png"));
    if (!img.isNull()) return img;
    img = QImage(fallbackSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(40, 48, 58));
    return img;
}

QBitmap SkinMask(const QString& name, const QImage& picture) {
    const QImage mask(QStringLiteral(":/skins/") + name + QStringLiteral("_mask.png"));
    // A mask of another size would not line up with the picture, so it is treated like a missing
    // one.
    if (!mask.isNull() && mask.size() == picture.size())
        return QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono), Qt::ThresholdDither);
    if (picture.hasAlphaChannel()) return QBitmap::fromImage(picture.createAlphaMask());
    // A null bitmap tells the caller there is no shape to cut.
    return QBitmap();
}

QPixmap IconPicture(const QString& name) {
    QPixmap p(QStringLiteral(":/icons/") + name + QStringLiteral(".png"));
    if (!p.isNull()) return p;
    p = QPixmap(32, 32);
    p.fill(QColor(128, 128, 128));
    return p;
}

}  // namespace wk
