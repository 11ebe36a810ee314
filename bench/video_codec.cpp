// MP43 compression of 640 x 480 frames through the compressor wrapper, with
// the camera's settings (quality 10000, every frame a key frame). The frames
// come from WK_BENCH_FRAMES (raw bgr24, top-down) when set, so the ffmpeg
// command line can encode the very same ones (bench/video_codec_vs_ffmpeg.sh).
#include "video/video_codec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;

// The result is never empty: a file that is missing or shorter than one frame falls back to 50
// generated pictures. The benchmark relies on this when it takes an index modulo the count.
std::vector<wk::DibBitmap> LoadFrames() {
    std::vector<wk::DibBitmap> frames;
    const size_t frameSize = static_cast<size_t>(kW) * kH * 3;
    if (const char* path = std::getenv("WK_BENCH_FRAMES")) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        // An incomplete last frame is dropped: at 921,600 bytes a frame, a file of 2,000,000 bytes
        // gives two frames and leaves 156,800 bytes unused.
        for (size_t at = 0; at + frameSize <= raw.size(); at += frameSize) {
            wk::DibBitmap f(kW, kH);
            // Copied row by row through ScanLine, because the file is top-down while the bitmap
            // stores its rows bottom-up.
            for (int y = 0; y < kH; ++y)
                std::memcpy(f.ScanLine(y), raw.data() + at + static_cast<size_t>(y) * kW * 3,
                            kW * 3);
            frames.push_back(std::move(f));
        }
    }
    if (frames.empty()) {
        for (int i = 0; i < 50; ++i) {
            wk::DibBitmap f(kW, kH);
            for (int y = 0; y < kH; ++y) {
                // A checkerboard of 8 x 16 pixel blocks (x counts bytes, so 24 are 8 pixels), flat
                // 200 against a gradient that wraps at 256. Adding i swaps the two kinds in every
                // frame: the first byte is 0 in frame 0 and 200 in frame 1.
                uint8_t* row = f.ScanLine(y);
                for (int x = 0; x < kW * 3; ++x)
                    row[x] = static_cast<uint8_t>(((x / 24 + y / 16 + i) % 2) ? 200 : x + y);
            }
            frames.push_back(std::move(f));
        }
    }
    return frames;
}

void BM_Mp43ThroughTVideoCoDec(benchmark::State& state) {
    const std::vector<wk::DibBitmap> frames = LoadFrames();
    wk::TVideoCoDec codec;
    wk::BitmapInfoHeader in = wk::MakeDibHeader(kW, kH);
    in.biSizeImage = kW * 3 * kH;
    // Copied after the input header is complete, so both describe the same picture and differ in
    // the compression alone.
    wk::BitmapInfoHeader out = in;
    out.biCompression = wk::FourCCFromText("MP43");
    codec.SetKeyFrameControl(true);
    codec.Init(in, out, 10000, 1);
    codec.SetFramesInfo(1024, 1000000 / 25, 1);
    // Without a working MP43 encoder the benchmark is reported as skipped with an error, not
    // timed.
    if (!codec.CompressBegin()) {
        state.SkipWithError("MP43 did not start");
        return;
    }
    size_t i = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        bool key = false;
        uint32_t size = 0;
        benchmark::DoNotOptimize(codec.CompressFrame(frames[i].Bits(), key, size));
        bytes += size;
        // Wraps round, so the iteration count need not match the number of frames.
        i = (i + 1) % frames.size();
    }
    codec.CompressEnd();
    state.counters["frames"] = static_cast<double>(frames.size());
    // The mean compressed size over all iterations; it depends on which frames were loaded.
    state.counters["bytes_per_frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Mp43ThroughTVideoCoDec)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
