// The device tree pane with 10,000 devices in 100 groups (4 channels each;
// the build and the batch also at 1,000 and 100,000, a group per 100),
// offscreen: building the tree from the device model, and applying a full
// status batch (every record newer, every device changing its online flag)
// through the status road into the tree, which re-sorts each group once and
// recounts the groups once. The batches set the whole fleet online, then
// offline, so each group's vehicles change alike: after the first batch its
// end walks no group (a group's order cannot change), and the figure is
// that of the records, the online changes and the counts.
// Also the device list a re-login downloads, handed to the pane: the list
// held with the online flags of 100 vehicles changed meanwhile (the usual
// case after a lost link; the tree stays), and a list with one vehicle
// renamed (the tree follows it in place, a slice of devices per turn of the
// event loop: its first event, its longest and the whole), both also at
// 100,000. The handed
// list is made on a thread of its own, as the download thread makes it (its
// objects in that thread's heap, not in the window thread's), after the
// allocator's sizes were fixed as the lost link fixes them, and freed on a
// thread of its own, as the window frees it.
// Targets: build under 50 ms, full batch under 20 ms (at 100,000: every
// build under 120 ms, the batch under 60 ms), the re-login's list under
// 50 ms (the list held at 100,000: 60 ms, one event of the window); each
// figure at 100,000 within 11 times its figure at 10,000 (the cost grows
// with the fleet, not faster). The end prints the min / median (and the
// max of the build) of the iterations, wall-clock and processor time (this
// thread's, which the machine's load does not stretch as it does the wall
// clock), and each figure at 100,000 over its figure at 10,000, beside the
// growth of a plain copy of the bytes the build and the batch read or write
// of each device (the machine's floor for a walk of that much memory).
#include "bench/BenchSupport.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/AllocatorSizes.h"
#include "client/model/CDevTreePlan.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/session/CStatusRouter.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The re-login benchmarks run at 10,000 (the list held also at 100,000); the
// tree's build and the status batch at 1,000, 10,000 and 100,000 (a group
// per 100 devices).
constexpr int kDevices = 10000;

struct PaneFixture {
    CMainServices services;
    std::unique_ptr<CDlgPaneDev> pane;
    // The status road the batches take, the tree its observer.
    std::unique_ptr<CStatusRouter> router;
    uint32_t second = 0;
    bool online = true;
    int deviceCount = 0;
    int groupCount = 0;

    explicit PaneFixture(int size) : deviceCount(size), groupCount(size / 100)
    {
        // One merge, as a device-list download ends.
        std::vector<std::unique_ptr<CVDvsDevice>> devices;
        std::vector<std::unique_ptr<CVDevGroup>> groups;
        CVMgrDevice::DeviceMap deviceMap;
        CVMgrDevice::GroupMap groupMap;
        for (int g = 0; g < groupCount; ++g) {
            _tagDeviceGroup group{};
            group.groupId = g + 1;
            group.parentId = -1;
            std::snprintf(group.name, sizeof(group.name), "Line %d", g + 1);
            groups.push_back(std::make_unique<CVDevGroup>(group));
            groupMap.emplace(g + 1, groups.back().get());
        }
        for (int d = 0; d < deviceCount; ++d) {
            _tagDeviceInfo info{};
            info.deviceId = 100000 + d;
            std::snprintf(info.name, sizeof(info.name), "Bus %05d", d);
            std::snprintf(info.idNo, sizeof(info.idNo), "%d", 700000 + d);
            info.groupId = 1 + d % groupCount;
            info.online = 1;
            info.channelCount = 4;
            devices.push_back(std::make_unique<CVDvsDevice>(info));
            deviceMap.emplace(info.deviceId, devices.back().get());
        }
        CVMgrDevice::GetInstance()->Merge(deviceMap, groupMap);
        pane = std::make_unique<CDlgPaneDev>(nullptr, CClientModel::Process(), &services);
        pane->resize(300, 800);
        pane->Init();
        router = std::make_unique<CStatusRouter>(CClientModel::Process(), *services.alarmList, *services.monitorList,
                                                 *services.alarmPane);
        router->AddObserver(pane.get());
    }

