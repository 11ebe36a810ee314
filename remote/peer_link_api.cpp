#include "remote/peer_link_api.h"

#include "remote/peer_api.h"

namespace wk {
namespace {

// The link PeerSendToAll goes to: the newest one alive.
std::mutex g_linkMutex;
TDX_Play* g_link = nullptr;

void SendThroughLink(uint32_t type, uint32_t camera, uint64_t value, const void* data,
                     uint32_t size) {
    std::lock_guard lock(g_linkMutex);
    if (g_link) g_link->SendToAll(type, camera, value, data, size);
}

}  // namespace

TDX_Play::TDX_Play(QObject* owner) : QObject(owner) {
    std::lock_guard lock(g_linkMutex);
    g_link = this;
    SetPeerSendHook(SendThroughLink);
}

TDX_Play::~TDX_Play() {
    OnPlayersChange = nullptr;
    {
        // Waits for a send in progress on another thread.
        std::lock_guard lock(g_linkMutex);
        if (g_link == this) {
            g_link = nullptr;
            SetPeerSendHook({});
        }
    }
    Close();
}

int TDX_Play::Open(const std::string& host, int port, bool create, const std::string& sessionName,
                   const std::string& playerName) {
    Host = host;
    Port = port;
    Create = create;
    SessionName = sessionName;
    PlayerName = playerName;
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        ++openCalls_;
        opened = !failOpen_;
        open_ = opened;
    }
    // The program's own player has joined.
    if (opened && OnPlayersChange) OnPlayersChange(this);
    return opened ? 0 : -1;
}

void TDX_Play::Close() {
    bool wasOpen = false;
    {
        std::lock_guard lock(mutex_);
        wasOpen = open_;
        open_ = false;
        otherPlayers_ = 0;
    }
    if (wasOpen && OnPlayersChange) OnPlayersChange(this);
}

bool TDX_Play::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

int TDX_Play::Players() const {
    std::lock_guard lock(mutex_);
    return open_ ? 1 + otherPlayers_ : 0;
}

void TDX_Play::SendToAll(uint32_t type, uint32_t camera, uint64_t value, const void* data,
                         uint32_t size) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    PeerSent s{type, camera, value, {}};
    if (data && size)
        s.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    sent_.push_back(std::move(s));
}

std::vector<PeerSent> TDX_Play::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int TDX_Play::OpenCalls() const {
    std::lock_guard lock(mutex_);
    return openCalls_;
}

void TDX_Play::SetFailOpen(bool fail) {
    std::lock_guard lock(mutex_);
    failOpen_ = fail;
}

void TDX_Play::LoseSession() {
    Close();
}

void TDX_Play::SetOtherPlayers(int count) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        otherPlayers_ = count;
    }
    if (OnPlayersChange) OnPlayersChange(this);
}

}  // namespace wk
