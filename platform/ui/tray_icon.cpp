/*
 * Wraps the system tray icon and moves a window between the screen and the tray. visible_ records
 * what Show and Hide asked for; MinimiseToTray combines it with a live check for a tray before it
 * hides the window. Activations reported by Qt pass through Activate, which forwards double clicks
 * as DoubleClicked while enabled.
 */
#include "platform/ui/tray_icon.h"

#include <QWidget>

#include "platform/ui/ui_trace.h"

namespace wk {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
}

bool TrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetIcon(const QIcon& icon) {
    icon_.setIcon(icon);
}

void TrayIcon::Show() {
    visible_ = true;
    icon_.show();
}

void TrayIcon::Hide() {
    visible_ = false;
    icon_.hide();
}

void TrayIcon::MinimiseToTray(QWidget* window) {
    if (!window) return;
    if (Available() && visible_) {
        window->hide();
        UiTrace(QStringLiteral("tray"), QStringLiteral("hidden"));
    } else {
        window->showMinimized();
        UiTrace(QStringLiteral("tray"), QStringLiteral("minimised"));
    }
}

void TrayIcon::RestoreWindow(QWidget* window) {
    if (!window) return;
    // Clears the minimised bit alone, so a maximised window comes back maximised.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    UiTrace(QStringLiteral("tray"), QStringLiteral("restored"));
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
    if (!enabled_) return;
    if (reason == QSystemTrayIcon::DoubleClick) emit DoubleClicked();
}

}  // namespace wk
