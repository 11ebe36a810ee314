#include "platform/capture/video_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace wk {

// One GUI-thread timer, at most at the display's rate, repaints every window
// that got a frame since its last tick, so many cameras cost one grouped
// repaint a tick rather than one queued event and one paint per frame each.
// It runs only while frames come: a tick that finds none stops it, and the
// next frame starts it again.
class RepaintClock : public QObject {
  public:
    // GUI thread.
    static RepaintClock* Instance() {
        static QPointer<RepaintClock> clock;
        if (!clock) clock = new RepaintClock(QCoreApplication::instance());
        return clock;
    }
    void Add(VideoWindow* w) { windows_.push_back(w); }
    void Remove(VideoWindow* w) { std::erase(windows_, w); }

    // Any thread: a window has a new frame.
    static void Wake() {
        if (armed_.exchange(true)) return;
        std::lock_guard lock(live_);
        if (current_)
            QMetaObject::invokeMethod(
                current_, [c = current_] { c->Start(); }, Qt::QueuedConnection);
        else
            armed_ = false;
    }

  private:
    explicit RepaintClock(QObject* parent) : QObject(parent) {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        std::lock_guard lock(live_);
        current_ = this;
    }
    ~RepaintClock() override {
        std::lock_guard lock(live_);
        if (current_ == this) current_ = nullptr;
    }

    void Start() {
        if (timer_.isActive()) return;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double hz = screen ? std::clamp(screen->refreshRate(), 1.0, 60.0) : 60.0;
        timer_.start(static_cast<int>(std::ceil(1000.0 / hz)));
        Tick();
    }

    bool Repaint() {
        bool any = false;
        for (VideoWindow* w : windows_) any = w->TakeFrames() || any;
        return any;
    }

    void Tick() {
        if (Repaint()) return;
        timer_.stop();
        armed_ = false;
        // A frame that came after the pass but saw the clock still armed.
        if (Repaint() && !armed_.exchange(true)) Start();
    }

    QTimer timer_;
    std::vector<VideoWindow*> windows_;
    static inline std::atomic<bool> armed_{false};
    static inline std::mutex live_;
    static inline RepaintClock* current_ = nullptr;
};

class VideoWindowSink : public FrameSink {
  public:
    explicit VideoWindowSink(VideoWindow* w) : window_(w) {}

    // The frame is sampled once, straight into a picture of the size it is
    // shown at (never larger than the frame), so painting is a 1:1 blit and
    // no whole frame is converted for a small panel.
    void PresentFrame(const VideoFrame& f) override {
        const DibView& b = f.bitmap;
        if (b.Empty()) return;
        const QSize want = Target();
        const int tw = want.width() > 0 ? std::min(want.width(), b.width) : b.width;
        const int th = want.height() > 0 ? std::min(want.height(), b.height) : b.height;
        std::lock_guard lock(mutex_);
        source_ = QSize(b.width, b.height);
        if (image_.width() != tw || image_.height() != th)
            image_ = QImage(tw, th, QImage::Format_RGB32);
        if (image_.isNull()) return;
        if (columns_.size() != static_cast<size_t>(tw) || columnsFor_ != b.width) {
            // Each target pixel takes the source pixel at its centre.
            columns_.resize(static_cast<size_t>(tw));
            for (int x = 0; x < tw; ++x)
                columns_[static_cast<size_t>(x)] =
                    3 * static_cast<int>((2LL * x + 1) * b.width / (2LL * tw));
            columnsFor_ = b.width;
        }
        // Kept in the backing store's own format. The picture is never
        // shared with another thread (painting happens under the lock), so
        // nothing detaches here.
        // Blue, green, red in memory are 0xffRRGGBB read as one little-endian
        // word with its top byte set; the row's last pixel is read by bytes,
        // as its word would reach past the frame's last row.
        static_assert(std::endian::native == std::endian::little);
        for (int y = 0; y < th; ++y) {
            const uint8_t* src =
                b.ScanLine(static_cast<int32_t>((2LL * y + 1) * b.height / (2LL * th)));
            auto* dst = reinterpret_cast<QRgb*>(image_.scanLine(y));
            const int* column = columns_.data();
            for (int x = 0; x + 1 < tw; ++x) {
                uint32_t word;
                std::memcpy(&word, src + column[x], sizeof word);
                dst[x] = word | 0xff000000u;
            }
            const uint8_t* p = src + column[tw - 1];
            dst[tw - 1] = qRgb(p[2], p[1], p[0]);
        }
        if (window_) {
            presented_.fetch_add(1);
            fresh_ = true;
            RepaintClock::Wake();
        }
    }

    // Where the picture is shown: the panel, and the full-screen or desktop
    // window while it is up (0x0 when not). GUI thread.
    void SetShownSizes(QSize panel, QSize outside) {
        const QSize larger =
            outside.width() * outside.height() > panel.width() * panel.height() ? outside : panel;
        target_ = Pack(larger);
    }

