#pragma once
// The settings window. Its controls are the one working copy of the settings:
// the store reads the general values or one camera's values into them and
// saves them from them, also while the window is hidden, and a camera that
// goes live loads and applies its settings through them. It is created
// hidden at start-up and lives for the whole run.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "settings/controls.h"

class QScrollArea;

namespace wk {

extern int ConfigMode;    // 0 general, 1 camera
extern int ConfigCamera;  // camera whose values the controls hold (0-based)

// Index of the first page of ConfigMode: 0 general, 2 camera, 0 otherwise.
int FirstPageOfMode();

class TForm2 : public QDialog {
  public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QTabWidget* PageControlConfig;
    QPushButton *ButtonOK, *ButtonAnuluj, *ButtonApply;
    QLabel* PanelProgres;

    // General page.
    QWidget* TabSheetDP;
    WkRadioGroup* RadioGroupConnectMode;
    QGroupBox* GroupBoxModemAwaryjne;
    WkComboBox* ComboBoxDialUp;
    QLabel *LabelDialUp, *LabelModemDelay;
    WkSpinEdit* SpinEditModemDelay;
    WkRadioGroup* RadioGroupMode;
    QGroupBox *GroupBoxP2P, *GroupBoxP2PForward;
    WkSpinEdit *SpinEditHTTPPort, *SpinEditPortForward;
    QLabel *LabelHTTPPort, *LabelIPForward, *LabelPortForward;
    WkCheckBox* CheckBoxP2PForward;
    WkEdit* EditIPForward;
    WkCheckBox* CheckBoxAutoStart;

    // Information page.
    QWidget* TabSheet3;
    QLabel *ImageProduct, *Label12, *Label22, *LabelWersja, *LabelKodU, *LabelIP, *Label19,
        *Label14, *Label9;
    WkLinkLabel *LabelStronaWWW, *LabelAdresEmail;
    QGroupBox* GroupBoxWersjaNew;
    WkCheckBox* CheckBoxWersjaNew;
    QPushButton* ButtonWersjaNew;
    QLabel* LabelWersjaNew;

    // Camera page.
    QWidget* TabSheet1;
    WkCheckBox* CheckBoxActive;
    WkEdit* EditNazwaKam;
    QLabel *LabelNazwaKam, *Label6, *Label7, *LabelFps, *LabelKodek;
    QGroupBox *GroupBoxKam, *GroupBox1, *GroupBoxComp, *GroupBoxTV;
    WkComboBox *ComboBoxDev, *ComboBoxFormat, *ComboBoxCompr;
    WkSpinEdit *SpinEditFps, *SpinEditFPSwr;
    WkRadioGroup *RadioGroupZapis, *RadioGroupKomprMPEG4, *RadioGroupKompr;
    QLineEdit* LabeledEditFps;
    WkComboBox *ComboBoxTVWej, *ComboBoxTVFormat, *ComboBoxTVMode;
    WkSpinEdit* SpinEditTVKannal;
    QLabel *Label2, *Label4, *Label5, *Label26;
    QPlainTextEdit* MemoUwaga;

    // Motion detection page.
    QWidget* TabSheet2;
    WkRadioGroup* RadioGroupDR;

    // Notification page.
    QWidget* TabSheetPow;
    WkEdit* EditPowiadTekst;
    QLabel* LabelPowiadTekst;
    QGroupBox *GroupBox4, *GroupBox5, *GroupBoxSMSTyp, *GroupBox6;
    WkCheckBox *CheckBoxEmail, *CheckBoxSMS, *CheckBoxMMS, *CheckBoxFTP, *CheckBoxGlos,
        *CheckBoxBeep;
    WkEdit *EditEmail, *EditSMS, *EditMMS;
    QLabel *LabelEmail, *LabelSMS, *LabelMMS;
    QRadioButton *RadioButtonSMSTyp0, *RadioButtonSMSTyp1, *RadioButtonSMSTyp2;

