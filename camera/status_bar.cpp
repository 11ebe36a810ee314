#include "camera/status_bar.h"

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <numeric>

#include "app/core/locks.h"

namespace wk {

namespace {

// The least a panel keeps before the next one in the shrinking order gives
// way: the spare panel first, then the publishing states, then the state
// text; the camera label and the motion mark last.
constexpr std::array<int, CameraStatusBar::kPanels> kMinWidths{60, 50, 16, 20, 20, 0};

}  // namespace

std::array<int, CameraStatusBar::kPanels> FitStatusWidths(int barWidth) {
    std::array<int, CameraStatusBar::kPanels> w = CameraStatusBar::kWidths;
    barWidth = std::max(barWidth, 0);
    int total = std::accumulate(w.begin(), w.end(), 0);
    if (barWidth >= total) return w;
    // Takes from panels, in turn, what they can give down to their minimum.
    auto give = [&](std::initializer_list<int> panels) {
        for (int i : panels) {
            const size_t k = static_cast<size_t>(i);
            const int cut = std::min(total - barWidth, w[k] - kMinWidths[k]);
            if (cut <= 0) continue;
            w[k] -= cut;
            total -= cut;
        }
    };
    give({5});
    // The two publishing panels shrink together.
    if (total > barWidth) {
        const int room = barWidth - (total - w[3] - w[4]);
        const int third = std::max(room / 2, kMinWidths[3]);
        const int fourth = std::max(room - third, kMinWidths[4]);
        total += third + fourth - w[3] - w[4];
        w[3] = third;
        w[4] = fourth;
    }
    give({1});
    if (total > barWidth) {
        // Narrower than every minimum: all shrink in proportion.
        const int rest = total;
        int used = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            w[k] = w[k] * barWidth / rest;
            used += w[k];
        }
        w[1] += barWidth - used;
    }
    return w;
}

CameraStatusBar::CameraStatusBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Small enough for " Kamera 16" in the 60 px of its panel.
    QFont f = font();
    f.setPixelSize(10);
    setFont(f);
}

void CameraStatusBar::SetText(int panel, const std::string& text) {
    if (panel < 0 || panel >= kPanels) return;
    try {
        std::lock_guard lock(SysLock);
        if (texts_[static_cast<size_t>(panel)] == text) return;
        texts_[static_cast<size_t>(panel)] = text;
    } catch (...) {
        return;
    }
    // One repaint at a time is enough: it draws whatever is stored then.
    if (repaintQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintQueued_ = false;
            ++repaints_;
            update();
        },
        Qt::QueuedConnection);
}

std::string CameraStatusBar::Text(int panel) const {
    if (panel < 0 || panel >= kPanels) return {};
    std::lock_guard lock(SysLock);
    return texts_[static_cast<size_t>(panel)];
}

void CameraStatusBar::FitPanels() {
    widths_ = FitStatusWidths(width());
    update();
}

int CameraStatusBar::PanelLeft(int panel) const {
    int left = 0;
    for (int i = 0; i < panel && i < kPanels; ++i) left += widths_[static_cast<size_t>(i)];
    return left;
}

void CameraStatusBar::resizeEvent(QResizeEvent*) {
    widths_ = FitStatusWidths(width());
}

void CameraStatusBar::StatusBarDrawPanel(QPainter& p, int panel, const QRect& rect) {
    try {
        std::lock_guard lock(SysLock);
        const bool motion = texts_[static_cast<size_t>(panel)] == "R";
        p.fillRect(rect, motion ? QColor(0, 128, 0) : palette().color(QPalette::Button));
    } catch (...) {
    }
}

void CameraStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    std::array<std::string, kPanels> texts;
    {
        std::lock_guard lock(SysLock);
        texts = texts_;
    }
    int left = 0;
    for (int i = 0; i < kPanels; ++i) {
        // The last panel reaches to the end of the bar.
        const int w =
            i == kPanels - 1 ? std::max(width() - left, 0) : widths_[static_cast<size_t>(i)];
        const QRect r(left, 0, w, height());
        left += w;
        if (w <= 0) continue;
        const QRect inner = r.adjusted(1, 2, -1, -1);
        if (i == 2) {
            StatusBarDrawPanel(p, i, inner);
        } else {
            p.setPen(pal.color(QPalette::ButtonText));
            const int align =
                (i == 3 || i == 4) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
            p.drawText(inner, align, QString::fromStdString(texts[static_cast<size_t>(i)]));
        }
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 1, -1, -1));
    }
}

}  // namespace wk
