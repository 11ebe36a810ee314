// One camera panel on its own: construction, status bar, popup menu, the
// waits of the shutdown and the video window's clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <numeric>
#include <thread>

#include "app/core/globals.h"
#include "app/core/texts.h"
#include "camera/obraz_kam.h"
#include "camera/status_bar.h"
#include "platform/capture/video_window.h"
#include "platform/sync/clock.h"
#include "tests/camera/camera_fixture.h"

namespace wk::test {
namespace {

// sendEvent delivers at once, so the effect can be checked as soon as this returns. On a release
// the set of held buttons is empty, since Qt no longer counts the button that was just let go.
void Mouse(QWidget* w, QEvent::Type type) {
    const QPointF p(5, 5);
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Qt reports the second press of a double click as MouseButtonDblClick in place of a press, and
// the second release follows as usual.
void DoubleClick(QWidget* w) {
    for (auto t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                   QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        Mouse(w, t);
}

class PanelTest : public CameraFixture {
  protected:
    std::unique_ptr<TObrazKam> Panel(int index) {
        // The size is set before the panel is made, because a panel without a set fills its
        // parent: 640 x 480 here.
        parent_.resize(640, 480);
        return std::make_unique<TObrazKam>(&parent_, index);
    }
    // Outlives the panels, which the tests hold in their own pointers. A child widget destroyed
    // first leaves its parent's list, so it is not deleted twice.
    QWidget parent_;
};

TEST_F(PanelTest, NewPanelShowsItsCameraNumberOnly) {
    for (int lang : {0, 1, 2}) {
        LangIndex = lang;
        // First, middle and last index; the label counts from 1 and shows 1, 9 and 16.
        for (int index : {0, 8, 15}) {
            auto k = Panel(index);
            EXPECT_EQ(k->StatusText(0), std::string(Txt(122)) + std::to_string(index + 1));
            for (int p = 1; p < CameraStatusBar::kPanels; ++p) EXPECT_EQ(k->StatusText(p), "") << p;
            EXPECT_EQ(k->Tag(), index);
            EXPECT_FALSE(k->Running);
            EXPECT_EQ(k->FilterGraph->State(), GraphState::Empty);
            EXPECT_EQ(k->geometry(), QRect(0, 0, 640, 480));
        }
    }
    // The language is global, so it is put back for the tests that follow; the literal text below
    // also needs language 0.
    LangIndex = 0;
    EXPECT_EQ(Panel(0)->StatusText(0), " Kamera 1");
    // Without a set or a parent at all.
    TObrazKam alone(nullptr, 3);
    EXPECT_EQ(alone.StatusText(0), " Kamera 4");
}

TEST_F(PanelTest, PopupMenuHasTwoRadioGroupsAndTheConfiguration) {
    auto k = Panel(0);
    // Text numbers of the entries in menu order, 0 for a separator. Entries 0 and 1 form the first
    // radio group, 3 to 5 the second, and 7 is a plain command.
    const int rows[8] = {123, 124, 0, 125, 126, 127, 0, 128};
    for (int i = 0; i < 8; ++i) {
        QAction* a = k->PopupItems[static_cast<size_t>(i)];
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->data().toInt(), i);
        if (rows[i] == 0) {
            EXPECT_TRUE(a->isSeparator()) << i;
        } else {
            EXPECT_EQ(a->text().toStdString(), Txt(rows[i])) << i;
            EXPECT_EQ(a->isCheckable(), i != 7) << i;
        }
    }
    // Triggering 4 after 3 must clear 3, which shows that the two exclude each other.
    k->PopupItems[3]->trigger();
    k->PopupItems[4]->trigger();
    EXPECT_FALSE(k->PopupItems[3]->isChecked());
    EXPECT_TRUE(k->PopupItems[4]->isChecked());
    EXPECT_FALSE(k->PopupItems[0]->isChecked());  // the other group is left alone
}

TEST(FrameHandlerWaitTest, OneFrameTimePlusTheRequestTimeoutAndTenSeconds) {
    // The result is 25000 ms plus one frame time of 1000 / fps: 25 fps gives 40 ms and 25040, 0.5
    // fps gives 2000 ms and 27000. A rate of 0 has no frame time and gives the plain 25000.
    const std::pair<double, uint32_t> cases[] = {
        {25, 25040}, {5, 25200}, {1, 26000}, {0.5, 27000}, {0, 25000}};
    for (auto [fps, ms] : cases) EXPECT_EQ(FrameHandlerWaitMs(fps), ms) << fps;
}

// A frame handler and a detection that never end: each wait gives up after
// its time, with its log line, and the shutdown goes on.
TEST_F(PanelTest, StuckHandlersAreWaitedForTheirTimeOnly) {
    {
        const double fps = 25.0;
        const uint32_t expected = 25040;
        FakeClock clock(0xFFFFF000u);  // the waits run across the wrap
        SetCurrentClock(&clock);
        auto k = Panel(2);
        k->SystemFps = fps;
        // No handler is running that would clear these flags, so both waits have to run out.
        k->InFrameHandler.Set();
        k->InDetection.Set();
        // Time moves 250 ms each time the waiting GUI thread runs its events.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { clock.Advance(std::chrono::milliseconds(250)); });
        // A timer of 0 ms fires whenever the event loop has nothing else to do. The fake clock
        // moves only through it, so the wait ends only if WaitForWatki keeps handling events.
        tick.start(0);
        const uint32_t start = clock.TickCount();
        const int before = CountInLog(" Kam3 OczekujNaFalse - SimpleGraberBuffer");
        k->WaitForWatki();
        // The tick count passes 2^32 during the wait and ends below start; unsigned subtraction
        // still gives the time that passed.
        const uint32_t waited = clock.TickCount() - start;
        tick.stop();
        // Both waits run one after the other: 25040 ms for the frame handler and 1000 ms for the
        // detection, 26040 in all. Each may overshoot by one clock step of 250 ms, hence the upper
        // bound of 26540.
        EXPECT_GE(waited, expected + 1000);
        EXPECT_LE(waited, expected + 1000 + 2 * 250);
        EXPECT_EQ(CountInLog(" Kam3 OczekujNaFalse - SimpleGraberBuffer"), before + 1);
        EXPECT_GE(CountInLog(" Kam3 OczekujNaFalse - DR"), 1);
        // The flags are cleared and the panel freed while the fake clock is still in place. The
        // clock is a local, so it must be taken out before this block ends.
        k->InFrameHandler.Clear();
        k->InDetection.Clear();
        k.reset();
        SetCurrentClock(nullptr);
    }
}

// A double click is also a click: at most one snapshot for it.
TEST_F(PanelTest, ClickAsksForOneSnapshotAndDoubleClickTogglesFullScreen) {
    auto k = Panel(0);
    k->show();
    Mouse(k->VideoWindow_, QEvent::MouseButtonPress);
    Mouse(k->VideoWindow_, QEvent::MouseButtonRelease);
    EXPECT_TRUE(k->SnapshotRequest);
    k->SnapshotRequest = false;
    DoubleClick(k->VideoWindow_);
    EXPECT_TRUE(k->VideoWindow_->IsFullScreen());
    // The full-screen picture is a top-level window of its own with the video window as parent. It
    // has to be looked up because the second double click must go to it.
    QWidget* outside = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->parentWidget() == k->VideoWindow_) outside = top;
    ASSERT_NE(outside, nullptr);
    DoubleClick(outside);
    EXPECT_FALSE(k->VideoWindow_->IsFullScreen());
    EXPECT_EQ(k->ModeDisplay(), TModeDisplay::MdNormal);
    // The same switch through the property, without the mouse.
    k->SetModeDisplay(TModeDisplay::MdFullScreen);
    EXPECT_TRUE(k->VideoWindow_->IsFullScreen());
    k->SetModeDisplay(TModeDisplay::MdNormal);
    EXPECT_FALSE(k->VideoWindow_->IsFullScreen());
}

TEST_F(PanelTest, MotionMarkIsGreenWhileItsTextIsR) {
    auto k = Panel(0);
    k->show();
    CameraStatusBar* bar = k->StatusBar;
    // A new text only asks for a repaint, so pending events are handled before the bar is grabbed.
    // The pixel is taken from the middle of panel 2.
    auto markColour = [&] {
        QCoreApplication::processEvents();
        const QImage img = bar->grab().toImage();
        return img.pixelColor(bar->PanelLeft(2) + bar->PanelWidth(2) / 2, bar->height() / 2);
    };
    const QColor face = bar->palette().color(QPalette::Button);
    EXPECT_EQ(markColour(), face);
    k->SetStatusText(2, "R");
    EXPECT_EQ(markColour(), QColor(0, 128, 0));
    k->SetStatusText(2, "");
    EXPECT_EQ(markColour(), face);
}

// Status texts come from streaming threads too: they are stored under the
// lock and the repaint is left to the GUI thread, one for a burst of texts.
TEST_F(PanelTest, StatusTextsFromOtherThreadsReachTheBar) {
    auto k = Panel(0);
    k->show();
    QCoreApplication::processEvents();
    // Counted after the events of show() are done, so that first painting is not taken for one
    // caused by the texts.
    const int repaintsBefore = k->StatusBar->RepaintsRun();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                k->SetStatusText(1 + t, "t" + std::to_string(t) + " " + std::to_string(i));
        });
    // The GUI thread is held here until the threads end, so it handles no repaint before the
    // processEvents below.
    for (auto& th : threads) th.join();
    QCoreApplication::processEvents();
    // Each thread writes to a panel of its own, 1 to 4, so the last text there is known: number
    // 499.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(k->StatusText(1 + t), "t" + std::to_string(t) + " 499");
    const int repaints = k->StatusBar->RepaintsRun() - repaintsBefore;
    EXPECT_GE(repaints, 1);
    // 4 threads with 500 texts each ask 2000 times; fewer repaints mean that requests were merged.
    EXPECT_LT(repaints, 2000);
}

