// The grid motion detector: thresholds, channel masks, cell mapping, falloff,
// edges, scaling and the runs that must not start.
#include "video/motion_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_name.h"

namespace wk {
namespace {

struct Bgr {
    uint8_t b, g, r;
};

DibBitmap Solid(int w, int h, Bgr c) {
    DibBitmap bmp(w, h);
    bmp.Fill(c.b, c.g, c.r);
    return bmp;
}

void Paint(DibBitmap& bmp, int x0, int y0, int x1, int y1, Bgr c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = bmp.ScanLine(y) + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
}

Bgr PixelAt(const DibBitmap& bmp, int x, int y) {
    const uint8_t* p = bmp.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

Bgr Grey(int v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
}

// A 5 x 5 grid on a 320 x 240 area: cells of exactly 64 x 48 pixels.
class FiveByFive : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.SetRows(5);
        grid.SetColumns(5);
        grid.SetShowItem(0);
    }
    // Settles on base, then answers whether one cell changed to changed moves.
    bool CellChange(Bgr base, Bgr changed) {
        DibBitmap a = Solid(320, 240, base);
        const DibView va = a.View();
        grid.Run(&va, 320, 240);
        grid.Run(&va, 320, 240);
        EXPECT_FALSE(grid.MotionFound()) << "a still picture must settle";
        DibBitmap b = a;
        Paint(b, 128, 96, 192, 144, changed);
        const DibView vb = b.View();
        grid.Run(&vb, 320, 240);
        return grid.MotionFound();
    }
    MotionGrid grid;
};

TEST(MotionGridThreshold, FollowsTheFormulaForEverySensitivity) {
    const long double expected[] = {450.0L,   320.557L, 244.838L, 191.114L,
                                    149.443L, 115.395L, 86.608L,  61.671L};
    for (int s = 0; s < 8; ++s)
        EXPECT_NEAR(static_cast<double>(MotionGrid::Threshold(s)), static_cast<double>(expected[s]),
                    0.001)
            << s;
    // A negative sensitivity is the least sensitive one, not a log of zero.
    EXPECT_EQ(MotionGrid::Threshold(-3), 450.0L);
}

struct LumaCase {
    int sensitivity;
    int change;
    bool motion;
};

class LuminanceBoundary : public FiveByFive, public ::testing::WithParamInterface<LumaCase> {};

TEST_P(LuminanceBoundary, MotionExactlyFromTheThreshold) {
    const LumaCase c = GetParam();
    grid.SetGlobalSensitivity(c.sensitivity);
    // Grey v has luminance v, so a grey step is a luminance step.
    EXPECT_EQ(CellChange(Grey(60), Grey(60 + c.change)), c.motion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LuminanceBoundary,
    ::testing::Values(LumaCase{5, 67, true}, LumaCase{5, 66, false},    // D 116 / 114
                      LumaCase{1, 186, true}, LumaCase{1, 185, false},  // T 320.557
                      LumaCase{7, 36, true}, LumaCase{7, 35, false},    // T 61.671
                      LumaCase{0, 195, false}),                         // never at S = 0
    [](const auto& tpi) {
        return "Sensitivity" + std::to_string(tpi.param.sensitivity) + "Change" +
               std::to_string(tpi.param.change);
    });

TEST_F(FiveByFive, LuminanceFallsInEitherDirection) {
    EXPECT_TRUE(CellChange(Grey(200), Grey(133)));
    EXPECT_FALSE(CellChange(Grey(200), Grey(134)));
}

TEST_F(FiveByFive, SensitivityZeroNeverFiresEvenBlackToWhite) {
    grid.SetGlobalSensitivity(0);
    EXPECT_FALSE(CellChange(Grey(0), Grey(255)));
    grid.SetScanType(sctGrayscale | sctRed | sctGreen | sctBlue);
    EXPECT_FALSE(CellChange(Grey(0), Grey(255)));  // 442 < 450
}

struct ColourCase {
    TScanType scan;
    Bgr changed;  // from grey 60
    bool motion;
};

class ColourDistance : public FiveByFive, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourDistance, CountsOnlyTheChosenChannels) {
    grid.SetScanType(GetParam().scan);
    EXPECT_EQ(CellChange(Grey(60), GetParam().changed), GetParam().motion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourDistance,
    ::testing::Values(
        ColourCase{sctGrayscale | sctRed, {255, 255, 60}, false},  // green and blue ignored
        ColourCase{sctGrayscale | sctRed, {60, 60, 176}, true},    // red +116 >= 115.395
        ColourCase{sctGrayscale | sctRed, {60, 60, 175}, false},   // red +115
        ColourCase{sctGrayscale | sctBlue, {176, 60, 60}, true},
        ColourCase{sctGrayscale, {255, 255, 255}, false},  // no channel at all
        // all three: sqrt(3 x 67^2) = 116.04 -> 116
        ColourCase{sctGrayscale | sctRed | sctGreen | sctBlue, {127, 127, 127}, true},
        // without sctGrayscale the colour members play no part: luminance mode
        ColourCase{sctRed, {60, 255, 60}, true}),
    [](const auto& tpi) {
        const ColourCase& c = tpi.param;
        std::string name;
        for (const auto& [flag, word] : {std::pair{sctGrayscale, "Grayscale"},
                                         {sctRed, "Red"},
                                         {sctGreen, "Green"},
                                         {sctBlue, "Blue"}})
            if (c.scan & flag) name += word;
        return test::TestNameOf(name + " to " + std::to_string(c.changed.b) + " " +
                                std::to_string(c.changed.g) + " " + std::to_string(c.changed.r));
    });

TEST(MotionGridMapping, BoundaryPixelFallsIntoTheLowerCellAsInExtendedPrecision) {
    // 25 columns on 35 pixels: (25 / 35) x 21 truncates to 14 in extended
    // precision, so the changed column marks cell 14 (x 19..20), not 15.
    MotionGrid grid;
    grid.SetShowItem(shiDetectedCell);
    DibBitmap grey = Solid(35, 25, Grey(100));
    const DibView vg = grey.View();
    grid.Run(&vg, 35, 25);  // against black: everything moves
    grid.Run(&vg, 35, 25);  // settles
    DibBitmap line = grey;
    Paint(line, 21, 0, 22, 25, Grey(255));
    const DibView vl = line.View();
    grid.Run(&vl, 35, 25);
    ASSERT_TRUE(grid.MotionFound());
    // Row 0 is marked once; lower rows twice, since each cell reaches into the next row.
    const DibBitmap& w = grid.WorkBitmap();
    EXPECT_EQ(PixelAt(w, 18, 0).r, 100);
    EXPECT_EQ(PixelAt(w, 19, 0).r, 150);
    EXPECT_EQ(PixelAt(w, 20, 0).r, 150);
    EXPECT_EQ(PixelAt(w, 20, 5).r, 225);
    EXPECT_EQ(PixelAt(w, 20, 0).b, 100) << "blue stays";
    EXPECT_EQ(PixelAt(w, 21, 0).r, 255);
    EXPECT_EQ(PixelAt(w, 22, 0).r, 100) << "cell 15 did not see the change";
}

TEST(MotionGridMapping, StandardAreaMatchesIntegerDivision) {
    // For 320 x 240 and 25 x 25 the cell of a pixel is x * 25 div 320: x = 12
    // is the last column of cell 0 (marked x 0..12), x = 13 the first of
    // cell 1 (marked x 12..24). At sensitivity 9 (threshold 20) one bright
    // column moves its cell: average +12, D = 21.
    for (const int x : {12, 13}) {
        MotionGrid grid;
        grid.SetShowItem(shiDetectedCell);
        grid.SetGlobalSensitivity(9);
        DibBitmap grey = Solid(320, 240, Grey(100));
        const DibView vg = grey.View();
        grid.Run(&vg, 320, 240);
        grid.Run(&vg, 320, 240);
        DibBitmap bar = grey;
        Paint(bar, x, 0, x + 1, 240, Grey(255));
        const DibView vb = bar.View();
        grid.Run(&vb, 320, 240);
        ASSERT_TRUE(grid.MotionFound());
        EXPECT_EQ(PixelAt(grid.WorkBitmap(), 5, 3).r, x == 12 ? 150 : 100) << x;
        EXPECT_EQ(PixelAt(grid.WorkBitmap(), 20, 3).r, x == 13 ? 150 : 100) << x;
    }
}

TEST(MotionGridFalloff, MarkedForFalloffRunsWhateverFollows) {
    for (const int falloff : {1, 3}) {
        MotionGrid grid;
        grid.SetRows(5);
        grid.SetColumns(5);
        grid.SetShowItem(shiDetectedCell);
        grid.SetFalloff(falloff);
        DibBitmap grey = Solid(320, 240, Grey(100));
        const DibView vg = grey.View();
        grid.Run(&vg, 320, 240);
        for (int i = 0; i < 3; ++i) grid.Run(&vg, 320, 240);  // let the first run's marks fade
        DibBitmap moved = grey;
        Paint(moved, 0, 0, 64, 48, Grey(200));
        const DibView vm = moved.View();
        std::vector<bool> marked;
        grid.Run(&vm, 320, 240);
        marked.push_back(PixelAt(grid.WorkBitmap(), 30, 20).r != 200);
        for (int i = 0; i < 4; ++i) {
            grid.Run(&vm, 320, 240);  // no motion any more
            EXPECT_FALSE(grid.MotionFound());
            marked.push_back(PixelAt(grid.WorkBitmap(), 30, 20).r != 200);
        }
        std::vector<bool> expected(5, false);
        for (int i = 0; i < falloff; ++i) expected[static_cast<size_t>(i)] = true;
        EXPECT_EQ(marked, expected) << "falloff " << falloff;
        EXPECT_EQ(PixelAt(grid.WorkBitmap(), 100, 100).r, 100) << "an unmarked cell is left alone";
    }
}

TEST(MotionGridFalloff, ZeroOrNegativeKeepsThePreviousValue) {
    MotionGrid grid;
    grid.SetFalloff(4);
    grid.SetFalloff(0);
    EXPECT_EQ(grid.Falloff(), 4);
    grid.SetFalloff(-2);
    EXPECT_EQ(grid.Falloff(), 4);
}

TEST(MotionGridHighlight, BrightensRedAndGreenToTheLargerAndCaps) {
    MotionGrid grid;
    grid.SetRows(1);
    grid.SetColumns(1);
    grid.SetShowItem(shiDetectedCell);
    DibBitmap frame = Solid(8, 8, Bgr{10, 101, 200});  // G 101 x 1.5 = 151.5 -> 152; R 300 -> 255
    const DibView v = frame.View();
    grid.Run(&v, 8, 8);  // against black: the cell moves
    const Bgr p = PixelAt(grid.WorkBitmap(), 3, 3);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 10);
}

TEST(MotionGridHighlight, PixelsPastTheEdgeAreTreatedAgain) {
    // One cell over 8 x 8: x and y run 0..8, and 8 is clamped to 7, so the
    // last column is brightened twice and the corner four times, rounding
    // half to even: 40 -> 60 -> 90 -> 135 -> 202.
    MotionGrid grid;
    grid.SetRows(1);
    grid.SetColumns(1);
    grid.SetShowItem(shiDetectedCell);
    grid.SetGlobalSensitivity(7);
    DibBitmap frame = Solid(8, 8, Grey(40));
    const DibView v = frame.View();
    grid.Run(&v, 8, 8);
    ASSERT_TRUE(grid.MotionFound());  // D = Round(40 x 1.725) = 69 >= 61.671
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 3, 3).r, 60);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 7, 3).r, 90);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 3, 7).g, 90);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 7, 7).r, 202);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 7, 7).b, 40);
}

