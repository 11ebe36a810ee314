// The cameras' end: no camera may start an alarm job while another one is
// being shut down, and slow servers must not add up camera by camera.
#include "app/core/waits.h"
#include "camera/obraz_kam.h"
#include "camera/obrazy_kam.h"
#include "notify/sender_channels.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

// How long running e-mail and SMS jobs are given to finish before they are
// cut; all of them together, not each.
constexpr uint32_t kSendersFinishMs = 3000;

}  // namespace

void TObrazyKam::StopAlarmsAndSenders() {
    for (TObrazKam* k : Cameras)
        if (k) k->StopAlarms();
    // The FTP channels are cut with the others; the panel's shutdown joins them.
    const auto eachChannel = [this](const auto& f, bool withFtp) {
        for (TObrazKam* k : Cameras) {
            if (!k) continue;
            if (k->EmailSenders[1]) f(*k->EmailSenders[1]);
            if (k->SmsSenders[1]) f(*k->SmsSenders[1]);
            if (withFtp)
                for (auto& ftp : k->FtpSenders)
                    if (ftp) f(*ftp);
        }
    };
    const auto anyBusy = [&] {
        bool busy = false;
        eachChannel([&](const auto& ch) { busy = busy || ch.Busy(); }, true);
        return busy;
    };
    const uint32_t start = GetTickCount();
    while (anyBusy() && GetTickCount() - start < kSendersFinishMs) DelayWithMessages(20);
    // Every job still running is cut now, at once; the joins that follow
    // each wait only for their own job's end.
    eachChannel([](auto& ch) { ch.CancelJob(); }, true);
    eachChannel([](auto& ch) { ch.StopThread(0); }, false);
}

}  // namespace wk
