// The window design: skin choice, scaling, placement of the controls and
// the shading of the title strip.
#include <QLabel>
#include <algorithm>

#include "app/core/globals.h"
#include "app/shell/main_window.h"
#include "platform/ui/color_button.h"
#include "platform/ui/screens.h"
#include "platform/ui/shaped_skin.h"

namespace wk {

namespace {

// Fits the main window to the first monitor in one of two sizes, 800 x 600 or 1024 x 768.
// PlaceControls shows the matching skin, has SetDesignVer2_0 lay the title strip and clock pieces
// over it, then sets ScaleX and ScaleY and walks a table of controls laid out for 800 x 600. The
// scales are in thousandths and are shared through globals, so they must be set before Sx, Sy or
// ScaleFont is used. With ScaleX at 1280, Sx(48) gives 61, the fraction being dropped.
int Sx(int n) {
    return n * ScaleX / 1000;
}
int Sy(int n) {
    return n * ScaleY / 1000;
}

// Both sides must be large enough: 1280 x 720 still gets the small design because 720 is below
// 768.
bool LargeMonitor() {
    const QSize s = FirstMonitorSize();
    return s.width() >= 1024 && s.height() >= 768;
}

// A QFont holds either a point size or a pixel size and reports -1 for the other, so the one in
// use is scaled.
void ScaleFont(QWidget* w) {
    QFont f = w->font();
    if (f.pointSize() > 0)
        f.setPointSize(f.pointSize() * ScaleX / 1000);
    else if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() * ScaleX / 1000);
    w->setFont(f);
}

}  // namespace

// Replaces opaque mid-grey (128, 128, 128) with a grey that brightens from left to right; row 0
// and column 0 stay as they are. A second run changes nothing, since a shaded pixel that is 128
// again gets the same value.
void ShadeTitleStrip(QImage& picture) {
    if (picture.isNull()) return;
    // The loop reads whole 32-bit pixels, so other formats are converted first.
    if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32 &&
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = picture.width();
    for (int y = 1; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 1; x < w; ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) != 255 || qRed(px) != 128 || qGreen(px) != 128 || qBlue(px) != 128)
                continue;
            // Runs from 50 to 129: in a picture 800 wide, x = 400 gives 90 and x = 799 gives 129.
            const int g = x * 80 / w + 50;
            line[x] = qRgb(g, g, g);
        }
    }
}

void TForm1::SetDesignVer2_0(int design) {
    for (ColorButton* b :
         {dxfColorButtonx1, dxfColorButtonx4, dxfColorButtonx9, dxfColorButtonx16}) {
        b->SetColor(QColor(192, 240, 192));
        b->repaint();
    }
    if (design == 1 || design == 2) {
        ShapedSkin* skin = design == 1 ? dxfShapedForm800x600 : dxfShapedForm1024x768;
        ShapedSkin* strip = design == 1 ? dxfShapedForm800x600_ : dxfShapedForm1024x768_;
        ShapedSkin* clock = design == 1 ? dxfShapedForm800x600Time : dxfShapedForm1024x768Time;
        // The pieces are placed relative to the skin, so the skin must already be in its final
        // position.
        strip->move(skin->pos() + (design == 1 ? QPoint(4, 4) : QPoint(6, 5)));
        ShadeTitleStrip(strip->EditPicture());
        strip->PictureChanged();
        strip->show();
        clock->move(skin->pos() + (design == 1 ? QPoint(748, 111) : QPoint(957, 143)));
        clock->show();
        design_ = design;
    }
    // Raised last so that the strip and clock just shown do not cover the texts.
    dxfLabelTytul->raise();
    LabelTime->raise();
    LabelTimeS->raise();
}