    QImage Latest() const {
        std::lock_guard lock(mutex_);
        return image_.copy();
    }
    QSize Source() const {
        std::lock_guard lock(mutex_);
        return image_.isNull() ? QSize() : source_;
    }

    void Paint(QWidget* w) const {
        QPainter p(w);
        std::lock_guard lock(mutex_);
        if (image_.isNull())
            p.fillRect(w->rect(), Qt::black);
        else if (image_.size() == w->size())
            p.drawImage(QPoint(0, 0), image_);
        else
            p.drawImage(w->rect(), image_);
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        image_ = QImage();
    }

    void Detach() {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

    // The frames presented since the last call, if any (GUI thread).
    uint64_t TakeFresh() {
        if (!fresh_.exchange(false)) return 0;
        const uint64_t now = presented_.load();
        const uint64_t n = now - taken_;
        taken_ = now;
        return n;
    }

  private:
    static uint32_t Pack(QSize s) {
        return static_cast<uint32_t>(std::clamp(s.width(), 0, 0xffff)) << 16 |
               static_cast<uint32_t>(std::clamp(s.height(), 0, 0xffff));
    }
    QSize Target() const {
        const uint32_t v = target_.load();
        return QSize(static_cast<int>(v >> 16), static_cast<int>(v & 0xffff));
    }

    mutable std::mutex mutex_;
    VideoWindow* window_;
    QImage image_;
    QSize source_;
    std::vector<int> columns_;  // byte offset of each target column's source pixel
    int columnsFor_ = 0;        // the source width columns_ was made for
    std::atomic<uint32_t> target_{0};
    std::atomic<uint64_t> presented_{0};
    std::atomic<bool> fresh_{false};
    uint64_t taken_ = 0;  // presented_ at the last TakeFresh
};

// The top-level window of full-screen and desktop playback.
class OutsideVideoView : public QWidget {
  public:
    explicit OutsideVideoView(VideoWindow* owner) : QWidget(owner, Qt::Window), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::BlankCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override { owner_->sink_->Paint(this); }
    void resizeEvent(QResizeEvent*) override { owner_->UpdateShownSizes(); }
    void showEvent(QShowEvent*) override { owner_->UpdateShownSizes(); }
    void hideEvent(QHideEvent*) override { owner_->UpdateShownSizes(); }
    void mouseDoubleClickEvent(QMouseEvent*) override { emit owner_->doubleClicked(); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            owner_->NormalPlayback();
        else
            QWidget::keyPressEvent(e);
    }

  private:
    VideoWindow* owner_;
};

VideoWindow::VideoWindow(QWidget* parent)
    : QWidget(parent), sink_(std::make_shared<VideoWindowSink>(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateShownSizes();
    if (RepaintClock* c = RepaintClock::Instance()) {
        c->Add(this);
        clock_ = c;
    }
}

VideoWindow::~VideoWindow() {
    sink_->Detach();
    if (RepaintClock* c = clock_.data()) c->Remove(this);
}

std::shared_ptr<FrameSink> VideoWindow::Sink() const {
    return sink_;
}

QImage VideoWindow::CurrentImage() const {
    return sink_->Latest();
}

QSize VideoWindow::SourceSize() const {
    return sink_->Source();
}

void VideoWindow::UpdateShownSizes() {
    const QWidget* o = outside_.data();
    sink_->SetShownSizes(size(), o && o->isVisible() ? o->size() : QSize());
}

void VideoWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    UpdateShownSizes();
}

void VideoWindow::Clear() {
    sink_->Clear();
    update();
    if (outside_) outside_->update();
}

bool VideoWindow::TakeFrames() {
    const uint64_t n = sink_->TakeFresh();
    if (n == 0) return false;
    shown_ += n;
    update();
    if (QWidget* o = outside_.data(); o && o->isVisible()) o->update();
    return true;
}

void VideoWindow::ShowOutside(Mode mode) {
    if (!outside_) outside_ = new OutsideVideoView(this);
    mode_ = mode;
    // The task list shows the program's title, not the binary's name.
    outside_->setWindowTitle(window()->windowTitle());
    if (mode == Mode::FullScreen) {
        outside_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        outside_->showFullScreen();
    } else {
        outside_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint |
                                 Qt::WindowStaysOnBottomHint);
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            outside_->setGeometry(s->geometry());
        outside_->show();
    }
    outside_->activateWindow();
    outside_->setFocus();
}

void VideoWindow::StartFullScreen() {
    ShowOutside(Mode::FullScreen);
}
void VideoWindow::StartDesktopPlayback() {
    ShowOutside(Mode::Desktop);
}

void VideoWindow::NormalPlayback() {
    mode_ = Mode::Normal;
    if (outside_) outside_->hide();
}

void VideoWindow::paintEvent(QPaintEvent*) {
    sink_->Paint(this);
}

void VideoWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    if (rect().contains(e->position().toPoint())) emit clicked();
}

void VideoWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
    swallowRelease_ = true;
    emit doubleClicked();
}

}  // namespace wk
