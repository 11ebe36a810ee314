#pragma once
// What the connection object's peer message handlers need of the peer
// session. The peer link (remote/) implements it and hands itself over.
#include <cstdint>
#include <string>

namespace wk {

class PeerLinkPort {
  public:
    virtual ~PeerLinkPort() = default;
    virtual bool IsOpen() const = 0;
    // One message to that player only; 0 handed over, -1 otherwise.
    virtual int SendToPlayer(uint32_t player, uint32_t type, int32_t camera, int64_t value,
                             const void* data, uint32_t size) = 0;
    // The set of players whose last login was accepted.
    virtual void SetAccepted(uint32_t player, bool accepted) = 0;
    virtual bool IsAccepted(uint32_t player) const = 0;
    virtual bool HasPlayer(uint32_t player) const = 0;
    // The address a player connected from ("" when unknown).
    virtual std::string PlayerAddress(uint32_t player) const = 0;
    // Puts a remote player out of the session.
    virtual void DropPlayer(uint32_t player) = 0;
};

}  // namespace wk
