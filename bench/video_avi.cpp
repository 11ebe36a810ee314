// Writing uncompressed 640 x 480 frames: through the clip writer against the
// same bytes written with plain write calls. Files go to WK_BENCH_DIR or /tmp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "video/avi_writer.h"

namespace {

constexpr int kFrames = 100;

// The process id keeps runs at the same time apart: name wk_bench_clip and id 4242 give
// /tmp/wk_bench_clip4242.
std::string Target(const char* name) {
    const char* dir = std::getenv("WK_BENCH_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

wk::DibBitmap Frame() {
    wk::DibBitmap f(640, 480);
    f.Fill(30, 120, 200);
    return f;
}

// One iteration is a whole clip: open, 100 frames, close. The cost of starting and finishing the
// file is thus part of the time.
void BM_AviWriterUncompressed(benchmark::State& state) {
    const wk::DibBitmap f = Frame();
    const wk::DibView v = f.View();
    const std::string path = Target("wk_bench_clip");
    for (auto _ : state) {
        wk::TAviWriter w;
        w.Open(&v, path, 25, 0);
        for (int i = 0; i < kFrames; ++i) w.WriteBitmap(&v, false);
        w.Close();
        // Deleting the file is not timed, and each iteration starts without an old one.
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    // Only picture bytes are counted, not what the container adds, so the rate compares directly
    // with the plain writes. At 3 bytes a pixel that is 92,160,000 bytes an iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames *
                            static_cast<int64_t>(f.ImageSize()));
}
BENCHMARK(BM_AviWriterUncompressed)->Unit(benchmark::kMillisecond);

void BM_PlainWriteCalls(benchmark::State& state) {
    const wk::DibBitmap f = Frame();
    const std::string path = Target("wk_bench_plain");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // One call per frame with the whole pixel block and no headers. Nothing is synced, so this
        // times handing the bytes to the kernel.
        for (int i = 0; i < kFrames; ++i)
            benchmark::DoNotOptimize(::write(fd, f.Bits(), f.ImageSize()));
        ::close(fd);
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames *
                            static_cast<int64_t>(f.ImageSize()));
}
BENCHMARK(BM_PlainWriteCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
