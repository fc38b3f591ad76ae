// Voice sessions end to end on loopback, through the live-media library
// and the simulator in this process, with the silent audio output and the
// tone source in place of the microphone:
//  - talk-back: from the moment a captured sample is taken to its bytes
//    being counted at the simulator (target: median under 150 ms);
//  - monitoring: from the simulator's send of a voice frame to its samples
//    reaching the audio output (target: median under 150 ms);
//  - CPU per session in per cent of one core (target under 5%; the
//    simulator's threads run in the same process and count too).
// Each case runs one session for ZUQ_BENCH_VOICE_SECONDS (3 by default).
#include "bench/BenchSupport.h"
#include "platform/livrane/LivraneVoice.h"
#include "simserver/CSimServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

uint64_t WallUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Seconds()
{
    const char* text = std::getenv("ZUQ_BENCH_VOICE_SECONDS");
    const int seconds = text ? std::atoi(text) : 3;
    return seconds > 0 ? seconds : 3;
}

struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    void Add(uint64_t fromUs)
    {
        const uint64_t now = WallUs();
        std::lock_guard lock(mutex);
        ms.push_back(now >= fromUs ? static_cast<double>(now - fromUs) / 1000.0 : 0.0);
    }
};

void Report(benchmark::State& state, Latencies& latencies, double cpuSeconds, double wallSeconds)
{
    std::lock_guard lock(latencies.mutex);
    std::vector<double>& ms = latencies.ms;
    if (ms.empty()) {
        state.SkipWithError("no voice arrived");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["frames"] = static_cast<double>(ms.size());
    state.counters["cpu_pct_core"] = 100.0 * cpuSeconds / wallSeconds;
}

class VoiceBenchServer {
public:
    VoiceBenchServer()
    {
        setenv("ZUQ_AUDIO", "null", 1);
        ok = server.Start() && server.Live().LoadMedia();
        IRP_Initialize(0);
        IRP_SetServerAddr("127.0.0.1", server.LoginPort());
        IRP_SetSessionID("bench");
    }
    ~VoiceBenchServer() { server.Stop(); }
    CSimServer server{CSimFleet::OneDevice(1, "Bus 1", "20001", 1)};
    bool ok = false;
};

void BM_TalkbackCaptureToServer(benchmark::State& state)
{
    VoiceBenchServer sim;
    if (!sim.ok) {
        state.SkipWithError("simulator did not start");
        return;
    }
    Latencies latencies;
    sim.server.Live().SetTalkbackObserver(
        [&latencies](const std::string&, size_t, uint64_t timeUs) { latencies.Add(timeUs); });
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        LVR_HANDLE session = nullptr;
        LVR_OpenTalkback("20001", 0, 0, &session);
        LVR_StartTalkback(session);
        std::this_thread::sleep_for(std::chrono::seconds(Seconds()));
        LVR_CloseTalkback(session);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, latencies, CpuSeconds() - cpu, wall);
    }
    sim.server.Live().SetTalkbackObserver(nullptr);
}
BENCHMARK(BM_TalkbackCaptureToServer)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MonitoringServerToOutput(benchmark::State& state)
{
    VoiceBenchServer sim;
    if (!sim.ok) {
        state.SkipWithError("simulator did not start");
        return;
    }
    Latencies latencies;
    LVR_SetVoiceTap(
        [](LVR_HANDLE, int direction, const int16_t*, int, uint64_t timeUs, void* user) {
            if (direction == 0)
                static_cast<Latencies*>(user)->Add(timeUs);
        },
        &latencies);
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        LVR_HANDLE session = nullptr;
        LVR_OpenVoiceMonitor("20001", 0, 0, 0, 1, &session);
        LVR_SetVoiceMonitorSound(session, 1);
        LVR_StartVoiceMonitor(session);
        std::this_thread::sleep_for(std::chrono::seconds(Seconds()));
        LVR_CloseVoiceMonitor(session);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, latencies, CpuSeconds() - cpu, wall);
    }
    LVR_SetVoiceTap(nullptr, nullptr);
}
BENCHMARK(BM_MonitoringServerToOutput)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

ZUQ_BENCHMARK_MAIN();
