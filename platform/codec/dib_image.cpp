/*
 * Copies a bitmap row by row into a new QImage, since row padding may differ between the two; only
 * pixel bytes move.
 */
#include "platform/codec/dib_image.h"

#include <cstring>

namespace wk {

QImage DibToImage(const DibView& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.width, bitmap.height, QImage::Format_BGR888);
    const size_t row = static_cast<size_t>(bitmap.width) * 3;
    for (int32_t y = 0; y < bitmap.height; ++y)
        std::memcpy(image.scanLine(y), bitmap.ScanLine(y), row);
    return image;
}

}  // namespace wk
