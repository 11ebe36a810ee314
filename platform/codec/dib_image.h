#pragma once
// A bitmap as a QImage, for painting and for the picture encoders.
#include <QImage>

#include "platform/codec/dib.h"

namespace wk {

// A deep copy in top-down 24-bit BGR rows; a null image for an empty bitmap.
QImage DibToImage(const DibView& bitmap);

}  // namespace wk
