// SaveJpegFile of a 640 x 480 camera frame against libjpeg-turbo's own API
// in the same process on the same picture at the same quality: the library
// reads the bottom-up BGR rows in place and writes the file through stdio,
// which is the least any JPEG file of the frame costs. Both run in the same
// binary, measured the same way; run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true for interleaved rounds and
// their spread.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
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
        wk::DrawSyntheticFrame(frame, s, 0, 25, 1, {});
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    wk::DibBitmap frame;
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// One JPEG file of the frame straight through libjpeg-turbo.
bool LibjpegTurboFile(const wk::DibView& frame, const char* path, int quality) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(frame.width);
    c.image_height = static_cast<JDIMENSION>(frame.height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(frame.ScanLine(static_cast<int32_t>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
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

void BM_LibjpegTurboApi(benchmark::State& state) {
    Fixture& d = Data();
    const std::string out = (d.dir / "theirs.jpg").string();
    for (auto _ : state)
        if (!LibjpegTurboFile(d.frame.View(), out.c_str(), static_cast<int>(state.range(0))))
            state.SkipWithError("write");
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

BENCHMARK(BM_SaveJpegFile)->Arg(75)->Arg(90)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveJpegFileFromQImage)->Arg(75)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibjpegTurboApi)->Arg(75)->Arg(90)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
