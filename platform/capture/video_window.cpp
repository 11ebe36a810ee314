#include "platform/capture/video_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <mutex>

namespace wk {

class VideoWindowSink : public FrameSink {
  public:
    explicit VideoWindowSink(VideoWindow* w) : window_(w) {}

    void PresentFrame(const VideoFrame& f) override {
        const DibView& b = f.bitmap;
        if (b.Empty()) return;
        std::lock_guard lock(mutex_);
        if (image_.width() != b.width || image_.height() != b.height)
            image_ = QImage(b.width, b.height, QImage::Format_RGB32);
        if (image_.isNull()) return;
        // Kept in the backing store's own format, so painting is a plain
        // blit with no conversion. The picture is never shared with another
        // thread (painting happens under the lock), so nothing detaches here.
        for (int32_t y = 0; y < b.height; ++y) {
            const uint8_t* src = b.ScanLine(y);
            auto* dst = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int32_t x = 0; x < b.width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
        }
        if (window_ && !pending_.exchange(true)) {
            VideoWindow* w = window_;
            // Queued to the window: dropped by Qt if the window is deleted first.
            QMetaObject::invokeMethod(
                w, [w] { w->OnFrameArrived(); }, Qt::QueuedConnection);
        }
    }

    QImage Latest() const {
        std::lock_guard lock(mutex_);
        return image_.copy();
    }

    void Paint(QWidget* w) const {
        QPainter p(w);
        std::lock_guard lock(mutex_);
        if (image_.isNull())
            p.fillRect(w->rect(), Qt::black);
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

    void Arrived() { pending_ = false; }

  private:
    mutable std::mutex mutex_;
    VideoWindow* window_;
    QImage image_;
    std::atomic<bool> pending_{false};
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
}

VideoWindow::~VideoWindow() {
    sink_->Detach();
}

std::shared_ptr<FrameSink> VideoWindow::Sink() const {
    return sink_;
}

QImage VideoWindow::CurrentImage() const {
    return sink_->Latest();
}

void VideoWindow::Clear() {
    sink_->Clear();
    update();
    if (outside_) outside_->update();
}

void VideoWindow::OnFrameArrived() {
    sink_->Arrived();
    ++shown_;
    update();
    if (QWidget* o = outside_.data(); o && o->isVisible()) o->update();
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