TEST(MotionGridEdges, UniformIsWhiteAndOnlyStepsAboveTheSensitivityAreBlack) {
    for (const int step : {10, 11}) {
        MotionGrid grid;
        grid.SetShowItem(shiEdges);
        DibBitmap frame = Solid(320, 240, Grey(100));
        Paint(frame, 160, 0, 320, 240, Bgr{100, 100, static_cast<uint8_t>(100 + step)});
        const DibView v = frame.View();
        grid.Run(&v, 320, 240);
        const DibBitmap& w = grid.WorkBitmap();
        EXPECT_EQ(PixelAt(w, 0, 10).r, 255);
        EXPECT_EQ(PixelAt(w, 100, 10).r, 255);
        EXPECT_EQ(PixelAt(w, 160, 10).r, step > 10 ? 0 : 255) << step;
        EXPECT_EQ(PixelAt(w, 161, 10).r, 255);
    }
}

TEST(MotionGridEdges, CellSumsComeFromTheFrameNotTheEdges) {
    // The edge image is white everywhere, yet a dark frame against black
    // stays without motion, as its own averages say.
    MotionGrid grid;
    grid.SetShowItem(shiEdges);
    DibBitmap frame = Solid(320, 240, Grey(20));
    const DibView v = frame.View();
    grid.Run(&v, 320, 240);
    EXPECT_FALSE(grid.MotionFound());
    EXPECT_EQ(grid.CellsA()[0].Red, 20);
}

