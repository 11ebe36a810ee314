// Motion detection on a 640 x 480 frame against one pass over the same
// frame: a memcpy of it, a vectorised sum of its bytes, and a scalar byte
// sum. Compare Detect with the memcpy (goal: at most 3x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/motion_grid.h"

namespace {

wk::DibBitmap Frame(int shift) {
    wk::DibBitmap f(640, 480);
    for (int y = 0; y < 480; ++y) {
        uint8_t* row = f.ScanLine(y);
        for (int x = 0; x < 640 * 3; ++x) row[x] = static_cast<uint8_t>((x + y + shift) * 7);
    }
    return f;
}

void BM_ByteSum640x480(benchmark::State& state) {
    const wk::DibBitmap f = Frame(0);
    for (auto _ : state) {
        const uint8_t* p = f.Bits();
        uint64_t sum = 0;
        for (uint64_t i = 0; i < f.ImageSize(); ++i) sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.ImageSize()));
}
BENCHMARK(BM_ByteSum640x480);

void BM_Memcpy640x480(benchmark::State& state) {
    const wk::DibBitmap f = Frame(0);
    std::vector<uint8_t> to(f.ImageSize());
    for (auto _ : state) {
        std::memcpy(to.data(), f.Bits(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.ImageSize()));
}
BENCHMARK(BM_Memcpy640x480);

// Sixteen bytes a step into two sets of 16-bit lanes, folded every 256
// steps, before a lane (256 x 255 at most) can overflow.
void BM_VectorSum640x480(benchmark::State& state) {
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    using Words8 = uint16_t __attribute__((vector_size(16)));
    const wk::DibBitmap f = Frame(0);
    const size_t steps = f.ImageSize() / 16;
    for (auto _ : state) {
        const uint8_t* p = f.Bits();
        uint64_t sum = 0;
        for (size_t i = 0; i < steps;) {
            Words8 lo{}, hi{};
            for (const size_t end = std::min(steps, i + 256); i < end; ++i, p += 16) {
                Bytes8 a, b;
                std::memcpy(&a, p, 8);
                std::memcpy(&b, p + 8, 8);
                lo += __builtin_convertvector(a, Words8);
                hi += __builtin_convertvector(b, Words8);
            }
            for (int k = 0; k < 8; ++k) sum += uint64_t{lo[k]} + hi[k];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.ImageSize()));
}
BENCHMARK(BM_VectorSum640x480);

// The camera's use: nothing drawn; the whole frame stretched into 320 x 240
// or its top-left corner unscaled.
void Detect(benchmark::State& state, wk::TShowItem show, wk::TWindowScale scale) {
    const wk::DibBitmap a = Frame(0), b = Frame(40);
    const wk::DibView va = a.View(), vb = b.View();
    wk::MotionGrid grid;
    grid.SetShowItem(show);
    grid.SetWindowScale(scale);
    bool odd = false;
    for (auto _ : state) {
        grid.Run(odd ? &vb : &va, 320, 240);
        odd = !odd;
        benchmark::DoNotOptimize(grid.MotionFound());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(a.ImageSize()));
}

void BM_Detect640x480Stretched(benchmark::State& s) {
    Detect(s, 0, wk::TWindowScale::wscStretched);
}
void BM_Detect640x480Normal(benchmark::State& s) {
    Detect(s, 0, wk::TWindowScale::wscNormal);
}
void BM_Detect640x480AllDrawn(benchmark::State& s) {
    Detect(s, wk::shiGrid | wk::shiEdges | wk::shiDetectedCell, wk::TWindowScale::wscStretched);
}
BENCHMARK(BM_Detect640x480Stretched);
BENCHMARK(BM_Detect640x480Normal);
BENCHMARK(BM_Detect640x480AllDrawn);

}  // namespace

BENCHMARK_MAIN();
