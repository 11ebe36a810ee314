#include "remote/peer_link_api.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <vector>

#include "notify/internet.h"
#include "platform/peer/peer_message.h"
#include "platform/peer/peer_session.h"
#include "remote/peer_api.h"

namespace wk {
namespace {

// The link PeerSendToAll goes to: the newest one alive.
std::mutex g_linkMutex;
TDX_Play* g_link = nullptr;

// The lock is held through the send, so the link cannot be destroyed under it. SendToAll takes the
// link's own locks inside this one, so code holding those must not wait for g_linkMutex.
void SendThroughLink(uint32_t type, uint32_t camera, uint64_t value, const void* data,
                     uint32_t size) {
    std::lock_guard lock(g_linkMutex);
    if (g_link)
        g_link->SendToAll(type, static_cast<int32_t>(camera), static_cast<int64_t>(value), data,
                          size);
}

// The hourglass while the session is being opened.
struct WaitCursor {
    // False without a GUI application or off its thread. With no application at all the first test
    // already fails, so instance() is not dereferenced. The destructor tests the same flag, which
    // keeps set and restore paired.
    bool on = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
              QThread::currentThread() == QCoreApplication::instance()->thread();
    WaitCursor() {
        if (on) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (on) QGuiApplication::restoreOverrideCursor();
    }
};

}  // namespace

TDX_Play::TDX_Play(QObject* owner) : QObject(owner) {
    if (auto* net = qobject_cast<TInternet*>(owner)) {
        internet_ = net;
        net->DX_Play = this;
        net->PeerLink = this;
        // Both handlers hold the raw pointer, so they may run only while the owner lives; the
        // destructor clears them before anything else.
        OnMessage = [net](uint32_t player, const uint8_t* data, size_t size) {
            net->DXPlayMessage(player, data, size);
        };
        OnPlayersChange = [net](QObject*) { net->DXPlayPlayersChange(); };
    }
    std::lock_guard lock(g_linkMutex);
    g_link = this;
    SetPeerSendHook(SendThroughLink);
}

TDX_Play::~TDX_Play() {
    OnPlayersChange = nullptr;
    OnMessage = nullptr;
    {
        // Waits for a send in progress on another thread.
        std::lock_guard lock(g_linkMutex);
        // An older link that dies leaves the hook to the newer one: after A and then B are made,
        // deleting A changes nothing here.
        if (g_link == this) {
            g_link = nullptr;
            SetPeerSendHook({});
        }
    }
    // Null once the owner itself is being destroyed and deletes this link as its child; its fields
    // are then left alone.
    if (TInternet* net = internet_.data())
        if (net->PeerLink == this) net->PeerLink = nullptr;
    Close();
}

std::shared_ptr<PeerSession> TDX_Play::Session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

int TDX_Play::Open(const std::string& host, int port, bool create, const std::string& sessionName,
                   const std::string& playerName) {
    Host = host;
    Port = port;
    Create = create;
    SessionName = sessionName;
    PlayerName = playerName;
    if (IsOpen()) return 0;
    WaitCursor cursor;
    // The program always hosts: joining a session that someone else
    // announces under our name would hand them every login and frame.
    if (!create) return -5;

    PeerHostOptions o;
    TInternet* net = internet_.data();
    o.bindIP = net ? net->GetLocalIP() : std::string("127.0.0.1");
    o.port = port != 0 ? port : DefaultPeerPort();
    o.sessionName = sessionName;
    o.playerName = playerName;
    o.maxPlayers = 3;

    std::shared_ptr<PeerSession> session = MakePeerSession();
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Raised before Host, so an event that comes while Host is still running already carries
        // the current number.
        generation = ++generation_;
    }
    PeerSessionEvents ev;
    ev.added = [this, generation](const PeerPlayer& p) {
        Post(generation, [this, p] { DXPlayAddPlayer(p); });
    };
    ev.deleted = [this, generation](const PeerPlayer& p) {
        Post(generation, [this, p] { DXPlayDeletePlayer(p); });
    };
    ev.message = [this, generation](uint32_t from, std::vector<uint8_t> data) {
        Post(generation, [this, from, d = std::move(data)] {
            if (OnMessage) OnMessage(from, d.data(), d.size());
        });
    };
    ev.lost = [this, generation] {
        // Found and reopened by the panel set's retry timer.
        Post(generation, [this] { Close(); });
    };
    if (session->Host(o, std::move(ev)) != 0) return -4;
    {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
    }
    FirePlayersChange();  // the program's own player has joined
    return 0;
}

int TDX_Play::Close() {
    std::shared_ptr<PeerSession> session;
    {
        std::lock_guard lock(mutex_);
        // Taking the pointer under the lock lets just one of several callers close the session;
        // the others find null and return 0. With generation 1 open, the next line makes it 2, and
        // a message posted under 1 no longer runs.
        session = std::move(session_);
        ++generation_;  // events of the old session still queued are dropped
    }
    {
        std::lock_guard lock(acceptedMutex_);
        accepted_.clear();
    }
    if (!session) return 0;
    // Called with no lock held: an event raised from inside on this thread would lock mutex_ in
    // RunPosted and deadlock.
    session->Close();
    FirePlayersChange();
    return 0;
}

bool TDX_Play::IsOpen() const {
    auto s = Session();
    return s && s->IsOpen();
}

