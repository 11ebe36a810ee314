/*
 * Keeps one process-wide hook behind a mutex; a send copies it and calls the copy unlocked, so a
 * replaced hook may still be running when SetPeerSendHook returns.
 */
#include "remote/peer_api.h"

#include <mutex>
#include <utility>

namespace wk {
namespace {
std::mutex g_mutex;
PeerSendHook g_hook;
}  // namespace

void SetPeerSendHook(PeerSendHook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

void PeerSendToAll(uint32_t type, uint32_t camera, uint64_t value, const void* data,
                   uint32_t size) {
    PeerSendHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    if (hook) hook(type, camera, value, data, size);
}

}  // namespace wk
