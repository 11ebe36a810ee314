// Reading the settings file as it grows: N values in one key, a key N
// levels deep, and N keys opened one after another on an unchanged file.
// Each should grow linearly (the reported complexity is O(N)) from 1,000
// to 100,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/settings/registry.h"
#include "platform/settings/store_format.h"
#include "platform/system/files.h"

namespace {

namespace fs = std::filesystem;

std::string WideFile(int64_t n) {
    std::string text = "[\\Wide\\]\n";
    for (int64_t i = 0; i < n; ++i)
        text += "\"v" + std::to_string(i) + "\" integer " + std::to_string(i) + "\n";
    return text;
}

std::string DeepPath(int64_t n) {
    std::string path = "\\";
    for (int64_t i = 0; i < n; ++i) path += "k" + std::to_string(i % 10) + "\\";
    return path;
}

void BM_ValuesInOneKey(benchmark::State& state) {
    const std::string text = WideFile(state.range(0));
    for (auto _ : state) {
        wk::store::Document doc;
        benchmark::DoNotOptimize(wk::store::ParseDocument(text, doc, nullptr));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValuesInOneKey)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_NestedLevels(benchmark::State& state) {
    const std::string text = "[" + DeepPath(state.range(0)) + "]\n\"x\" integer 1\n";
    for (auto _ : state) {
        wk::store::Document doc;
        benchmark::DoNotOptimize(wk::store::ParseDocument(text, doc, nullptr));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedLevels)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

// Opening keys of a file that did not change: read and compared, not parsed.
void BM_KeysOpened(benchmark::State& state) {
    const fs::path file =
        fs::temp_directory_path() / ("wk-bench-settings-" + std::to_string(getpid()));
    std::string text;
    for (int i = 0; i < 100; ++i) text += "[\\K" + std::to_string(i) + "\\]\n\"x\" integer 1\n";
    wk::ReplaceFileAtomically(file, text, 0600, nullptr);
    wk::SetSettingsFile(file);
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            wk::Registry reg;
            benchmark::DoNotOptimize(reg.OpenKey("\\K" + std::to_string(i % 100) + "\\", false));
        }
    }
    wk::SetSettingsFile({});
    std::error_code ec;
    fs::remove(file, ec);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_KeysOpened)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
