#pragma once
// A test peer on loopback: a joined player whose answers are collected
// while the GUI thread's events run.
#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/peer/peer_client.h"
#include "platform/peer/peer_message.h"

namespace wk::test {

struct Answer {
    uint32_t type = 0;
    int32_t camera = 0;
    int64_t flag = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> raw;  // the whole block
};

// Runs the GUI thread's events until pred holds or timeout passed.
template <class Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class TestPeer {
  public:
    int Join(int port, const std::string& name = "viewer", const std::string& session = "WK_jan") {
        return client.Join("127.0.0.1", port, session, name, 5000);
    }
    bool Send(uint32_t type, int32_t camera = 0, const std::string& data = {}, int64_t value = 0) {
        return client.Send(
            BuildPeerMessage(type, camera, value, data.data(), static_cast<uint32_t>(data.size())));
    }
    bool SendRaw(const std::vector<uint8_t>& block) { return client.Send(block); }
    // The next peer message, while the GUI thread runs.
    std::optional<Answer> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::optional<Answer> got;
        PumpUntil(
            [&] {
                if (closed) return true;
                auto e = client.Receive(2);
                if (!e) return false;
                if (e->kind == PeerClient::Event::Closed) {
                    closed = true;
                    return true;
                }
                if (e->kind != PeerClient::Event::Data) return false;
                auto m = ParsePeerMessage(e->data.data(), e->data.size());
                if (!m) return false;
                got = Answer{m->MsgType, m->CamNo, m->Flag,
                             std::vector<uint8_t>(m->Data, m->Data + m->DataSize), e->data};
                return true;
            },
            timeout);
        return got;
    }
    // Waits for the host to end the connection.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return PumpUntil(
            [&] {
                if (closed) return true;
                auto e = client.Receive(2);
                if (e && e->kind == PeerClient::Event::Closed) closed = true;
                return closed;
            },
            timeout);
    }
    PeerClient client;
    bool closed = false;
};

}  // namespace wk::test
