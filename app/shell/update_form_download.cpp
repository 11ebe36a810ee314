// The update window's download: its start, the progress hand-over from the
// download thread, and the result with the verified installer's start.
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <climits>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/texts.h"
#include "app/core/waits.h"
#include "app/shell/update_form.h"
#include "notify/update_check.h"
#include "notify/update_install.h"

namespace wk {

namespace {
// Carries an accepted offer through download, check and installer start. Button1Click prepares the
// address and StartDownload runs the transfer on its own thread, whose progress is stored under
// DownloadLock and drawn by ShowProgress on the GUI thread. ThreadTerminate passes the outcome to
// DownloadFinished, which also receives failures from before the thread started. An empty error
// text means success throughout, so a failure must always bring some text.
QString T(int row) {
    return QString::fromUtf8(Txt(row));
}
}  // namespace

void TForm3::Button1Click() {
    // Set before the transfer starts: ShowProgress draws only in this state, and closeEvent asks
    // only in it.
    DownloadState = 2;
    Label5->move(12, 16);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label6->hide();
    Button1->hide();
    Button2->hide();
    Button3->show();
    dxfProgressBar1->show();
    Button3->setText(T(176));
    Label5->setText(T(174));
    // Draws the new layout at once, because the preparation below runs on this same thread.
    repaint();

    std::string host, path, file, errorText;
    int rc = PrepareInstallerDownload(host, path, file, errorText);
    if (rc == 0) {
        rc = StartDownload(host, path, file);
        if (rc != 0) errorText = Txt(179);
    }
    // The fallback text matters: an empty one would make DownloadFinished treat the failure as a
    // finished download.
    if (rc != 0) DownloadFinished(errorText.empty() ? std::string(Txt(179)) : errorText);
}

int TForm3::StartDownload(const std::string& host, const std::string& remotePath,
                          const std::string& localFile) {
    if (DownloadRunning) return -1;
    try {
        DownloadThread.reset();  // the previous one has ended; wait for it
        // The client is reused, and closing the window during an earlier transfer has disconnected
        // it.
        IdHTTP1.Reconnect();
        IdHTTP1.Host = host;
        IdHTTP1.OnWorkBegin = [this](int64_t length) { HTTPWorkBegin(length); };
        IdHTTP1.OnWork = [this](int64_t received) { HTTPWork(received); };
        IdHTTP1.OnWorkEnd = [this] { HTTPWorkEnd(); };
        {
            // Clears the counts of the previous download before the new thread can report.
            std::lock_guard lock(DownloadLock);
            workMax_ = 0;
            workPos_ = 0;
        }
        auto thread = std::make_unique<THTTP_GetFileThread>(IdHTTP1);
        thread->FileName = localFile;
        thread->RemotePath = remotePath;
        thread->OnTerminate = [this](THTTP_GetFileThread* t) { ThreadTerminate(t); };
        DownloadThread = std::move(thread);
        DownloadRunning = true;
        if (!DownloadThread->Start(this)) {
            // Nothing runs: the flag must not stay set.
            DownloadThread.reset();
            DownloadRunning = false;
            return -1;
        }
        return 0;
    } catch (...) {
        // Leaves the same state as a failed start, so the user can try again.
        DownloadThread.reset();
        DownloadRunning = false;
        return -1;
    }
}

void TForm3::HTTPWorkBegin(int64_t length) {
    std::lock_guard lock(DownloadLock);
    workMax_ = length;
    workPos_ = 0;
    if (!progressQueued_) {
        progressQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ShowProgress(); }, Qt::QueuedConnection);
    }
}

void TForm3::HTTPWork(int64_t received) {
    std::lock_guard lock(DownloadLock);
    workPos_ = received;
    // At most one ShowProgress waits in the queue. If 10000, 20000 and 30000 bytes are reported
    // before it runs, it draws once, with 30000.
    if (!progressQueued_) {
        progressQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ShowProgress(); }, Qt::QueuedConnection);
    }
}

void TForm3::ShowProgress() {
    int64_t max = 0, pos = 0;
    {
        std::lock_guard lock(DownloadLock);
        max = workMax_;
        pos = workPos_;
        // Cleared under the same lock as the copies, so a later report queues a new call and is
        // not lost.
        progressQueued_ = false;
    }
    // A call still queued when the result is shown must not touch the bar.
    if (DownloadState != 2) return;
    if (max <= 0) {
        // No length: the bar runs as a busy indicator.
        dxfProgressBar1->setRange(0, 0);
        return;
    }
    // Lengths beyond the bar's range are shown in larger steps.
    int shift = 0;
    while ((max >> shift) > INT_MAX) ++shift;
    // A length of 3000000000 exceeds INT_MAX, so shift becomes 1 and the range ends at 1500000000.
    dxfProgressBar1->setRange(0, static_cast<int>(max >> shift));
    // Limits the position to the announced length, then shifts it by the same amount.
    dxfProgressBar1->setValue(static_cast<int>(std::min(pos, max) >> shift));
}

void TForm3::ThreadTerminate(THTTP_GetFileThread* thread) {
    thread->Join();  // it has handed over its end; what it wrote is ours now
    {
        std::lock_guard lock(DownloadLock);
        DownloadFinished(thread->ErrorText);
    }
    // Cleared last, so StartDownload returns -1 while the result is still being handled.
    DownloadRunning = false;
}

void TForm3::ShowFailure(const QString& errorText) {
    Label5->setText(T(178));
    Label6->setText(errorText);
    Button3->setText("OK");
}

void TForm3::DownloadFinished(const std::string& errorText) {
    try {
        DownloadState = 3;
        // A question to stop what has already ended is moot.
        if (QMessageBox* box = question_.data()) box->reject();
        Label6->move(12, 42);
        Label6->show();
        dxfProgressBar1->hide();
        if (!errorText.empty()) {
            ShowFailure(QString::fromStdString(errorText));
            return;
        }
        std::string why;
        if (!VerifyInstaller(InstallerFileName, &why)) {
            WriteLog(NowText() +
                     " Aktualizacja: pobrany plik nie jest podpisany kluczem producenta (" + why +
                     ")");
            ShowFailure(T(179));
            return;
        }
        Label5->setText(T(175));
        Label6->setText(T(177));
        Button3->setText("OK");
        DelayWithMessages(1000);
        const std::string version = UpdateEnv().fileVersion ? UpdateEnv().fileVersion() : "";
        const int rc = RenameAndStartInstaller(ProgramFile ? ProgramFile() : std::string(), version,
                                               InstallerFileName, ExeDir);
        if (rc != 0) {
            WriteLog(NowText() + " Aktualizacja: nie uruchomiono instalatora (" +
                     std::to_string(-rc) + ")");
            ShowFailure(T(179));
        }
    } catch (...) {
    }
}

}  // namespace wk
