// The design chosen by the first monitor: window size, scale, margins,
// skin overlays, the place of every control, and the title strip shading.
#include <QLabel>

#include "app/core/globals.h"
#include "platform/ui/color_button.h"
#include "platform/ui/round_panel.h"
#include "platform/ui/screens.h"
#include "platform/ui/shaped_skin.h"
#include "tests/shell/shell_fixture.h"

namespace wk::test {
namespace {

// One row pairs a monitor size with the expected results; scale is compared with both ScaleX and
// ScaleY.
struct DesignCase {
    QSize monitor;
    int design;
    QSize window;
    int scale;
    int left, top, right, bottom;  // camera margins
};

// ShellFixture already brings the gtest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class Design : public ShellFixture, public ::testing::WithParamInterface<DesignCase> {};

TEST_P(Design, FirstMonitorChoosesSizeScaleAndMargins) {
    const DesignCase& c = GetParam();
    // The size is set before the form is made, so that the form is laid out for this monitor and
    // not for the real one.
    SetFirstMonitorSizeForTest(c.monitor);
    TForm1& f = MakeForm();
    EXPECT_EQ(f.Design(), c.design);
    EXPECT_EQ(f.geometry(), QRect(QPoint(0, 0), c.window));
    EXPECT_EQ(ScaleX, c.scale);
    EXPECT_EQ(ScaleY, c.scale);
    EXPECT_EQ(CameraMarginLeft, c.left);
    EXPECT_EQ(CameraMarginTop, c.top);
    EXPECT_EQ(CameraMarginRight, c.right);
    EXPECT_EQ(CameraMarginBottom, c.bottom);

    // Design 2 goes with the 1024x768 skins and design 1 with the 800x600 ones. Picking the shown
    // and the hidden skin from the same flag lets one body check both directions.
    const bool large = c.design == 2;
    ShapedSkin* skin = large ? f.dxfShapedForm1024x768 : f.dxfShapedForm800x600;
    ShapedSkin* hidden = large ? f.dxfShapedForm800x600 : f.dxfShapedForm1024x768;
    EXPECT_TRUE(skin->IsActive());
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(skin->pos(), QPoint(0, 0));
    EXPECT_EQ(skin->size(), c.window);
    ShapedSkin* strip = large ? f.dxfShapedForm1024x768_ : f.dxfShapedForm800x600_;
    ShapedSkin* clock = large ? f.dxfShapedForm1024x768Time : f.dxfShapedForm800x600Time;
    // The large rectangles are listed in full because they are not the small ones multiplied: 794
    // * 1.28 is about 1016, while the strip is 1013 wide.
    EXPECT_EQ(strip->geometry(), large ? QRect(6, 5, 1013, 29) : QRect(4, 4, 794, 23));
    EXPECT_EQ(clock->geometry(), large ? QRect(957, 143, 63, 46) : QRect(748, 111, 50, 37));
    EXPECT_FALSE(strip->isHidden());
    EXPECT_FALSE(clock->isHidden());

    // The skin shapes the window: corners are cut off, the body is inside.
    ASSERT_FALSE(f.mask().isEmpty());
    // The check for an empty mask has to come first: an empty region contains no point, so both
    // corner checks would pass on a window without any shape.
    EXPECT_FALSE(f.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(f.mask().contains(QPoint(c.window.width() - 1, c.window.height() - 1)));
    EXPECT_TRUE(f.mask().contains(QPoint(c.window.width() / 2, c.window.height() / 2)));
    // The middle of row 0 belongs to the window, so the cut is at the corners and does not take
    // the whole top row.
    EXPECT_TRUE(f.mask().contains(QPoint(c.window.width() / 2, 0)));

    // On a form that has just been made, the four layout buttons are disabled and carry this
    // colour, while the administrator, minimise and close buttons can already be used.
    for (ColorButton* b :
         {f.dxfColorButtonx1, f.dxfColorButtonx4, f.dxfColorButtonx9, f.dxfColorButtonx16}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(b->Color(), QColor(192, 240, 192));
    }
    for (ColorButton* b : {f.dxfColorButtonAdmin, f.dxfColorButtonMin, f.dxfColorButtonClose})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, Design,
    ::testing::Values(DesignCase{{1024, 768}, 2, {1024, 768}, 1280, 8, 38, 71, 10},
                      DesignCase{{1280, 720}, 1, {800, 600}, 1000, 7, 30, 56, 8},
                      DesignCase{{800, 600}, 1, {800, 600}, 1000, 7, 30, 56, 8},
                      DesignCase{{1023, 768}, 1, {800, 600}, 1000, 7, 30, 56, 8},
                      DesignCase{{1920, 1080}, 2, {1024, 768}, 1280, 8, 38, 71, 10}),
    [](const auto& tpi) {
        return "Monitor" + std::to_string(tpi.param.monitor.width()) + "x" +
               std::to_string(tpi.param.monitor.height());
    });

using DesignPlaces = ShellFixture;

// "Internet" stands at its top, centred on the layout buttons, whole on screen.
void ExpectCentredOnTheButtons(TForm1& f, int top, int screenWidth) {
    const QRect label = f.dxfLabelInt1->geometry();
    EXPECT_EQ(label.y(), top);
    // QRect::center() works in whole pixels, so an even and an odd width can differ by one
    // although both are centred.
    EXPECT_LE(std::abs(label.center().x() - f.dxfColorButtonx1->geometry().center().x()), 1);
    // QRect::right() is the last column inside the rectangle, hence the comparison with the width
    // less one.
    EXPECT_LE(label.right(), screenWidth - 1);
    // A label narrower than the advance of its text would be centred and still cut off.
    EXPECT_GE(label.width(),
              f.dxfLabelInt1->fontMetrics().horizontalAdvance(f.dxfLabelInt1->text()));
}

TEST_F(DesignPlaces, SmallDesignPlacesControlsFromTheRightEdge) {
    SetFirstMonitorSizeForTest({800, 600});
    TForm1& f = MakeForm();
    const std::pair<QWidget*, QPoint> places[] = {
        {f.dxfLabelTytul, {5, 8}},         {f.dxfColorButtonx1, {752, 320}},
        {f.dxfColorButtonx4, {752, 370}},  {f.dxfColorButtonx9, {752, 420}},
        {f.dxfColorButtonx16, {752, 470}}, {f.dxfColorButtonAdmin, {752, 530}},
        {f.dxfColorButtonClose, {766, 8}}, {f.dxfColorButtonMin, {734, 8}},
        {f.LabelTime, {748, 114}},         {f.LabelTimeS, {748, 129}},
        {f.ImageInternet(), {757, 183}},   {f.dxfLabelDXPlay(), {757, 186}},
        {f.dxfLabelInt2(), {755, 190}},
    };
    for (const auto& [w, at] : places) {
        EXPECT_EQ(w->pos(), at) << w->objectName().toStdString();
        // A right corner is not enough: a control at x 766 has 34 columns left in an 800-pixel
        // window, and a wider one would run out of it.
        EXPECT_TRUE(QRect(0, 0, 800, 600).contains(w->geometry())) << w->objectName().toStdString();
    }
    // Hidden widgets keep their geometry, so the places of these two were still worth checking in
    // the loop above.
    EXPECT_TRUE(f.ImageInternet()->isHidden());
    EXPECT_TRUE(f.dxfLabelDXPlay()->isHidden());
    EXPECT_TRUE(f.PanelInfo->isHidden());
    ExpectCentredOnTheButtons(f, 167, 800);
}

TEST_F(DesignPlaces, LargeDesignScalesAndUsesItsFixedPlaces) {
    SetFirstMonitorSizeForTest({1024, 768});
    TForm1& f = MakeForm();
    // These places cannot be derived by scaling the small design: 320 * 1.28 = 409.6 matches 409
    // when cut, but 530 * 1.28 = 678.4 while the administrator button stands at 677.
    const std::pair<QWidget*, QPoint> places[] = {
        {f.dxfLabelTytul, {9, 11}},         {f.dxfColorButtonx1, {963, 409}},
        {f.dxfColorButtonx4, {963, 473}},   {f.dxfColorButtonx9, {963, 537}},
        {f.dxfColorButtonx16, {963, 601}},  {f.dxfColorButtonAdmin, {963, 677}},
        {f.dxfColorButtonClose, {981, 10}}, {f.dxfColorButtonMin, {940, 10}},
        {f.LabelTime, {957, 146}},          {f.LabelTimeS, {957, 166}},
        {f.ImageInternet(), {969, 235}},    {f.dxfLabelDXPlay(), {970, 240}},
        {f.dxfLabelInt2(), {964, 243}},
    };
    for (const auto& [w, at] : places) {
        EXPECT_EQ(w->pos(), at) << w->objectName().toStdString();
        EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(w->geometry()))
            << w->objectName().toStdString();
    }
    ExpectCentredOnTheButtons(f, 213, 1024);
    EXPECT_EQ(f.LabelTime->font().pointSize(), 14);
    EXPECT_TRUE(f.LabelTime->font().bold());
    // Sizes follow the scale: a 40-pixel layout button becomes 51 pixels.
    EXPECT_EQ(f.dxfColorButtonx1->size(), QSize(51, 51));
}

TEST(TitleStripShading, OnlyExactGreyOutsideTheFirstRowAndColumnIsShaded) {
    // The width enters the shading formula, x * 80 / width + 50, so the expected greys below hold
    // for 794 columns. Three rows are enough for one skipped row and two shaded ones.
    QImage strip(794, 3, QImage::Format_ARGB32);
    strip.fill(qRgb(128, 128, 128));
    // Three near misses: blue one too high, red one too low, and the right grey with alpha 0. All
    // must come out unshaded.
    strip.setPixel(5, 1, qRgb(128, 128, 129));
    strip.setPixel(6, 1, qRgb(127, 128, 128));
    strip.setPixel(7, 1, qRgba(128, 128, 128, 0));
    ShadeTitleStrip(strip);
    EXPECT_EQ(strip.pixel(0, 0), qRgb(128, 128, 128));  // row 0 is not visited
    EXPECT_EQ(strip.pixel(300, 0), qRgb(128, 128, 128));
    EXPECT_EQ(strip.pixel(0, 2), qRgb(128, 128, 128));  // nor column 0
    // 1 * 80 / 794 is 0 in whole numbers, which leaves the darkest grey, 50.
    EXPECT_EQ(strip.pixel(1, 1), qRgb(50, 50, 50));
    // 793 * 80 / 794 = 79, plus 50 gives 129, the lightest grey of the strip.
    EXPECT_EQ(strip.pixel(793, 2), qRgb(129, 129, 129));
    EXPECT_EQ(strip.pixel(397, 1), qRgb(90, 90, 90));  // 397 * 80 / 794 + 50
    EXPECT_EQ(strip.pixel(5, 1), qRgb(128, 128, 129));
    EXPECT_EQ(strip.pixel(6, 1), qRgb(127, 128, 128));
    EXPECT_EQ(qAlpha(strip.pixel(7, 1)), 0);
}

TEST_F(DesignPlaces, TheTitleStripComesWithAShadingAreaThatIsShadedOnce) {
    for (QSize monitor : {QSize(800, 600), QSize(1024, 768)}) {
        SetFirstMonitorSizeForTest(monitor);
        TForm1& f = MakeForm();
        const QImage& strip = f.Design() == 2 ? f.dxfShapedForm1024x768_->Picture()
                                              : f.dxfShapedForm800x600_->Picture();
        int grey = 0, shaded = 0;
        for (int y = 1; y < strip.height(); ++y)
            for (int x = 1; x < strip.width(); ++x) {
                const QRgb p = strip.pixel(x, y);
                const int g = x * 80 / strip.width() + 50;
                // Where the formula itself yields 128, a shaded pixel looks the same as an
                // untouched one, so those columns are left out. At a width of 794 they are x 775
                // to 784, where x * 80 / 794 is 78.
                if (qAlpha(p) == 255 && p == qRgb(128, 128, 128) && g != 128) ++grey;
                if (qAlpha(p) == 255 && p == qRgb(g, g, g)) ++shaded;
            }
        EXPECT_EQ(grey, 0) << monitor.width();
        // A picture without any shading area would also have no grey left; requiring a third of
        // its pixels to match the formula rules that out.
        EXPECT_GT(shaded, strip.width() * strip.height() / 3) << monitor.width();
        // The picture is no longer needed here, and the next monitor size has to start with a new
        // form.
        DestroyForm();
    }
}

}  // namespace
}  // namespace wk::test
