#pragma once
// TEmail_Send, a camera's e-mail channel: one alarm mail at a time with the
// alarm picture attached, sent by a worker of its own. The worker owns the
// picture and deletes it by its full path however the job ends.
#include <cstdint>
#include <string>

#include "notify/sender_channels.h"
#include "notify/sender_worker.h"

namespace wk {

// Time limits of the e-mail channels (tests shorten them).
struct EmailTimings {
    uint32_t timeoutMs = 61000;   // a job older than this is stopped at the next alarm
    uint32_t graceMs = 10000;     // after the stop request
    long connectMs = 30000;       // up to the server's greeting
    long idleMs = 30000;          // the server's longest silence afterwards
    uint32_t shutdownMs = 60000;  // how long a closing channel waits for its job
};
EmailTimings GetEmailTimings();
void SetEmailTimings(const EmailTimings& timings);

class TEmail_Send : public EmailChannel {
  public:
    TEmail_Send(int kind, int camIndex);
    ~TEmail_Send() override;

    int Send(const std::string& text, const std::string& pictureFile) override;
    void StopThread(uint32_t ms) override;
    void CancelJob() override { worker_.Cancel(); }
    void CheckTimeout(double ms) override;
    bool Busy() const override { return worker_.Busy(); }

    const int Kind;
    const int CamIndex;

  private:
    SenderWorker worker_{this};
    RefusalLog refusal_;
};

}  // namespace wk
