#pragma once
// The picture of the synthetic camera: colour bars and grey steps, a moving
// disc whose path follows the script, and an overlay with the camera number,
// the clock and the frame counter.
#include <chrono>
#include <cstdint>

#include "platform/capture/synthetic_script.h"
#include "platform/codec/dib.h"

namespace wk {

struct SyntheticObject {
    int32_t centerX = 0;
    int32_t centerY = 0;
    int32_t radius = 0;
};

// Where the disc is in frame n of a width x height picture.
SyntheticObject SyntheticObjectAt(const SyntheticScript& script, int64_t frame, double fps,
                                  int32_t width, int32_t height);

// A box of the picture, rows counted from the top, end exclusive.
struct SyntheticBox {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Where a frame's changing parts were drawn: the disc and the overlay.
struct SyntheticDamage {
    SyntheticBox disc;
    SyntheticBox overlay;
};

// Draws frame n into frame (its size is kept). previous, when given, says
// that frame still holds an earlier frame of this script, with its changing
// parts there: only those are drawn over with the bars and drawn anew (the
// picture is the same as a full draw). drawn receives this frame's parts.
void DrawSyntheticFrame(DibBitmap& frame, const SyntheticScript& script, int64_t n, double fps,
                        int cameraNumber, std::chrono::system_clock::time_point now,
                        const SyntheticDamage* previous = nullptr,
                        SyntheticDamage* drawn = nullptr);
// The bars and grey steps, over the whole bitmap or only within a box.
void DrawSyntheticBackground(DibBitmap& bitmap, const SyntheticBox* within = nullptr);

// Draws text (digits, capital letters, ": . # - /") in the built-in 5 x 7
// font at (x, y) from the top, each dot scale x scale pixels.
void DrawSyntheticText(DibBitmap& bitmap, int32_t x, int32_t y, int scale, const char* text,
                       uint8_t blue, uint8_t green, uint8_t red);

}  // namespace wk
