#pragma once
// TMED, the grid motion detector control. It owns the analysis picture of its
// own size (320 x 240 after creation), runs the detection on each frame it is
// handed and reports the result through OnMotion or OnNotMotion. When shown it
// draws what it saw: the frame or its edges, the grid and the marked cells.
#include <QWidget>
#include <functional>
#include <string>

#include "video/motion_grid.h"

namespace wk {

class TMED : public QWidget {
    Q_OBJECT
  public:
    using TNotifyEvent = std::function<void(TMED* sender)>;

    explicit TMED(QWidget* owner = nullptr);
    ~TMED() override;

    // One detection run on frame (read only; nullptr allowed). The events
    // run inside this call. False when no run took place.
    bool Detect(const DibView* frame);

    std::string About() const { return about_; }
    void SetAbout(const std::string&) {}  // informational only
    int Columns() const { return grid_.Columns(); }
    void SetColumns(int v) { grid_.SetColumns(v); }
    int Rows() const { return grid_.Rows(); }
    void SetRows(int v) { grid_.SetRows(v); }
    int Falloff() const { return grid_.Falloff(); }
    void SetFalloff(int v) { grid_.SetFalloff(v); }
    TScanType ScanType() const { return grid_.ScanType(); }
    void SetScanType(TScanType v) { grid_.SetScanType(v); }
    TShowItem ShowItem() const { return grid_.ShowItem(); }
    void SetShowItem(TShowItem v) { grid_.SetShowItem(v); }
    int GlobalSensitivity() const { return grid_.GlobalSensitivity(); }
    void SetGlobalSensitivity(int v) { grid_.SetGlobalSensitivity(v); }
    int EdgeSensitivity() const { return grid_.EdgeSensitivity(); }
    void SetEdgeSensitivity(int v) { grid_.SetEdgeSensitivity(v); }
    bool GlobalScan() const { return grid_.GlobalScan(); }
    void SetGlobalScan(bool v) { grid_.SetGlobalScan(v); }
    TWindowScale WindowScale() const { return grid_.WindowScale(); }
    void SetWindowScale(TWindowScale v) { grid_.SetWindowScale(v); }
    // The visibility, with the copy that Detect reads.
    void setVisible(bool visible) override;
    bool Visible() const { return visible_; }

    bool MotionFound() const { return grid_.MotionFound(); }
    bool Detecting() const { return grid_.Detecting(); }
    const DibBitmap& WorkBitmap() const { return grid_.WorkBitmap(); }
    MotionGrid& Grid() { return grid_; }
    const MotionGrid& Grid() const { return grid_; }

    TNotifyEvent OnMotion;
    TNotifyEvent OnNotMotion;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MotionGrid grid_;
    std::string about_;
    bool visible_ = false;
};

}  // namespace wk
