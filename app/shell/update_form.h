#pragma once
// TForm3, the update window: the offer of a newer version, the download
// with its progress bar, and the result, after which the verified
// installer is started. One instance, Form3, made at start-up and reused.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "notify/update_download.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace wk {

class TForm3 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;  // stops and waits for a running download

    // The offer of NewVersionText, modal; only while online.
    void ShowNewVersion();
    // Starts the download thread: 0, or -1 when one runs already or it
    // could not be started.
    int StartDownload(const std::string& host, const std::string& remotePath,
                      const std::string& localFile);
    // The result; on success the installer is verified and started.
    void DownloadFinished(const std::string& errorText);

    // The program ends (a signal, the session's end, the main window's
    // close): a running download is stopped and its file removed, and the
    // window closes without asking.
    void EndWithoutQuestion();

    void FormCreate();
    void Button1Click();
    void Button2Click() { close(); }
    void Button3Click() { close(); }
    // The HTTP client's work events, on the download thread.
    void HTTPWorkBegin(int64_t length);
    void HTTPWork(int64_t received);
    void HTTPWorkEnd() {}
    // The download thread's end, on the GUI thread.
    void ThreadTerminate(THTTP_GetFileThread* thread);

    QLabel* Label5;
    QLabel* Label6;
    QProgressBar* dxfProgressBar1;
    UpdateHttpClient IdHTTP1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

    // The running program's file, renamed before the installer starts
    // (tests point it at a file of their own).
    std::function<std::string()> ProgramFile;

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void showEvent(QShowEvent* event) override;    // traced for tests from outside
    void reject() override;                        // Esc asks as a close does

  private:
    void ShowProgress();  // on the GUI thread
    void ShowFailure(const QString& errorText);

    // Handed over from the download thread under DownloadLock.
    int64_t workMax_ = 0;
    int64_t workPos_ = 0;
    bool progressQueued_ = false;
    bool ending_ = false;             // EndWithoutQuestion was called
    QPointer<QMessageBox> question_;  // "terminate downloading?" while it is up
};

// The update window, made by CreateUpdateForm at start-up.
extern TForm3* Form3;
void CreateUpdateForm(QWidget* parent);
void DestroyUpdateForm();

// Form3's caption.
int SetDownloadFormTexts(TForm3& form);

}  // namespace wk
