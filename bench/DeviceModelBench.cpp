// The device model at fleet size: 10,000 devices in 200 groups with 4
// channels each. Prints the time of merging a fresh download into a filled
// model (target under 50 ms), of applying a status batch of 10,000 records
// through the identity-number index (target under 10 ms) and, for
// comparison, with the linear walk the index replaces, the status bar's
// counts of every device (target under 5 ms at 100,000), and the model's
// heap memory (target under 40 MB).
#include "bench/BenchSupport.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVMgrDevice.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<int64_t> g_heapBytes{0};
} // namespace

void* operator new(size_t size)
{
    void* p = malloc(size + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = size;
    g_heapBytes += static_cast<int64_t>(size);
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    char* block = static_cast<char*>(p) - 16;
    g_heapBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(block));
    free(block);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr int kDevices = 10000;
constexpr int kGroups = 200;

std::string Idno(int i)
{
    char text[32];
    snprintf(text, sizeof text, "8613%07d", i);
    return text;
}

// A downloaded list, as the loader's temporary model holds it.
void FillDownload(CVMgrDevice* model, int generation, int devices = kDevices)
{
    for (int g = 0; g < kGroups; ++g) {
        _tagDeviceGroup group{};
        rec::Put<int32_t>(&group, rec::kGroupId, 1000 + g);
        rec::Put<int32_t>(&group, rec::kGroupParent, g < 10 ? -1 : 1000 + g % 10);
        snprintf(reinterpret_cast<char*>(&group) + rec::kGroupName, 32, "group %d", g);
        model->AddGroup(group);
    }
    for (int i = 0; i < devices; ++i) {
        _tagDeviceInfo info{};
        rec::Put<int32_t>(&info, rec::kDevId, i + 1);
        snprintf(reinterpret_cast<char*>(&info) + rec::kDevName, 32, "bus %d.%d", i, generation);
        std::string idno = Idno(i);
        memcpy(reinterpret_cast<char*>(&info) + rec::kDevIdno, idno.data(), idno.size());
        rec::Put<int32_t>(&info, rec::kDevGroupId, 1000 + i % kGroups);
        rec::Put<int32_t>(&info, rec::kDevOnline, i % 3 != 0);
        rec::Put<uint8_t>(&info, rec::kDevChnCount, 4);
        for (int c = 0; c < 4; ++c)
            snprintf(reinterpret_cast<char*>(&info) + rec::kDevChnNames + 32 * c, 32, "CH%d", c + 1);
        model->AddDevice(info);
    }
}

std::vector<_IDNVehicleRunning> MakeBatch(uint32_t second)
{
    std::vector<_IDNVehicleRunning> batch(kDevices);
    for (int i = 0; i < kDevices; ++i) {
        // Reverse order, so a walk from the first device is not favoured.
        std::string idno = Idno(kDevices - 1 - i);
        memset(&batch[i], 0, sizeof batch[i]);
        memcpy(batch[i].idNo, idno.data(), idno.size());
        batch[i].gps.dateTime = 24u | (5u << 6) | (17u << 10) | (9u << 15) | (30u << 20) | ((second % 60) << 26);
        batch[i].gps.status1 = 1;
    }
    return batch;
}

void BM_MergeFreshDownload(benchmark::State& state)
{
    CVMgrDevice model;
    CVMgrDevice first, fresh;
    FillDownload(&first, 0);
    FillDownload(&fresh, 1);
    model.MergeFrom(first);
    int flip = 0;
    for (auto _ : state) {
        model.MergeFrom(flip++ % 2 ? first : fresh);
        benchmark::DoNotOptimize(model.GetDeviceCount());
    }
    state.counters["devices"] = static_cast<double>(model.GetDeviceCount());
}
BENCHMARK(BM_MergeFreshDownload)->Unit(benchmark::kMillisecond);

void BM_StatusBatchIndexed(benchmark::State& state)
{
    CVMgrDevice model;
    FillDownload(&model, 0);
    std::vector<CVMgrDevice::StatusResult> results;
    uint32_t second = 0;
    for (auto _ : state) {
        std::vector<_IDNVehicleRunning> batch = MakeBatch(++second);
        model.ApplyStatusBatch(batch.data(), kDevices, &results);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_StatusBatchIndexed)->Unit(benchmark::kMillisecond);

// The status bar's counts (online, offline and damaged, in maintenance,
// alarming), made every ten seconds on the window's thread from every
// device of the model. Target: under 5 ms at 100,000 devices.
void BM_StatusBarCounts(benchmark::State& state)
{
    CVMgrDevice model;
    FillDownload(&model, 0, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const CVMgrDevice::StateCounts counts = model.CountStates();
        benchmark::DoNotOptimize(counts);
    }
    state.counters["devices"] = static_cast<double>(model.GetDeviceCount());
}
BENCHMARK(BM_StatusBarCounts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StatusBatchLinearWalk(benchmark::State& state)
{
    CVMgrDevice model;
    FillDownload(&model, 0);
    uint32_t second = 0;
    for (auto _ : state) {
        std::vector<_IDNVehicleRunning> batch = MakeBatch(++second);
        for (const _IDNVehicleRunning& record : batch) {
            CVDvsDevice* device = model.FindDeviceByIdnoLinear(rec::RawText(record.idNo, 0));
            if (device)
                device->ApplyStatus(record, true, false);
        }
    }
}
BENCHMARK(BM_StatusBatchLinearWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelMemory(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t before = g_heapBytes.load();
        auto* model = new CVMgrDevice();
        FillDownload(model, 0);
        std::vector<CVMgrDevice::StatusResult> results;
        std::vector<_IDNVehicleRunning> batch = MakeBatch(1);
        model->ApplyStatusBatch(batch.data(), kDevices, &results);
        results.clear();
        results.shrink_to_fit();
        batch.clear();
        batch.shrink_to_fit();
        state.counters["model_MB"] = static_cast<double>(g_heapBytes.load() - before) / (1024.0 * 1024.0);
        delete model;
    }
}
BENCHMARK(BM_ModelMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

ZUQ_BENCHMARK_MAIN();
