// The web server's listener under a slow-client crowd, on loopback: 2000
// connections from 127.0.0.2 that send one byte every 3 s and never finish
// their headers, a viewer from 127.0.0.3 asking every 2 s, then a viewer from
// the attacking address once the crowd left, then the sockets still held
// shortly after 400 finished requests from 25 addresses.
//   bench_http_slow_clients [attack seconds, default 40]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_server.h"
#include "tests/http/slow_clients.h"

using namespace std::chrono_literals;
using wk::test::AskOnce;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 40;
    if (!wk::test::EnsureDescriptors(6000)) {
        std::fprintf(stderr, "needs 6000 file descriptors (ulimit -n)\n");
        return 1;
    }
    // "/gate" answers only once all 400 are in, so they all end after the
    // last connection came, as slowed answers do.
    std::atomic<int> atGate{0};
    auto listener = wk::http::MakeListener();
    std::string why;
    const auto handler = [&atGate](const wk::http::Request& q, wk::http::Response& r) {
        if (q.path == "/gate") {
            ++atGate;
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (atGate < 400 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(10ms);
        }
        r.body = "ok";
    };
    if (!listener->Start("127.0.0.1", 0, handler, &why)) {
        std::fprintf(stderr, "no listener: %s\n", why.c_str());
        return 1;
    }
    const uint16_t port = listener->Port();
    const int pid = static_cast<int>(getpid());
    const int baseline = wk::test::SocketCount(pid);

    wk::test::SlowClients crowd;
    const int opened = crowd.Open("", "127.0.0.2", "127.0.0.1", port, 2000);
    int asked = 0, answered = 0, mostHeld = 0;
    const auto start = std::chrono::steady_clock::now();
    auto nextByte = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        if (std::chrono::steady_clock::now() >= nextByte) {
            crowd.Trickle();
            nextByte += 3s;
        }
        ++asked;
        if (AskOnce("", "127.0.0.3", "127.0.0.1", port, "/", 2s) == 200) ++answered;
        const int held = crowd.Held();
        if (held > mostHeld) mostHeld = held;
        std::this_thread::sleep_for(2s);
    }
    const int heldAtEnd = crowd.Held();
    crowd.CloseAll();
    int attackerAnswered = 0;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(200ms);
        if (AskOnce("", "127.0.0.2", "127.0.0.1", port, "/", 2s) == 200) ++attackerAnswered;
    }

    // 400 requests at once from 25 addresses, answered; then the sockets the
    // listener still holds.
    std::vector<std::thread> askers;
    std::atomic<int> finished{0};
    for (int a = 0; a < 25; ++a)
        for (int k = 0; k < 16; ++k)
            askers.emplace_back([&, a] {
                const std::string from = "127.0.1." + std::to_string(a + 1);
                if (AskOnce("", from, "127.0.0.1", port, "/gate", 10s) == 200) ++finished;
            });
    for (auto& t : askers) t.join();
    std::this_thread::sleep_for(2s);
    const int heldAfter = wk::test::SocketCount(pid) - baseline;

    std::printf("slow clients opened: %d, most held by the server: %d, held after %d s: %d\n",
                opened, mostHeld, seconds, heldAtEnd);
    std::printf("viewer from another address answered: %d of %d\n", answered, asked);
    std::printf("viewer from the attacking address after the attack: %d of 5\n", attackerAnswered);
    std::printf("400 requests at once: %d answered, sockets still held 2 s later: %d\n",
                finished.load(), heldAfter);
    listener->Stop();
    return 0;
}
