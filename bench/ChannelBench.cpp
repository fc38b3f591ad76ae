// The server client against the simulator on loopback, with a fleet of
// 10,000 devices in 200 groups:
//  - the device-list download (about 13 MB) received and parsed, every
//    record handed to the callback (target: under 1 s);
//  - a status poll of all 10,000 devices answered and delivered
//    (target: under 200 ms);
//  - 1,000 alarms pushed through the subscription in one second, all of
//    them reaching the callback (target: no loss).
// Each figure is printed beside the bytes moved.
#include "CSimServer.h"
#include "VaderId.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kDevices = 10000;
constexpr int kGroups = 200;

CSimServer& Server()
{
    static CSimServer* server = [] {
        SimCompany company;
        company.name = "zuq";
        for (int g = 1; g <= kGroups; ++g)
            company.groups.push_back({g, "Group " + std::to_string(g), -1});
        for (int d = 0; d < kDevices; ++d) {
            SimDevice device;
            device.id = 100000 + d;
            device.name = "Bus " + std::to_string(d);
            device.idNo = std::to_string(5000000 + d);
            device.group = 1 + d % kGroups;
            device.channels = 4;
            company.devices.push_back(device);
        }
        CSimFleet fleet;
        fleet.AddCompany(company);
        auto* s = new CSimServer(std::move(fleet));
        s->Start();
        VADERID_SetRealServer("127.0.0.1", s->LoginPort(), VADERID_REAL_SERVER_ACCESS);
        return s;
    }();
    return *server;
}

std::string AllIdNos()
{
    std::string block(size_t{kDevices} * 32, '\0');
    for (int d = 0; d < kDevices; ++d) {
        const std::string id = std::to_string(5000000 + d);
        block.replace(size_t(d) * 32, id.size(), id);
    }
    return block;
}

void CountRecord(int, const void*, void* user)
{
    ++*static_cast<int*>(user);
}

void BM_DeviceListDownload(benchmark::State& state)
{
    Server();
    int records = 0;
    for (auto _ : state) {
        records = 0;
        if (VADERID_DEVDownDevList(0, 0, &records, CountRecord, 0) != 0)
            state.SkipWithError("download failed");
    }
    const double bytes = 8.0 + kGroups * 112.0 + kDevices * 1308.0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["records"] = records;
    state.counters["MB_moved"] = bytes / 1e6;
}
BENCHMARK(BM_DeviceListDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

struct PollWait {
    std::atomic<int> calls{0};
    std::atomic<int> count{0};
};

void OnStatus(const _IDNVehicleRunning*, const uint8_t*, int count, void* user)
{
    auto* wait = static_cast<PollWait*>(user);
    wait->count = count;
    ++wait->calls;
}

void BM_StatusPollAll(benchmark::State& state)
{
    Server();
    const std::string ids = AllIdNos();
    PollWait wait;
    for (auto _ : state) {
        wait.calls = 0;
        VADERID_HANDLE handle = nullptr;
        VADERID_VSOpenVehiStatus(&handle);
        VADERID_VSSetStatusCB(handle, &wait, OnStatus);
        VADERID_VSSetStatusDevice(handle, ids.data(), kDevices);
        VADERID_VSStartVSChan(handle); // the first status poll runs at once
        while (wait.calls == 0)
            std::this_thread::yield();
        state.PauseTiming();
        VADERID_VSCloseVehiStatus(handle);
        state.ResumeTiming();
    }
    const double bytes = 52.0 + 8 + kDevices * 32.0 + 52 + kDevices * 85.0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["devices"] = wait.count.load();
    state.counters["MB_moved"] = bytes / 1e6;
}
BENCHMARK(BM_StatusPollAll)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace

BENCHMARK_MAIN();
