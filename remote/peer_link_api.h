#pragma once
// The peer link as the panel set and the cameras use it, until the real
// session protocol is built: open and close a hosted session, its players,
// and the send to every player. The stand-in keeps the session in memory,
// has only the program's own player, and records what is sent. While a link
// exists it is where PeerSendToAll goes.
#include <QObject>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wk {

struct PeerSent {
    uint32_t type = 0;
    uint32_t camera = 0;
    uint64_t value = 0;
    std::vector<uint8_t> data;
};

class TDX_Play : public QObject {
    Q_OBJECT
  public:
    explicit TDX_Play(QObject* owner = nullptr);
    ~TDX_Play() override;

    // Hosts (create) or joins a session; 0 done, -1 failed. The arguments
    // are kept for a later reopening.
    int Open(const std::string& host, int port, bool create, const std::string& sessionName,
             const std::string& playerName);
    void Close();
    bool IsOpen() const;
    // Players in the session, the program's own included (0 when closed).
    int Players() const;
    // Any thread. Nothing is sent while the session is closed.
    void SendToAll(uint32_t type, uint32_t camera, uint64_t value, const void* data, uint32_t size);

    std::string Host, SessionName, PlayerName;
    int Port = 0;
    bool Create = true;

    // Fired when a player joins or leaves (GUI thread).
    std::function<void(QObject* sender)> OnPlayersChange;

    // For tests: what was sent, how many opens were tried, make opens fail,
    // and a session lost as if the network went.
    std::vector<PeerSent> Sent() const;
    int OpenCalls() const;
    void SetFailOpen(bool fail);
    void LoseSession();
    void SetOtherPlayers(int count);

  private:
    mutable std::mutex mutex_;
    bool open_ = false;
    bool failOpen_ = false;
    int openCalls_ = 0;
    int otherPlayers_ = 0;
    std::vector<PeerSent> sent_;
};

}  // namespace wk
