// The server client against the simulator on loopback, with a fleet of
// 10,000 devices in 200 groups (the download and the poll also at 1,000
// and 100,000):
//  - the device-list download (about 13 MB) received and parsed, every
//    record handed to the callback (target: under 20 ms);
//  - a status poll of all 10,000 devices answered and delivered
//    (target: under 3 ms; at 100,000 under 12 ms);
//  - 1,000 alarms pushed through the subscription in one second, all of
//    them reaching the callback (target: no loss);
//  - the monitoring list's running subscription filled with 1,024
//    vehicles one at a time (target: under 10 ms for the 1,024);
//  - for comparison, the simulator's side of the download and of the poll
//    alone (the records it builds), and the machine's floor for the
//    download's growth from 10,000 to 100,000: a plain copy of the bytes
//    it moves.
// Each figure is printed beside the bytes moved. The download and the poll
// also give the processor time of the whole process (client and simulator
// threads), which does not grow with the machine's load as the wall-clock
// time does; the end prints min / median of their repetitions, and beside
// the poll how long the machine itself takes to run a new thread then.
#include "bench/BenchSupport.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The alarms and the simulator's side alone run at 10,000; the download and
// the poll at 1,000, 10,000 and 100,000 (a group per 50 devices).
constexpr int kDevices = 10000;

// A simulator per fleet size, made once; the library is pointed at the
// one asked for.
CSimServer& Server(int devices = kDevices)
{
    static std::map<int, CSimServer*> servers;
    CSimServer*& server = servers[devices];
    if (!server) {
        const int groups = devices / 50;
        SimCompany company;
        company.name = "zuq";
        for (int g = 1; g <= groups; ++g)
            company.groups.push_back({g, "Group " + std::to_string(g), -1});
        for (int d = 0; d < devices; ++d) {
            SimDevice device;
            device.id = 100000 + d;
            device.name = "Bus " + std::to_string(d);
            device.idNo = std::to_string(5000000 + d);
            device.group = 1 + d % groups;
            device.channels = 4;
            company.devices.push_back(device);
        }
        CSimFleet fleet;
        fleet.AddCompany(company);
        server = new CSimServer(std::move(fleet));
        server->Start();
    }
    VADERID_SetRealServer("127.0.0.1", server->LoginPort(), VADERID_REAL_SERVER_ACCESS);
    return *server;
}

std::string AllIdNos(int devices = kDevices)
{
    std::string block(static_cast<size_t>(devices) * 32, '\0');
    for (int d = 0; d < devices; ++d) {
        const std::string id = std::to_string(5000000 + d);
        block.replace(size_t(d) * 32, id.size(), id);
    }
    return block;
}

void CountRecord(int, const void*, void* user)
{
    ++*static_cast<int*>(user);
}

// Wall-clock milliseconds of every iteration, per figure.
std::map<int, std::vector<double>> g_downloadMs, g_pollMs;
// The machine's own latency of starting a thread, sampled between polls.
std::vector<double> g_threadStartMs;

double SinceMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The bytes of a device record on the wire.
constexpr size_t kRecordBytes = 1308;

void BM_DeviceListDownload(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    Server(devices);
    int records = 0;
    for (auto _ : state) {
        records = 0;
        const auto start = std::chrono::steady_clock::now();
        if (VADERID_DEVDownDevList(0, 0, &records, CountRecord, 0) != 0)
            state.SkipWithError("download failed");
        g_downloadMs[devices].push_back(SinceMs(start));
    }
    const double bytes = 8.0 + devices / 50 * 112.0 + static_cast<double>(devices) * kRecordBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["records"] = records;
    state.counters["MB_moved"] = bytes / 1e6;
}
BENCHMARK(BM_DeviceListDownload)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

// The machine's floor for the download's growth: a plain copy of the bytes
// it moves of each device (its record), the cheapest way there is to touch
// them. At 10,000 they lie in the processor's caches, at 100,000 in memory;
// the copy's own growth is printed beside the download's.
std::map<int, std::vector<double>> g_downloadFloorMs;

