/*
 * Stretches a picture to an exact size and pixel format; a size without area gives a null image
 * instead.
 */
#include "app/core/system.h"

namespace wk {

int ScaleBitmap(const QImage& source, QImage& destination, int width, int height,
                QImage::Format format) {
    if (width <= 0 || height <= 0) {
        destination = QImage();
        return 0;
    }
    if (source.isNull()) {  // nothing to draw: a black picture of the size asked
        QImage black(width, height, QImage::Format_RGB32);
        black.fill(Qt::black);
        destination = black.convertToFormat(format);
        return 0;
    }
    // The aspect ratio is not kept: 640x480 stretched to 100x100 comes out squeezed.
    destination = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(format);
    return 0;
}

}  // namespace wk
