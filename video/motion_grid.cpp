#include "video/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/codec/dib_halve.h"

namespace wk {

namespace {

// Sum / count rounded to nearest, ties to even, exactly. Most sums fit 32
// bits, where the division is the cheaper one.
uint8_t RoundDiv(uint64_t sum, uint32_t count) {
    uint64_t q, r;
    if (sum <= UINT32_MAX) {
        const auto s = static_cast<uint32_t>(sum);
        q = s / count;
        r = s % count;
    } else {
        q = sum / count;
        r = sum % count;
    }
    const uint64_t twice = 2 * r;
    uint64_t v = q;
    if (twice > count || (twice == count && (q & 1u))) ++v;
    return static_cast<uint8_t>(std::min<uint64_t>(v, 255));
}

// Round(v x 1.5), ties to even, capped at 255.
struct BrightenTable {
    uint8_t v[256];
    BrightenTable() {
        for (int i = 0; i < 256; ++i) {
            const int t = 3 * i;  // twice the product
            int r = t / 2;
            if ((t & 1) && (r & 1)) ++r;
            v[i] = static_cast<uint8_t>(std::min(r, 255));
        }
    }
};
const BrightenTable kBrighten;

// Round(d x 1.725) in extended precision for every luminance difference.
struct LumaStepTable {
    long double v[256];
    LumaStepTable() {
        for (int i = 0; i < 256; ++i) v[i] = std::rint(static_cast<long double>(i) * 1.725L);
    }
};
const LumaStepTable kLumaStep;

int Luminance(const TMotionItem& m) {
    return (77 * m.Red + 150 * m.Green + 29 * m.Blue) >> 8;
}

}  // namespace

MotionGrid::MotionGrid() {
    Resize();
    for (auto* cells : {&cellsA_, &cellsB_})
        for (TMotionItem& m : *cells) m.Sensitivity = 5;
}

void MotionGrid::SetColumns(int columns) {
    columns_ = columns;
    Resize();
}

void MotionGrid::SetRows(int rows) {
    rows_ = rows;
    Resize();
}

void MotionGrid::SetFalloff(int falloff) {
    if (falloff > 0) falloff_ = falloff;
}

void MotionGrid::SetCellSensitivity(int row, int column, int sensitivity) {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return;
    const size_t i =
        static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
    if (i >= cellsA_.size() || i >= cellsB_.size()) return;
    cellsA_[i].Sensitivity = cellsB_[i].Sensitivity = sensitivity;
}

void MotionGrid::Resize() {
    const int64_t n = int64_t{std::max(rows_, 0)} * int64_t{std::max(columns_, 0)};
    try {
        cellsA_.resize(static_cast<size_t>(n));
        cellsB_.resize(static_cast<size_t>(n));
        sums_.resize(static_cast<size_t>(n));
    } catch (const std::exception&) {
        // A grid too large to hold: no cells, so no run starts.
        cellsA_.clear();
        cellsB_.clear();
        sums_.clear();
    }
}

long double MotionGrid::Threshold(int sensitivity) {
    const long double s = sensitivity < 0 ? 0.0L : static_cast<long double>(sensitivity);
    return 450.0L - std::log10(s + 1.0L) * 430.0L;
}

bool MotionGrid::Run(const DibView* frame, int width, int height,
                     const std::function<void()>& afterRun) {
    work_.SetSize(width, height);
    if (frame == nullptr || frame->Empty() || columns_ < 1 || rows_ < 1 || width < 1 || height < 1)
        return false;
    const size_t n = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
    if (cellsA_.size() != n || cellsB_.size() != n || sums_.size() != n) return false;

    detecting_ = true;
    DrawFrame(*frame);
    MapCells();
    for (TScanItem& s : sums_) s = TScanItem{};
    PixelPass();
    if (showItem_ & shiEdges) std::swap(work_, edge_);
    const bool motion = CompareCells();
    DrawGrid();
    motionFound_ = motion;
    currentIsB_ = !currentIsB_;
    struct EndRun {
        bool& flag;
        ~EndRun() { flag = false; }
    } end{detecting_};
    if (afterRun) afterRun();
    return true;
}

void MotionGrid::DrawFrame(const DibView& frame) {
    const int w = work_.Width(), h = work_.Height();
    if (windowScale_ == TWindowScale::wscNormal) {
        work_.Fill(0, 0, 0);
        const int cw = std::min(w, frame.width), ch = std::min(h, frame.height);
        for (int y = 0; y < ch; ++y)
            std::memcpy(work_.ScanLine(y), frame.ScanLine(y), static_cast<size_t>(cw) * 3);
        return;
    }
    if (frame.width == w && frame.height == h) {
        for (int y = 0; y < h; ++y)
            std::memcpy(work_.ScanLine(y), frame.ScanLine(y), static_cast<size_t>(w) * 3);
        return;
    }
    // Nearest pixel, as a stretch that drops or repeats whole rows and columns.
    if (sourceW_ != w || sourceFrameW_ != frame.width) {
        sourceX_.resize(static_cast<size_t>(w));
        sourceW_ = w;
        sourceFrameW_ = frame.width;
        for (int x = 0; x < w; ++x)
            sourceX_[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * frame.width / w) * 3;
    }
    // Where the frame is a whole number of times as wide, pixels sit at a
    // fixed step and pairs of them go out as one 8-byte store (its last two
    // bytes are overwritten by the next pair).
    const int step = frame.width % w == 0 ? 3 * (frame.width / w) : 0;
    // Four bytes at a time where both pixels have a successor in their row:
    // the fourth byte is overwritten by the next pixel.
    const int lastSource = (frame.width - 1) * 3;
    const int fast = static_cast<int>(
        std::lower_bound(sourceX_.begin(), sourceX_.end() - 1, lastSource) - sourceX_.begin());
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.ScanLine(static_cast<int>(int64_t{y} * frame.height / h));
        uint8_t* dst = work_.ScanLine(y);
        int x = 0;
        if (step == 6) {
            // Half the width (the camera's 640 x 480 into 320 x 240).
            HalveBgrRow(dst, src, w);
            continue;
        }
        if (step > 0) {
            const uint8_t* s = src + static_cast<size_t>(x) * static_cast<size_t>(step);
            for (; x + 3 <= w; x += 2, s += 2 * step, dst += 6) {
                uint32_t a, b;
                std::memcpy(&a, s, 4);
                std::memcpy(&b, s + step, 4);
                const uint64_t pair = (a & 0xFFFFFFu) | uint64_t{b} << 24;
                std::memcpy(dst, &pair, 8);
            }
        }
        for (; x < fast; ++x, dst += 3) std::memcpy(dst, src + sourceX_[static_cast<size_t>(x)], 4);
        for (; x < w; ++x, dst += 3) std::memcpy(dst, src + sourceX_[static_cast<size_t>(x)], 3);
    }
}

