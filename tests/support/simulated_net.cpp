#include "tests/support/simulated_net.h"

#include <stdexcept>

namespace wk::test {

NetState SimulatedConnection::Check() {
    ++checks_;
    std::lock_guard lock(mutex_);
    return state_;
}

void SimulatedConnection::Set(bool online, const std::string& localIP) {
    std::lock_guard lock(mutex_);
    state_ = {online, localIP};
}

std::vector<std::string> SimulatedDialer::Entries() {
    if (entriesThrow) throw std::runtime_error("phone book unreadable");
    return entries;
}

int SimulatedDialer::Dial(const std::string& entry, const std::function<void()>& onDialing,
                          std::string& error, const std::function<bool()>& stop) {
    if (onDialing) onDialing();
    ++dials_;
    {
        std::unique_lock lock(mutex_);
        dialled_.push_back(entry);
        ++waiting_;
        changed_.notify_all();
        bool stopped = false;
        while (hold_ && !stopped) {
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            stopped = stop && stop();
        }
        --waiting_;
        if (stopped) {
            error = "dial stopped";
            return 5;
        }
    }
    if (failCode != 0) {
        error = failMessage;
        return failCode;
    }
    line_->Set(true, address);
    return 0;
}

int SimulatedDialer::HangUp(const std::string&) {
    ++hangUps_;
    line_->Set(false, "");
    return 0;
}

void SimulatedDialer::Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void SimulatedDialer::Release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
}

bool SimulatedDialer::WaitForDial(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    // Gives false if no dial is being held by the deadline.
    return changed_.wait_for(lock, deadline, [this] { return waiting_ > 0; });
}

std::vector<std::string> SimulatedDialer::Dialled() const {
    std::lock_guard lock(mutex_);
    return dialled_;
}

ConnectionBackendFactory SimulatedFactory(std::shared_ptr<SimulatedConnection> connection,
                                          std::shared_ptr<SimulatedDialer> dialer) {
    // Each connection object owns forwarders over the shared state.
    struct Probe : OnlineProbe {
        std::shared_ptr<SimulatedConnection> c;
        NetState Check() override { return c->Check(); }
    };
    struct Line : Dialer {
        std::shared_ptr<SimulatedDialer> d;
        std::vector<std::string> Entries() override { return d->Entries(); }
        int Dial(const std::string& e, const std::function<void()>& f, std::string& err,
                 const std::function<bool()>& stop) override {
            return d->Dial(e, f, err, stop);
        }
        int HangUp(const std::string& e) override { return d->HangUp(e); }
    };
    return [connection, dialer](int) {
        ConnectionBackend b;
        auto p = std::make_unique<Probe>();
        p->c = connection;
        auto l = std::make_unique<Line>();
        l->d = dialer ? dialer : std::make_shared<SimulatedDialer>(connection);
        b.probe = std::move(p);
        b.dialer = std::move(l);
        return b;
    };
}

}  // namespace wk::test
