/*
 * Replaces the HTTP listener factory and keeps a log of what the listeners are told to do. The
 * listeners and the installing object share one State, so settings made at any time reach
 * listeners that already exist. Starts and stops pass through State::Record, which logs the call
 * and then tells the observer.
 */
#pragma once
// A listener that binds nothing: it records the server's starts and stops
// ("SetActive 1 10.1.2.3:8080", "SetActive 0") and can refuse to start, as
// an address that cannot be bound would. While an object lives, every web
// server object gets such listeners.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/http_server.h"
#include "remote/http_server_api.h"

namespace wk::test {

class FakeHttpListeners {
  public:
    using Observer = std::function<void(const std::string& call)>;

    FakeHttpListeners() {
        // The factory captures the shared state and not this, so a listener that outlives the
        // installing object still has a valid log to write to.
        auto s = state_;
        SetHttpListenerFactory([s] { return std::make_unique<Listener>(s); });
    }
    ~FakeHttpListeners() { SetHttpListenerFactory({}); }
    FakeHttpListeners(const FakeHttpListeners&) = delete;
    FakeHttpListeners& operator=(const FakeHttpListeners&) = delete;

    std::vector<std::string> Calls() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    void Clear() {
        std::lock_guard lock(state_->mutex);
        state_->calls.clear();
    }
    void SetFailStart(bool fail) {
        std::lock_guard lock(state_->mutex);
        state_->failStart = fail;
    }
    // Sees every call as it is made.
    void SetObserver(Observer observer) {
        std::lock_guard lock(state_->mutex);
        state_->observer = std::move(observer);
    }

  private:
    struct State {
        mutable std::mutex mutex;
        std::vector<std::string> calls;
        bool failStart = false;
        Observer observer;
        // The observer is copied under the lock and called after its release. It may therefore
        // call Calls or SetObserver itself without deadlock, and it finds the current call already
        // logged.
        void Record(const std::string& call) {
            Observer o;
            {
                std::lock_guard lock(mutex);
                calls.push_back(call);
                o = observer;
            }
            if (o) o(call);
        }
    };
    class Listener final : public http::Listener {
      public:
        explicit Listener(std::shared_ptr<State> s) : s_(std::move(s)) {}
        // Destroying a running listener logs a stop; after an explicit Stop nothing more is
        // logged, because running_ is already false.
        ~Listener() override { Stop(); }
        bool Start(const std::string& address, uint16_t port, http::Handler,
                   std::string* why) override {
            // Logged before the outcome is decided, so a refused start appears in Calls too.
            s_->Record("SetActive 1 " + address + ":" + std::to_string(port));
            bool fail;
            {
                std::lock_guard lock(s_->mutex);
                fail = s_->failStart;
            }
            if (fail && why) *why = "Cannot assign requested address";
            port_ = port;
            return running_ = !fail;
        }
        void Stop() override {
            // A listener that failed to start, or was stopped before, adds no entry. While the
            // observer runs for this entry, Running still returns true.
            if (running_) s_->Record("SetActive 0");
            running_ = false;
        }
        bool Running() const override { return running_; }
        uint16_t Port() const override { return port_; }

      private:
        std::shared_ptr<State> s_;
        bool running_ = false;
        uint16_t port_ = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace wk::test
