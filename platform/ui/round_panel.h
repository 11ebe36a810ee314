#pragma once
// A borderless text panel whose outline is a rectangle with rounded corners
// (corner ellipses of the given size), kept on every resize.
#include <QLabel>

namespace wk {

class RoundPanel : public QLabel {
    Q_OBJECT

  public:
    explicit RoundPanel(int cornerEllipse, QWidget* parent = nullptr);
    void SetColors(const QColor& background, const QColor& text);
    // Gives the panel its rounded outline for its present size. Runs on every
    // resize; call it after a resize while the panel's window is hidden,
    // since the resize reaches the panel only when the window shows.
    void ApplyOutline();

  signals:
    void Resized();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Paints the rounded face with smooth edges inside the outline.
    void paintEvent(QPaintEvent* event) override;

  private:
    int corner_;
};

// The region of a rectangle from (0, 0) to (width, height) with corner
// ellipses of ellipse x ellipse pixels.
QRegion RoundRectRegion(int width, int height, int ellipse);

}  // namespace wk
