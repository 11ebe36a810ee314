// The online detector against the kernel's routes in a namespace of the
// test's own: one end of a veth pair gets and loses an address and the
// default route.
#include <gtest/gtest.h>

#include "notify/internet.h"
#include "platform/net/online_probe.h"
#include "tests/notify/netns.h"
#include "tests/notify/notify_fixture.h"

namespace wk::test {
namespace {

// Hands a probe made elsewhere to every new connection object.
ConnectionBackendFactory ProbeFactory(std::shared_ptr<OnlineProbe> probe) {
    struct Forward : OnlineProbe {
        std::shared_ptr<OnlineProbe> p;
        NetState Check() override { return p->Check(); }
    };
    auto simulated = SimulatedFactory(std::make_shared<SimulatedConnection>());
    return [probe, simulated](int mode) {
        ConnectionBackend b = simulated(mode);
        auto f = std::make_unique<Forward>();
        f->p = probe;
        b.probe = std::move(f);
        return b;
    };
}

class RouteProbeTest : public NetFixture {};

struct Step {
    const char* name;
    const char* ip;  // ip -n NS ...
    bool online;
    const char* address;
    int events;  // state changes this step
};

TEST_F(RouteProbeTest, OneStateChangePerChangeOfRouteOrAddress) {
    NetNs a("a"), b("b");
    if (!a.ok() || !b.ok()) GTEST_SKIP() << "network namespaces cannot be made here";
    if (!a.Ip("link add wkva type veth peer name wkvb netns " + b.name()))
        GTEST_SKIP() << "no veth pairs on this kernel";
    ASSERT_TRUE(a.Ip("link set wkva up"));
    ASSERT_TRUE(b.Ip("link set wkvb up"));

    std::shared_ptr<OnlineProbe> probe;
    ASSERT_TRUE(a.Inside([&] { probe = MakeRouteProbe(); }));
    SetConnectionBackendFactory(ProbeFactory(probe));
    auto internet = Make(1);
    int events = 0;
    internet->OnStateChanged = [&](QObject*) { ++events; };
    EXPECT_FALSE(internet->Online());
    EXPECT_EQ(internet->GetLocalIP(), "");

    const Step steps[] = {
        {"an address without a route is not online", "addr add 10.231.0.1/24 dev wkva", false, "",
         0},
        {"a default route", "route add default via 10.231.0.2", true, "10.231.0.1", 1},
        {"a second address changes nothing", "addr add 10.231.0.7/24 dev wkva", true, "10.231.0.1",
         0},
        {"the route's own source address", "route replace default via 10.231.0.2 src 10.231.0.7",
         true, "10.231.0.7", 1},
        {"the link goes down", "link set wkva down", false, "", 1},
        {"up again, but the default route went with the link", "link set wkva up", false, "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(a.Ip(s.ip));
        const int before = events;
        EXPECT_EQ(internet->CheckNow(), s.online);
        EXPECT_EQ(internet->CheckNow(), s.online);  // no change the second time
        EXPECT_EQ(events - before, s.events);
        EXPECT_EQ(internet->Online(), s.online);
        EXPECT_EQ(internet->GetLocalIP(), s.address);
    }

    // Back online through the route, then the route removed.
    ASSERT_TRUE(a.Ip("route add default via 10.231.0.2"));
    int before = events;
    // The carrier of a link set up comes back a moment later.
    EXPECT_TRUE(ProcessUntil([&] { return internet->CheckNow(); }, std::chrono::seconds(10)));
    EXPECT_EQ(events - before, 1);
    EXPECT_EQ(internet->GetLocalIP(), "10.231.0.1");
    ASSERT_TRUE(a.Ip("route del default"));
    before = events;
    EXPECT_FALSE(internet->CheckNow());
    EXPECT_EQ(events - before, 1);
    EXPECT_EQ(internet->GetLocalIP(), "");
}

// Loopback alone, even with a default route through it, is not online.
TEST_F(RouteProbeTest, LoopbackIsNeverOnline) {
    NetNs a("lo");
    if (!a.ok()) GTEST_SKIP() << "network namespaces cannot be made here";
    ASSERT_TRUE(a.Ip("route add default dev lo"));
    NetState s{true, "x"};
    ASSERT_TRUE(a.Inside([&] { s = MakeRouteProbe()->Check(); }));
    EXPECT_FALSE(s.online);
    EXPECT_EQ(s.localIP, "");
}

}  // namespace
}  // namespace wk::test
