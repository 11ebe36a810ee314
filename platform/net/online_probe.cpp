/*
 * Reads the kernel's links, IPv4 addresses and routes over one netlink socket and derives from
 * them whether there is a usable default route. Check runs three dumps in a row, and small parsers
 * fill a map of links by interface index and a list of default routes; then it picks the best
 * route whose link qualifies. A mutex covers the whole of Check, because the socket and the
 * request number are shared by all callers. Any dump that fails makes the result offline.
 */
#include "platform/net/online_probe.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system/unique_fd.h"

namespace wk {
namespace {

// Filled from two dumps: the flags from the link messages, the addresses from the address
// messages.
struct Link {
    unsigned flags = 0;
    std::vector<uint32_t> addresses;  // IPv4, network order, kernel order
};

// A field stays 0 when the route does not carry that attribute; a missing priority therefore
// counts as the most preferred.
struct DefaultRoute {
    int oif = 0;
    uint32_t prefsrc = 0;
    uint32_t priority = 0;
};

// Takes the address in network byte order, just as netlink delivers it, so nothing is swapped.
std::string Dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    return ::inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

class RouteProbe : public OnlineProbe {
  public:
    // On failure fd_ is left empty, and Check then answers offline.
    RouteProbe() {
        fd_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (!fd_) return;
        // Two seconds for each recv; without a limit, a missing answer would block Check forever
        // with the mutex held.
        timeval tv{2, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // The port id is left at 0, which lets the kernel assign a unique one.
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) fd_.reset();
    }

    NetState Check() override {
        std::lock_guard lock(mutex_);
        if (!fd_) return {};
        std::map<int, Link> links;
        std::vector<DefaultRoute> routes;
        const bool ok =
            Dump(RTM_GETLINK, sizeof(ifinfomsg),
                 [&](const nlmsghdr* h) {
                     const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
                     links[ifi->ifi_index].flags = ifi->ifi_flags;
                 }) &&
            Dump(RTM_GETADDR, sizeof(ifaddrmsg),
                 [&](const nlmsghdr* h) { AddAddress(h, links); }) &&
            Dump(RTM_GETROUTE, sizeof(rtmsg), [&](const nlmsghdr* h) { AddRoute(h, routes); });
        if (!ok) return {};

        const DefaultRoute* best = nullptr;
        for (const DefaultRoute& r : routes) {
            // A route counts only if its interface is known and has an IPv4 address. The address
            // dump may also create a map entry, with flags still 0, which the next test rejects.
            const auto l = links.find(r.oif);
            if (l == links.end() || l->second.addresses.empty()) continue;
            const unsigned f = l->second.flags;
            if (!(f & IFF_UP) || !(f & IFF_RUNNING) || (f & IFF_LOOPBACK)) continue;
            // Lower numbers win, and the strict comparison keeps the first of equals: with
            // priorities 100, 600 and 100, the first route is taken.
            if (!best || r.priority < best->priority) best = &r;
        }
        if (!best) return {};
        const std::vector<uint32_t>& own = links[best->oif].addresses;
        uint32_t address = own.front();
        for (uint32_t a : own)
            if (a == best->prefsrc) address = a;
        return {true, Dotted(address)};
    }

  private:
    static void AddAddress(const nlmsghdr* h, std::map<int, Link>& links) {
        const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        if (ifa->ifa_family != AF_INET) return;
        // RTA_NEXT lowers len as it walks, and RTA_OK stops at the end of the message.
        int len = static_cast<int>(IFA_PAYLOAD(h));
        uint32_t local = 0, address = 0;
        for (auto* a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            if (RTA_PAYLOAD(a) < 4) continue;
            if (a->rta_type == IFA_LOCAL) std::memcpy(&local, RTA_DATA(a), 4);
            if (a->rta_type == IFA_ADDRESS) std::memcpy(&address, RTA_DATA(a), 4);
        }
        // On a point-to-point link IFA_ADDRESS is the far end.
        const uint32_t own = local ? local : address;
        if (own) links[static_cast<int>(ifa->ifa_index)].addresses.push_back(own);
    }

    static void AddRoute(const nlmsghdr* h, std::vector<DefaultRoute>& routes) {
        const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
        // A destination prefix of length 0 matches every address, which is what makes a route the
        // default one.
        if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST)
            return;
        // The header field has only 8 bits; the RTA_TABLE attribute, when present, carries the
        // full number and replaces it.
        uint32_t table = rt->rtm_table;
        DefaultRoute r;
        int len = static_cast<int>(RTM_PAYLOAD(h));
        for (auto* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            const size_t n = RTA_PAYLOAD(a);
            if (a->rta_type == RTA_TABLE && n >= 4) std::memcpy(&table, RTA_DATA(a), 4);
            if (a->rta_type == RTA_OIF && n >= 4) std::memcpy(&r.oif, RTA_DATA(a), 4);
            if (a->rta_type == RTA_PREFSRC && n >= 4) std::memcpy(&r.prefsrc, RTA_DATA(a), 4);
            if (a->rta_type == RTA_PRIORITY && n >= 4) std::memcpy(&r.priority, RTA_DATA(a), 4);
            // A route with several next hops names its interfaces inside this attribute; only the
            // first hop is considered.
            if (a->rta_type == RTA_MULTIPATH && n >= sizeof(rtnexthop) && !r.oif) {
                const auto* nh = static_cast<const rtnexthop*>(RTA_DATA(a));
                r.oif = nh->rtnh_ifindex;
            }
        }
        // Default routes in other tables, as used by policy routing, are left out.
        if (table == RT_TABLE_MAIN && r.oif) routes.push_back(r);
    }

    // One dump request and all of its answer; false when the kernel could
    // not be asked or the answer broke off.
    bool Dump(uint16_t type, size_t headerSize, const std::function<void(const nlmsghdr*)>& each) {
        struct {
            nlmsghdr h;
            char body[64];
        } req{};
        // The length covers the netlink header plus the family-specific one, not the whole body,
        // which is merely big enough for each of the three types.
        req.h.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(headerSize));
        req.h.nlmsg_type = type;
        req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // A new number per request lets the loop below tell this answer from leftovers of a dump
        // that timed out.
        req.h.nlmsg_seq = ++seq_;
        // rtgenmsg, ifinfomsg, ifaddrmsg and rtmsg all begin with the family.
        req.body[0] = type == RTM_GETLINK ? AF_UNSPEC : AF_INET;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_.get(), &req, req.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return false;
        std::vector<char> buf(32768);
        for (;;) {
            // One recv brings a batch of messages; a dump may need several, so the loop goes on
            // until NLMSG_DONE.
            const ssize_t got = ::recv(fd_.get(), buf.data(), buf.size(), 0);
            if (got <= 0) return false;
            int left = static_cast<int>(got);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_seq != seq_) continue;  // a late answer to an earlier request
                if (h->nlmsg_type == NLMSG_DONE) return true;
                if (h->nlmsg_type == NLMSG_ERROR) return false;
                // The answers are the matching RTM_NEW* messages.
                if (h->nlmsg_type == type - 2 && h->nlmsg_len >= NLMSG_LENGTH(headerSize)) each(h);
            }
        }
    }

    std::mutex mutex_;
    UniqueFd fd_;
    uint32_t seq_ = 0;
};

}  // namespace

std::unique_ptr<OnlineProbe> MakeRouteProbe() {
    return std::make_unique<RouteProbe>();
}

}  // namespace wk
