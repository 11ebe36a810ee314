#pragma once
// The text of one capture format in the format list.
#include <QString>

#include "settings/links.h"

namespace wk {

// "RGB", "RLE8", "RLE4", "BITFIELDS" for the codes 0 to 3, else the FOURCC's
// four characters.
QString CompressionName(uint32_t compression);
// "<name> <w>X<h>, <bits> <suffix>" for a VideoInfo type; a VideoInfo2 type
// has no blank before the suffix. A type without a bitmap header still gets
// an item, numbered by its place in the list (from 1).
QString FormatItemText(const MediaTypeView& m, const QString& suffix, int index);

}  // namespace wk