    _tagStatusBatch NextBatch()
    {
        ++second;
        online = !online;
        _tagStatusBatch batch;
        batch.records.resize(deviceCount);
        batch.flags.assign(deviceCount, online ? 1 : 0);
        for (int d = 0; d < deviceCount; ++d) {
            _IDNVehicleRunning& record = batch.records[d];
            std::memset(&record, 0, sizeof(record));
            std::snprintf(record.idNo, sizeof(record.idNo), "%d", 700000 + d);
            // 2024-06-03, hours and minutes moving with the batch number.
            record.gps.dateTime = 24 | (6u << 6) | (3u << 10) | ((second / 3600 % 24) << 15) |
                                  ((second / 60 % 60) << 20) | ((second % 60) << 26);
            record.gps.status1 = 1 | (1u << 7) | (1u << 8) | (1u << 30);
        }
        return batch;
    }
};

// Wall-clock and processor milliseconds of each iteration.
struct Figures {
    std::vector<double> ms, cpuMs;
};
std::map<int, Figures> g_build, g_batch;
std::map<int, Figures> g_sameList;
std::map<int, Figures> g_changedList;
// The whole of a changed list's update (its slices and the turns of the
// loop between them), and the longest event of it.
std::map<int, Figures> g_changedWhole, g_changedSlice;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

class CTimed {
public:
    explicit CTimed(Figures* figures) : m_figures(figures) {}
    ~CTimed()
    {
        m_figures->ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count());
        m_figures->cpuMs.push_back(ThreadCpuMs() - m_cpu);
    }

private:
    Figures* m_figures;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    double m_cpu = ThreadCpuMs();
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// withMax: the longest iteration too (a target every run must meet).
void PrintFigures(const char* what, Figures f, double targetMs, bool withMax = false)
{
    if (f.ms.empty())
        return;
    std::sort(f.ms.begin(), f.ms.end());
    std::sort(f.cpuMs.begin(), f.cpuMs.end());
    char max[48] = "";
    if (withMax)
        std::snprintf(max, sizeof(max), ", longest %.1f ms", f.ms.back());
    std::printf("%s (min / median of %zu): %.1f / %.1f ms, processor %.1f / %.1f ms%s (target < %.0f ms)\n", what,
                f.ms.size(), f.ms.front(), f.ms[f.ms.size() / 2], f.cpuMs.front(), f.cpuMs[f.cpuMs.size() / 2], max,
                targetMs);
}

// The figure at 100,000 over the one at 10,000, by the medians of the
// processor time (what the machine's load stretches least) and of the wall
// clock.
void PrintGrowth(const char* what, const std::map<int, Figures>& figures, bool withTarget = true)
{
    const auto small = figures.find(10000);
    const auto large = figures.find(100000);
    if (small == figures.end() || large == figures.end() || Median(small->second.cpuMs) <= 0 ||
        Median(small->second.ms) <= 0)
        return;
    std::printf("%s at 100,000 over 10,000: %.1fx processor, %.1fx wall clock%s\n", what,
                Median(large->second.cpuMs) / Median(small->second.cpuMs),
                Median(large->second.ms) / Median(small->second.ms), withTarget ? " (target <= 11x)" : "");
}

// One fleet at a time: the fixture of another size replaces it (the
// device model with it).
std::unique_ptr<PaneFixture> g_fixture;
PaneFixture& Fixture(int devices = kDevices)
{
    if (!g_fixture || g_fixture->deviceCount != devices) {
        g_fixture.reset();
        CVMgrDevice::ReleaseInstance();
        g_fixture = std::make_unique<PaneFixture>(devices);
    }
    return *g_fixture;
}

