#include "tests/support/fake_peer_session.h"

#include <algorithm>

#include "platform/peer/peer_message.h"

namespace wk::test {

class FakePeerSession : public PeerSession {
  public:
    explicit FakePeerSession(FakePeerSessions* owner) : owner_(owner) {}
    ~FakePeerSession() override {
        std::lock_guard lock(owner_->mutex_);
        if (owner_->current_ == this) owner_->current_ = nullptr;
    }
    int Host(const PeerHostOptions& options, PeerSessionEvents events) override {
        std::lock_guard lock(owner_->mutex_);
        ++owner_->hostCalls_;
        if (owner_->failHost_) return -4;
        options_ = options;
        events_ = std::move(events);
        players_ = {{1, options.playerName, {}}};
        open_ = true;
        owner_->current_ = this;
        return 0;
    }
    void Close() override {
        std::lock_guard lock(mutex_);
        open_ = false;
        players_.clear();
    }
    bool IsOpen() const override {
        std::lock_guard lock(mutex_);
        return open_;
    }
    int ListenPort() const override { return options_.port; }
    uint32_t OwnId() const override { return 1; }
    std::vector<PeerPlayer> Players() const override {
        std::lock_guard lock(mutex_);
        return players_;
    }
    bool Send(uint32_t player, PeerBlock block) override {
        const auto m = ParsePeerMessage(block->data(), block->size());
        if (!m) return false;
        FakePeerSent s{player, m->MsgType, m->CamNo, m->Flag,
                       std::vector<uint8_t>(m->Data, m->Data + m->DataSize)};
        std::lock_guard lock(owner_->mutex_);
        owner_->sent_.push_back(std::move(s));
        return true;
    }
    void Drop(uint32_t player) override { Remove(player); }
    uint64_t DroppedBlocks() const override { return 0; }

    void SetOthers(int count) {
        for (;;) {
            PeerPlayer p;
            bool adding = false;
            {
                std::lock_guard lock(mutex_);
                const int now = static_cast<int>(players_.size()) - 1;
                if (!open_ || now == count) return;
                adding = now < count;
                if (adding) {
                    p = {nextId_++, "viewer", "127.0.0.1"};
                    players_.push_back(p);
                } else {
                    p = players_.back();
                    players_.pop_back();
                }
            }
            if (adding && events_.added) events_.added(p);
            if (!adding && events_.deleted) events_.deleted(p);
        }
    }
    void Lose() {
        {
            std::lock_guard lock(mutex_);
            open_ = false;
        }
        if (events_.lost) events_.lost();
    }

  private:
    void Remove(uint32_t player) {
        PeerPlayer p;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(players_.begin(), players_.end(),
                                   [&](auto& q) { return q.id == player; });
            // An unknown id is ignored, and the host itself cannot be dropped.
            if (it == players_.end() || player == 1) return;
            p = *it;
            players_.erase(it);
        }
        if (events_.deleted) events_.deleted(p);
    }

    FakePeerSessions* owner_;
    mutable std::mutex mutex_;
    PeerHostOptions options_;
    PeerSessionEvents events_;
    std::vector<PeerPlayer> players_;
    uint32_t nextId_ = 100;
    bool open_ = false;
};

FakePeerSessions::FakePeerSessions() {
    SetPeerSessionFactory([this] { return std::make_unique<FakePeerSession>(this); });
}

FakePeerSessions::~FakePeerSessions() {
    SetPeerSessionFactory({});
}

std::vector<FakePeerSent> FakePeerSessions::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int FakePeerSessions::HostCalls() const {
    std::lock_guard lock(mutex_);
    return hostCalls_;
}

void FakePeerSessions::SetFailHost(bool fail) {
    std::lock_guard lock(mutex_);
    failHost_ = fail;
}

// Copies the pointer and releases the lock before acting, because an event callback may call Send,
// which takes the same mutex. Without a current session nothing happens.
void FakePeerSessions::SetOtherPlayers(int count) {
    FakePeerSession* s = nullptr;
    {
        std::lock_guard lock(mutex_);
        s = current_;
    }
    if (s) s->SetOthers(count);
}

void FakePeerSessions::LoseSession() {
    FakePeerSession* s = nullptr;
    {
        std::lock_guard lock(mutex_);
        s = current_;
    }
    if (s) s->Lose();
}

}  // namespace wk::test
