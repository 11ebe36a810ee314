/*
 * Finds the record a settings read or save works on, passes passwords through the scrambler
 * service, and turns stored rates into numbers that can be divided by or shown.
 */
#include "settings/camera_store_util.h"

#include <climits>
#include <cmath>

#include "settings/links.h"

namespace wk {

CameraRecord& RecordOf(int cam) {
    if (CameraRecord* r = Cameras().Record(cam)) return *r;
    static CameraRecord spare;
    // Emptied on each use, so values of one missing camera do not reach the next.
    spare = CameraRecord{};
    return spare;
}

std::string Unscrambled(std::string stored) {
    const auto& scramble = Services().scramble;
    if (!scramble || scramble(stored, -1) != 0) throw ScrambleFailure();
    return stored;
}

std::string Scrambled(std::string plain) {
    const auto& scramble = Services().scramble;
    if (!scramble || scramble(plain, +1) != 0) throw ScrambleFailure();
    return plain;
}

double UsableRate(double stored) {
    return std::isfinite(stored) && stored > 0 ? stored : 1.0;
}

int TruncToInt(double v) {
    // Only NaN differs from itself. The bounds come before the cast because converting a double
    // outside the int range is undefined.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::trunc(v));
}

}  // namespace wk
