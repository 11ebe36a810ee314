// The connection object's handlers of the peer link: logins, format and
// frame requests from the players of the hosted session (GUI thread).
#include <QTimer>
#include <map>
#include <set>

#include "app/core/credentials.h"
#include "app/core/failed_logins.h"
#include "notify/camera_port.h"
#include "notify/internet.h"
#include "notify/peer_port.h"
#include "platform/peer/peer_message.h"
#include "platform/text/encoding.h"

namespace wk {

// Per player: rejections so far (for the put-out), and the players whose
// login is waiting for its turn or its delayed answer.
struct PeerLoginState {
    std::map<uint32_t, int> failures;
    std::set<uint32_t> answerPending;
};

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
    // One login at a time: logins sent while one waits count for nothing.
    if (peerLogins_->answerPending.count(fromPlayer)) return;

    const std::string login(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.DataSize));
    std::string user, password;
    const int userRead = PeerReadUser ? PeerReadUser(user) : ReadStoredUser(user);
    const int passwordRead =
        PeerReadPassword ? PeerReadPassword(password) : ReadStoredPassword(password);
    if (userRead != 0 || passwordRead != 0 || user.empty()) return;

    // Peers send 8-bit text, the program's own Windows-1250; stored texts
    // are UTF-8 (the same bytes for ASCII).
    const bool right = SameSecret(login, FromUtf8(user + password, Encoding::Windows1250));
    peerLogins_->answerPending.insert(fromPlayer);
    PeerJudge(fromPlayer, right);
}

// The login is judged in its address's turn, which a player that leaves
// gives up; the answer is scheduled, never waited for on the GUI thread.
void TInternet::PeerJudge(uint32_t player, bool right) {
    PeerLoginState& state = *peerLogins_;
    PeerLinkPort* link = PeerLink;
    if (!link || !link->HasPlayer(player)) {
        state.answerPending.erase(player);
        return;
    }
    FailedLogins& table = Logins ? *Logins : ProgramFailedLogins();
    const FailedLogins::Turn turn = table.Take(link->PlayerAddress(player), right);
    // Timers run only while this object lives (their context).
    if (!turn.taken) {
        QTimer::singleShot(turn.wait, this, [this, player, right] { PeerJudge(player, right); });
        return;
    }
    if (right) {
        state.answerPending.erase(player);
        state.failures.erase(player);
        link->SetAccepted(player, true);
        link->SendToPlayer(player, kPeerLoginAccepted, 0, 0, nullptr, 0);
        return;
    }
    link->SetAccepted(player, false);
    const bool putOut = ++state.failures[player] >= PeerLogins.maxFailures;
    QTimer::singleShot(turn.wait, this, [this, player, putOut] {
        peerLogins_->answerPending.erase(player);
        PeerLinkPort* l = PeerLink;
        if (!l || !l->HasPlayer(player)) return;
        l->SendToPlayer(player, kPeerLoginRejected, 0, 0, nullptr, 0);
        if (putOut) l->DropPlayer(player);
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

int TInternet::PeerLoginsWaiting() const {
    return peerLogins_ ? static_cast<int>(peerLogins_->answerPending.size()) : 0;
}

void TInternet::DXPlayPlayerGone(uint32_t player) {
    if (!peerLogins_) return;
    peerLogins_->failures.erase(player);
    peerLogins_->answerPending.erase(player);
}

}  // namespace wk
