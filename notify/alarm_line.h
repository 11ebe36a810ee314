#pragma once
// What the alarm senders share across cameras: the panel set's connection
// object, and which alarm channels are using the line right now (the
// dial-up-on-demand hang-up waits for every one of them).
namespace wk {

class TInternet;

// The camera area sets it when the panel set makes its connection object
// and clears it before the object goes; the channels' workers are joined
// before that. Any thread.
void SetSenderConnection(TInternet* internet);
TInternet* SenderConnection();

// A channel marks itself while a job of it runs (e-mail, SMS, clip uploads).
void MarkLineUser(const void* channel, bool busy);
// True when a channel other than self is marked.
bool OtherLineUsers(const void* self);

// The hang-up step of a finished job in dial-up-on-demand mode: restart the
// hang-up timer when a delay is set, else hang up unless another alarm
// channel still uses the line.
void HangUpStep(TInternet& internet, const void* self);

}  // namespace wk
