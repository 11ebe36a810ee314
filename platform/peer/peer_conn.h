#pragma once
// One connection of the TCP session, and what the session's I/O thread
// does with it: its socket options, its reads and writes, and the rules
// that end a connection which only holds a place.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/peer/peer_rate.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "platform/system/unique_fd.h"

namespace wk {

// The map of connections, id, name, queue and queuedBytes are under the
// session's lock; the I/O thread alone uses the socket, the reader and the
// blocks being written, and does its reads and writes without the lock, so
// a sender never waits for a socket.
struct PeerConn {
    using Clock = std::chrono::steady_clock;

    UniqueFd fd;
    std::string address;  // the peer's, dotted
    uint32_t id = 0;      // 0 until joined
    std::string name;
    std::deque<PeerBlock> queue;  // waiting, filled by senders
    size_t queuedBytes = 0;       // waiting and being written
    size_t queuedBlocks = 0;
    bool closeAfterWrite = false;
    Clock::time_point since = Clock::now();
    // I/O thread only.
    peerwire::FrameReader reader{peerwire::kHostFrameLimit};
    std::deque<PeerBlock> writing;
    size_t offset = 0;  // of the front block already written
    std::vector<uint8_t> in;
    size_t written = 0;  // bytes of whole blocks written in this pass
    size_t writtenBlocks = 0;
    bool failed = false;
    // Since when the front block waits to be taken, and since when a frame
    // from the player is unfinished.
    Clock::time_point writeSince{}, partialSince{};
    PeerRate readRate, blockRate;
    size_t readAllowance = 0;  // bytes this pass may read
};

namespace peerconn {

using Clock = PeerConn::Clock;

// What one pass reads from a connection at most.
constexpr size_t kReadChunk = 16384;

// A new connection from address: its socket options and rates.
void Start(PeerConn& c, const std::string& address, const PeerHostOptions& o);
// True once the connection has had its time: a join not made, an answer
// not taken, or a player that stalled.
bool Expired(const PeerConn& c, Clock::time_point now, const PeerHostOptions& o);
// Moves the queued blocks to the writer and gives the events to poll for;
// lowers timeout to when a throttled reader may be read again.
short Prepare(PeerConn& c, Clock::time_point now, std::chrono::milliseconds& timeout);
// Reads and writes as poll reported, without the session's lock.
void Transfer(PeerConn& c, short revents);
// The frames of what was read; false once the stream broke the framing.
bool TakeFrames(PeerConn& c, std::vector<peerwire::Frame>& frames);
// The key of the waiting connection to close before one from address is
// taken in, 0 for none.
int WaitingToClose(const std::map<int, PeerConn>& conns, const std::string& address,
                   const PeerHostOptions& o);

}  // namespace peerconn
}  // namespace wk