void BM_BuildTree(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    PaneFixture& f = Fixture(devices);
    for (auto _ : state) {
        CTimed timed(&g_build[devices]);
        f.pane->Refresh();
    }
    state.counters["devices"] = devices;
    state.counters["items"] = static_cast<double>(f.pane->Tree()->topLevelItem(0)->childCount());
}
BENCHMARK(BM_BuildTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FullStatusBatch(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    PaneFixture& f = Fixture(devices);
    for (auto _ : state) {
        state.PauseTiming();
        _tagStatusBatch batch = f.NextBatch();
        state.ResumeTiming();
        CTimed timed(&g_batch[devices]);
        f.router->OnStatusBatch(batch);
    }
    state.counters["records"] = devices;
}
BENCHMARK(BM_FullStatusBatch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The list a re-login hands over: the model's records, edited.
std::unique_ptr<CVMgrDevice> LoadedList(int devices, int round, bool rename)
{
    auto loaded = std::make_unique<CVMgrDevice>();
    CVMgrDevice::GetInstance()->CopyTo(loaded.get());
    for (int d = 0; d < devices; d += devices / 100)
        if (CVDvsDevice* device = loaded->FindDevice(100000 + d + round % 10))
            device->SetOnline(!device->GetOnline());
    if (rename) {
        _tagDeviceInfo info = loaded->FindDevice(100000 + round % devices)->GetInfo();
        std::snprintf(info.name, sizeof(info.name), "Bus %d", round);
        loaded->AddDevice(info);
    }
    return loaded;
}

void Relogin(benchmark::State& state, bool rename, Figures* figures)
{
    const int devices = static_cast<int>(state.range(0));
    PaneFixture& f = Fixture(devices);
    // A re-login follows a lost link, which fixes the allocator's sizes.
    FixAllocatorSizes();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made on the window's thread, the list's 100,000 objects lay in the
        // window thread's heap: the free of the list before it (on its own
        // thread) and the allocator's trim after it worked in that heap
        // while this thread copied the next list into it and then merged
        // (the free took seconds, ran into the timed event, and some events
        // stood hundreds of milliseconds without running), which the
        // download thread's list does not do to the window.
        std::unique_ptr<CVMgrDevice> loaded;
        ++round;
        std::thread([&] { loaded = LoadedList(devices, round, rename); }).join();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ThreadCpuMs();
        {
            CTimed timed(figures);
            f.pane->OnDevListLoaded(std::move(loaded)); // freed on a thread of its own, as the window does
        }
        if (rename) {
            // The tree follows the renamed vehicle a slice per turn of the
            // event loop: the longest of those events, and the whole.
            Figures& slice = g_changedSlice[devices];
            slice.ms.push_back(figures->ms.back());
            slice.cpuMs.push_back(figures->cpuMs.back());
            while (f.pane->IsTreeUpdating()) {
                const auto at = std::chrono::steady_clock::now();
                const double atCpu = ThreadCpuMs();
                QCoreApplication::processEvents();
                slice.ms.back() =
                    std::max(slice.ms.back(),
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
                slice.cpuMs.back() = std::max(slice.cpuMs.back(), ThreadCpuMs() - atCpu);
            }
            g_changedWhole[devices].ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            g_changedWhole[devices].cpuMs.push_back(ThreadCpuMs() - startCpu);
        }
    }
    state.counters["devices"] = devices;
}

void BM_ReloginSameList(benchmark::State& state)
{
    Relogin(state, false, &g_sameList[static_cast<int>(state.range(0))]);
}
BENCHMARK(BM_ReloginSameList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReloginChangedList(benchmark::State& state)
{
    Relogin(state, true, &g_changedList[static_cast<int>(state.range(0))]);
}
BENCHMARK(BM_ReloginChangedList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The machine's floor for a walk of a fleet's memory: a plain copy of as
// many bytes as the build (or the batch) reads or writes of each device,
// the cheapest way there is to touch them. At 10,000 those bytes lie in the
// processor's caches, at 100,000 in memory: the copy's own growth from
// 10,000 to 100,000 is what no walk of that memory can grow less than, and
// is printed beside the figures' growth.
size_t BuildBytesPerDevice()
{
    const size_t name = std::strlen("Bus 00000");
    return 2 * 64                                      // the two lines of the record a row reads
           + 16 + 2 * sizeof(uint32_t) + 2 * name      // its facts, group and place, in the plan's texts
           + sizeof(CDevTreePlan::Row) + sizeof(void*) // its row, the row's item
           + sizeof(QTreeWidgetItem) + 32 + 48;        // the tree item, its members and its text
}

size_t BatchBytesPerDevice()
{
    return sizeof(_IDNVehicleRunning)             // the batch's record
           + sizeof(_IDNVehicleRunning) + 16 + 64 // the status stored, its time, the online flag's line
           + sizeof(QTreeWidgetItem) + 32;        // the tree item its image changes on
}

std::map<int, Figures> g_buildFloor, g_batchFloor;

void CopyFloor(benchmark::State& state, size_t bytesPerDevice, std::map<int, Figures>* figures)
{
    const int devices = static_cast<int>(state.range(0));
    const size_t bytes = static_cast<size_t>(devices) * bytesPerDevice;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        CTimed timed(&(*figures)[devices]);
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_BuildMemoryFloor(benchmark::State& state)
{
    CopyFloor(state, BuildBytesPerDevice(), &g_buildFloor);
}
BENCHMARK(BM_BuildMemoryFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BatchMemoryFloor(benchmark::State& state)
{
    CopyFloor(state, BatchBytesPerDevice(), &g_batchFloor);
}
BENCHMARK(BM_BatchMemoryFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Targets: 50 ms and 20 ms up to 10,000 devices; at 100,000 the tree
    // built under 120 ms every time, the batch under 60 ms.
    for (const auto& [devices, figures] : g_build)
        PrintFigures(("Tree of " + std::to_string(devices) + " devices built").c_str(), figures,
                     devices >= 100000 ? 120 : 50, devices >= 100000);
    for (const auto& [devices, figures] : g_batch)
        PrintFigures(("Status batch of " + std::to_string(devices) + " devices into the tree").c_str(), figures,
                     devices >= 100000 ? 60 : 20);
    // At 100,000 the list is handed over in one event of the window's
    // thread: under 60 ms keeps the window's longest gap under 100 ms.
    for (const auto& [devices, figures] : g_sameList)
        PrintFigures(("Re-login's list of " + std::string(devices >= 100000 ? "100,000" : "10,000") +
                      " devices, the one held, 100 online flags changed")
                         .c_str(),
                     figures, devices >= 100000 ? 60 : 50);
    // A changed list: the tree follows it in place, a slice of devices per
    // turn of the event loop; no event of it over 60 ms at 100,000.
    for (const auto& [devices, figures] : g_changedList) {
        const std::string fleet = devices >= 100000 ? "100,000" : "10,000";
        PrintFigures(("Re-login's list of " + fleet + " devices, one vehicle renamed (its first event)").c_str(),
                     figures, devices >= 100000 ? 60 : 50);
        PrintFigures(("Re-login's list of " + fleet + " devices, one vehicle renamed (longest event)").c_str(),
                     g_changedSlice[devices], devices >= 100000 ? 60 : 50);
        PrintFigures(
            ("Re-login's list of " + fleet + " devices, one vehicle renamed (whole update, the loop turning)").c_str(),
            g_changedWhole[devices], devices >= 100000 ? 1000 : 100);
    }
    PrintGrowth("Tree built", g_build);
    PrintGrowth(("A plain copy of the " + std::to_string(BuildBytesPerDevice()) +
                 " bytes a build reads or writes of each device (the machine's floor for the tree's growth)")
                    .c_str(),
                g_buildFloor, false);
    PrintGrowth("Status batch", g_batch);
    PrintGrowth(("A plain copy of the " + std::to_string(BatchBytesPerDevice()) +
                 " bytes a batch reads or writes of each device (the machine's floor for the batch's growth)")
                    .c_str(),
                g_batchFloor, false);
    PrintGrowth("Re-login's list held", g_sameList);
    g_fixture.reset();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
