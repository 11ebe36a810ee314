// SaveJpegFile of a 640 x 480 camera frame against libjpeg-turbo's cjpeg on
// the same picture at the same quality, side by side. cjpeg runs as its own
// process; the run on a 1 x 1 picture shows what the process start costs,
// so "cjpeg - startup" is its encoding alone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/media.h"
#include "platform/capture/synthetic_pattern.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    Fixture() {
        dir = fs::temp_directory_path() / ("wk-bench-jpeg-" + std::to_string(getpid()));
        fs::create_directories(dir);
        frame.SetSize(640, 480);
        wk::SyntheticScript s;
        s.noise = 6;  // a camera picture is never clean
        wk::DrawSyntheticFrame(frame, nullptr, s, 0, 25, 1, {});
        WritePpm(frame, dir / "frame.ppm");
        wk::DibBitmap one(1, 1);
        WritePpm(one, dir / "one.ppm");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void WritePpm(const wk::DibBitmap& b, const fs::path& p) {
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
        for (int32_t y = 0; y < b.Height(); ++y) {
            const uint8_t* row = b.ScanLine(y);
            for (int32_t x = 0; x < b.Width(); ++x) {
                const uint8_t rgb[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                std::fwrite(rgb, 1, 3, f);
            }
        }
        std::fclose(f);
    }
    fs::path dir;
    wk::DibBitmap frame;
};

Fixture& Data() {
    static Fixture f;
    return f;
}

bool RunCjpeg(int quality, const fs::path& in, const fs::path& out) {
    const std::string q = std::to_string(quality), o = out.string(), i = in.string();
    char* const argv[] = {const_cast<char*>("cjpeg"),
                          const_cast<char*>("-quality"),
                          const_cast<char*>(q.c_str()),
                          const_cast<char*>("-outfile"),
                          const_cast<char*>(o.c_str()),
                          const_cast<char*>(i.c_str()),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SaveJpegFile(benchmark::State& state) {
    Fixture& d = Data();
    const std::string out = (d.dir / "ours.jpg").string();
    for (auto _ : state)
        if (wk::SaveJpegFile(d.frame.View(), out, static_cast<int>(state.range(0))) != 0)
            state.SkipWithError("write");
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_SaveJpegFileFromQImage(benchmark::State& state) {
    Fixture& d = Data();
    QImage img(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        const uint8_t* row = d.frame.ScanLine(y);
        for (int x = 0; x < 640; ++x)
            img.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    const std::string out = (d.dir / "ours_q.jpg").string();
    for (auto _ : state)
        if (wk::SaveJpegFile(img, out, static_cast<int>(state.range(0))) != 0)
            state.SkipWithError("write");
}

void BM_Cjpeg(benchmark::State& state) {
    Fixture& d = Data();
    for (auto _ : state)
        if (!RunCjpeg(static_cast<int>(state.range(0)), d.dir / "frame.ppm", d.dir / "theirs.jpg"))
            state.SkipWithError("cjpeg not found (libjpeg-turbo-progs)");
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(fs::file_size(d.dir / "theirs.jpg", ec));
}

void BM_CjpegStartup(benchmark::State& state) {
    Fixture& d = Data();
    for (auto _ : state)
        if (!RunCjpeg(static_cast<int>(state.range(0)), d.dir / "one.ppm", d.dir / "one.jpg"))
            state.SkipWithError("cjpeg not found (libjpeg-turbo-progs)");
}

BENCHMARK(BM_SaveJpegFile)->Arg(75)->Arg(90)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveJpegFileFromQImage)->Arg(75)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Cjpeg)->Arg(75)->Arg(90)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CjpegStartup)->Arg(75)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
