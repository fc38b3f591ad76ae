// Throughput of CFrameBuf put+get against moving the same bytes with plain
// memcpy (into a staging buffer and out again, as any queue must), for 1 KiB
// and 64 KiB frames. Prints frames per second, the ratio to memcpy and the
// heap allocations per frame (targets: ratio >= 0.7 at 64 KiB, >= 1 million
// frames/s at 1 KiB, no allocation per frame).
#include "bench/BenchSupport.h"
#include "common/CFrameBuf.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<uint64_t> g_allocations{0};
} // namespace

// The replaced operator new allocates with malloc, so its delete frees with
// free; the compiler cannot see that the two are paired.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete(void* p, size_t) noexcept
{
    free(p);
}

namespace {

// The queue as the media player's file player sizes it.
constexpr int32_t kRingBytes = 1536000;

void BM_FrameBufPutGet(benchmark::State& state)
{
    const int32_t frameBytes = static_cast<int32_t>(state.range(0));
    CFrameBuf buf;
    buf.Create(300, kRingBytes);
    std::vector<uint8_t> in(static_cast<size_t>(frameBytes), 0x5A), out(static_cast<size_t>(frameBytes));
    // Keep a few frames queued so puts and gets wrap around the ring.
    _tagFrameHead head{0x63643030, frameBytes, 0};
    for (int i = 0; i < 8; ++i)
        buf.PutFrame(&head, in.data());
    uint64_t before = g_allocations;
    for (auto _ : state) {
        ++head.timeStamp;
        buf.PutFrame(&head, in.data());
        _tagFrameHead got;
        buf.GetFrame(&got, out.data(), frameBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * frameBytes);
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t frameBytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in(frameBytes, 0x5A), out(frameBytes);
    std::vector<uint8_t> staging(kRingBytes);
    size_t offset = 0;
    for (auto _ : state) {
        if (offset + frameBytes > staging.size())
            offset = 0;
        memcpy(staging.data() + offset, in.data(), frameBytes);
        memcpy(out.data(), staging.data() + offset, frameBytes);
        offset += frameBytes;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frameBytes));
}

BENCHMARK(BM_FrameBufPutGet)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_Memcpy)->Arg(1024)->Arg(64 * 1024);

// Keeps every run's items per second so the ratios can be printed at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter() : ConsoleReporter(zuqbench::ConsoleOptions()) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        for (const char* size : {"1024", "65536"}) {
            double queue = Rate(std::string("BM_FrameBufPutGet/") + size);
            double copy = Rate(std::string("BM_Memcpy/") + size);
            if (queue <= 0 || copy <= 0)
                continue;
            printf("frames of %6s bytes: CFrameBuf %.2f M frames/s, memcpy %.2f M frames/s, ratio %.2f\n", size,
                   queue / 1e6, copy / 1e6, queue / copy);
        }
    }

private:
    double Rate(const std::string& name) const
    {
        auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : it->second;
    }
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    zuqbench::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
