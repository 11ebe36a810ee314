// The detector control: defaults, events and what it draws when shown.
#include "video/med.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace wk {
namespace {

TEST(TMED, CreatesWithTheDocumentedDefaults) {
    TMED med;
    EXPECT_EQ(med.width(), 320);
    EXPECT_EQ(med.height(), 240);
    EXPECT_EQ(med.Rows(), 25);
    EXPECT_EQ(med.Columns(), 25);
    EXPECT_EQ(med.Falloff(), 1);
    EXPECT_EQ(med.ScanType(), sctRed | sctGreen | sctBlue);
    EXPECT_EQ(med.ShowItem(), shiGrid | shiEdges | shiDetectedCell);
    EXPECT_EQ(med.GlobalSensitivity(), 5);
    EXPECT_EQ(med.EdgeSensitivity(), 10);
    EXPECT_TRUE(med.GlobalScan());
    EXPECT_EQ(med.WindowScale(), TWindowScale::wscStretched);
    EXPECT_FALSE(med.Visible());
    EXPECT_FALSE(med.isVisible());
    EXPECT_EQ(med.Grid().CellsA().size(), 625u);
    // 25 x 25 cells make 625, so 624 is the last one. It must have received the global sensitivity
    // of 5.
    EXPECT_EQ(med.Grid().CellsB()[624].Sensitivity, 5);
    med.SetAbout("changed");
    EXPECT_EQ(med.About(), "");
}

TEST(TMED, FiresExactlyOneEventPerRunWithItselfAsSender) {
    TMED med;
    int motion = 0, still = 0;
    bool detectingInside = false;
    med.OnMotion = [&](TMED* sender) {
        EXPECT_EQ(sender, &med);
        // Kept for a check after the run, where Detecting must be false again.
        detectingInside = sender->Detecting();
        ++motion;
    };
    med.OnNotMotion = [&](TMED* sender) {
        EXPECT_EQ(sender, &med);
        EXPECT_FALSE(sender->MotionFound());
        ++still;
    };
    // The first white frame is compared with black and moves. The same frame again shows no
    // change, so the other event fires.
    DibBitmap white(640, 480);
    white.Fill(255, 255, 255);
    const DibView v = white.View();
    EXPECT_TRUE(med.Detect(&v));
    EXPECT_EQ(motion, 1);
    EXPECT_TRUE(detectingInside) << "events run inside the run";
    EXPECT_FALSE(med.Detecting());
    EXPECT_TRUE(med.Detect(&v));
    EXPECT_EQ(still, 1);
    EXPECT_FALSE(med.Detect(nullptr));
    // The null frame started no run and fired neither event, so the total stays at 2.
    EXPECT_EQ(motion + still, 2);
}

TEST(TMED, AnalysesItsOwnSize) {
    TMED med;
    med.resize(160, 120);
    DibBitmap frame(640, 480);
    const DibView v = frame.View();
    med.Detect(&v);
    EXPECT_EQ(med.WorkBitmap().Width(), 160);
    EXPECT_EQ(med.WorkBitmap().Height(), 120);
    // With no width there is no area to analyse, and Detect must refuse.
    med.resize(0, 120);
    EXPECT_FALSE(med.Detect(&v));
}

TEST(TMED, ShownItPaintsTheWorkPictureAfterEachRun) {
    QWidget owner;
    owner.resize(400, 300);
    TMED med(&owner);
    med.resize(80, 60);  // small enough that Qt converts the picture on this thread
    owner.show();
    med.setVisible(true);
    EXPECT_TRUE(med.Visible());
    // Grid lines only, since a highlighted cell would alter the plain red checked below.
    med.SetShowItem(shiGrid);
    // Five by five on 80 x 60 gives cells of 16 x 12 pixels. The point (10, 10) lies inside a
    // cell, and (10, 12) on the line between the first two rows.
    med.SetRows(5);
    med.SetColumns(5);
    DibBitmap frame(160, 120);
    // Fill takes blue, green, red, while QColor below takes red first.
    frame.Fill(0, 0, 200);  // red
    const DibView v = frame.View();
    med.Detect(&v);
    const QImage shot = med.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(10, 12)), QColor(128, 128, 128)) << "grid line";
}

}  // namespace
}  // namespace wk
