// The terminal parameter pages through their C header, offscreen: the
// codec over the block of all 80 ids, the first and a later display, and
// applying plus saving.
//
// Targets: decode and encode under 50 us; first display under 150 ms; a
// later display under 20 ms; JT808CFG_ActivePage with JT808CFG_SaveConfig
// under 2 ms.
#include "bench/BenchSupport.h"
#include "termparam/core/ParamBlock.h"
#include "termparam/include/Sollenta.h"
#include "termparam/tests/TestBytes.h"

#include <QApplication>
#include <QGroupBox>

#include <benchmark/benchmark.h>

namespace {

void BM_DecodeEncode(benchmark::State& state)
{
    const Bytes block = AllParamsBlock();
    uint8_t buffer[1000];
    for (auto _ : state) {
        ParamStore store;
        DecodeParamBlock(block.data(), int(block.size()), &store);
        int length = 0;
        EncodeParamBlock(&store, buffer, sizeof buffer, &length);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_DecodeEncode)->Unit(benchmark::kMicrosecond);

void BM_FirstDisplay(benchmark::State& state)
{
    const Bytes block = AllParamsBlock();
    QGroupBox host;
    host.resize(720, 460);
    for (auto _ : state) {
        benchmark::DoNotOptimize(JT808CFG_DisplayConfig(&host, block.data(), int(block.size())));
        state.PauseTiming();
        JT808CFG_ReleaseConfig();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstDisplay)->Unit(benchmark::kMillisecond);

void BM_LaterDisplay(benchmark::State& state)
{
    const Bytes block = AllParamsBlock();
    QGroupBox host;
    host.resize(720, 460);
    JT808CFG_DisplayConfig(&host, block.data(), int(block.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(JT808CFG_DisplayConfig(&host, block.data(), int(block.size())));
    JT808CFG_ReleaseConfig();
}
BENCHMARK(BM_LaterDisplay)->Unit(benchmark::kMillisecond);

void BM_ActivePageAndSave(benchmark::State& state)
{
    const Bytes block = AllParamsBlock();
    QGroupBox host;
    host.resize(720, 460);
    JT808CFG_DisplayConfig(&host, block.data(), int(block.size()));
    char buffer[1000];
    for (auto _ : state) {
        int written = 0;
        JT808CFG_ActivePage();
        JT808CFG_SaveConfig(buffer, sizeof buffer, &written);
        benchmark::DoNotOptimize(written);
    }
    JT808CFG_ReleaseConfig();
}
BENCHMARK(BM_ActivePageAndSave)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    JT808CFG_SetLanguage("english");
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
