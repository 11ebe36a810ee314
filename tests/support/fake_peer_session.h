#pragma once
// An in-memory peer session for tests of the program's side of the link:
// what is sent is recorded, players come and go and the session is lost on
// the test's word. Install it, and every new link uses one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/peer/peer_session.h"

namespace wk::test {

struct FakePeerSent {
    uint32_t to = 0;
    uint32_t type = 0;
    int32_t camera = 0;
    int64_t value = 0;
    std::vector<uint8_t> data;
};

class FakePeerSession;

class FakePeerSessions {
  public:
    // Installs the factory; the destructor removes it.
    FakePeerSessions();
    ~FakePeerSessions();
    std::vector<FakePeerSent> Sent() const;
    int HostCalls() const;
    void SetFailHost(bool fail);
    // On the newest session: remote players now in it (each joins already
    // logged in when accepted is true), and the session lost.
    void SetOtherPlayers(int count);
    void LoseSession();

  private:
    friend class FakePeerSession;
    mutable std::mutex mutex_;
    std::vector<FakePeerSent> sent_;
    int hostCalls_ = 0;
    bool failHost_ = false;
    FakePeerSession* current_ = nullptr;
};

}  // namespace wk::test