void MotionGrid::MapCells() {
    const int w = work_.Width(), h = work_.Height();
    if (w == mappedW_ && h == mappedH_ && columns_ == mappedCols_ && rows_ == mappedRows_) return;
    // The cell of a pixel: Trunc((Columns / W) x x) in extended precision,
    // dividing first. At some sizes this puts a boundary pixel one cell lower
    // than integer arithmetic would.
    const long double fx = static_cast<long double>(columns_) / w;
    const long double fy = static_cast<long double>(rows_) / h;
    spans_.clear();
    for (int x = 0; x < w; ++x) {
        const int c = std::min(static_cast<int>(fx * x), columns_ - 1);
        if (spans_.empty() || spans_.back().column != c)
            spans_.push_back({c, x, x + 1});
        else
            spans_.back().end = x + 1;
    }
    cellRow_.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        cellRow_[static_cast<size_t>(y)] = std::min(static_cast<int>(fy * y), rows_ - 1);
    mappedW_ = w;
    mappedH_ = h;
    mappedCols_ = columns_;
    mappedRows_ = rows_;
}

namespace {

// Eight bytes at a time in plain vector types: SSE2, NEON or whatever the
// target has, with no intrinsics to keep per platform.
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Words8 = uint16_t __attribute__((vector_size(16)));

// A row's bytes added into 16-bit lanes; the caller flushes them before 258
// rows can overflow a lane.
void AddRow(uint16_t* __restrict acc, const uint8_t* __restrict row, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes8 b0, b1;
        Words8 a0, a1;
        std::memcpy(&b0, row + i, sizeof b0);
        std::memcpy(&b1, row + i + 8, sizeof b1);
        std::memcpy(&a0, acc + i, sizeof a0);
        std::memcpy(&a1, acc + i + 8, sizeof a1);
        a0 += __builtin_convertvector(b0, Words8);
        a1 += __builtin_convertvector(b1, Words8);
        std::memcpy(acc + i, &a0, sizeof a0);
        std::memcpy(acc + i + 8, &a1, sizeof a1);
    }
    for (; i < n; ++i) acc[i] = static_cast<uint16_t>(acc[i] + row[i]);
}

constexpr int kRowsPerFlush = 257;  // 257 x 255 still fits 16 bits

}  // namespace

// The cell sums come from column totals: every row of a band of rows that
// share their cells is added into one total per byte column (a straight
// vector loop), and each band's totals are split into cells once.
void MotionGrid::FlushBand(int band, int rowsIn) {
    TScanItem* cells = &sums_[static_cast<size_t>(band) * static_cast<size_t>(columns_)];
    uint16_t* acc = columnTotals_.data();
    for (const Span& s : spans_) {
        uint32_t b = 0, g = 0, r = 0;
        const uint16_t* p = acc + 3 * s.begin;
        for (int x = s.begin; x < s.end; ++x, p += 3) {
            b += p[0];
            g += p[1];
            r += p[2];
        }
        TScanItem& c = cells[s.column];
        c.SumBlue += b;
        c.SumGreen += g;
        c.SumRed += r;
        c.Count += static_cast<uint32_t>(s.end - s.begin) * static_cast<uint32_t>(rowsIn);
    }
    std::fill(columnTotals_.begin(), columnTotals_.end(), uint16_t{0});
}

