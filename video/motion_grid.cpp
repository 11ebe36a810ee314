#include "video/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace wk {

namespace {

// Sum / count rounded to nearest, ties to even, exactly.
uint8_t RoundDiv(uint64_t sum, uint32_t count) {
    const uint64_t q = sum / count, r = sum % count;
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
    // Four bytes at a time where both pixels have a successor in their row:
    // the fourth byte is overwritten by the next pixel.
    const int lastSource = (frame.width - 1) * 3;
    const int fast = static_cast<int>(
        std::lower_bound(sourceX_.begin(), sourceX_.end() - 1, lastSource) - sourceX_.begin());
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.ScanLine(static_cast<int>(int64_t{y} * frame.height / h));
        uint8_t* dst = work_.ScanLine(y);
        int x = 0;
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

void MotionGrid::PixelPass() {
    const int w = work_.Width(), h = work_.Height();
    const bool edges = (showItem_ & shiEdges) != 0;
    if (edges) edge_.SetSize(w, h);
    // Round(sqrt(d2)) > E exactly when d2 > E x E + E: a square root of an
    // integer never lies halfway between two integers.
    const int64_t limit =
        edgeSensitivity_ < 0 ? -1 : int64_t{edgeSensitivity_} * edgeSensitivity_ + edgeSensitivity_;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = work_.ScanLine(y);
        TScanItem* cells = &sums_[static_cast<size_t>(cellRow_[static_cast<size_t>(y)]) *
                                  static_cast<size_t>(columns_)];
        for (const Span& s : spans_) {
            uint32_t b = 0, g = 0, r = 0;
            const uint8_t* p = row + 3 * s.begin;
            for (int x = s.begin; x < s.end; ++x, p += 3) {
                b += p[0];
                g += p[1];
                r += p[2];
            }
            TScanItem& c = cells[s.column];
            c.SumBlue += b;
            c.SumGreen += g;
            c.SumRed += r;
            c.Count += static_cast<uint32_t>(s.end - s.begin);
        }
        if (!edges) continue;
        uint8_t* out = edge_.ScanLine(y);
        out[0] = out[1] = out[2] = 255;
        for (int x = 1; x < w; ++x) {
            const uint8_t* p = row + 3 * x;
            const int db = p[0] - p[-3], dg = p[1] - p[-2], dr = p[2] - p[-1];
            const uint8_t v = int64_t{db * db + dg * dg + dr * dr} > limit ? 0 : 255;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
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
                const int diff = std::abs(Luminance(p) - Luminance(c));
                d = std::rint(static_cast<long double>(diff) * 1.725L);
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
