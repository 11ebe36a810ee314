#pragma once
// Pieces shared by the camera settings read and save.
#include <stdexcept>
#include <string>

#include "settings/camera_record.h"

namespace wk {

// The scrambler refused a password; the read or save stops there.
class ScrambleFailure : public std::runtime_error {
  public:
    ScrambleFailure() : std::runtime_error("scramble failed") {}
};

// The camera's record; a spare one when the panel set has no camera there,
// so the controls are still filled and saved.
CameraRecord& RecordOf(int cam);

// Stored bytes to the typed password, and back. Throw ScrambleFailure.
std::string Unscrambled(std::string stored);
std::string Scrambled(std::string plain);

// A stored picture rate the window can use: 0, below 0, not a number or not
// finite read as the default 1 picture per second.
double UsableRate(double stored);
// Trunc of a rate for a spin edit, kept within the int range first.
int TruncToInt(double v);

}  // namespace wk
