#pragma once
#include <QImage>

namespace skingen {

// The main window: 800 x 600 (design 1) or 1024 x 768 (design 2).
QImage MainSkin(int design);
// The title strip: 794 x 23 or 1013 x 29, its shading area in RGB 128.
QImage TitleStrip(int design);
// The clock background: 50 x 37 or 63 x 46.
QImage ClockPanel(int design);
// The login windows: fields rows, a button row.
QImage DialogSkin(int width, int height, int fieldRows);

}  // namespace skingen
