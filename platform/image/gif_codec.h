#pragma once
// GIF output through giflib: one image, a fixed palette of 6 x 7 x 6
// colours with ordered dithering (fast, and the same picture always gives
// the same file).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_rows.h"

namespace wk {

bool EncodeGif(const ImageRows& image, std::vector<uint8_t>* out, std::string* error = nullptr);

}  // namespace wk
