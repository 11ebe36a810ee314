#pragma once
// TInternet, the connection object of the camera panel set: the connection
// mode taken from the settings when it is made, the online state and local
// address found by its detector, and the events the panel set handles.
//
// The detector asks a back end (the machine's network interfaces, or a
// simulated one in tests) every 10 s, and at once through CheckNow, Connect
// and Disconnect. A change of the online state or of the address fires
// INetDetectorChanged. Events raised on another thread are carried to the
// GUI thread in the order they were raised; the handler assigned when an
// event is delivered is the one that runs.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QTimer;

namespace wk {

class TDX_Play;
class CameraPort;
class PeerLinkPort;
struct PeerMessage;
struct PeerLoginState;

// How failed peer logins are slowed: the answer to a rejected login waits
// firstDelayMs, doubling with each further failure up to maxDelayMs, and
// a player is put out after maxFailures rejections.
struct PeerLoginPolicy {
    int firstDelayMs = 1000;
    int maxDelayMs = 30000;
    int maxFailures = 5;
};

// What the detector asks: online, and the current local address.
class ConnectionBackend {
  public:
    virtual ~ConnectionBackend() = default;
    struct State {
        bool online = false;
        std::string localIP;
    };
    virtual State Check() = 0;
};

// A permanent LAN connection: online while a non-loopback IPv4 address is
// up; the local address is the first such one.
std::unique_ptr<ConnectionBackend> MakeLanBackend();

// The state a test sets; shared so the test keeps a handle.
class SimulatedConnection : public ConnectionBackend {
  public:
    State Check() override;
    void Set(bool online, const std::string& localIP);
    int Checks() const { return checks_.load(); }

  private:
    mutable std::mutex mutex_;
    State state_;
    std::atomic<int> checks_{0};
};

// The back end a new connection object uses for a connection mode; by
// default the LAN back end for modes 0 and 1 and an always-offline dial-up
// stand-in for modes 2 and 3. A test may install its own.
using ConnectionBackendFactory = std::function<std::unique_ptr<ConnectionBackend>(int connectMode)>;
void SetConnectionBackendFactory(ConnectionBackendFactory factory);
// Wraps a shared simulated connection for SetConnectionBackendFactory.
ConnectionBackendFactory SimulatedFactory(std::shared_ptr<SimulatedConnection> connection);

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
    // Dial and hang-up; without dial-up support both only run the immediate
    // check. Results: 0, -2 no dial-up entry (modes 2 and 3).
    int Connect();
    int Disconnect();
    int SetDialUpEntry(const std::string& name);
    void RestartDisconnectTimer();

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
    void DXPlayMessage(uint32_t fromPlayer, const uint8_t* data, size_t size);
    void DXPlayPlayersChange();
    void DXPlayPlayerGone(uint32_t player);

    // Checks the detector has made (tests).
    int DetectorChecks() const { return checks_.load(); }

  private:
    void PeerLogin(uint32_t fromPlayer, const PeerMessage& m);
    void PeerFormatRequest(uint32_t fromPlayer, const PeerMessage& m);
    void PeerStreamRequest(const PeerMessage& m, bool on);
    std::shared_ptr<PeerLoginState> peerLogins_;

    // Runs event on the GUI thread: now when called there, else queued.
    void Fire(TNotifyEvent TInternet::*event);
    void DisconnectTimerTimer();
    int LineCall(std::recursive_mutex& lock);

    std::unique_ptr<ConnectionBackend> backend_;
    QTimer* detectorTimer_ = nullptr;
    QTimer* disconnectTimer_ = nullptr;
    std::atomic<bool> online_{false};
    mutable std::mutex stateMutex_;
    bool detectorOnline_ = false;  // under stateMutex_
    std::string localIP_;          // under stateMutex_
    std::string dialUpEntry_;
    std::recursive_mutex connectLock_, disconnectLock_;
    std::atomic<int> checks_{0};
};

}  // namespace wk
