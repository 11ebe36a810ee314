#pragma once
// A token bucket: what a player may send per second, with a burst of one
// second's worth. A rate of 0 or less allows everything.
#include <algorithm>
#include <chrono>

namespace wk {

class PeerRate {
  public:
    using Clock = std::chrono::steady_clock;

    void Start(double perSecond, Clock::time_point now) {
        rate_ = perSecond;
        tokens_ = perSecond;
        last_ = now;
    }
    bool Limited() const { return rate_ > 0; }
    // What may be taken now.
    double Available(Clock::time_point now) {
        if (!Limited()) return 1e18;
        const std::chrono::duration<double> dt = now - last_;
        last_ = now;
        tokens_ = std::min(rate_, tokens_ + dt.count() * rate_);
        return tokens_;
    }
    // Takes n when that much is there.
    bool Take(double n, Clock::time_point now) {
        if (Available(now) < n) return false;
        Use(n);
        return true;
    }
    // Takes n that were already used.
    void Use(double n) {
        if (Limited()) tokens_ -= n;
    }
    // How long until n may be taken (n no more than the burst).
    std::chrono::milliseconds Until(double n, Clock::time_point now) {
        const double missing = std::min(n, rate_) - Available(now);
        if (!Limited() || missing <= 0) return std::chrono::milliseconds(0);
        return std::chrono::milliseconds(static_cast<long long>(missing * 1000 / rate_) + 1);
    }

  private:
    double rate_ = 0, tokens_ = 0;
    Clock::time_point last_{};
};

}  // namespace wk
