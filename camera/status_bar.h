#pragma once
// The status bar of a camera panel: six fixed panels (camera number, state,
// the motion mark, WWW and WAP publishing state, a spare one). Texts may be
// set from any thread: they are kept under SysLock and the repaint is queued
// to the GUI thread, which is the only one that touches the widget.
#include <QWidget>
#include <array>
#include <atomic>
#include <string>

namespace wk {

class CameraStatusBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPanels = 6;
    // The widths the bar keeps when it is wide enough (402 px in all).
    static constexpr std::array<int, kPanels> kWidths{60, 122, 30, 75, 75, 40};
    static constexpr int kHeight = 19;

    explicit CameraStatusBar(QWidget* parent = nullptr);

    // Any thread; an index outside 0..5 is ignored.
    void SetText(int panel, const std::string& text);
    std::string Text(int panel) const;

    // Fits the panels into the bar's current width (GUI thread).
    void FitPanels();
    int PanelWidth(int panel) const { return widths_.at(static_cast<size_t>(panel)); }
    // Left edge of a panel in the bar.
    int PanelLeft(int panel) const;

    // Repaints queued by SetText that have run so far.
    int RepaintsRun() const { return repaints_.load(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void StatusBarDrawPanel(class QPainter& p, int panel, const QRect& rect);

    std::array<std::string, kPanels> texts_;  // under SysLock
    std::array<int, kPanels> widths_ = kWidths;
    std::atomic<bool> repaintQueued_{false};
    std::atomic<int> repaints_{0};
};

// The panel widths that fit a bar of the given width: the table's widths
// when there is room for them, else the spare panel goes first and the rest
// shrink in proportion.
std::array<int, CameraStatusBar::kPanels> FitStatusWidths(int barWidth);

}  // namespace wk
