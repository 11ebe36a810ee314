#pragma once
// A skin picture that paints part of a frameless window and, when active,
// gives the whole window its outline. The window is moved by dragging the
// skin, since it has no title bar of its own.
#include <QBitmap>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace wk {

class ShapedSkin : public QWidget {
    Q_OBJECT

  public:
    explicit ShapedSkin(QWidget* parent = nullptr);

    // The widget takes the picture's size. An empty mask means "opaque
    // wherever the picture is"; pixels with alpha 0 are see-through.
    void SetPicture(const QImage& picture, const QBitmap& mask = QBitmap());
    const QImage& Picture() const { return picture_; }
    // The picture may be changed in place (shading); call PictureChanged after.
    QImage& EditPicture() { return picture_; }
    void PictureChanged();

    // Shapes the top-level window by this skin's outline at its position.
    void Activate();
    bool IsActive() const { return active_; }
    // The outline in this widget's coordinates.
    QRegion Outline() const;

    // Whether a press on the skin starts moving the window.
    void SetDragsWindow(bool drags) { dragsWindow_ = drags; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
    QBitmap mask_;
    bool active_ = false;
    bool dragsWindow_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace wk
