#pragma once
// The arithmetic of the grid motion detector, free of widgets: one run draws
// the frame into the analysis picture, averages every cell, compares the
// averages with those of the previous run and marks the cells that changed.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/codec/dib.h"

namespace wk {

enum TScanTypes : uint8_t { sctRed = 1, sctGreen = 2, sctBlue = 4, sctGrayscale = 8 };
using TScanType = uint8_t;  // a set of TScanTypes

enum TShowItems : uint8_t { shiGrid = 1, shiEdges = 2, shiDetectedCell = 4 };
using TShowItem = uint8_t;  // a set of TShowItems

enum class TWindowScale { wscStretched, wscNormal };

struct TMotionItem {
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    int32_t Sensitivity = 0;
    int32_t Counter = 0;
};
using TMotionItems = std::vector<TMotionItem>;

struct TScanItem {
    // Wider than the pixels of any cell can fill, so no analysis size wraps.
    uint64_t SumRed = 0;
    uint64_t SumGreen = 0;
    uint64_t SumBlue = 0;
    uint32_t Count = 0;
};
using TScanMatrix = std::vector<TScanItem>;

class MotionGrid {
  public:
    MotionGrid();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // Both resize the cell matrices to Rows x Columns, keeping records by
    // index; new records are zero. A value below 0 counts as 0 cells.
    void SetColumns(int columns);
    void SetRows(int rows);
    int Falloff() const { return falloff_; }
    void SetFalloff(int falloff);  // values of 0 or less are ignored
    TScanType ScanType() const { return scanType_; }
    void SetScanType(TScanType t) { scanType_ = t; }
    TShowItem ShowItem() const { return showItem_; }
    void SetShowItem(TShowItem s) { showItem_ = s; }
    int GlobalSensitivity() const { return globalSensitivity_; }
    void SetGlobalSensitivity(int s) { globalSensitivity_ = s; }
    int EdgeSensitivity() const { return edgeSensitivity_; }
    void SetEdgeSensitivity(int s) { edgeSensitivity_ = s; }
    bool GlobalScan() const { return globalScan_; }
    void SetGlobalScan(bool g) { globalScan_ = g; }
    TWindowScale WindowScale() const { return windowScale_; }
    void SetWindowScale(TWindowScale w) { windowScale_ = w; }
    // A cell's own sensitivity (both matrices), used while GlobalScan is off.
    void SetCellSensitivity(int row, int column, int sensitivity);

    // One run with a width x height analysis area. False when the run
    // stopped before looking at the frame (no frame, an empty frame or grid,
    // an empty area): then nothing but the work picture's size changed.
    // afterRun is called once the results are set, while Detecting is still true.
    bool Run(const DibView* frame, int width, int height,
             const std::function<void()>& afterRun = {});

    bool MotionFound() const { return motionFound_; }
    bool CurrentIsB() const { return currentIsB_; }
    bool Detecting() const { return detecting_; }
    const DibBitmap& WorkBitmap() const { return work_; }
    const TMotionItems& CellsA() const { return cellsA_; }
    const TMotionItems& CellsB() const { return cellsB_; }

    // The threshold of a sensitivity: 450 - log10(S + 1) x 430.
    static long double Threshold(int sensitivity);

  private:
    void Resize();
    void DrawFrame(const DibView& frame);
    void MapCells();
    void PixelPass();
    void FlushBand(int band, int rowsIn);
    void EdgeRow(const uint8_t* row, uint8_t* out, int w) const;
    bool CompareCells();
    void Highlight(int row, int column, int cellW, int cellH);
    void DrawGrid();

    int columns_ = 25;
    int rows_ = 25;
    int falloff_ = 1;
    TScanType scanType_ = sctRed | sctGreen | sctBlue;
    TShowItem showItem_ = shiGrid | shiEdges | shiDetectedCell;
    int globalSensitivity_ = 5;
    int edgeSensitivity_ = 10;
    bool globalScan_ = true;
    TWindowScale windowScale_ = TWindowScale::wscStretched;

    DibBitmap work_;
    DibBitmap edge_;
    TMotionItems cellsA_;
    TMotionItems cellsB_;
    TScanMatrix sums_;
    bool currentIsB_ = false;
    bool detecting_ = false;
    bool motionFound_ = false;

    // Cell of every pixel column and row, for the current area and grid.
    struct Span {
        int column;
        int begin;
        int end;
    };
    std::vector<Span> spans_;
    std::vector<int> cellRow_;
    std::vector<uint16_t> columnTotals_;  // a band's sum of every byte column
    int mappedW_ = -1, mappedH_ = -1, mappedCols_ = -1, mappedRows_ = -1;
    std::vector<int> sourceX_;  // byte offset in a frame row of every stretched column
    int sourceW_ = -1, sourceFrameW_ = -1;
};

}  // namespace wk
