#pragma once
// The program's icon in the system tray. Its mouse handling can be switched
// off (then double clicks do nothing). Where no tray can show the icon, the
// window is minimised the ordinary way instead of being hidden, so it can
// always be brought back.
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QWidget;

namespace wk {

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    explicit TrayIcon(QObject* parent = nullptr);

    static bool Available();

    void SetIcon(const QIcon& icon);
    QIcon Icon() const { return icon_.icon(); }
    void SetHint(const QString& hint) { icon_.setToolTip(hint); }
    QString Hint() const { return icon_.toolTip(); }
    void Show();
    void Hide();
    bool IsVisible() const { return visible_; }

    // The mouse handling of the icon.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    // Hides the window and its taskbar button; it then lives in the tray.
    // Without a tray: an ordinary minimise.
    void MinimiseToTray(QWidget* window);
    // Back in its normal state, visible and in front.
    static void RestoreWindow(QWidget* window);

    // What a click of the given kind on the icon does (tests call it too).
    void Activate(QSystemTrayIcon::ActivationReason reason);

  signals:
    void DoubleClicked();

  private:
    QSystemTrayIcon icon_;
    bool enabled_ = true;
    bool visible_ = false;
};

}  // namespace wk
