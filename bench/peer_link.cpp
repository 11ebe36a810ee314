// The peer link under load: 16 cameras each sending a compressed-size frame
// at 25 frames per second to every player of one session, 4 viewers that
// fetch every frame, and one more player that stops reading at once. Prints
// the CPU seconds per second of the whole process, frames delivered
// against frames sent, and the longest time a camera's send call took (the
// stalled player must not make it grow).
//
//   bench_peer_link [seconds=10] [frame bytes=12000] [stalled player 1|0]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/peer/peer_client.h"
#include "platform/peer/peer_message.h"
#include "platform/peer/peer_session.h"

using namespace wk;
using Clock = std::chrono::steady_clock;

namespace {
double CpuSeconds() {
    // RUSAGE_SELF covers all threads of the process, so the cost includes the session, the viewers
    // and the cameras alike. User and system time are added, because socket work is spent largely
    // in the kernel.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    // Text that atoi reads as 0 still gives a run of one second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const size_t frameBytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 12000;
    const bool withStalled = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    constexpr int kCameras = 16, kViewers = 4, kFps = 25;

    auto session = MakeTcpPeerSession();
    PeerHostOptions o;
    o.bindIP = "127.0.0.1";
    o.sessionName = "WK_bench";
    o.playerName = "WK_";
    // Six places: the four viewers, the stalled player and one more.
    o.maxPlayers = 1 + kViewers + 1;
    if (session->Host(o, {}) != 0) {
        std::fprintf(stderr, "cannot host on 127.0.0.1\n");
        return 1;
    }
    std::vector<PeerClient> viewers(kViewers);
    for (auto& v : viewers)
        if (v.Join("127.0.0.1", session->ListenPort(), "WK_bench", "viewer", 5000) != 0) return 1;
    // No thread calls Receive on this player. It lives until main returns, so it stays joined
    // while the cameras send.
    PeerClient stalled;
    if (withStalled &&
        stalled.Join("127.0.0.1", session->ListenPort(), "WK_bench", "stalled", 5000) != 0)
        return 1;
    // The viewers must come first: the send loop tells the stalled player by its index, 0 to 3
    // being viewers and 4 the stalled one.
    std::vector<uint32_t> players;
    for (auto& v : viewers) players.push_back(v.Id());
    if (withStalled) players.push_back(stalled.Id());

    std::atomic<bool> stop{false};
    // Atomics cannot be moved, so the vector gets its full size here and must not grow. Each
    // reader adds to its own counter while main sums them.
    std::vector<std::atomic<uint64_t>> received(kViewers);
    std::vector<std::thread> readers;
    // The index is captured by value, since the loop variable changes while the thread runs.
    // Receive may come back with nothing, which is how a reader gets to look at stop again when no
    // frames arrive.
    for (int i = 0; i < kViewers; ++i)
        readers.emplace_back([&, i] {
            while (!stop) {
                auto e = viewers[static_cast<size_t>(i)].Receive(100);
                if (e && e->kind == PeerClient::Event::Data) ++received[static_cast<size_t>(i)];
                if (e && e->kind == PeerClient::Event::Closed) return;
            }
        });

    std::atomic<uint64_t> sent{0}, refusedStalled{0}, refusedViewers{0};
    std::atomic<int64_t> worstSendUs{0};
    // One list per camera, so recording a time needs no lock; the lists are merged after the
    // threads are joined.
    std::vector<std::vector<int64_t>> times(kCameras);
    // Both baselines are taken after every player has joined, which keeps the setup out of the
    // figures.
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::vector<std::thread> cameras;
    for (int c = 0; c < kCameras; ++c)
        cameras.emplace_back([&, c] {
            std::vector<uint8_t> frame(frameBytes, static_cast<uint8_t>(c));
            auto next = Clock::now();
            const auto end = t0 + std::chrono::seconds(seconds);
            while (Clock::now() < end) {
                // The schedule moves in fixed steps of 40,000 us, whatever the send took. A camera
                // that falls behind finds the next time already past and sends at once until it
                // has caught up. In 10 s each camera sends about 250 frames, 4,000 in all.
                next += std::chrono::microseconds(1000000 / kFps);
                std::this_thread::sleep_until(next);
                // What the frame handler's send does: one block, every player.
                const auto s0 = Clock::now();
                // The message is built once and shared by all players, so the frame is not copied
                // per player here. Building it is part of the measured time.
                auto block = std::make_shared<const std::vector<uint8_t>>(BuildPeerMessage(
                    kPeerVideoFrame, c + 1, 0, frame.data(), static_cast<uint32_t>(frame.size())));
                for (size_t p = 0; p < players.size(); ++p)
                    if (!session->Send(players[p], block))
                        ++(p >= kViewers ? refusedStalled : refusedViewers);
                const int64_t us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s0)
                        .count();
                times[static_cast<size_t>(c)].push_back(us);
                int64_t w = worstSendUs;
                // Raises the maximum without a lock. A failed exchange reloads w: with w 300 and
                // us 500, if another camera stores 700 first, w becomes 700 and the loop ends.
                while (us > w && !worstSendUs.compare_exchange_weak(w, us)) {
                }
                // Counted once per frame, not per player, hence the factor kViewers wherever
                // deliveries are compared with it.
                ++sent;
            }
        });
    for (auto& t : cameras) t.join();
    // Let the viewers take what is still queued.
    const auto drain = Clock::now() + std::chrono::seconds(2);
    auto total = [&] {
        uint64_t n = 0;
        for (auto& r : received) n += r;
        return n;
    };
    // Refused blocks are not waited for: 4,000 frames with 10 refusals to viewers make 15,990
    // expected.
    while (total() < sent * kViewers - refusedViewers && Clock::now() < drain)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Wall and CPU time both include the drain, so their ratio covers one and the same span. It
    // can exceed 1 when several cores are busy.
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // The readers must end before the session closes and the final totals are printed.
    stop = true;
    for (auto& t : readers) t.join();
    session->Close();

    std::printf("cameras %d, viewers %d%s, %d fps, frame %zu bytes, %d s\n", kCameras, kViewers,
                withStalled ? " (+1 stalled)" : "", kFps, frameBytes, seconds);
    std::printf("cpu seconds per second: %.3f\n", cpu / wall);
    // The percentage is taken of all frames sent, so a block refused for a viewer counts as not
    // delivered.
    std::printf("frames sent per viewer: %llu, delivered: %llu of %llu (%.2f%%)\n",
                static_cast<unsigned long long>(sent.load()),
                static_cast<unsigned long long>(total()),
                static_cast<unsigned long long>(sent * kViewers),
                100.0 * static_cast<double>(total()) / static_cast<double>(sent * kViewers));
    std::printf("blocks refused: viewers %llu, stalled player %llu\n",
                static_cast<unsigned long long>(refusedViewers.load()),
                static_cast<unsigned long long>(refusedStalled.load()));
    std::vector<int64_t> all;
    for (auto& t : times) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    // The position is rounded down: for 4,000 times, 0.99 * 3999 gives index 3959. Without samples
    // the result is 0.
    auto at = [&](double q) {
        return all.empty() ? 0 : all[static_cast<size_t>(q * (all.size() - 1))];
    };
    std::printf("send call of a camera: median %lld us, 99%% %lld us, longest %lld us\n",
                static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                static_cast<long long>(worstSendUs.load()));
    return 0;
}
