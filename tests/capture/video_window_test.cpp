/*
 * Feeds bitmaps to a video widget through its sink, then compares its kept image, painted pixels
 * and counters with worked-out values. A frame becomes visible to the checks once the GUI thread
 * has taken it up, so the tests pump Qt events until FramesShown() moves. Frames come from the
 * test's own thread, from helper threads or from a running capture graph. Mouse behaviour is
 * driven by events sent straight to the widget.
 */
#include "platform/capture/video_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/capture/capture_graph.h"
#include "platform/capture/synthetic_camera.h"
#include "tests/capture/capture_test_util.h"

namespace wk {
namespace {

// Must run on the GUI thread, whose events it processes. The limit counts rounds, not time: 5000
// gives 1000 rounds, and slow handlers stretch the wait beyond 5 s. The last check lets a
// condition met in the final round count.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms / 5 && !done(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A 4 x 2 frame: top row red, bottom row blue (stored bottom row first).
DibBitmap RedOverBlue() {
    DibBitmap b(4, 2);
    for (int x = 0; x < 4; ++x) {
        uint8_t* top = b.ScanLine(0) + 3 * x;
        // Pixels are stored blue, green, red. The other bytes are left alone, so the pure colours
        // expected later rely on the bitmap starting zeroed.
        top[2] = 255;
        uint8_t* bottom = b.ScanLine(1) + 3 * x;
        bottom[0] = 255;
    }
    return b;
}

// sendEvent delivers before it returns, so callers can check signal counts at once without
// pumping, and the event may live on the stack.
void Mouse(QWidget* w, QEvent::Type type) {
    const QPointF p(5, 5);
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(VideoWindowTest, ShowsTheLatestFrameTopRowFirst) {
    VideoWindow w;
    w.resize(64, 32);
    w.show();
    EXPECT_TRUE(w.CurrentImage().isNull());
    const DibBitmap b = RedOverBlue();
    // Joined before any event is processed, so PresentFrame has to return without waiting for the
    // GUI thread; otherwise the join would never end.
    std::thread t([&] { w.Sink()->PresentFrame(VideoFrame{b.View(), 0, 1}); });
    t.join();
    ASSERT_TRUE(PumpUntil([&] { return w.FramesShown() > 0; }));
    const QImage img = w.CurrentImage();
    ASSERT_EQ(img.size(), QSize(4, 2));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(3, 1), QColor(0, 0, 255));
    // Painted stretched over the widget.
    const QImage shot = w.grab().toImage();
    // Two rows over 32 pixels put the seam at y = 16; smoothing between the rows does not reach 2
    // or 30.
    EXPECT_EQ(shot.pixelColor(32, 2), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(32, 30), QColor(0, 0, 255));
    w.Clear();
    EXPECT_TRUE(w.CurrentImage().isNull());
    EXPECT_EQ(w.grab().toImage().pixelColor(32, 2), QColor(0, 0, 0));
}

// A frame of four coloured quarters, each with a one-pixel white border
// that a small picture must not pick up in place of the quarter's colour.
DibBitmap Quarters(int w, int h) {
    DibBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            // At 640 x 480 this marks x = 0 and 320, y = 0 and 240. Both sides must be at least 2,
            // or the remainder divides by zero.
            const bool edge = x % (w / 2) == 0 || y % (h / 2) == 0;
            // The lower half adds 2, the right half adds 1: (400, 100) gives 1, which is green.
            const int q = (y >= h / 2) * 2 + (x >= w / 2);
            const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
            for (int c = 0; c < 3; ++c) p[c] = edge ? 255 : bgr[q][c];
        }
    return b;
}

TEST(VideoWindowTest, TheFrameIsSampledOnceAtTheSizeItIsShown) {
    VideoWindow w;
    w.resize(160, 120);
    w.show();
    const DibBitmap b = Quarters(640, 480);
    const auto present = [&] {
        const uint64_t before = w.FramesShown();
        w.Sink()->PresentFrame(VideoFrame{b.View(), 0, 1});
        return PumpUntil([&] { return w.FramesShown() > before; });
    };
    ASSERT_TRUE(present());
    QImage img = w.CurrentImage();
    EXPECT_EQ(img.size(), QSize(160, 120));
    EXPECT_EQ(w.SourceSize(), QSize(640, 480));
    struct Probe {
        int x, y;
        QColor colour;
    };
    // Each picture pixel stands for 4 x 4 source pixels. Corner (0, 0) covers source 0 to 3 both
    // ways, white border included, so neither the block's first pixel nor its average would be
    // pure red; (40, 30) lies away from the border.
    for (const Probe p : {Probe{0, 0, Qt::red}, Probe{159, 0, Qt::green}, Probe{0, 119, Qt::blue},
                          Probe{159, 119, Qt::yellow}, Probe{40, 30, Qt::red}}) {
        EXPECT_EQ(img.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
        EXPECT_EQ(w.grab().toImage().pixelColor(p.x, p.y), p.colour) << "painted 1:1";
    }
    // A panel larger than the frame keeps the frame's own size.
    w.resize(800, 600);
    ASSERT_TRUE(present());
    EXPECT_EQ(w.CurrentImage().size(), QSize(640, 480));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Frames far faster than the display are all taken up by the GUI thread but
// painted at most once a repaint tick, all windows in the same tick; after
// a quiet spell, longer than a tick, the next frame still gets painted.
TEST(VideoWindowTest, RepaintsAreGroupedAtMostAtTheDisplayRate) {
    constexpr int kWindows = 4, kFast = 60;
    std::vector<std::unique_ptr<VideoWindow>> windows;
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (int i = 0; i < kWindows; ++i) {
        windows.push_back(std::make_unique<VideoWindow>());
        windows.back()->resize(80, 60);
        windows.back()->show();
        counters.push_back(std::make_unique<PaintCounter>());
        windows.back()->installEventFilter(counters.back().get());
    }
    ASSERT_TRUE(PumpUntil([&] { return counters[0]->paints > 0; }));  // the first exposure
    const int exposed = counters[0]->paints;
    const DibBitmap b = Quarters(640, 480);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::thread fast([&] {
        for (int n = 1; n <= kFast; ++n) {
            for (auto& w : windows) w->Sink()->PresentFrame(VideoFrame{b.View(), 0, uint64_t(n)});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // 500 frames a second
        }
        done = true;
    });
    const bool all = PumpUntil([&] {
        if (!done) return false;
        for (auto& w : windows)
            if (w->FramesShown() != kFast) return false;
        return true;
    });
    // Joined before the assertion: a failed ASSERT leaves the test, and destroying a thread that
    // is still joinable ends the whole process.
    fast.join();
    ASSERT_TRUE(all);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A missing screen counts as 60 Hz and faster ones are held to 60, a tick of about 16.7 ms. If
    // the frames took 150 ms, the limit below would be 9 + 3 = 12 paints for 60 frames.
    const double tick = 1000.0 / std::clamp(screen ? screen->refreshRate() : 60.0, 1.0, 60.0);
    for (int i = 0; i < kWindows; ++i) {
        const int paints = counters[static_cast<size_t>(i)]->paints - exposed;
        EXPECT_GE(paints, 1) << i;
        EXPECT_LE(paints, ms / tick + 3) << i << ": " << kFast << " frames in " << ms << " ms";
    }
    // Slow frames, each after the clock has had time to stop.
    for (uint64_t n = 1; n <= 3; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::thread t([&] { windows[2]->Sink()->PresentFrame(VideoFrame{b.View(), 0, n}); });
        t.join();
        ASSERT_TRUE(PumpUntil([&] { return windows[2]->FramesShown() == kFast + n; })) << n;
    }
    EXPECT_EQ(windows[0]->FramesShown(), static_cast<uint64_t>(kFast));
}

TEST(VideoWindowTest, LiveGraphReachesTheWindowAndOutlivesIt) {
    SyntheticScript s;
    s.fast = true;
    CaptureGraph g;
    g.SetSource(OpenSyntheticCamera(1, s));
    auto w = std::make_unique<VideoWindow>();
    w->resize(320, 240);
    w->show();
    g.SetPreview(w->Sink());
    ASSERT_EQ(g.Run(), 0);
    ASSERT_TRUE(PumpUntil([&] { return w->FramesShown() >= 3; }));
    EXPECT_EQ(w->CurrentImage().size(), QSize(320, 240));
    // The window goes first; the graph keeps handing frames to its sink.
    w.reset();
    // Read after the window is gone, so the further frames waited for prove that delivery goes on
    // without it.
    const uint64_t n = g.FramesDelivered();
    ASSERT_TRUE(test::WaitFor([&] { return g.FramesDelivered() > n + 5; }));
    // Runs whatever the late frames may have queued, so a call into the destroyed window could
    // show up here.
    QApplication::processEvents();
    g.ClearGraph();
}

TEST(VideoWindowTest, ClickOnceAndDoubleClickTogglesFullScreen) {
    VideoWindow w;
    w.resize(100, 80);
    w.show();
    int clicks = 0, doubles = 0;
    QObject::connect(&w, &VideoWindow::clicked, [&] { ++clicks; });
    QObject::connect(&w, &VideoWindow::doubleClicked, [&] { ++doubles; });
    Mouse(&w, QEvent::MouseButtonPress);
    Mouse(&w, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);
    // A double click: press, release, double-click, release.
    Mouse(&w, QEvent::MouseButtonPress);
    Mouse(&w, QEvent::MouseButtonRelease);
    Mouse(&w, QEvent::MouseButtonDblClick);
    Mouse(&w, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 2);  // one for the double click, not two
    EXPECT_EQ(doubles, 1);

    EXPECT_EQ(w.DisplayMode(), VideoWindow::Mode::Normal);
    w.StartFullScreen();
    EXPECT_TRUE(w.IsFullScreen());
    QWidget* outside = nullptr;
    // The full-screen view is a separate top-level widget with the window as its parent, and is
    // found by that link.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && top->isVisible() && top->parentWidget() == &w) outside = top;
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->windowState() & Qt::WindowFullScreen);
    Mouse(outside, QEvent::MouseButtonDblClick);  // the full-screen view reports it too
    EXPECT_EQ(doubles, 2);
    w.NormalPlayback();
    EXPECT_FALSE(w.IsFullScreen());
    // The view is hidden, not deleted, so the same pointer stays valid and desktop playback shows
    // it again.
    EXPECT_FALSE(outside->isVisible());
    w.StartDesktopPlayback();
    EXPECT_EQ(w.DisplayMode(), VideoWindow::Mode::Desktop);
    EXPECT_TRUE(outside->isVisible());
    w.NormalPlayback();
}

}  // namespace
}  // namespace wk