TEST(MotionGridGrid, LinesLieOnTheCellBoundaries) {
    MotionGrid grid;
    grid.SetRows(5);
    grid.SetColumns(5);
    grid.SetShowItem(shiGrid);
    DibBitmap frame = Solid(320, 240, Grey(0));
    const DibView v = frame.View();
    grid.Run(&v, 320, 240);
    const DibBitmap& w = grid.WorkBitmap();
    EXPECT_EQ(PixelAt(w, 10, 48).r, 128);
    EXPECT_EQ(PixelAt(w, 64, 10).g, 128);
    EXPECT_EQ(PixelAt(w, 10, 47).r, 0);
    EXPECT_EQ(PixelAt(w, 65, 10).r, 0);
}

TEST(MotionGridRuns, FirstRunComparesWithBlackThenWithThePreviousFrame) {
    MotionGrid grid;
    DibBitmap white = Solid(320, 240, Grey(255));
    const DibView v = white.View();
    EXPECT_TRUE(grid.Run(&v, 320, 240));
    EXPECT_TRUE(grid.MotionFound());
    EXPECT_TRUE(grid.CurrentIsB());
    EXPECT_TRUE(grid.Run(&v, 320, 240));
    EXPECT_FALSE(grid.MotionFound());
    EXPECT_FALSE(grid.CurrentIsB());
    EXPECT_FALSE(grid.Detecting());
}

