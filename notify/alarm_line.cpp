/*
 * Holds the process-wide state the alarm senders share: one connection pointer, not owned here,
 * and a mutex-guarded set of the channels using the line. The hang-up step of a finished job
 * consults that set before it disconnects.
 */
#include "notify/alarm_line.h"

#include <atomic>
#include <mutex>
#include <set>

#include "app/core/globals.h"
#include "notify/internet.h"

namespace wk {
namespace {
std::atomic<TInternet*> g_internet{nullptr};
std::mutex g_usersMutex;
// A multiset, so a channel marked twice stays marked until it is unmarked twice.
std::multiset<const void*> g_users;
}  // namespace

void SetSenderConnection(TInternet* internet) {
    g_internet.store(internet);
}
TInternet* SenderConnection() {
    return g_internet.load();
}

void MarkLineUser(const void* channel, bool busy) {
    std::lock_guard lock(g_usersMutex);
    if (busy) {
        g_users.insert(channel);
    } else if (auto it = g_users.find(channel); it != g_users.end()) {
        g_users.erase(it);
    }
}

bool OtherLineUsers(const void* self) {
    std::lock_guard lock(g_usersMutex);
    // Marks {A, A, B} with self A give 3 > 2, true; {A, A} give 2 > 2, false.
    return g_users.size() > g_users.count(self);
}

void HangUpStep(TInternet& internet, const void* self) {
    if (CfgDisconnectDelay.load() > 0)
        internet.RestartDisconnectTimer();
    else if (!OtherLineUsers(self))
        internet.Disconnect();
}

}  // namespace wk