    // WWW and WAP pages.
    QWidget *TabSheetWWW, *TabSheetWAP;
    WkCheckBox *CheckBoxZezwWWW, *CheckBoxZezwWAP;
    WkRadioGroup *RadioGroupFpsFtpWWW, *RadioGroupFpsFtpWAP;
    WkSpinEdit *SpinEditFPSftpWWW, *SpinEditFPSftp_WWW, *SpinEditFPSftpWAP, *SpinEditFPSftp_WAP;
    QGroupBox *GroupBoxDIM, *GroupBoxWAPver;
    WkSpinEdit *SpinEditWAP_x, *SpinEditWAP_y;
    WkCheckBox *CheckBoxWAP1, *CheckBoxWAP121, *CheckBoxWAP2;
    WkRadioGroup *RadioGroupWAP121, *RadioGroupWAP2;

    // Server pages.
    QWidget *TabSheetFTP, *TabSheetSMTP, *TabSheetBramkaSMS, *TabSheetFTPAVI;
    QGroupBox *GroupBoxFTP, *GroupBoxSMTP, *GroupBoxSMTPAutent, *GroupBoxBramkaSMS, *GroupBoxFTPAVI;
    WkEdit *EditFTPHost, *EditFTPUser, *EditFTPPassword, *EditKatWWW;
    WkSpinEdit *SpinEditFTPPort, *SpinEditSMTPPort, *SpinEditFTPPortAVI;
    QLabel *Label8, *Label15, *Label16, *Label1, *Label17, *LabelSerwerWWW;
    WkEdit *EditSMTPHost, *EditSMTPUser, *EditSMTPPassword;
    WkCheckBox* CheckBoxSMTPAutent;
    QLabel *Label11, *Label13, *LabelSMTPUser, *LabelSMTPPassword;
    WkComboBox* ComboBoxSMSBramka;
    QLabel *LabelBramkaSMS, *LabelSMSUser, *LabelSMSPass, *Label28, *Label27;
    WkEdit *EditSMSUser, *EditSMSPass, *EditSMSAPI_id;
    WkLinkLabel* LabelSMSGateway;
    QPlainTextEdit* MemoSMSGateway;
    WkEdit *EditFTPHostAVI, *EditFTPUserAVI, *EditFTPPasswordAVI, *EditKatAVI;
    QLabel *Label18, *Label21, *Label23, *Label25, *Label24;

    // Handlers of the controls; the store also calls them after it has
    // loaded the value they depend on.
    void CheckBoxActiveClick();
    void RadioGroupZapisClick();
    void RadioGroupKomprClick();
    void ComboBoxDevChange();
    void ComboBoxTVWejChange();
    void CheckBoxEmailClick();
    void CheckBoxSMSClick();
    void CheckBoxMMSClick();
    void CheckBoxZezwWWWClick() {}
    void CheckBoxZezwWAPClick() {}
    void RadioGroupFpsFtpWWWClick() {}
    void RadioGroupFpsFtpWAPClick() {}
    void CheckBoxWAP1Click();
    void CheckBoxWAP121Click();
    void CheckBoxWAP2Click();
    void CheckBoxSMTPAutentClick();
    void ComboBoxSMSBramkaChange();
    void RadioGroupConnectModeClick();
    void RadioGroupModeClick();
    void CheckBoxP2PForwardClick();
    void LabelStronaWWWClick();
    void LabelAdresEmailClick();
    void LabelSMSGatewayClick();

    // Window handlers.
    void FormActivate();
    void ButtonOKClick();
    void ButtonApplyClick();
    void PanelProgresResize();
    void ButtonWersjaNewClick();
    // The settings window's own texts in the current language; 0, or -1
    // when it stopped part-way.
    int SetConfigFormTexts();

    // True while OK or Apply runs: the window refuses to close.
    bool Busy() const { return !PanelProgres->isHidden(); }
    // Runs OK's or Apply's work with the window locked; the result of the apply.
    int RunApply();

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Fits the window inside the main window's screen, centred on it.
    void FitToScreen();
    static constexpr QSize kDesignSize{870, 566};
    QScrollArea* scroll_ = nullptr;
    void BuildGeneralPage();
    void BuildInfoPage();
    void BuildCameraPage();
    void BuildDetectionPage();
    void BuildNotifyPage();
    void BuildSharingPages();
    void BuildServerPages();
    void BuildGatewayPage();
    void BindHandlers();
    void FormCreate();
};

// The single window; created by CreateForm2 (at start-up, or by the first
// settings call that needs it) and freed by DestroyForm2. The parent, given
// at start-up, is the main window the dialog stays above.
extern TForm2* Form2;
TForm2& CreateForm2(QWidget* parent = nullptr);
void DestroyForm2();

}  // namespace wk
