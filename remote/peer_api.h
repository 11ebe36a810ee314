#pragma once
// The peer send as the camera area calls it: a hook that the peer link (or a
// test) installs; with none installed, nothing is sent.
#include <cstdint>
#include <functional>
#include <string>

namespace wk {

// A peer message to every player: type, camera number (1-based), 64-bit
// value and data. Called on capture threads; must not block for long.
using PeerSendHook = std::function<void(uint32_t type, uint32_t camera, uint64_t value,
                                        const void* data, uint32_t size)>;
void SetPeerSendHook(PeerSendHook hook);
void PeerSendToAll(uint32_t type, uint32_t camera, uint64_t value, const void* data, uint32_t size);

}  // namespace wk
