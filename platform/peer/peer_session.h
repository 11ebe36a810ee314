#pragma once
// A hosted peer session over TCP: players with ids, the host's own player
// first; data blocks to one player; players added and deleted. Sending
// never blocks: every player has a bounded queue emptied by the session's
// I/O thread, and a player that stops reading loses the blocks that do not
// fit (and, after a while, its place). Events come on the I/O thread; the
// owner carries them where it wants.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wk {

struct PeerPlayer {
    uint32_t id = 0;
    std::string name;
    std::string address;  // where it connected from, "" for the host's own
};

struct PeerHostOptions {
    std::string bindIP;  // the address to listen on
    int port = 0;        // 0: any free port (see ListenPort)
    std::string sessionName;
    std::string playerName;  // the host's own player
    int maxPlayers = 3;      // the host's own player included
    // What a player may have waiting to be sent before further blocks are
    // dropped.
    size_t queueBytes = 4 * 1024 * 1024;
    size_t queueBlocks = 64;
    // A connection that has neither joined nor asked for the session by
    // then is closed.
    int handshakeMs = 5000;
    // Connections that have not joined yet, in all and from one address.
    // When all places are taken, or those of its address, the oldest
    // waiting one is closed to make room for a new one.
    int maxWaiting = 16;
    int maxWaitingPerAddress = 4;
    // A player whose network vanished: keepalive probes after keepIdleS
    // of silence, every keepIntervalS; unacknowledged data or probes for
    // userTimeoutMs end the connection.
    int keepIdleS = 15;
    int keepIntervalS = 5;
    int keepCount = 6;
    int userTimeoutMs = 45000;
    // A player that has begun a frame and not finished any for this long,
    // or has left what it was sent unread for this long, is put out.
    int stallMs = 60000;
    // What a player may send: blocks beyond blocksPerSecond are dropped
    // before they reach the message event, and its socket is read no
    // faster than bytesPerSecond (both with a burst of one second's worth).
    int blocksPerSecond = 500;
    int bytesPerSecond = 256 * 1024;
};

struct PeerSessionEvents {
    std::function<void(const PeerPlayer&)> added;
    std::function<void(const PeerPlayer&)> deleted;
    std::function<void(uint32_t from, std::vector<uint8_t> data)> message;
    std::function<void()> lost;
};

using PeerBlock = std::shared_ptr<const std::vector<uint8_t>>;

class PeerSession {
  public:
    virtual ~PeerSession() = default;
    // 0 hosting, -4 the session could not be created (address or port).
    virtual int Host(const PeerHostOptions& options, PeerSessionEvents events) = 0;
    // Ends the session; no event comes after it returns.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int ListenPort() const = 0;
    virtual uint32_t OwnId() const = 0;
    // In the order they joined, the host's own player first.
    virtual std::vector<PeerPlayer> Players() const = 0;
    // One data block to a player. Any thread, never blocks. False when the
    // player is unknown or its queue is full (the block is dropped).
    virtual bool Send(uint32_t player, PeerBlock block) = 0;
    // Removes a remote player from the session (its connection is closed).
    virtual void Drop(uint32_t player) = 0;
    // Blocks dropped for full queues so far.
    virtual uint64_t DroppedBlocks() const = 0;
};

// The TCP session.
std::unique_ptr<PeerSession> MakeTcpPeerSession();

// What new links use; a test may install another. Empty: the TCP session.
using PeerSessionFactory = std::function<std::unique_ptr<PeerSession>()>;
void SetPeerSessionFactory(PeerSessionFactory factory);
std::unique_ptr<PeerSession> MakePeerSession();

// The port a session listens on when none is given: WK_PEER_PORT when set
// (0 means any free port), else 47624.
int DefaultPeerPort();

}  // namespace wk
