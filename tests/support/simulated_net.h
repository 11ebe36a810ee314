#pragma once
// A simulated network for the connection object: an online state the test
// sets, and a dial-up line whose dials the test can hold, fail or count.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "notify/internet.h"

namespace wk::test {

class SimulatedConnection : public OnlineProbe {
  public:
    NetState Check() override;
    void Set(bool online, const std::string& localIP);
    int Checks() const { return checks_.load(); }

  private:
    mutable std::mutex mutex_;
    NetState state_;
    std::atomic<int> checks_{0};
};

class SimulatedDialer : public Dialer {
  public:
    explicit SimulatedDialer(std::shared_ptr<SimulatedConnection> line) : line_(std::move(line)) {}

    std::vector<std::string> Entries() override;
    int Dial(const std::string& entry, const std::function<void()>& onDialing, std::string& error,
             const std::function<bool()>& stop) override;
    int HangUp(const std::string& entry) override;

    // Set up before use.
    std::vector<std::string> entries;
    bool entriesThrow = false;
    int failCode = 0;  // a dial that fails gives this code and failMessage
    std::string failMessage = "the PPP negotiation failed (10)";
    std::string address = "10.64.0.2";  // the line's address once up

    // Dials stop before they finish until Release() or their stop says
    // true (then they fail with code 5); WaitForDial waits for one to stop
    // there.
    void Hold();
    void Release();
    bool WaitForDial(std::chrono::milliseconds deadline);

    int Dials() const { return dials_.load(); }
    int HangUps() const { return hangUps_.load(); }
    std::vector<std::string> Dialled() const;

  private:
    std::shared_ptr<SimulatedConnection> line_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    int waiting_ = 0;
    std::vector<std::string> dialled_;
    std::atomic<int> dials_{0}, hangUps_{0};
};

// A factory that gives every new connection object these two (the dialer
// made on the spot, with no entries, when none is given).
ConnectionBackendFactory SimulatedFactory(std::shared_ptr<SimulatedConnection> connection,
                                          std::shared_ptr<SimulatedDialer> dialer = nullptr);

}  // namespace wk::test
