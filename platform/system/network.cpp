/*
 * Walks the system's interface list and turns each suitable IPv4 address into text; an interface
 * with several addresses appears once for each.
 */
#include "platform/system/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

namespace wk {

std::vector<std::string> LocalIPv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return out;
    // Frees the whole list on return, even if adding a string throws.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
    for (const ifaddrs* a = raw; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        sockaddr_in sin{};
        std::memcpy(&sin, a->ifa_addr, sizeof sin);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    return out;
}

}  // namespace wk
