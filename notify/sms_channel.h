#pragma once
// TSMS_Send, a camera's SMS channel: one alarm message at a time through the
// camera's gateway, sent by a worker of its own.
#include <cstdint>
#include <string>

#include "notify/sender_channels.h"
#include "notify/sender_worker.h"

namespace wk {

struct SmsTimings {
    uint32_t timeoutMs = 21000;  // a job older than this is stopped at the next alarm
    uint32_t graceMs = 10000;
    uint32_t shutdownMs = 20000;  // how long a closing channel waits for its job
};
SmsTimings GetSmsTimings();
void SetSmsTimings(const SmsTimings& timings);

class TSMS_Send : public SmsChannel {
  public:
    TSMS_Send(int kind, int camIndex);
    ~TSMS_Send() override;

    int Send(const std::string& text) override;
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
