#pragma once
// The live picture of one camera. The capture graph hands frames to the
// window's sink on its streaming thread; the sink keeps the latest one and
// marks the window for the next repaint tick on the GUI thread (one timer
// for all windows, at most at the display's rate), so the widget itself is
// only ever touched there. The picture is stretched over the whole widget. Full screen and
// desktop playback show the same picture in a top-level window of their own.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/capture/capture_graph.h"

namespace wk {

class VideoWindowSink;
class RepaintClock;

class VideoWindow : public QWidget {
    Q_OBJECT
  public:
    enum class Mode { Normal, FullScreen, Desktop };

    explicit VideoWindow(QWidget* parent = nullptr);
    ~VideoWindow() override;

    // Give this to CaptureGraph::SetPreview. It stays valid after the window
    // is gone (frames are then dropped).
    std::shared_ptr<FrameSink> Sink() const;

    void StartFullScreen();
    void StartDesktopPlayback();
    void NormalPlayback();
    Mode DisplayMode() const { return mode_; }
    bool IsFullScreen() const { return mode_ == Mode::FullScreen; }

    // The latest picture as shown, top row first (null before the first
    // frame): the frame sampled to the window's size, never larger.
    QImage CurrentImage() const;
    // The size of the frame it came from (empty before the first frame).
    QSize SourceSize() const;
    // Drops the picture; the window shows black until the next frame.
    void Clear();
    // Frames that reached the GUI thread (several may share one repaint tick).
    uint64_t FramesShown() const { return shown_; }

  signals:
    // A left click (not the second click of a double click).
    void clicked();
    void doubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    friend class VideoWindowSink;
    friend class OutsideVideoView;
    friend class RepaintClock;
    // Repaints when a frame came since the last call (the repaint tick).
    bool TakeFrames();
    void ShowOutside(Mode mode);
    void UpdateShownSizes();

    std::shared_ptr<VideoWindowSink> sink_;
    QPointer<QWidget> outside_;
    QPointer<RepaintClock> clock_;
    Mode mode_ = Mode::Normal;
    uint64_t shown_ = 0;
    bool swallowRelease_ = false;
};

}  // namespace wk
