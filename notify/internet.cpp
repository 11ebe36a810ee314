#include "notify/internet.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

constexpr int kDetectorIntervalMs = 10000;
constexpr int kHangUpPollMs = 1000;
// After a failed dial the line rests this long: a line that fails at once
// would otherwise be redialled by every alarm.
constexpr uint32_t kRedialPauseMs = 30000;

ConnectionBackendFactory g_factory;

// Fills only the members the factory left empty, so a factory that supplies just a probe still
// gets the pppd dialer. The class later uses both pointers without a null check.
ConnectionBackend MakeBackend(int mode) {
    ConnectionBackend b;
    if (g_factory) b = g_factory(mode);
    if (!b.probe) b.probe = MakeRouteProbe();
    if (!b.dialer) b.dialer = MakePppDialer();
    return b;
}

bool DialUpMode(uint8_t mode) {
    return mode == 2 || mode == 3;
}

}  // namespace

// Objects that already exist keep their back end, because it is built once, in the constructor.
void SetConnectionBackendFactory(ConnectionBackendFactory factory) {
    g_factory = std::move(factory);
}

TInternet::TInternet(QObject* owner) : QObject(owner), backend_(MakeBackend(CfgConnectMode)) {
    detectorTimer_ = new QTimer(this);
    detectorTimer_->setInterval(kDetectorIntervalMs);
    connect(detectorTimer_, &QTimer::timeout, this, [this] { CheckNow(); });
    // The first check: the detector's own flag and address, no event yet.
    {
        const NetState s = backend_.probe->Check();
        ++checks_;
        std::lock_guard lock(stateMutex_);
        // online_ is not touched here; it stays false until INetDetectorChanged copies this flag.
        detectorOnline_ = s.online;
        localIP_ = s.localIP;
    }
    // The result is dropped: an unknown name just leaves no entry selected, and Connect then
    // answers -2 in modes 2 and 3.
    SetDialUpEntry(CfgDialUpEntry);
    disconnectPoll_ = new QTimer(this);
    disconnectPoll_->setInterval(kHangUpPollMs);
    connect(disconnectPoll_, &QTimer::timeout, this, [this] { DisconnectTimerTick(); });
    ConnectMode = CfgConnectMode;
    detectorTimer_->start();
}

TInternet::~TInternet() {
    OnDialUp_Connecting = OnDialUp_Error = OnStateChanged = OnPlayersChange = nullptr;
    StopDialing();
    // A worker left to end on its own may still be in Connect.
    std::lock_guard guard(connectLock_);
}

void TInternet::StopDialing() {
    stopping_ = true;
}

std::string TInternet::GetLocalIP() const {
    std::lock_guard lock(stateMutex_);
    return localIP_;
}