// Skin, scale, margins and the place of every control for the first monitor.
void TForm1::PlaceControls() {
    const bool large = LargeMonitor();
    ShapedSkin* skin = large ? dxfShapedForm1024x768 : dxfShapedForm800x600;
    ShapedSkin* other = large ? dxfShapedForm800x600 : dxfShapedForm1024x768;
    setGeometry(0, 0, large ? 1024 : 800, large ? 768 : 600);
    setFixedSize(size());
    skin->move(0, 0);
    skin->show();
    skin->lower();
    skin->Activate();
    other->hide();
    SetDesignVer2_0(large ? 2 : 1);

    // 1024 * 1000 / 800 = 1280, while the small design gives 1000 and leaves the sizes unchanged.
    ScaleX = width() * 1000 / 800;
    ScaleY = height() * 1000 / 600;
    CameraMarginLeft = Sx(7);
    CameraMarginRight = Sx(56);
    CameraMarginTop = Sy(30);
    CameraMarginBottom = Sy(8);

    const int W = width();
    struct Place {
        QWidget* control;
        int left, top;
        bool fontScaled, disabled;
    };
    // Tops that follow another control are filled in as the table is walked.
    Place table[] = {
        {dxfLabelTytul, Sx(5), Sy(8), true, false},
        {dxfColorButtonx1, W - Sx(48), Sy(320), true, true},
        {dxfColorButtonx4, W - Sx(48), -50, true, true},
        {dxfColorButtonx9, W - Sx(48), -50, true, true},
        {dxfColorButtonx16, W - Sx(48), -50, true, true},
        {dxfColorButtonAdmin, W - Sx(48), -60, false, false},
        {dxfColorButtonClose, W - Sx(34), Sy(8), false, false},
        {dxfColorButtonMin, W - Sx(66), Sy(8), false, false},
        {LabelTime, W - Sx(52), Sy(114), true, false},
        {LabelTimeS, W - Sx(52), Sy(129), true, false},
        {imageInternet_, W - Sx(43), Sy(183), false, false},
        {labelDXPlay_, W - Sx(43), Sy(186), true, false},
        {dxfLabelInt1, W - Sx(45), Sy(167), true, false},
        {labelInt2_, W - Sx(45), Sy(190), true, false},
    };
    int previousTop = 0;
    for (Place& p : table) {
        // A negative top is a distance below the previous row, so the table order matters. At
        // scale 1280 the first button is at 409 and the next at 409 + Sy(50) = 473.
        const int top = p.top < 0 ? previousTop + Sy(-p.top) : p.top;
        // Scales the control's current size, as ScaleFont does with the font, so a second pass
        // would enlarge both again.
        p.control->setGeometry(p.left, top, p.control->width() * ScaleX / 1000,
                               p.control->height() * ScaleY / 1000);
        if (p.fontScaled) ScaleFont(p.control);
        if (p.disabled) p.control->setEnabled(false);
        previousTop = top;
    }

    // Fixed positions replace the scaled ones here: LabelTime goes from (958, 145) to (957, 146).
    if (LargeMonitor()) {
        dxfLabelTytul->move(9, 11);
        LabelTime->move(957, 146);
        QFont f = LabelTime->font();
        f.setPointSize(14);
        f.setBold(true);
        LabelTime->setFont(f);
        LabelTimeS->move(957, 166);
        dxfLabelInt1->move(965, 213);
        labelInt2_->move(964, 243);
        imageInternet_->move(969, 235);
        labelDXPlay_->move(970, 240);
    }
    // "Internet" is wider in our font than its place: centred on the button
    // column instead of running to the window's edge.
    const int textWidth = dxfLabelInt1->fontMetrics().horizontalAdvance(dxfLabelInt1->text()) + 2;
    // Measured after the font was scaled; the label may grow but does not shrink.
    const int labelWidth = std::max(dxfLabelInt1->width(), textWidth);
    dxfLabelInt1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    dxfLabelInt1->setGeometry(dxfColorButtonx1->geometry().center().x() - labelWidth / 2 + 1,
                              dxfLabelInt1->y(), labelWidth, dxfLabelInt1->height());
}

}  // namespace wk
