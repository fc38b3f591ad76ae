// The recorder configuration format at its size limit: a 1 MiB file of one
// section of about 70,000 short keys, parsed; and the same configuration
// merged into one holding it (every key looked up).
//
// Target: parse and merge each under 200 ms (the pages do both on the
// user-interface thread).
#include "bench/BenchSupport.h"
#include "platform/kestral/MdvrConfig.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string LargestFile()
{
    std::string text = std::string(CMdvrConfig::kMagic) + "\n[Record]\n";
    for (int i = 0; text.size() < CMdvrConfig::kMaxFileBytes - 32; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i % 7) + "\n";
    return text;
}

void BM_ParseLargestFile(benchmark::State& state)
{
    const std::string text = LargestFile();
    for (auto _ : state) {
        CMdvrConfig config;
        if (!config.Parse(text, nullptr))
            state.SkipWithError("the file does not parse");
        benchmark::DoNotOptimize(config.Sections().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseLargestFile)->Unit(benchmark::kMillisecond);

void BM_MergeLargestFile(benchmark::State& state)
{
    CMdvrConfig changes;
    changes.Parse(LargestFile(), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        CMdvrConfig device = changes;
        state.ResumeTiming();
        device.Merge(changes);
        benchmark::DoNotOptimize(device.Sections().data());
    }
}
BENCHMARK(BM_MergeLargestFile)->Unit(benchmark::kMillisecond);

} // namespace

ZUQ_BENCHMARK_MAIN();
