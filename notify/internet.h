#pragma once
// TInternet, the connection object of the camera panel set: the connection
// mode taken from the settings when it is made, the online state and local
// address found by its detector, the dial-up line it dials and hangs up for
// the sender channels, the hang-up timer, and the events the panel set
// handles.
//
// The detector asks the kernel's routes every 10 s, and at once through
// CheckNow, Connect and Disconnect. A change of the online state or of the
// address fires INetDetectorChanged. Events raised on another thread are
// carried to the GUI thread in the order they were raised; the handler
// assigned when an event is delivered is the one that runs.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/dialer.h"
#include "platform/net/online_probe.h"

class QTimer;

namespace wk {

class TDX_Play;
class CameraPort;
class FailedLogins;
class PeerLinkPort;
struct PeerMessage;
struct PeerLoginState;

// Failed peer logins are counted by address in the shared failed-login
// table; a player is also put out after maxFailures rejections.
struct PeerLoginPolicy {
    int maxFailures = 5;
};

// What a connection object works with: the online detector's probe and the
// dial-up line.
struct ConnectionBackend {
    std::unique_ptr<OnlineProbe> probe;
    std::unique_ptr<Dialer> dialer;
};

// The back end a new connection object uses for a connection mode; by
// default the kernel's routes and pppd. A test may install its own; an
// empty factory, or a member it leaves empty, falls back to the default.
using ConnectionBackendFactory = std::function<ConnectionBackend(int connectMode)>;
void SetConnectionBackendFactory(ConnectionBackendFactory factory);

class TInternet : public QObject {
    Q_OBJECT
  public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TInternet(QObject* owner = nullptr);
    ~TInternet() override;

    uint8_t ConnectMode = 0;  // copy of CfgConnectMode taken at creation
    bool Online() const { return online_.load(); }
    // Any thread: a copy of the address of the last check ("" before one).
    std::string GetLocalIP() const;

    // The detector's change event: copies its online flag and fires
    // OnStateChanged. The main window's Ctrl+I calls it directly.
    void INetDetectorChanged();
    // The detector's immediate check; fires INetDetectorChanged when the
    // state or the address changed. Any thread.
    bool CheckNow();
    // Dial and hang-up of the selected entry in modes 2 and 3, then the
    // immediate check in every mode. Any thread. Results: 0; the line's
    // error code of a failed dial or hang-up; -2 no dial-up entry (modes 2
    // and 3); -1 an exception, or the object is stopping.
    // A dial ends when cancelled becomes true (the caller's forced stop) or
    // StopDialing is called. For 30 s after a failed dial no dial is tried:
    // Connect returns that dial's code at once, and the log has only the
    // failed dial's line.
    int Connect(const std::atomic<bool>* cancelled = nullptr);
    int Disconnect();
    // Ends a dial in progress and dials no more (the panel set's end). Any
    // thread; the destructor calls it and waits for Connect to return.
    void StopDialing();
    // Selects the phone-book entry of exactly that name: 0; -1 empty name
    // or no such entry; -2 the phone book could not be read.
    int SetDialUpEntry(const std::string& name);
    std::string DialUpEntry() const;
    bool Dialing() const { return dialing_.load(); }

    // Starts the hang-up period of "DisConnect delay" minutes anew. Any
    // thread; the period's end runs Disconnect on the GUI thread and the
    // next period begins.
    void RestartDisconnectTimer();
    // The hang-up timer's tick on the GUI thread (run every second; tests
    // call it under an injected clock).
    void DisconnectTimerTick();
    bool DisconnectTimerEnabled() const;
    // Asked at the end of a hang-up period: while it says an alarm upload,
    // e-mail or SMS is under way, the line stays up for another period.
    std::function<bool()> AlarmJobsRunning;

    // True once when a state change was delivered while OnStateChanged was
    // detached; whoever puts the handler back then restarts the network.
    bool TakeMissedStateChange() { return missedStateChange_.exchange(false); }

    TNotifyEvent OnDialUp_Connecting;
    TNotifyEvent OnDialUp_Error;
    TNotifyEvent OnStateChanged;
    TNotifyEvent OnPlayersChange;

    // The peer link the panel set gives it (owned through the Qt parent).
    TDX_Play* DX_Play = nullptr;

    // The peer link's half (internet_peer.cpp). The link sets PeerLink and
    // routes its received blocks and player changes here (GUI thread);
    // the cameras are read through Cameras.
    PeerLinkPort* PeerLink = nullptr;
    CameraPort* Cameras = nullptr;
    std::function<int(std::string&)> PeerReadUser, PeerReadPassword;  // empty: the stored ones
    PeerLoginPolicy PeerLogins;
    FailedLogins* Logins = nullptr;  // nullptr: the program's table
    void DXPlayMessage(uint32_t fromPlayer, const uint8_t* data, size_t size);
    void DXPlayPlayersChange();
    void DXPlayPlayerGone(uint32_t player);

    // Checks the detector has made (tests).
    int DetectorChecks() const { return checks_.load(); }
    // Peer logins waiting for their turn or their delayed answer (tests).
    int PeerLoginsWaiting() const;

  private:
    void PeerLogin(uint32_t fromPlayer, const PeerMessage& m);
    void PeerJudge(uint32_t player, bool right);
    void PeerFormatRequest(uint32_t fromPlayer, const PeerMessage& m);
    void PeerStreamRequest(const PeerMessage& m, bool on);
    std::shared_ptr<PeerLoginState> peerLogins_;

    // Runs event on the GUI thread: now when called there and nothing is
    // queued before it, else queued.
    void Fire(TNotifyEvent TInternet::*event);
    void DialUpDialing();
    void DialUpNotConnected(int code, const std::string& message);
    void DisconnectTimerTimer();

    ConnectionBackend backend_;
    QTimer* detectorTimer_ = nullptr;
    QTimer* disconnectPoll_ = nullptr;
    std::atomic<bool> online_{false};
    mutable std::mutex stateMutex_;
    bool detectorOnline_ = false;  // under stateMutex_
    std::string localIP_;          // under stateMutex_
    mutable std::mutex entryMutex_;
    std::string dialUpEntry_;  // under entryMutex_
    std::recursive_mutex connectLock_, disconnectLock_;
    std::atomic<bool> dialing_{false};
    std::atomic<bool> stopping_{false};
    bool redialPause_ = false;  // under connectLock_: a dial failed at failedAt_
    uint32_t failedAt_ = 0;     // under connectLock_
    int failCode_ = 0;          // under connectLock_
    std::atomic<int> checks_{0};
    std::atomic<int> queued_{0};
    std::atomic<bool> missedStateChange_{false};
    mutable std::mutex timerMutex_;
    bool timerEnabled_ = false;   // under timerMutex_
    uint32_t timerPeriodMs_ = 0;  // under timerMutex_
    uint32_t timerStart_ = 0;     // under timerMutex_
    std::atomic<bool> pollStarted_{false};
};

}  // namespace wk
