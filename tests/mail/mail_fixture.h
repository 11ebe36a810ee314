#pragma once
// A local SMTP server (aiosmtpd, started from smtp_server.py) and what it
// received, a test certificate for STARTTLS, and the connection object the
// e-mail workers use.
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "notify/internet.h"
#include "tests/support/simulated_net.h"
#include "tests/support/temp_dir.h"
#include "tests/support/threads.h"

namespace wk::test {

class SmtpServerProcess {
  public:
    ~SmtpServerProcess();
    // Starts the server storing into out; 0 when it did not come up.
    int Start(const std::filesystem::path& out, const std::vector<std::string>& args);

  private:
    QProcess process_;
};

// The key=value lines of message n, waiting for it up to the deadline; empty
// when it did not arrive.
std::map<std::string, std::string> WaitForMessage(const std::filesystem::path& out, int n,
                                                  std::chrono::milliseconds deadline);

// A self-signed certificate for 127.0.0.1 and localhost; false when openssl failed.
bool MakeCertificate(const std::filesystem::path& dir);

// Waits until done() or the deadline passed, running Qt events meanwhile.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline);

// A loopback port that nothing listens on (taken from the system, then freed).
int ClosedPort();

// The connection object in a mode, with a simulated line that is online.
class SenderLine {
  public:
    explicit SenderLine(int mode, bool online = true);
    ~SenderLine();
    TInternet& Internet() { return *internet_; }

  private:
    std::shared_ptr<SimulatedConnection> connection_;
    std::unique_ptr<TInternet> internet_;
};

bool HaveAiosmtpd();

}  // namespace wk::test
