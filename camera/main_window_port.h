#pragma once
// The main window as the camera area sees it: a port the camera area
// declares and the shell implements and installs (Form1). Lower areas
// include only this header and link nothing of the shell: Form1 and
// SetTrayIconState are inline, the rest are virtual calls. Every method runs
// on the GUI thread except SetTrayIconState, which may be called from any
// thread.
#include <QString>
#include <string>

class QLabel;
class QTimer;
class QWidget;

namespace wk {

class MainWindowApi {
  public:
    virtual ~MainWindowApi() = default;

    // The window itself: parent of the camera panel set.
    virtual QWidget* Window() = 0;

    // Switch the button column and the tray icon's mouse handling off / on.
    virtual void LockMainButtons() = 0;
    virtual void UnlockMainButtons() = 0;

    // The rounded wait panel; an empty text hides it. Blocks the GUI thread
    // for the rest of seconds (the panel is painted first).
    virtual void ShowInfoPanel(const QString& text, int seconds) = 0;
    void ShowInfoPanel(const char* utf8, int seconds) {
        ShowInfoPanel(QString::fromUtf8(utf8), seconds);
    }
    void ShowInfoPanel(const std::string& utf8, int seconds) {
        ShowInfoPanel(QString::fromStdString(utf8), seconds);
    }

    // The camera layout buttons: lock, rebuild the panel set for 1, 4, 9 or
    // 16 cameras in the camera area, unlock.
    virtual void dxfColorButtonx1Click() = 0;
    virtual void dxfColorButtonx4Click() = 0;
    virtual void dxfColorButtonx9Click() = 0;
    virtual void dxfColorButtonx16Click() = 0;
    // The button of a camera count (1, 4, 9, 16; other counts do nothing).
    virtual void ClickLayoutButton(int count) = 0;

    // The Internet and peer indicators, shown and filled by the panel set.
    virtual QLabel* ImageInternet() = 0;   // picture while online (hidden at creation)
    virtual QLabel* dxfLabelInt2() = 0;    // the no-connection label
    virtual QLabel* dxfLabelDXPlay() = 0;  // peer-link indicator (hidden at creation)
    virtual QTimer* TimerInternet() = 0;   // blinks ImageInternet while dialling

    // 0 grey, 1 red, 2 green; other states change nothing.
    virtual void TrayIconState(int state) = 0;
    // The tray icon's mouse handling (off while a modal step runs).
    virtual void SetTrayIconEnabled(bool enabled) = 0;
    virtual bool TrayIconEnabled() const = 0;
};

// The main window while it exists, else nullptr.
inline MainWindowApi* Form1 = nullptr;

// The tray icon's colour (see MainWindowApi::TrayIconState).
inline void SetTrayIconState(int state) {
    if (MainWindowApi* form = Form1) form->TrayIconState(state);
}

}  // namespace wk
