/*
 * Draws one frame of the test picture into a 24-bit bitmap in layers, later ones over earlier
 * ones: bars and grey steps, optional noise, the disc, then the overlay. Solid areas and text dots
 * end in one clipping rectangle fill, while noise and disc write pixels themselves and bound their
 * own loops. Nothing is remembered between calls. A caller that wants a partial redraw passes the
 * boxes reported for the last frame back in, together with the bitmap that still holds that frame.
 */
#include "platform/capture/synthetic_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace wk {
namespace {

// Rows run from top to bottom; a set bit is a dot drawn in the text colour, a clear bit leaves the
// picture below untouched.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// 5 x 7 dots, bit 4 the leftmost.
const Glyph kFont[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'#', {0b01010, 0b01010, 0b11111, 0b01010, 0b11111, 0b01010, 0b01010}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'/', {0b00001, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b10000}},
};

const uint8_t* GlyphRows(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return g.rows;
    // Lower-case letters and spaces end here too, since the table has capitals only.
    return nullptr;  // blank
}

// Fills the box [x0, x1) x [y0, y1) after cutting it to the bitmap, so callers may pass boxes that
// lie partly or wholly outside. Colour bytes are given and stored as blue, green, red.
void FillRect(DibBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t bl, uint8_t gr,
              uint8_t rd) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, b.Width());
    y1 = std::min(y1, b.Height());
    // This must come before the first ScanLine call: a box outside the picture would otherwise
    // name a row that does not exist, and x1 - x0 could turn negative before its cast to size_t.
    if (x0 >= x1 || y0 >= y1) return;
    // One row by pixels, the others copied from it.
    const uint8_t* first = b.ScanLine(y0) + static_cast<size_t>(x0) * 3;
    uint8_t* p = b.ScanLine(y0) + static_cast<size_t>(x0) * 3;
    for (int32_t x = x0; x < x1; ++x, p += 3) {
        p[0] = bl;
        p[1] = gr;
        p[2] = rd;
    }
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    for (int32_t y = y0 + 1; y < y1; ++y)
        std::memcpy(b.ScanLine(y) + static_cast<size_t>(x0) * 3, first, bytes);
}

// The start is clamped before the end, because the end uses it as its lower bound. The result
// therefore has no negative size: with w = 8, x from -5 to 10 becomes 0 to 8, and x from 20 to 30
// becomes the empty 8 to 8.
SyntheticBox Clip(SyntheticBox b, int32_t w, int32_t h) {
    b.x0 = std::clamp(b.x0, 0, w);
    b.x1 = std::clamp(b.x1, b.x0, w);
    b.y0 = std::clamp(b.y0, 0, h);
    b.y1 = std::clamp(b.y1, b.y0, h);
    return b;
}

// Triangle wave 0 -> 1 -> 0 with period 1.
double Triangle(double s) {
    // Taking the floor away keeps the fraction in 0..1 for negative s as well. For example s =
    // 1.25 gives f = 0.25 and a result of 0.5, and s = 0.5 gives the peak 1.
    const double f = s - std::floor(s);
    return 1.0 - std::fabs(2.0 * f - 1.0);
}

// Mixes three numbers into one by unsigned arithmetic, where overflow wraps by definition. Equal
// inputs give equal results, which is what makes the noise of a given frame repeatable.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

}  // namespace

void DrawSyntheticText(DibBitmap& b, int32_t x, int32_t y, int scale, const char* text, uint8_t bl,
                       uint8_t gr, uint8_t rd) {
    // A character takes five dot columns and one empty one. The step stands in the loop header so
    // that a character without a glyph, skipped by continue, still leaves its gap.
    for (const char* c = text; *c; ++c, x += 6 * scale) {
        const uint8_t* rows = GlyphRows(*c);
        if (!rows) continue;
        // 0x10 >> col starts at bit 4, so column 0 is the left edge of the glyph. Dots beyond the
        // picture are cut off by FillRect.
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (rows[r] & (0x10 >> col))
                    FillRect(b, x + col * scale, y + r * scale, x + (col + 1) * scale,
                             y + (r + 1) * scale, bl, gr, rd);
    }
}

