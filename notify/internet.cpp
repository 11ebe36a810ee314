#include "notify/internet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "app/core/globals.h"

namespace wk {
namespace {

constexpr int kDetectorIntervalMs = 10000;

class LanBackend : public ConnectionBackend {
  public:
    State Check() override {
        State s;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return s;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
            char text[INET_ADDRSTRLEN] = {};
            if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            s.online = true;
            s.localIP = text;
            break;
        }
        freeifaddrs(list);
        return s;
    }
};

// Dial-up is not supported: the line is never up.
class OfflineBackend : public ConnectionBackend {
  public:
    State Check() override { return {}; }
};

ConnectionBackendFactory g_factory;

std::unique_ptr<ConnectionBackend> MakeBackend(int mode) {
    if (g_factory)
        if (auto b = g_factory(mode)) return b;
    if (mode == 2 || mode == 3) return std::make_unique<OfflineBackend>();
    return MakeLanBackend();
}

}  // namespace

std::unique_ptr<ConnectionBackend> MakeLanBackend() {
    return std::make_unique<LanBackend>();
}

ConnectionBackend::State SimulatedConnection::Check() {
    ++checks_;
    std::lock_guard lock(mutex_);
    return state_;
}

void SimulatedConnection::Set(bool online, const std::string& localIP) {
    std::lock_guard lock(mutex_);
    state_ = {online, localIP};
}

void SetConnectionBackendFactory(ConnectionBackendFactory factory) {
    g_factory = std::move(factory);
}

ConnectionBackendFactory SimulatedFactory(std::shared_ptr<SimulatedConnection> connection) {
    // Each connection object gets its own forwarding back end over the
    // shared state.
    struct Forward : ConnectionBackend {
        std::shared_ptr<SimulatedConnection> c;
        State Check() override { return c->Check(); }
    };
    return [connection](int) {
        auto f = std::make_unique<Forward>();
        f->c = connection;
        return std::unique_ptr<ConnectionBackend>(std::move(f));
    };
}

TInternet::TInternet(QObject* owner) : QObject(owner), backend_(MakeBackend(CfgConnectMode)) {
    detectorTimer_ = new QTimer(this);
    detectorTimer_->setInterval(kDetectorIntervalMs);
    connect(detectorTimer_, &QTimer::timeout, this, [this] { CheckNow(); });
    // The first check: the detector's own flag and address, no event yet.
    {
        const ConnectionBackend::State s = backend_->Check();
        ++checks_;
        std::lock_guard lock(stateMutex_);
        detectorOnline_ = s.online;
        localIP_ = s.localIP;
    }
    SetDialUpEntry(CfgDialUpEntry);
    disconnectTimer_ = new QTimer(this);
    connect(disconnectTimer_, &QTimer::timeout, this, [this] { DisconnectTimerTimer(); });
    ConnectMode = CfgConnectMode;
    detectorTimer_->start();
}

TInternet::~TInternet() {
    OnDialUp_Connecting = OnDialUp_Error = OnStateChanged = OnPlayersChange = nullptr;
}

std::string TInternet::GetLocalIP() const {
    std::lock_guard lock(stateMutex_);
    return localIP_;
}

void TInternet::Fire(TNotifyEvent TInternet::*event) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == thread()) {
        if (const TNotifyEvent handler = this->*event) handler(this);
        return;
    }
    // Queued calls to one object arrive in the order they were made; the
    // handler is looked up when the call arrives.
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (const TNotifyEvent handler = this->*event) handler(this);
        },
        Qt::QueuedConnection);
}

void TInternet::INetDetectorChanged() {
    {
        std::lock_guard lock(stateMutex_);
        online_ = detectorOnline_;
    }
    Fire(&TInternet::OnStateChanged);
}

bool TInternet::CheckNow() {
    const ConnectionBackend::State s = backend_->Check();
    ++checks_;
    bool changed = false;
    {
        std::lock_guard lock(stateMutex_);
        changed = s.online != detectorOnline_ || s.localIP != localIP_;
        detectorOnline_ = s.online;
        localIP_ = s.localIP;
    }
    if (changed) INetDetectorChanged();
    return s.online;
}

int TInternet::SetDialUpEntry(const std::string& name) {
    // No phone book on this system: no entry can be chosen.
    dialUpEntry_.clear();
    (void)name;
    return -1;
}

// Without a phone book there is nothing to dial or hang up: both end in the
// immediate check.
int TInternet::LineCall(std::recursive_mutex& lock) {
    std::lock_guard guard(lock);
    const int result = (ConnectMode == 2 || ConnectMode == 3) && dialUpEntry_.empty() ? -2 : 0;
    CheckNow();
    return result;
}

int TInternet::Connect() {
    return LineCall(connectLock_);
}
int TInternet::Disconnect() {
    return LineCall(disconnectLock_);
}

void TInternet::RestartDisconnectTimer() {
    const int ms = CfgDisconnectDelay.load() * 60000;
    QMetaObject::invokeMethod(
        this,
        [this, ms] {
            disconnectTimer_->stop();
            disconnectTimer_->setInterval(std::max(ms, 0));
            disconnectTimer_->start();
        },
        Qt::AutoConnection);
}

void TInternet::DisconnectTimerTimer() {
    Disconnect();
}

}  // namespace wk
