// The failed-login table: a delay per address, a token bucket for all.
#include "app/core/failed_logins.h"

#include <algorithm>
#include <cmath>

#include "platform/sync/clock.h"

namespace wk {

FailedLogins::FailedLogins(FailedLoginRules rules, const Clock* clock)
    : rules_(rules), clock_(clock), tokens_(rules.burst) {}

uint64_t FailedLogins::Now() {
    const uint32_t tick = (clock_ ? *clock_ : CurrentClock()).TickCount();
    if (started_) elapsed_ += static_cast<uint32_t>(tick - lastTick_);
    started_ = true;
    lastTick_ = tick;
    return elapsed_;
}

void FailedLogins::Forget(uint64_t now) {
    const auto quiet = static_cast<uint64_t>(rules_.forgetAfter.count());
    while (!order_.empty()) {
        auto it = entries_.find(order_.back());
        if (now - it->second.seen < quiet || it->second.notBefore > now) return;
        entries_.erase(it);
        order_.pop_back();
    }
}

FailedLogins::Entry* FailedLogins::Find(const std::string& address, uint64_t now) {
    auto it = entries_.find(address);
    if (it == entries_.end()) return nullptr;
    Entry& e = it->second;
    if (now - e.lastFailure >= static_cast<uint64_t>(rules_.forgetAfter.count())) e.failures = 0;
    return &e;
}

std::chrono::milliseconds FailedLogins::DelayAfter(int failures) const {
    if (failures <= rules_.freeFailures) return std::chrono::milliseconds(0);
    auto d = rules_.firstDelay;
    for (int i = rules_.freeFailures + 1; i < failures && d < rules_.maxDelay; ++i) d *= 2;
    return std::min(d, rules_.maxDelay);
}

FailedLogins::Turn FailedLogins::Take(const std::string& address, bool right) {
    std::lock_guard lock(mutex_);
    const uint64_t now = Now();
    tokens_ = std::min<double>(
        rules_.burst, tokens_ + static_cast<double>(now - refilled_) * rules_.perSecond / 1000.0);
    refilled_ = now;
    Forget(now);
    Entry* e = Find(address, now);
    if (e && e->notBefore > now) return {false, std::chrono::milliseconds(e->notBefore - now)};
    // A right login needs a place under the bound as well, or answers
    // coming sooner than the rest would tell which guess was right.
    if (tokens_ < 1.0) {
        const double ms = std::ceil((1.0 - tokens_) * 1000.0 / rules_.perSecond);
        return {false, std::chrono::milliseconds(std::max<int64_t>(1, static_cast<int64_t>(ms)))};
    }
    if (!e && right) return {true, {}};
    if (!e) {
        if (entries_.size() >= rules_.maxAddresses && !order_.empty()) {
            entries_.erase(order_.back());
            order_.pop_back();
        }
        order_.push_front(address);
        e = &entries_[address];
        e->order = order_.begin();
    } else {
        order_.splice(order_.begin(), order_, e->order);
    }
    e->seen = now;
    if (right) return {true, {}};
    tokens_ -= 1.0;
    ++e->failures;
    e->lastFailure = now;
    const auto delay = DelayAfter(e->failures);
    e->notBefore = now + static_cast<uint64_t>(delay.count());
    return {true, delay};
}

int FailedLogins::Failures(const std::string& address) {
    std::lock_guard lock(mutex_);
    const Entry* e = Find(address, Now());
    return e ? e->failures : 0;
}

size_t FailedLogins::Addresses() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

FailedLogins& ProgramFailedLogins() {
    static FailedLogins table;
    return table;
}

bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

}  // namespace wk
