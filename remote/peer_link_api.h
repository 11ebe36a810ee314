#pragma once
// TDX_Play, the peer link: hosts the session a peer program joins, builds
// and sends the peer messages, keeps the set of players whose login was
// accepted, and reports players joining and leaving. The session itself is
// the platform's TCP session; its events are carried to the GUI thread.
// While a link exists it is where PeerSendToAll goes.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "notify/peer_port.h"

namespace wk {

class PeerSession;
class TInternet;
struct PeerPlayer;

class TDX_Play : public QObject, public PeerLinkPort {
    Q_OBJECT
  public:
    // With a connection object as owner, the link hands itself to it and
    // routes received messages and player changes to its handlers.
    explicit TDX_Play(QObject* owner = nullptr);
    ~TDX_Play() override;

    // 0 open (also when it already was); -4 the session could not be
    // created; -5 joining, which this program never does. The session
    // listens on the owner's local address, on port (0: the default).
    int Open(const std::string& host, int port, bool create, const std::string& sessionName,
             const std::string& playerName);
    int Close();
    bool IsOpen() const override;
    // Players in the session, the program's own included (0 when closed).
    int Players() const;
    // The port the open session listens on (0 when closed).
    int ListenPort() const;

    // Any thread, never blocks. 0 sent to every accepted player (also to
    // none), -1 no open session or a player's queue was full.
    int SendToAll(uint32_t type, int32_t camera, int64_t value, const void* data, uint32_t size);
    // To the first player of that name; -1 when there is none.
    int SendTo(const std::string& playerName, uint32_t type, int32_t camera, int64_t value,
               const void* data, uint32_t size);
    int SendToPlayer(uint32_t player, uint32_t type, int32_t camera, int64_t value,
                     const void* data, uint32_t size) override;

    void SetAccepted(uint32_t player, bool accepted) override;
    bool IsAccepted(uint32_t player) const override;
    bool HasPlayer(uint32_t player) const override;
    std::string PlayerAddress(uint32_t player) const override;
    void DropPlayer(uint32_t player) override;

    std::string Host, SessionName, PlayerName;
    int Port = 0;
    bool Create = true;
    // A player that has not logged in by then is put out of the session.
    int LoginTimeoutMs = 30000;

    // Fired when a player joins or leaves, and when the session closes (GUI
    // thread).
    std::function<void(QObject* sender)> OnPlayersChange;
    // Every block received, with its sender (GUI thread).
    std::function<void(uint32_t player, const uint8_t* data, size_t size)> OnMessage;

  private:
    // Runs f on the GUI thread for the session of that generation only.
    void Post(uint64_t generation, std::function<void()> f);
    void DrainPosted();
    void RunPosted(uint64_t generation, const std::function<void()>& f);
    void DXPlayAddPlayer(const PeerPlayer& p);
    void DXPlayDeletePlayer(const PeerPlayer& p);
    void FirePlayersChange();
    std::shared_ptr<PeerSession> Session() const;

    QPointer<TInternet> internet_;
    mutable std::mutex mutex_;  // session_ and generation_
    std::shared_ptr<PeerSession> session_;
    uint64_t generation_ = 0;
    std::mutex postMutex_;
    std::deque<std::pair<uint64_t, std::function<void()>>> posted_;
    mutable std::mutex acceptedMutex_;
    std::set<uint32_t> accepted_;
};

}  // namespace wk
