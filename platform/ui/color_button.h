#pragma once
// A flat skinned button: a face colour, an optional picture above its
// caption, and a caption made of lines (line 0 is the "first caption line").
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QStringList>

namespace wk {

class ColorButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit ColorButton(QWidget* parent = nullptr);

    const QStringList& CaptionLines() const { return lines_; }
    void SetCaptionLines(const QStringList& lines);
    // Sets line index, adding empty lines before it when needed.
    void SetCaptionLine(int index, const QString& text);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // Picture drawn above the caption, scaled to fit the button.
    void SetGlyph(const QPixmap& glyph);
    void SetTextColor(const QColor& color);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QStringList lines_;
    QColor color_{200, 208, 216};
    QColor textColor_;
    QPixmap glyph_;
    bool hover_ = false;
};

}  // namespace wk