void DrawSyntheticBackground(DibBitmap& b, const SyntheticBox* within) {
    // 75 % colour bars over the top 70 %, eight grey steps below.
    static const uint8_t kBars[7][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                        {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
    const int32_t w = b.Width();
    const int32_t h = b.Height();
    // The multiplication comes first to keep the precision: h = 480 gives 336 rows of bars and 144
    // rows of grey.
    const int32_t split = h * 7 / 10;
    const SyntheticBox all{0, 0, w, h};
    const SyntheticBox& clip = within ? *within : all;
    // Bar edges are worked out for the whole picture and cut to the box afterwards. A partial
    // redraw thus puts back exactly the pixels a full draw would; edges computed from the box
    // would shift the bars.
    const auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t blue,
                          uint8_t green, uint8_t red) {
        FillRect(b, std::max(x0, clip.x0), std::max(y0, clip.y0), std::min(x1, clip.x1),
                 std::min(y1, clip.y1), blue, green, red);
    };
    // A bar ends where the next begins, computed by the same formula, so rounding leaves no gap:
    // at w = 640 the edges are 0, 91, 182, 274 and so on up to 640.
    for (int i = 0; i < 7; ++i)
        fill(w * i / 7, 0, w * (i + 1) / 7, split, kBars[i][0], kBars[i][1], kBars[i][2]);
    for (int i = 0; i < 8; ++i) {
        // The steps run from black to full white: 0, 36, 72, 109, 145, 182, 218, 255.
        const auto v = static_cast<uint8_t>(i * 255 / 7);
        fill(w * i / 8, split, w * (i + 1) / 8, h, v, v, v);
    }
}

// The position depends on the time spent moving, not on the frame number itself, so the disc rests
// during still steps and goes on from the same place. In a 640 x 480 picture the radius is 60 and
// the spans are 520 and 360: the disc starts at (580, 240) and after one second of movement stands
// at (216, 406).
SyntheticObject SyntheticObjectAt(const SyntheticScript& script, int64_t frame, double fps,
                                  int32_t width, int32_t height) {
    SyntheticObject o;
    o.radius = std::max(4, std::min(width, height) / 8);
    const double t = fps > 0 ? static_cast<double>(script.MovedFrames(frame, fps)) / fps : 0.0;
    // The span is the room left for the centre with the whole disc inside. A picture narrower than
    // the disc gets span 0, and the drawing loops cut off what sticks out.
    const double spanX = std::max(0, width - 2 * o.radius);
    const double spanY = std::max(0, height - 2 * o.radius);
    o.centerX = o.radius + static_cast<int32_t>(std::lround(Triangle(0.5 + 0.35 * t) * spanX));
    o.centerY = o.radius + static_cast<int32_t>(std::lround(Triangle(0.25 + 0.23 * t) * spanY));
    return o;
}

void DrawSyntheticFrame(DibBitmap& frame, const SyntheticScript& script, int64_t n, double fps,
                        int cameraNumber, std::chrono::system_clock::time_point now,
                        const SyntheticDamage* previous, SyntheticDamage* drawn) {
    const int32_t w = frame.Width();
    const int32_t h = frame.Height();
    const SyntheticDamage last = previous ? *previous : SyntheticDamage{};  // drawn may be it
    // Cleared before the early returns, so that a part not drawn is reported as an empty box.
    if (drawn) *drawn = SyntheticDamage{};
    if (w <= 0 || h <= 0) return;
    if (previous && script.noise == 0) {
        // Noise changes every pixel; without it only the disc and the
        // overlay differ from the bars.
        for (const SyntheticBox& b : {last.disc, last.overlay}) {
            // Both old boxes are restored before anything new is drawn; restoring one later could
            // wipe out part of the new disc or overlay. An empty box restores nothing.
            const SyntheticBox box = Clip(b, w, h);
            DrawSyntheticBackground(frame, &box);
        }
    } else {
        DrawSyntheticBackground(frame);
    }

    if (script.noise > 0) {
        const int amp = script.noise;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* p = frame.ScanLine(y);
            for (int32_t x = 0; x < w * 3; ++x) {
                // The remainder lies in 0..2 * amp, so taking amp away centres it: amp = 10 gives
                // -10..10. x counts bytes, not pixels, so the three colours of a pixel get
                // separate offsets.
                const int d =
                    static_cast<int>(Hash(static_cast<uint32_t>(n), static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y)) %
                                     static_cast<uint32_t>(2 * amp + 1)) -
                    amp;
                // The sum is an int and is clamped before the cast; without that, 250 + 10 would
                // wrap round to a dark 4.
                p[x] = static_cast<uint8_t>(std::clamp(p[x] + d, 0, 255));
            }
        }
    }

    // The disc: yellow with a black rim.
    const SyntheticObject o = SyntheticObjectAt(script, n, fps, w, h);
    // The ends are one past centre + radius because boxes exclude their end, while the disc
    // includes that column and row.
    if (drawn)
        drawn->disc = Clip(SyntheticBox{o.centerX - o.radius, o.centerY - o.radius,
                                        o.centerX + o.radius + 1, o.centerY + o.radius + 1},
                           w, h);
    const int64_t r2 = static_cast<int64_t>(o.radius) * o.radius;
    // The squared radius inside the rim, compared with squared distances to avoid a root per
    // pixel. With radius 60 the rim is 10 wide, so distances squared above 2500 and up to 3600 are
    // black.
    const int64_t inner = static_cast<int64_t>(o.radius - std::max(2, o.radius / 6)) *
                          (o.radius - std::max(2, o.radius / 6));
    for (int32_t y = std::max(0, o.centerY - o.radius); y < std::min(h, o.centerY + o.radius + 1);
         ++y) {
        uint8_t* row = frame.ScanLine(y);
        for (int32_t x = std::max(0, o.centerX - o.radius);
             x < std::min(w, o.centerX + o.radius + 1); ++x) {
            const int64_t dx = x - o.centerX;
            const int64_t dy = y - o.centerY;
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 > r2) continue;
            uint8_t* p = row + static_cast<size_t>(x) * 3;
            const bool rim = d2 > inner;
            p[0] = 0;
            p[1] = rim ? 0 : 224;
            p[2] = rim ? 0 : 255;
        }
    }

    // The disc box is already reported at this point, and the overlay box stays empty.
    if (!script.overlay) return;
    // Dots grow with the picture: one pixel below 480 rows, two from 480, three from 720.
    const int scale = std::max(1, h / 240);
    char line[3][40];
    std::snprintf(line[0], sizeof line[0], "CAM %d", cameraNumber);
    const std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&tt, &tm);
    std::snprintf(line[1], sizeof line[1], "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::snprintf(line[2], sizeof line[2], "#%06lld", static_cast<long long>(n));
    // Room for nine characters and a margin of three dots across, and for three lines at a pitch
    // of nine dots down. At scale 1 that is 57 x 30 pixels.
    const int32_t boxW = (6 * 9 + 3) * scale;
    const int32_t boxH = (3 * 9 + 3) * scale;
    FillRect(frame, 0, 0, boxW, boxH, 0, 0, 0);
    int32_t right = boxW;
    for (int i = 0; i < 3; ++i) {
        DrawSyntheticText(frame, 3 * scale, (3 + 9 * i) * scale, scale, line[i], 255, 255, 255);
        // A line of more than nine characters runs past the black box: "#" with nine digits needs
        // 63 dots, not 57. The reported box must include it, or the next partial redraw would
        // leave its end standing.
        right = std::max(right, (3 + 6 * static_cast<int32_t>(std::strlen(line[i]))) * scale);
    }
    if (drawn) drawn->overlay = Clip(SyntheticBox{0, 0, right, boxH}, w, h);
}

}  // namespace wk