struct NoRunCase {
    const char* what;
    int rows, columns, width, height, frameW, frameH;
    bool nullFrame;
};

class RunsThatDoNotStart : public ::testing::TestWithParam<NoRunCase> {};

TEST_P(RunsThatDoNotStart, ChangeNothingButTheWorkPictureSize) {
    const NoRunCase c = GetParam();
    MotionGrid grid;
    DibBitmap white = Solid(320, 240, Grey(255));
    const DibView vw = white.View();
    grid.Run(&vw, 320, 240);  // MotionFound true, CurrentIsB true
    grid.SetRows(c.rows);
    grid.SetColumns(c.columns);
    DibBitmap frame = Solid(c.frameW, c.frameH, Grey(0));
    const DibView vf = frame.View();
    bool called = false;
    EXPECT_FALSE(grid.Run(c.nullFrame ? nullptr : &vf, c.width, c.height, [&] { called = true; }))
        << c.what;
    EXPECT_FALSE(called);
    EXPECT_TRUE(grid.MotionFound());
    EXPECT_TRUE(grid.CurrentIsB());
    EXPECT_EQ(grid.WorkBitmap().Width(), std::max(c.width, 0));
    EXPECT_EQ(grid.WorkBitmap().Height(), std::max(c.height, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunsThatDoNotStart,
    ::testing::Values(NoRunCase{"nil frame", 25, 25, 320, 240, 16, 16, true},
                      NoRunCase{"no rows", 0, 25, 320, 240, 16, 16, false},
                      NoRunCase{"no columns", 25, 0, 200, 100, 16, 16, false},
                      NoRunCase{"negative grid", -5, -5, 320, 240, 16, 16, false},
                      NoRunCase{"frame of width 0", 25, 25, 320, 240, 0, 16, false},
                      NoRunCase{"frame of height 0", 25, 25, 320, 240, 16, 0, false},
                      NoRunCase{"area of width 0", 25, 25, 0, 240, 16, 16, false},
                      NoRunCase{"negative area", 25, 25, -4, -4, 16, 16, false}),
    [](const auto& tpi) { return test::TestNameOf(tpi.param.what); });

TEST(MotionGridSensitivity, RecordsAddedByAResizeHaveSensitivityZero) {
    MotionGrid grid;
    grid.SetGlobalScan(false);
    grid.SetShowItem(0);
    grid.SetColumns(30);  // 750 records, those past 625 new
    EXPECT_EQ(grid.CellsA()[624].Sensitivity, 5);
    EXPECT_EQ(grid.CellsA()[625].Sensitivity, 0);
    DibBitmap black = Solid(320, 240, Grey(0));
    const DibView vb = black.View();
    grid.Run(&vb, 320, 240);
    // Cell index 700 is row 23, column 10; cell 300 is row 10, column 0.
    DibBitmap changed = black;
    const auto cellRect = [&](int row, int col) {
        const int x0 = (col * 320 + 29) / 30, x1 = ((col + 1) * 320 + 29) / 30;
        const int y0 = (row * 240 + 24) / 25, y1 = ((row + 1) * 240 + 24) / 25;
        Paint(changed, x0, y0, x1, y1, Grey(255));
    };
    cellRect(23, 10);
    const DibView vc = changed.View();
    grid.Run(&vc, 320, 240);
    EXPECT_FALSE(grid.MotionFound()) << "threshold 450 for a new record";
    cellRect(10, 0);
    const DibView vc2 = changed.View();
    grid.Run(&vc2, 320, 240);
    EXPECT_TRUE(grid.MotionFound());
}

TEST(MotionGridScale, NormalAnalysesOnlyTheTopLeftAndStretchedTheWholeFrame) {
    for (const TWindowScale scale : {TWindowScale::wscNormal, TWindowScale::wscStretched}) {
        MotionGrid grid;
        grid.SetShowItem(0);
        grid.SetWindowScale(scale);
        DibBitmap big = Solid(640, 480, Grey(90));
        const DibView vb = big.View();
        grid.Run(&vb, 320, 240);
        grid.Run(&vb, 320, 240);
        DibBitmap moved = big;
        Paint(moved, 400, 300, 640, 480, Grey(250));  // outside the top-left 320 x 240
        const DibView vm = moved.View();
        grid.Run(&vm, 320, 240);
        EXPECT_EQ(grid.MotionFound(), scale == TWindowScale::wscStretched);
    }
}

TEST(MotionGridScale, SmallFrameUnscaledLeavesBlackMarginsThatNeverMove) {
    MotionGrid grid;
    grid.SetShowItem(0);
    grid.SetWindowScale(TWindowScale::wscNormal);
    DibBitmap small = Solid(160, 120, Grey(255));
    const DibView v = small.View();
    grid.Run(&v, 320, 240);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 200, 200).r, 0);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 100, 100).r, 255);
    // Cell (24, 24) lies in the margin: still black.
    EXPECT_EQ(grid.CellsA()[24 * 25 + 24].Red, 0);
    EXPECT_EQ(grid.CellsA()[0].Red, 255);
}