TEST(StatusWidthsTest, BarsNarrowerThanTheTableKeepTheCameraAndStateReadable) {
    struct Case {
        int width;
        std::array<int, 6> widths;
    };
    // The full widths add up to 402. At 380 the last panel gives up the missing 22. At 313 it is
    // gone and the two 75s lose the other 49. At 235 those two stop at 20 and the second panel
    // gives 17. At 100 the first five all shrink.
    const Case cases[] = {
        {402, {60, 122, 30, 75, 75, 40}}, {900, {60, 122, 30, 75, 75, 40}},
        {380, {60, 122, 30, 75, 75, 18}}, {313, {60, 122, 30, 50, 51, 0}},
        {235, {60, 105, 30, 20, 20, 0}},  {100, {33, 29, 16, 11, 11, 0}},
    };
    for (const Case& c : cases) {
        const auto w = FitStatusWidths(c.width);
        EXPECT_EQ(w, c.widths) << c.width;
        // No pixel is lost to rounding: the widths add up to the bar, or to 402 when the bar is
        // wider.
        EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), std::min(c.width, 402)) << c.width;
    }
}

}  // namespace
}  // namespace wk::test

namespace wk::test {
namespace {

// " Kamera 16" and its translations fit the camera panel (60 px less its
// frame): the text begins with its own blank.
TEST(StatusBarFontTest, CameraLabelFitsItsPanel) {
    CameraStatusBar bar;
    for (int lang : {0, 1, 2}) {
        LangIndex = lang;
        // 16 is the highest camera number, so this label has the most digits a panel can show.
        const QString label = QString::fromUtf8(Txt(122)) + "16";
        EXPECT_LE(QFontMetrics(bar.font()).horizontalAdvance(label),
                  CameraStatusBar::kWidths[0] - 2)
            << label.toStdString();
    }
    LangIndex = 0;
}

}  // namespace
}  // namespace wk::test