void BM_DownloadMemoryFloor(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    const size_t bytes = static_cast<size_t>(devices) * kRecordBytes;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        g_downloadFloorMs[devices].push_back(SinceMs(start));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DownloadMemoryFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The simulator's side alone: the device records of a download and the
// status rows of a poll, as it builds its answers.
void BM_SimDeviceRecords(benchmark::State& state)
{
    CSimServer& server = Server();
    for (auto _ : state) {
        uint32_t count = 0;
        std::vector<uint8_t> records = server.Vehicles().DeviceRecords(&count);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SimDeviceRecords)->Unit(benchmark::kMillisecond);

void BM_SimStatusRows(benchmark::State& state)
{
    CSimServer& server = Server();
    std::vector<std::string> ids;
    for (int d = 0; d < kDevices; ++d)
        ids.push_back(std::to_string(5000000 + d));
    std::vector<uint8_t> reply(kDevices * 85);
    for (auto _ : state) {
        server.Vehicles().StatusRows(ids, reply.data(), reply.data() + kDevices * 84);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_SimStatusRows)->Unit(benchmark::kMillisecond);

struct PollWait {
    std::mutex mutex;
    std::condition_variable delivered;
    int calls = 0;
    int onlineCalls = 0;
    std::atomic<int> count{0};
};

void OnStatus(const _IDNVehicleRunning*, const uint8_t*, int count, void* user)
{
    auto* wait = static_cast<PollWait*>(user);
    wait->count = count;
    std::lock_guard lock(wait->mutex);
    ++wait->calls;
    wait->delivered.notify_all();
}

void OnOnline(const _tagVehicleOnline*, int, void* user)
{
    auto* wait = static_cast<PollWait*>(user);
    std::lock_guard lock(wait->mutex);
    ++wait->onlineCalls;
    wait->delivered.notify_all();
}

void BM_StatusPollAll(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    Server(devices);
    const std::string ids = AllIdNos(devices);
    PollWait wait;
    for (auto _ : state) {
        {
            std::lock_guard lock(wait.mutex);
            wait.calls = 0;
            wait.onlineCalls = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        VADERID_HANDLE handle = nullptr;
        VADERID_VSOpenVehiStatus(&handle);
        VADERID_VSSetStatusCB(handle, &wait, OnStatus);
        VADERID_VSSetDisOnlineStatusCB(handle, &wait, OnOnline);
        VADERID_VSSetStatusDevice(handle, ids.data(), devices);
        VADERID_VSStartVSChan(handle); // the first status poll runs at once
        {
            // Waiting asleep, so that the processor time is the poll's.
            std::unique_lock lock(wait.mutex);
            wait.delivered.wait(lock, [&] { return wait.calls != 0; });
        }
        g_pollMs[devices].push_back(SinceMs(start));
        state.PauseTiming();
        {
            // The service poll that follows at once is let finish (untimed):
            // cut off, its answer would still be built while the next
            // status poll is timed.
            std::unique_lock lock(wait.mutex);
            wait.delivered.wait_for(lock, std::chrono::seconds(10), [&] { return wait.onlineCalls != 0; });
        }
        VADERID_VSCloseVehiStatus(handle);
        // A bare thread started and joined: how long this machine takes to
        // run a new thread just now, beside the poll that starts one.
        const auto created = std::chrono::steady_clock::now();
        double startMs = 0;
        std::thread([&] { startMs = SinceMs(created); }).join();
        g_threadStartMs.push_back(startMs);
        state.ResumeTiming();
    }
    const double bytes = 52.0 + 8 + devices * 32.0 + 52 + devices * 85.0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["devices"] = wait.count.load();
    state.counters["MB_moved"] = bytes / 1e6;
}
BENCHMARK(BM_StatusPollAll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void OnAlarm(const _IDNAlarmInfo*, int, void* user)
{
    ++*static_cast<std::atomic<int>*>(user);
}

void BM_AlarmsPerSecond(benchmark::State& state)
{
    CSimServer& server = Server();
    std::atomic<int> received{0};
    VADERID_HANDLE handle = nullptr;
    VADERID_VAOpenVehiAlarm(&handle);
    VADERID_VASetAlarmInfoCB(handle, &received, OnAlarm);
    const std::string ids = AllIdNos();
    VADERID_VASetAlarmDevice(handle, ids.data(), kDevices);
    VADERID_VAStartVAChan(handle);
    server.Data().WaitForSubscribers(1, 5000);
    const int perSecond = 1000;
    int sent = 0;
    for (auto _ : state) {
        received = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perSecond; ++i) {
            // Paced at 1,000 a second; every tenth alarm carries its device block.
            std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / perSecond));
            const std::string id = std::to_string(5000000 + i % kDevices);
            sent = i + 1;
            server.Data().Push(3, id, server.Vehicles().AlarmRecord(id, i % 10 == 0 ? 128 : 2));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received < perSecond && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    VADERID_VACloseVehiAlarm(handle);
    const double bytes = 900.0 * (16 + 236) + 100.0 * (16 + 236 + 1132);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["sent"] = sent;
    state.counters["received"] = received.load();
    state.counters["lost"] = sent - received.load();
    state.counters["MB_moved"] = bytes / 1e6;
}
BENCHMARK(BM_AlarmsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The monitoring list's subscription filled one vehicle at a time, as the
// map's first load adds every online vehicle up to the list's 1,024: each
// add hands the whole set over, so its cost must stay a copy of the set,
// not a rebuild of it (the window's thread makes these calls).
std::vector<double> g_subscribeFillMs;
void BM_RunningSubscriptionFill(benchmark::State& state)
{
    CSimServer& server = Server();
    constexpr int kMonitored = 1024;
    std::vector<std::string> idNos;
    for (int i = 0; i < kMonitored; ++i)
        idNos.push_back(std::to_string(5000000 + (i * 7919) % kDevices)); // scattered over the fleet
    for (auto _ : state) {
        VADERID_HANDLE handle = nullptr;
        VADERID_VROpenVehiRun(&handle);
        VADERID_VRStartVRChan(handle);
        server.Data().WaitForSubscribers(1, 5000);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kMonitored; ++i)
            VADERID_VRAddDevice(handle, 100000 + (i * 7919) % kDevices, idNos[i].c_str());
        g_subscribeFillMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        VADERID_VRCloseVehiRun(handle);
        state.ResumeTiming();
    }
    state.counters["vehicles"] = kMonitored;
}
BENCHMARK(BM_RunningSubscriptionFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PrintFigure(const char* what, std::vector<double> ms, double targetMs)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s (min / median of %zu): %.2f / %.2f ms (target < %.0f ms)\n", what, ms.size(), ms.front(),
                ms[ms.size() / 2], targetMs);
}

} // namespace

int main(int argc, char** argv)
{
    zuqbench::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Targets: 20 ms and 3 ms up to 10,000 devices; at 100,000 the download
    // under 60 ms, the poll under 12 ms, each within 11 times its figure at
    // 10,000 (medians).
    for (const auto& [devices, ms] : g_downloadMs)
        PrintFigure(("Device-list download of " + std::to_string(devices) + " devices").c_str(), ms,
                    devices >= 100000 ? 60 : 20);
    for (const auto& [devices, ms] : g_pollMs)
        PrintFigure(("Status poll of " + std::to_string(devices) + " devices").c_str(), ms, devices >= 100000 ? 12 : 3);
    PrintFigure("Monitoring subscription filled with 1,024 vehicles one by one", g_subscribeFillMs, 10);
    const auto growth = [](const char* what, std::map<int, std::vector<double>> figures, bool withTarget = true) {
        if (figures[10000].empty() || figures[100000].empty())
            return;
        std::sort(figures[10000].begin(), figures[10000].end());
        std::sort(figures[100000].begin(), figures[100000].end());
        const double small = figures[10000][figures[10000].size() / 2];
        if (small > 0)
            std::printf("%s at 100,000 over 10,000: %.1fx%s\n", what,
                        figures[100000][figures[100000].size() / 2] / small, withTarget ? " (target <= 11x)" : "");
    };
    growth("Device-list download", g_downloadMs);
    growth("A plain copy of the 1308 bytes a download moves of each device (the machine's floor for its growth)",
           g_downloadFloorMs, false);
    growth("Status poll", g_pollMs);
    if (!g_threadStartMs.empty()) {
        // A poll waits for threads to be run about four times (the status
        // thread's start, the simulator's accept, the reply, the delivery):
        // on a loaded machine its median follows this one.
        std::sort(g_threadStartMs.begin(), g_threadStartMs.end());
        std::printf("  the machine's own start of a new thread between the polls (min / median): %.2f / %.2f ms\n",
                    g_threadStartMs.front(), g_threadStartMs[g_threadStartMs.size() / 2]);
    }
    return 0;
}
