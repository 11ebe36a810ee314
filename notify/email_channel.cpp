#include "notify/email_channel.h"

#include <mutex>

#include "app/core/log.h"
#include "app/core/texts.h"
#include "notify/alarm_line.h"
#include "notify/internet.h"
#include "notify/smtp_mail.h"
#include "platform/system/file_ops.h"
#include "settings/links.h"

namespace wk {
namespace {

constexpr int kRowSubject = 119;

SharedTimings<EmailTimings> g_timings;

struct EmailJob {
    SmtpServer server;
    MailMessage message;
    TInternet* internet = nullptr;
};

// The picture goes with the job, whichever way it ends.
struct PictureOwner {
    // An empty path means there is nothing left to delete.
    std::string path;
    ~PictureOwner() {
        if (!path.empty()) RemoveFile(path);
    }
};

void Log(const std::string& text, int kind) {
    WriteLog(NowText() + text + std::to_string(kind));
}

}  // namespace

EmailTimings GetEmailTimings() {
    return g_timings.Get();
}
void SetEmailTimings(const EmailTimings& timings) {
    g_timings.Set(timings);
}

TEmail_Send::TEmail_Send(int kind, int camIndex) : Kind(kind), CamIndex(camIndex) {}

TEmail_Send::~TEmail_Send() {
    // The job's lambda captures this, so the job has to be stopped before the channel's members
    // go.
    StopThread(GetEmailTimings().shutdownMs);
}

int TEmail_Send::Send(const std::string& text, const std::string& pictureFile) {
    if (Busy()) return -1;
    try {
        const CameraRecord* record = Cameras().Record(CamIndex);
        if (!record) return -1;
        if (record->SmtpPort < 1 || record->SmtpPort > 65535) return -1;
        const std::string subject = Txt(kRowSubject);
        const std::string bad = ValueWithControlChars(
            {{"SMTP host", &record->SmtpHost},
             {"Email adres", &record->EmailAddress},
             {"SMTP user", record->SmtpAuth ? &record->SmtpUser : nullptr},
             {"SMTP password", record->SmtpAuth ? &record->SmtpPassword : nullptr},
             {"Temat", &subject}});
        refusal_.Note(bad, NowText() + " Email: \"" + bad +
                               "\" zawiera znak sterujacy - nic nie wyslano " +
                               std::to_string(Kind));
        if (!bad.empty()) return -1;
        const EmailTimings timings = GetEmailTimings();
        EmailJob job;
        job.internet = SenderConnection();
        job.server = {record->SmtpHost,     record->SmtpPort,  record->SmtpAuth, record->SmtpUser,
                      record->SmtpPassword, timings.connectMs, timings.idleMs};
        job.message.to = SplitAddresses(record->EmailAddress);
        // The sender is one address: the first of the list.
        job.message.from = job.message.to.empty() ? record->EmailAddress : job.message.to.front();
        job.message.subject = subject;
        job.message.body = text;
        job.message.attachment = pictureFile;
        const int kind = Kind;
        const bool started = worker_.Start([this, kind, job = std::move(job)] {
            PictureOwner picture{job.message.attachment};
            try {
                TInternet* net = job.internet;
                if (!net || net->ConnectMode == 0) return;
                if (net->ConnectMode == 3) {
                    // The dial does not count against the job's time.
                    worker_.ClockStops();
                    net->Connect(&worker_.Cancelled());
                    worker_.ClockStarts();
                }
                if (!net->Online()) return;
                std::string error;
                switch (SendMail(job.server, job.message, worker_.Cancelled(), error)) {
                    case SmtpResult::ConnectFailed:
                        Log(" Email Watek Connect ", kind);
                        break;
                    case SmtpResult::SendFailed:
                        Log(" Email Watek ", kind);
                        break;
                    case SmtpResult::TlsRefused:
                        Log(" Email Watek STARTTLS odrzucony - nic nie wyslano ", kind);
                        break;
                    case SmtpResult::Sent:
                        break;
                }
                RemoveFile(picture.path);
                picture.path.clear();
                if (net->ConnectMode == 3) {
                    try {
                        HangUpStep(*net, this);
                    } catch (...) {
                        Log(" Email Watek (dodatek) ", kind);
                    }
                }
            } catch (const std::exception& e) {
                WriteLog(NowText() + " Email Watek (" + e.what() + ") " + std::to_string(kind));
            }
        });
        return started ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

void TEmail_Send::StopThread(uint32_t ms) {
    worker_.Stop(ms, GetEmailTimings().graceMs);
}

void TEmail_Send::CheckTimeout(double ms) {
    // A wait of 0 leaves an overdue job only the grace time, 10000 ms by default.
    if (worker_.Overdue(GetEmailTimings().timeoutMs, ms)) StopThread(0);
}

}  // namespace wk