void TInternet::Fire(TNotifyEvent TInternet::*event) {
    auto deliver = [this, event] {
        // Calls a copy, so a handler may clear or replace its own event while it runs.
        if (const TNotifyEvent handler = this->*event)
            handler(this);
        else if (event == &TInternet::OnStateChanged)
            missedStateChange_ = true;
    };
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application no event loop would deliver a queued call, so the handler runs right
    // here.
    if (!app || (QThread::currentThread() == thread() && queued_.load() == 0)) {
        deliver();
        return;
    }
    // Queued calls to one object arrive in the order they were made; while
    // any is on its way, the GUI thread's own events queue behind it.
    ++queued_;
    QMetaObject::invokeMethod(
        this,
        [this, deliver] {
            // Counted down before delivery, so an event raised inside the last queued handler runs
            // directly, nested in it.
            --queued_;
            deliver();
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
    const NetState s = backend_.probe->Check();
    ++checks_;
    bool changed = false;
    {
        std::lock_guard lock(stateMutex_);
        // A new address counts as a change even when the online flag stays the same.
        changed = s.online != detectorOnline_ || s.localIP != localIP_;
        detectorOnline_ = s.online;
        localIP_ = s.localIP;
    }
    // Must stay outside the block above: INetDetectorChanged locks stateMutex_ again, and that
    // mutex is not recursive.
    if (changed) INetDetectorChanged();
    return s.online;
}

int TInternet::SetDialUpEntry(const std::string& name) {
    {
        // Cleared first, so every failure below leaves no entry selected rather than the old one.
        std::lock_guard lock(entryMutex_);
        dialUpEntry_.clear();
    }
    if (name.empty()) return -1;
    try {
        for (const std::string& e : backend_.dialer->Entries())
            if (e == name) {
                std::lock_guard lock(entryMutex_);
                dialUpEntry_ = e;
                return 0;
            }
    } catch (...) {
        return -2;
    }
    return -1;
}

std::string TInternet::DialUpEntry() const {
    std::lock_guard lock(entryMutex_);
    return dialUpEntry_;
}

void TInternet::DialUpDialing() {
    Fire(&TInternet::OnDialUp_Connecting);
}

void TInternet::DialUpNotConnected(int, const std::string& message) {
    Fire(&TInternet::OnDialUp_Error);
    WriteLog(NowText() + " " + message);
}

int TInternet::Connect(const std::atomic<bool>* cancelled) {
    std::lock_guard guard(connectLock_);
    int result = 0;
    if (DialUpMode(ConnectMode)) {
        try {
            const std::string entry = DialUpEntry();
            if (entry.empty()) {
                result = -2;
            } else if (stopping_) {
                result = -1;
            } else if (!CheckNow() && !dialing_.exchange(true)) {
                // A second caller waits on the lock until this dial ended;
                // only a re-entry on the dialling thread finds the flag set,
                // and it returns at once.
                struct Clear {
                    std::atomic<bool>& f;
                    ~Clear() { f = false; }
                } clear{dialing_};
                if (redialPause_ && !TicksElapsed(GetTickCount(), failedAt_, kRedialPauseMs)) {
                    result = failCode_;
                } else {
                    redialPause_ = false;
                    const auto stop = [this, cancelled] {
                        return stopping_.load() || (cancelled && cancelled->load());
                    };
                    std::string message;
                    result = backend_.dialer->Dial(
                        entry, [this] { DialUpDialing(); }, message, stop);
                    if (result != 0) {
                        // A dial cut by a stop says nothing about the line.
                        if (!stop()) {
                            redialPause_ = true;
                            failedAt_ = GetTickCount();
                            failCode_ = result;
                        }
                        DialUpNotConnected(result, message);
                    }
                }
            }
        } catch (...) {
            result = -1;
        }
    }
    CheckNow();
    return result;
}

int TInternet::Disconnect() {
    // A lock apart from connectLock_, so a hang-up need not wait for a dial on another thread to
    // end.
    std::lock_guard guard(disconnectLock_);
    int result = 0;
    if (DialUpMode(ConnectMode)) {
        try {
            const std::string entry = DialUpEntry();
            if (entry.empty())
                result = -2;
            else if (CheckNow())
                result = backend_.dialer->HangUp(entry);
        } catch (...) {
            result = -1;
        }
    }
    CheckNow();
    return result;
}

void TInternet::RestartDisconnectTimer() {
    const int minutes = CfgDisconnectDelay.load();
    {
        std::lock_guard lock(timerMutex_);
        timerEnabled_ = true;
        // 5 minutes become 300000 ms; zero or negative minutes give period 0, which the tick
        // treats as switched off.
        timerPeriodMs_ = static_cast<uint32_t>(std::max(minutes, 0)) * 60000u;
        timerStart_ = GetTickCount();
    }
    // Only the first call starts the poll, and the start is carried to the timer's own thread, as
    // QTimer requires.
    if (!pollStarted_.exchange(true))
        QMetaObject::invokeMethod(
            disconnectPoll_, [p = disconnectPoll_] { p->start(); }, Qt::AutoConnection);
}

bool TInternet::DisconnectTimerEnabled() const {
    std::lock_guard lock(timerMutex_);
    return timerEnabled_ && timerPeriodMs_ > 0;
}

void TInternet::DisconnectTimerTick() {
    {
        std::lock_guard lock(timerMutex_);
        if (!timerEnabled_ || timerPeriodMs_ == 0) return;
        const uint32_t now = GetTickCount();
        if (!TicksElapsed(now, timerStart_, timerPeriodMs_)) return;
        // The timer runs on: the next period follows this one.
        timerStart_ += timerPeriodMs_;
        // After a long gap the missed periods count once: with period 60000, start 0 and now
        // 130000, the start moves to 60000, is still overdue, and becomes 130000.
        if (TicksElapsed(now, timerStart_, timerPeriodMs_)) timerStart_ = now;
    }
    // Runs without timerMutex_, so a slow hang-up does not block RestartDisconnectTimer.
    DisconnectTimerTimer();
}

void TInternet::DisconnectTimerTimer() {
    // Hanging up now would cut an alarm that is being sent; the next period
    // ends the line instead.
    if (AlarmJobsRunning && AlarmJobsRunning()) return;
    Disconnect();
}

}  // namespace wk
