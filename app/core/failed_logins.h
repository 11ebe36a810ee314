#pragma once
// Failed logins by the address they came from, shared by every listener
// that checks the stored login (the web server and the peer link). An
// address that failed too often waits before its next login is judged,
// right or wrong, and logins of one address are judged one at a time; all
// addresses together may fail only so often a second. The count outlives
// connections, players and good logins, and is forgotten after a quiet
// while. Any thread.
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wk {

class Clock;

struct FailedLoginRules {
    int freeFailures = 3;  // answered at once
    // The answer to each further failure, and the next login of that
    // address, wait firstDelay, doubling up to maxDelay (a guesser that
    // waits them all out gets two guesses a minute).
    std::chrono::milliseconds firstDelay{500};
    std::chrono::milliseconds maxDelay{30000};
    // Failures older than this count no more; quiet addresses are forgotten.
    std::chrono::milliseconds forgetAfter{15 * 60 * 1000};
    size_t maxAddresses = 4096;  // the least recently seen gives way
    // Failed logins of all addresses together.
    double perSecond = 2;
    int burst = 10;
};

class FailedLogins {
  public:
    // clock nullptr: the clock in force at each call.
    explicit FailedLogins(FailedLoginRules rules = {}, const Clock* clock = nullptr);

    struct Turn {
        bool taken = false;  // the login was judged and counted
        // taken: how long its answer waits (0 for a right login); else how
        // long until the address may try again.
        std::chrono::milliseconds wait{0};
    };
    // A login from address that was right or wrong. Not taken while the
    // address owes a delay or the program-wide bound is spent; the caller
    // then asks again after wait with the same login.
    Turn Take(const std::string& address, bool right);

    int Failures(const std::string& address);
    size_t Addresses() const;

  private:
    struct Entry {
        int failures = 0;
        uint64_t lastFailure = 0, notBefore = 0, seen = 0;
        std::list<std::string>::iterator order;
    };
    uint64_t Now();
    void Forget(uint64_t now);
    Entry* Find(const std::string& address, uint64_t now);
    std::chrono::milliseconds DelayAfter(int failures) const;

    const FailedLoginRules rules_;
    const Clock* clock_;
    mutable std::mutex mutex_;
    bool started_ = false;
    uint32_t lastTick_ = 0;
    uint64_t elapsed_ = 0;  // ms, without the wrap of the tick counter
    double tokens_;
    uint64_t refilled_ = 0;
    std::list<std::string> order_;  // most recently seen first
    std::unordered_map<std::string, Entry> entries_;
};

// The table of the running program.
FailedLogins& ProgramFailedLogins();

// Compares every byte of both (a NUL is a byte like any other) without an
// early exit, so the time taken tells nothing of where they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace wk
