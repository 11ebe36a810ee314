#pragma once
// Whether the computer is online, learnt from the kernel without sending a
// packet: online means an IPv4 default route through an interface that is
// up, is not loopback and has an IPv4 address. The local address is the
// route's preferred source, else that interface's first IPv4 address.
#include <memory>
#include <string>

namespace wk {

struct NetState {
    bool online = false;
    std::string localIP;  // "" while offline
    bool operator==(const NetState&) const = default;
};

class OnlineProbe {
  public:
    virtual ~OnlineProbe() = default;
    // Any thread.
    virtual NetState Check() = 0;
};

// Asks the routing tables of the network namespace of the thread that makes
// it (its netlink socket stays in that namespace). Offline when the kernel
// cannot be asked.
std::unique_ptr<OnlineProbe> MakeRouteProbe();

}  // namespace wk