void MotionGrid::PixelPass() {
    const int w = work_.Width(), h = work_.Height();
    const bool edges = (showItem_ & shiEdges) != 0;
    if (edges) edge_.SetSize(w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    columnTotals_.assign(rowBytes, 0);
    int band = cellRow_[0];
    int rowsIn = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = work_.ScanLine(y);
        const int cellRow = cellRow_[static_cast<size_t>(y)];
        if (cellRow != band || rowsIn == kRowsPerFlush) {
            FlushBand(band, rowsIn);
            band = cellRow;
            rowsIn = 0;
        }
        AddRow(columnTotals_.data(), row, rowBytes);
        ++rowsIn;
        if (edges) EdgeRow(row, edge_.ScanLine(y), w);
    }
    if (rowsIn > 0) FlushBand(band, rowsIn);
}

void MotionGrid::EdgeRow(const uint8_t* row, uint8_t* out, int w) const {
    // Round(sqrt(d2)) > E exactly when d2 > E x E + E: a square root of an
    // integer never lies halfway between two integers.
    const int64_t limit =
        edgeSensitivity_ < 0 ? -1 : int64_t{edgeSensitivity_} * edgeSensitivity_ + edgeSensitivity_;
    out[0] = out[1] = out[2] = 255;
    for (int x = 1; x < w; ++x) {
        const uint8_t* p = row + 3 * x;
        const int db = p[0] - p[-3], dg = p[1] - p[-2], dr = p[2] - p[-1];
        const uint8_t v = int64_t{db * db + dg * dg + dr * dr} > limit ? 0 : 255;
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    }
}

bool MotionGrid::CompareCells() {
    TMotionItems& cur = currentIsB_ ? cellsB_ : cellsA_;
    TMotionItems& prev = currentIsB_ ? cellsA_ : cellsB_;
    const int w = work_.Width(), h = work_.Height();
    const int cellW = w / columns_, cellH = h / rows_;
    const long double globalT = Threshold(globalSensitivity_);
    bool motion = false;
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < columns_; ++col) {
            const size_t i =
                static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col);
            TMotionItem& c = cur[i];
            TMotionItem& p = prev[i];
            TScanItem& s = sums_[i];
            if (s.Count > 0) {
                c.Red = RoundDiv(s.SumRed, s.Count);
                c.Green = RoundDiv(s.SumGreen, s.Count);
                c.Blue = RoundDiv(s.SumBlue, s.Count);
            }
            s = TScanItem{};
            long double d;
            if (scanType_ & sctGrayscale) {
                const int dr = (scanType_ & sctRed) ? c.Red - p.Red : 0;
                const int dg = (scanType_ & sctGreen) ? c.Green - p.Green : 0;
                const int db = (scanType_ & sctBlue) ? c.Blue - p.Blue : 0;
                d = std::rint(std::sqrt(static_cast<long double>(dr * dr + dg * dg + db * db)));
            } else {
                d = kLumaStep.v[std::abs(Luminance(p) - Luminance(c))];
            }
            --c.Counter;
            --p.Counter;
            const long double t = globalScan_ ? globalT : Threshold(p.Sensitivity);
            if (d >= t) {
                motion = true;
                c.Counter = p.Counter = falloff_;
            }
            if (p.Counter < 0) c.Counter = p.Counter = 0;
            if (p.Counter >= 1 && (showItem_ & shiDetectedCell)) Highlight(row, col, cellW, cellH);
        }
    }
    return motion;
}

void MotionGrid::Highlight(int row, int column, int cellW, int cellH) {
    const int w = work_.Width(), h = work_.Height();
    const int x0 = static_cast<int>(static_cast<long double>(w) / columns_ * column);
    const int y0 = static_cast<int>(static_cast<long double>(h) / rows_ * row);
    const bool edges = (showItem_ & shiEdges) != 0;
    // Both ends are included; past the picture the last pixel is met again.
    for (int y = y0; y <= y0 + cellH; ++y) {
        uint8_t* line = work_.ScanLine(std::min(y, h - 1));
        for (int x = x0; x <= x0 + cellW; ++x) {
            uint8_t* p = line + 3 * std::min(x, w - 1);
            if (edges) {
                p[1] = p[2] = 255;
            } else {
                p[1] = p[2] = std::max(kBrighten.v[p[2]], kBrighten.v[p[1]]);
            }
        }
    }
}

void MotionGrid::DrawGrid() {
    if (!(showItem_ & shiGrid)) return;
    const int w = work_.Width(), h = work_.Height();
    for (int i = 1; i <= rows_; ++i) {
        const int y = static_cast<int>(static_cast<long double>(h) / rows_ * i);
        if (y < 0 || y >= h) continue;
        std::memset(work_.ScanLine(y), 128, static_cast<size_t>(w) * 3);
    }
    for (int i = 1; i <= columns_; ++i) {
        const int x = static_cast<int>(static_cast<long double>(w) / columns_ * i);
        if (x < 0 || x >= w) continue;
        for (int y = 0; y < h; ++y) {
            uint8_t* p = work_.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = 128;
        }
    }
}

}  // namespace wk
