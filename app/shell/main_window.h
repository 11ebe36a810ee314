#pragma once
// The main window TForm1: a frameless window of 800 x 600 or 1024 x 768
// shaped and painted by its skin, with the button column, the clock, the
// Internet indicator, the wait panel and the tray icon. Its life cycle:
// FormCreate (in the constructor), FormActivate (once, on first activation),
// FormCloseQuery and FormClose (on close).
#include <QIcon>
#include <QWidget>
#include <memory>
#include <string>

#include "camera/main_window_port.h"

class QAction;
class QLabel;
class QTimer;

namespace wk {

class ColorButton;
class RoundPanel;
class SessionEndWatcher;
class ShapedSkin;
class TFormChangePassword;
class TFormLogin;
class TrayIcon;

class TForm1 : public QWidget, public MainWindowApi {
    Q_OBJECT

  public:
    // exeDir: the folder of the program's own file.
    explicit TForm1(const std::string& exeDir);
    ~TForm1() override;

    // The start-up sequence; runs once, on the first activation.
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    // The orderly end without the confirmation login: SIGTERM, end of the
    // desktop session. Modal windows are cancelled first.
    void EndSession();
    // FormClose has run (or the start was refused and nothing runs).
    bool Closed() const { return closed_; }

    // MainWindowApi
    QWidget* Window() override { return this; }
    void LockMainButtons() override;
    void UnlockMainButtons() override;
    using MainWindowApi::ShowInfoPanel;
    void ShowInfoPanel(const QString& text, int seconds) override;
    void dxfColorButtonx1Click() override { ClickLayoutButton(1); }
    void dxfColorButtonx4Click() override { ClickLayoutButton(4); }
    void dxfColorButtonx9Click() override { ClickLayoutButton(9); }
    void dxfColorButtonx16Click() override { ClickLayoutButton(16); }
    void ClickLayoutButton(int count) override;
    QLabel* ImageInternet() override { return imageInternet_; }
    QLabel* dxfLabelInt2() override { return labelInt2_; }
    QLabel* dxfLabelDXPlay() override { return labelDXPlay_; }
    QTimer* TimerInternet() override { return timerInternet_; }
    void TrayIconState(int state) override;
    void SetTrayIconEnabled(bool enabled) override;
    bool TrayIconEnabled() const override;

    // 1 = 800 x 600, 2 = 1024 x 768.
    void SetDesignVer2_0(int design);
    int Design() const { return design_; }

    void dxfColorButtonAdminClick();
    void dxfColorButtonMinClick();
    void dxfColorButtonCloseClick();
    void TimerClockTimer();
    void TimerInternetTimer();
    void ActionInternetChangedExecute();
    void CoolTrayIcon1DblClick();
    void PanelInfoResize();

    // Components, named as in the window's layout.
    ShapedSkin* dxfShapedForm800x600;
    ShapedSkin* dxfShapedForm1024x768;
    ShapedSkin* dxfShapedForm800x600_;
    ShapedSkin* dxfShapedForm1024x768_;
    ShapedSkin* dxfShapedForm800x600Time;
    ShapedSkin* dxfShapedForm1024x768Time;
    QLabel* dxfLabelTytul;
    ColorButton* dxfColorButtonx1;
    ColorButton* dxfColorButtonx4;
    ColorButton* dxfColorButtonx9;
    ColorButton* dxfColorButtonx16;
    ColorButton* dxfColorButtonAdmin;
    ColorButton* dxfColorButtonMin;
    ColorButton* dxfColorButtonClose;
    QLabel* LabelTime;
    QLabel* LabelTimeS;
    QTimer* TimerClock;
    QLabel* dxfLabelInt1;
    RoundPanel* PanelInfo;
    QAction* ActionInternetChanged;
    TrayIcon* CoolTrayIcon1;
    QIcon ImageListGray, ImageListRed, ImageListGreen;
    int TrayState() const { return trayState_; }

    // The login windows, created by the start-up sequence.
    TFormLogin* FormLogin() const { return formLogin_.get(); }
    TFormChangePassword* FormChangePassword() const { return formChangePassword_.get(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CreateComponents();
    void FormCreate(const std::string& exeDir);
    void PlaceControls();
    void QueueActivate();
    void CancelModalWindows();
    void OnAboutToQuit();

    QLabel* imageInternet_;
    QLabel* labelInt2_;
    QLabel* labelDXPlay_;
    QTimer* timerInternet_;
    std::unique_ptr<TFormLogin> formLogin_;
    std::unique_ptr<TFormChangePassword> formChangePassword_;
    SessionEndWatcher* sessionEnd_ = nullptr;
    int design_ = 0;
    int trayState_ = -1;
    int buttonLocks_ = 0;  // nested locks: the column opens at the last unlock
    bool refused_ = false;
    bool sessionEnding_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

// Puts the window's texts on it (captions, hints, tray hint, title).
// 0 done, -1 when it stopped early.
int SetMainFormTexts(TForm1& form);

// Shades the title strip: every pixel of exactly RGB (128, 128, 128) outside
// row 0 and column 0 becomes grey x * 80 / width + 50.
void ShadeTitleStrip(QImage& picture);

}  // namespace wk
