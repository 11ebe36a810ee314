// The connection object's handlers of the peer link: logins, format and
// frame requests from the players of the hosted session (GUI thread).
#include <QTimer>
#include <map>
#include <set>

#include "app/core/credentials.h"
#include "notify/camera_port.h"
#include "notify/internet.h"
#include "notify/peer_port.h"
#include "platform/peer/peer_message.h"
#include "platform/text/encoding.h"

namespace wk {

// Failed logins, per player and in a row over the whole session.
struct PeerLoginState {
    std::map<uint32_t, int> failures;
    std::set<uint32_t> answerPending;  // a delayed rejection is on its way
    int inARow = 0;
};

namespace {

// Compares without an early exit, so the time taken does not tell how much
// of a guess was right.
bool SameBytes(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

}  // namespace

void TInternet::DXPlayMessage(uint32_t fromPlayer, const uint8_t* data, size_t size) {
    if (!PeerLink || !PeerLink->IsOpen()) return;
    const auto m = ParsePeerMessage(data, size);
    if (!m) return;
    const uint8_t type = static_cast<uint8_t>(m->MsgType & 0xff);
    if (type == kPeerLoginRequest) {
        PeerLogin(fromPlayer, *m);
        return;
    }
    if (type != kPeerFormatRequest && type != kPeerFrameRequest && type != kPeerFrameWithdrawn)
        return;
    if (!PeerLink->IsAccepted(fromPlayer)) return;
    if (type == kPeerFormatRequest)
        PeerFormatRequest(fromPlayer, *m);
    else
        PeerStreamRequest(*m, type == kPeerFrameRequest);
}

void TInternet::PeerLogin(uint32_t fromPlayer, const PeerMessage& m) {
    if (!peerLogins_) peerLogins_ = std::make_shared<PeerLoginState>();
    PeerLoginState& state = *peerLogins_;
    // One answer at a time: logins sent while a rejection is delayed count
    // for nothing.
    if (state.answerPending.count(fromPlayer)) return;

    const std::string login(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.DataSize));
    std::string user, password;
    const int userRead = PeerReadUser ? PeerReadUser(user) : ReadStoredUser(user);
    const int passwordRead =
        PeerReadPassword ? PeerReadPassword(password) : ReadStoredPassword(password);
    if (userRead != 0 || passwordRead != 0 || user.empty()) return;

    // Peers send 8-bit text, the program's own Windows-1250; stored texts
    // are UTF-8 (the same bytes for ASCII).
    if (SameBytes(login, FromUtf8(user + password, Encoding::Windows1250))) {
        state.failures.erase(fromPlayer);
        state.inARow = 0;
        PeerLink->SetAccepted(fromPlayer, true);
        PeerLink->SendToPlayer(fromPlayer, kPeerLoginAccepted, 0, 0, nullptr, 0);
        return;
    }
    PeerLink->SetAccepted(fromPlayer, false);
    const int failures = ++state.failures[fromPlayer];
    ++state.inARow;
    int delay = PeerLogins.firstDelayMs;
    for (int i = 1; i < state.inARow && delay < PeerLogins.maxDelayMs; ++i) delay *= 2;
    delay = std::min(delay, PeerLogins.maxDelayMs);
    const bool putOut = failures >= PeerLogins.maxFailures;
    state.answerPending.insert(fromPlayer);
    // Runs only while this object lives (the timer's context).
    QTimer::singleShot(std::max(delay, 0), this, [this, fromPlayer, putOut] {
        peerLogins_->answerPending.erase(fromPlayer);
        PeerLinkPort* link = PeerLink;
        if (!link || !link->HasPlayer(fromPlayer)) return;
        link->SendToPlayer(fromPlayer, kPeerLoginRejected, 0, 0, nullptr, 0);
        if (putOut) link->DropPlayer(fromPlayer);
    });
}

void TInternet::PeerFormatRequest(uint32_t fromPlayer, const PeerMessage& m) {
    if (!Cameras || m.CamNo < 1 || m.CamNo > Cameras->CameraCount()) return;
    const int index = m.CamNo - 1;
    if (!Cameras->SharesPictures(index) || !Cameras->Running(index)) return;
    std::vector<uint8_t> header;
    if (!Cameras->OutputFormat(index, header) || header.size() < 40) return;
    PeerLink->SendToPlayer(fromPlayer, kPeerVideoFormat, m.CamNo, 0, header.data(), 40);
}

void TInternet::PeerStreamRequest(const PeerMessage& m, bool on) {
    if (!Cameras || m.CamNo < 1 || m.CamNo > Cameras->CameraCount()) return;
    const int index = m.CamNo - 1;
    if (!Cameras->SharesPictures(index)) return;
    Cameras->SetPeerFrameRequest(index, on);
}

void TInternet::DXPlayPlayersChange() {
    if (OnPlayersChange) OnPlayersChange(this);
}

void TInternet::DXPlayPlayerGone(uint32_t player) {
    if (!peerLogins_) return;
    peerLogins_->failures.erase(player);
    peerLogins_->answerPending.erase(player);
}

}  // namespace wk