TEST(MotionGridScale, StretchedSmallFrameFillsTheArea) {
    MotionGrid grid;
    grid.SetShowItem(0);
    DibBitmap small = Solid(160, 120, Grey(10));
    Paint(small, 80, 60, 160, 120, Grey(200));  // bottom-right quarter
    const DibView v = small.View();
    grid.Run(&v, 320, 240);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 159, 119).r, 10);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 160, 120).r, 200);
    EXPECT_EQ(PixelAt(grid.WorkBitmap(), 319, 239).r, 200);
}

// Every pixel of the stretched picture is the frame's pixel at the scaled
// position, and every cell average is the exact rounded mean of its pixels,
// whatever the ratio (whole multiples take a faster path) and however many
// rows a cell spans.
TEST(MotionGridScale, StretchedPictureAndCellMeansMatchAPlainReference) {
    struct Case {
        int frameW, frameH, w, h, columns, rows;
    } const cases[] = {
        {640, 480, 320, 240, 5, 5},    // half: the camera's size
        {640, 480, 320, 240, 20, 16},  // small cells
        {644, 482, 322, 241, 7, 1},    // half, odd height
        {960, 720, 320, 240, 4, 3},    // a third
        {641, 479, 320, 240, 8, 6},    // not a whole multiple
        {6, 4, 3, 2, 3, 2},            // too narrow for the wide steps
        {160, 120, 320, 240, 8, 8},    // enlarged
        {200, 700, 100, 600, 1, 1},    // one cell taller than a flush of rows
    };
    for (const Case& c : cases) {
        DibBitmap frame(c.frameW, c.frameH);
        uint32_t seed = 12345;
        for (int y = 0; y < c.frameH; ++y) {
            uint8_t* row = frame.ScanLine(y);
            for (int x = 0; x < c.frameW * 3; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = static_cast<uint8_t>(seed >> 16);
            }
        }
        MotionGrid grid;
        grid.SetShowItem(0);
        grid.SetColumns(c.columns);
        grid.SetRows(c.rows);
        const DibView v = frame.View();
        ASSERT_TRUE(grid.Run(&v, c.w, c.h));
        const DibBitmap& work = grid.WorkBitmap();
        const std::string what = std::to_string(c.frameW) + "x" + std::to_string(c.frameH) +
                                 " into " + std::to_string(c.w) + "x" + std::to_string(c.h);
        std::vector<uint64_t> sums(static_cast<size_t>(c.columns * c.rows) * 3);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            const int sy = static_cast<int>(int64_t{y} * c.frameH / c.h);
            for (int x = 0; x < c.w; ++x) {
                const int sx = static_cast<int>(int64_t{x} * c.frameW / c.w);
                const uint8_t* want = frame.ScanLine(sy) + 3 * sx;
                const uint8_t* got = work.ScanLine(y) + 3 * x;
                if (std::memcmp(want, got, 3) != 0) ++wrong;
                // Sizes divide evenly by the grid, so cells are plain blocks.
                const size_t cell =
                    static_cast<size_t>((y / (c.h / c.rows)) * c.columns + x / (c.w / c.columns));
                for (int k = 0; k < 3; ++k) sums[cell * 3 + static_cast<size_t>(k)] += got[k];
            }
        }
        EXPECT_EQ(wrong, 0) << what;
        const uint64_t count = static_cast<uint64_t>(c.w / c.columns) * (c.h / c.rows);
        for (size_t cell = 0; cell < grid.CellsA().size(); ++cell) {
            const TMotionItem& m = grid.CellsA()[cell];
            const uint8_t got[3] = {m.Blue, m.Green, m.Red};
            for (size_t k = 0; k < 3; ++k) {
                const uint64_t s = sums[cell * 3 + k];
                uint64_t mean = s / count;
                const uint64_t twice = 2 * (s % count);
                if (twice > count || (twice == count && (mean & 1u))) ++mean;
                EXPECT_EQ(got[k], mean) << what << " cell " << cell << " channel " << k;
            }
        }
    }
}

}  // namespace
}  // namespace wk
