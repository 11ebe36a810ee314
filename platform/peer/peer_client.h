#pragma once
// A player that joins a hosted session: blocking calls with time-outs, for
// the peer viewer and for tests. It talks to the host only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "platform/system/unique_fd.h"

namespace wk {

class PeerClient {
  public:
    // The name of the session hosted at host:port; nullopt when nothing
    // answers there in time.
    static std::optional<std::string> Enumerate(const std::string& host, int port, int timeoutMs);

    // 0 joined; -1 no connection, -2 refused (no such session), -3 the
    // session is full, -4 no answer in time or a broken answer.
    int Join(const std::string& host, int port, const std::string& session,
             const std::string& player, int timeoutMs);
    uint32_t Id() const { return id_; }
    uint32_t HostId() const { return hostId_; }
    bool Joined() const { return static_cast<bool>(fd_) && id_ != 0; }

    // One data block to the host; false when the connection is gone.
    bool Send(const std::vector<uint8_t>& data, int timeoutMs = 5000);

    struct Event {
        enum Kind { Data, PlayerAdded, PlayerDeleted, Closed } kind = Closed;
        uint32_t id = 0;
        std::string name;
        std::vector<uint8_t> data;
    };
    // The next event; nullopt when none came in time. Closed once the host
    // ended the connection (and for every call after).
    std::optional<Event> Receive(int timeoutMs);
    // Players as the host told them, the host first.
    const std::vector<PeerPlayer>& Players() const { return players_; }
    void Disconnect();
    // For tests that write raw bytes.
    int Fd() const { return fd_.get(); }

  private:
    bool ReadFrame(int timeoutMs, peerwire::Frame& out, bool* closed);
    static UniqueFd Connect(const std::string& host, int port, int timeoutMs);

    UniqueFd fd_;
    uint32_t id_ = 0, hostId_ = 0;
    peerwire::FrameReader reader_{peerwire::kClientFrameLimit};
    std::vector<peerwire::Frame> ready_;
    std::vector<PeerPlayer> players_;
};

}  // namespace wk
