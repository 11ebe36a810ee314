#pragma once
// The dial-up line: a list of entries (the phone book), a synchronous dial
// of one entry in the calling thread and the hang-up of that entry's link.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wk {

class Dialer {
  public:
    virtual ~Dialer() = default;
    // The entries in a stable order; throws std::runtime_error when the
    // phone book cannot be read.
    virtual std::vector<std::string> Entries() = 0;
    // Hangs up an earlier link of the entry, calls onDialing, then dials and
    // returns when the link is up (0) or the dial failed (an error code above
    // 0, with a message in error). stop is asked about ten times a second
    // while the dial runs; once it says true the dial is ended and fails.
    // Every dial ends within the line's own bound. Any thread.
    virtual int Dial(const std::string& entry, const std::function<void()>& onDialing,
                     std::string& error, const std::function<bool()>& stop = {}) = 0;
    // Takes down that entry's link only: 0, also when it was not up.
    virtual int HangUp(const std::string& entry) = 0;
};

struct PppOptions {
    std::string pppd = "/usr/sbin/pppd";
    // The peer files; outside pppd's own folder they are passed as "file".
    std::string peersDir = "/etc/ppp/peers";
    int dialTimeoutMs = 120000;   // pppd is stopped after this
    int hangUpTimeoutMs = 15000;  // wait for the link's pppd to end
    int killAfterMs = 5000;       // a pppd still there this long after SIGTERM gets SIGKILL
};

// pppd: the entries are the peer files, a dial runs "pppd call ENTRY
// updetach" (no shell) in a process group of its own, the hang-up ends the
// pppd of that entry. A stopped or timed-out dial, and a hang-up, end pppd
// with SIGTERM, and with SIGKILL when it has not ended killAfterMs later.
std::unique_ptr<Dialer> MakePppDialer(PppOptions options = {});

// The text of a pppd exit status.
std::string PppExitText(int status);

}  // namespace wk
