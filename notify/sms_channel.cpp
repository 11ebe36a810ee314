#include "notify/sms_channel.h"

#include <mutex>

#include "app/core/credentials.h"
#include "app/core/log.h"
#include "app/core/names.h"
#include "app/core/texts.h"
#include "notify/alarm_line.h"
#include "notify/internet.h"
#include "notify/sms.h"
#include "settings/links.h"

namespace wk {
namespace {

constexpr int kRowSender = 119;

SharedTimings<SmsTimings> g_timings;

// Held by value except internet, which the job borrows and never deletes; a null one ends the job
// without a log line.
struct SmsJob {
    int gateway = 0, type = 0;
    std::string user, password, apiId, url, phone, text, sender;
    TInternet* internet = nullptr;
};

}  // namespace

SmsTimings GetSmsTimings() {
    return g_timings.Get();
}
void SetSmsTimings(const SmsTimings& timings) {
    g_timings.Set(timings);
}

TSMS_Send::TSMS_Send(int kind, int camIndex) : Kind(kind), CamIndex(camIndex) {}

TSMS_Send::~TSMS_Send() {
    StopThread(GetSmsTimings().shutdownMs);
}

int TSMS_Send::Send(const std::string& text) {
    if (Busy()) return -1;
    try {
        const CameraRecord* record = Cameras().Record(CamIndex);
        if (!record) return -1;
        SmsJob job;
        job.internet = SenderConnection();
        job.gateway = record->SmsGateway;
        job.type = record->SmsType;
        if (job.type == 2) job.url = MakeHttpUrl() + "kam" + std::to_string(CamIndex + 1) + ".wml";
        if (job.gateway == 0) {
            // The maker's gateway knows the program by its own login.
            std::string user, password;
            if (ReadStoredUser(user) != 0 || ReadStoredPassword(password) != 0) return -1;
            job.user = GatewayLogin(user);
            job.password = password;
        } else {
            job.user = record->SmsUser;
            job.password = record->SmsPassword;
        }
        job.phone = record->SmsPhone;
        job.text = text;
        job.apiId = record->SmsApiId;
        job.sender = Txt(kRowSender);
        const bool own = job.gateway != 0;
        const std::string bad = ValueWithControlChars({{"SMS tel", &job.phone},
                                                       {own ? "SMS User" : "User", &job.user},
                                                       {own ? "SMS Pass" : "Haslo", &job.password},
                                                       {"SMS API_id", &job.apiId},
                                                       {"Nadawca", &job.sender}});
        refusal_.Note(bad, NowText() + " Kam" + std::to_string(CamIndex + 1) + " SMS: \"" + bad +
                               "\" zawiera znak sterujacy - nic nie wyslano");
        if (!bad.empty()) return -1;
        const int kind = Kind, cam = CamIndex;
        const bool started = worker_.Start([this, kind, cam, job = std::move(job)] {
            try {
                TInternet* net = job.internet;
                if (!net || net->ConnectMode == 0) return;
                if (net->ConnectMode == 3) {
                    worker_.ClockStops();
                    net->Connect(&worker_.Cancelled());
                    worker_.ClockStarts();
                }
                if (!net->Online()) return;
                SetSmsCancelFlag(&worker_.Cancelled());
                int result = 0;
                if (job.type == 0 || job.type == 1)
                    result = SMS_Send(job.gateway, job.type, job.phone, job.user, job.password,
                                      job.text, job.sender, job.apiId);
                else if (job.type == 2)
                    result = SMS_SendWapPush(job.gateway, job.phone, job.user, job.password,
                                             job.text, job.url, job.apiId);
                SetSmsCancelFlag(nullptr);
                if (result != 0)
                    WriteLog(NowText() + " Kam" + std::to_string(cam + 1) + " Blad SMS - " +
                             std::to_string(job.gateway));
                if (net->ConnectMode == 3) {
                    try {
                        HangUpStep(*net, this);
                    } catch (...) {
                        WriteLog(NowText() + " SMS Watek (dodatek) " + std::to_string(kind));
                    }
                }
            } catch (const std::exception& e) {
                SetSmsCancelFlag(nullptr);
                WriteLog(NowText() + " SMS Watek (" + e.what() + ") " + std::to_string(kind));
            }
        });
        return started ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

void TSMS_Send::StopThread(uint32_t ms) {
    // One wait for the job; then its exchange is cut and it is joined.
    const SmsTimings t = GetSmsTimings();
    // With the default timings the destructor waits up to 20000 + 10000 = 30000 ms, and an overdue
    // job, stopped with 0, still gets the 10000 ms of grace.
    worker_.Stop(ms + t.graceMs, 0);
}

void TSMS_Send::CheckTimeout(double ms) {
    if (worker_.Overdue(GetSmsTimings().timeoutMs, ms)) StopThread(0);
}

}  // namespace wk