int TDX_Play::Players() const {
    auto s = Session();
    return s && s->IsOpen() ? static_cast<int>(s->Players().size()) : 0;
}

int TDX_Play::ListenPort() const {
    auto s = Session();
    return s && s->IsOpen() ? s->ListenPort() : 0;
}

int TDX_Play::SendToAll(uint32_t type, int32_t camera, int64_t value, const void* data,
                        uint32_t size) {
    auto s = Session();
    if (!s || !s->IsOpen()) return -1;
    std::vector<uint32_t> to;
    {
        std::lock_guard lock(acceptedMutex_);
        to.assign(accepted_.begin(), accepted_.end());
    }
    if (to.empty()) return 0;
    // One block of its own for this call, shared by the players' queues.
    auto block = std::make_shared<const std::vector<uint8_t>>(
        BuildPeerMessage(type, camera, value, data, size));
    int result = 0;
    for (uint32_t id : to)
        if (!s->Send(id, block)) result = -1;
    return result;
}

int TDX_Play::SendTo(const std::string& playerName, uint32_t type, int32_t camera, int64_t value,
                     const void* data, uint32_t size) {
    auto s = Session();
    if (!s || !s->IsOpen()) return -1;
    for (const PeerPlayer& p : s->Players())
        if (p.name == playerName) return SendToPlayer(p.id, type, camera, value, data, size);
    return -1;
}

int TDX_Play::SendToPlayer(uint32_t player, uint32_t type, int32_t camera, int64_t value,
                           const void* data, uint32_t size) {
    auto s = Session();
    if (!s || !s->IsOpen()) return -1;
    auto block = std::make_shared<const std::vector<uint8_t>>(
        BuildPeerMessage(type, camera, value, data, size));
    return s->Send(player, std::move(block)) ? 0 : -1;
}

void TDX_Play::SetAccepted(uint32_t player, bool accepted) {
    std::lock_guard lock(acceptedMutex_);
    if (accepted)
        accepted_.insert(player);
    else
        accepted_.erase(player);
}

bool TDX_Play::IsAccepted(uint32_t player) const {
    std::lock_guard lock(acceptedMutex_);
    return accepted_.count(player) != 0;
}

bool TDX_Play::HasPlayer(uint32_t player) const {
    auto s = Session();
    if (!s) return false;
    for (const PeerPlayer& p : s->Players())
        if (p.id == player) return true;
    return false;
}

std::string TDX_Play::PlayerAddress(uint32_t player) const {
    if (auto s = Session())
        for (const PeerPlayer& p : s->Players())
            if (p.id == player) return p.address;
    return {};
}

void TDX_Play::DropPlayer(uint32_t player) {
    if (auto s = Session()) s->Drop(player);
}

void TDX_Play::Post(uint64_t generation, std::function<void()> f) {
    if (QThread::currentThread() == thread()) {
        RunPosted(generation, f);
        return;
    }
    // Handed over through a queue of our own, so the hand-off is plain to
    // see for every checker; the queued call only says "look", and only
    // when the queue was empty (a drain runs until it is empty again).
    bool first = false;
    {
        std::lock_guard lock(postMutex_);
        first = posted_.empty();
        posted_.emplace_back(generation, std::move(f));
    }
    if (first)
        QMetaObject::invokeMethod(
            this, [this] { DrainPosted(); }, Qt::QueuedConnection);
}

void TDX_Play::DrainPosted() {
    for (;;) {
        // An item is taken out under the lock and run after its release, so f may post again. One
        // call empties the queue; calls queued for the other items then find nothing.
        std::pair<uint64_t, std::function<void()>> item;
        {
            std::lock_guard lock(postMutex_);
            if (posted_.empty()) return;
            item = std::move(posted_.front());
            posted_.pop_front();
        }
        RunPosted(item.first, item.second);
    }
}

void TDX_Play::RunPosted(uint64_t generation, const std::function<void()>& f) {
    {
        std::lock_guard lock(mutex_);
        // The lock ends before f runs because f may call Close, which takes the same non-recursive
        // mutex.
        if (generation != generation_) return;
    }
    f();
}

void TDX_Play::DXPlayAddPlayer(const PeerPlayer& p) {
    const uint32_t id = p.id;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Remembered for the timer below, so that one started in an earlier session cannot drop a
        // player who has the same id in a later one. A negative timeout counts as 0.
        generation = generation_;
    }
    // Players that never log in would hold the session's few places.
    QTimer::singleShot(std::max(LoginTimeoutMs, 0), this, [this, id, generation] {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
        }
        if (!IsAccepted(id) && HasPlayer(id)) DropPlayer(id);
    });
    FirePlayersChange();
}

void TDX_Play::DXPlayDeletePlayer(const PeerPlayer& p) {
    // Out of the accepted set first, so the handlers below and later sends no longer count this
    // player in.
    SetAccepted(p.id, false);
    if (TInternet* net = internet_.data()) net->DXPlayPlayerGone(p.id);
    FirePlayersChange();
    // The session goes with the program's own player, known by its id (a
    // remote player may call itself anything).
    auto s = Session();
    if (s && p.id == s->OwnId()) Close();
}

void TDX_Play::FirePlayersChange() {
    if (OnPlayersChange) OnPlayersChange(this);
}

}  // namespace wk
