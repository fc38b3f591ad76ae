// The demo's start as a user meets it, timed on whole processes: the
// simulator's start (until it serves) and its memory at 1,000 and 10,000
// vehicles, the demo fleet's generation at 10,000, and Karvela's start to
// its main window (offscreen) against fleets of 1,000 and 10,000, with its
// resident memory and processor time (user + system) at that moment.
// Targets: simserver up in under 400 ms and under 70 MB at 10,000, under
// 3 s and under 1 GB at 100,000; the fleet of 10,000 made in under 2 s;
// Karvela's main window in under 1 s and under 150 MB resident at 10,000,
// under 100 MB at 1,000, under 2 s and under 400 MB at 100,000. The processor time does
// not depend on the machine's load as the wall-clock time does.
#include "bench/BenchSupport.h"
#include "bench/ChildProcess.h"
#include "simserver/SimDemoFleet.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string TempFolder()
{
    // A folder of its own, removed at the end of the run.
    static std::string folder = [] {
        char name[] = "/tmp/zuq-demostart-XXXXXX";
        if (!mkdtemp(name)) {
            perror("bench_demostart: mkdtemp");
            exit(1);
        }
        return std::string(name);
    }();
    return folder;
}

// Karvela's figures at its main window, per fleet size.
struct StartFigures {
    std::vector<double> ms, cpuMs, rssMb;
};
std::map<int, StartFigures> g_start;
// The simulator's, per fleet size: until it serves, its resident memory.
std::map<int, StartFigures> g_simserver;

std::string FleetFile(int vehicles)
{
    const std::string path = TempFolder() + "/fleet-" + std::to_string(vehicles) + ".json";
    if (access(path.c_str(), R_OK) != 0) {
        const std::string fleet = MakeDemoFleet(vehicles);
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(fleet.data(), 1, fleet.size(), f);
            fclose(f);
        }
    }
    return path;
}

std::vector<std::string> SimserverArgs(int vehicles)
{
    return {ProgramFolder() + "simserver", "--fleet", FleetFile(vehicles), "--port", "0", "--control-port", "0"};
}

// From the program's start until it prints its ports (it then serves);
// its memory at that moment.
void BM_SimserverStart(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    const std::vector<std::string> args = SimserverArgs(vehicles);
    double rss = 0, peak = 0;
    StartFigures& figures = g_simserver[vehicles];
    for (auto _ : state) {
        const auto started = Clock::now();
        CChild sim(args, {});
        if (!sim.Started() || !sim.WaitForLine("simserver: login port", 30000)) {
            state.SkipWithError("simserver did not start");
            return;
        }
        state.PauseTiming();
        figures.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        figures.rssMb.push_back(sim.MemoryMb("VmRSS"));
        rss += figures.rssMb.back();
        peak += sim.MemoryMb("VmHWM");
        sim.Stop();
        state.ResumeTiming();
    }
    state.counters["vehicles"] = vehicles;
    state.counters["rss_MB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimserverStart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemoFleet(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string fleet = MakeDemoFleet(vehicles);
        bytes = fleet.size();
        benchmark::DoNotOptimize(fleet.data());
    }
    state.counters["vehicles"] = vehicles;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DemoFleet)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same by the program, written to a file, as the demo does.
void BM_DemoFleetProgram(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    const std::string out = TempFolder() + "/made.json";
    const std::vector<std::string> args = {"/bin/sh", "-c",
                                           "exec \"$0\" --demo-fleet " + std::to_string(vehicles) + " > " + out,
                                           ProgramFolder() + "simserver"};
    for (auto _ : state) {
        CChild made(args, {});
        if (!made.Started() || made.Wait() != 0) {
            state.SkipWithError("simserver --demo-fleet failed");
            return;
        }
    }
    state.counters["vehicles"] = vehicles;
}
BENCHMARK(BM_DemoFleetProgram)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Karvela logged in to the simulator by the demo's settings, offscreen:
// from its start until its main window is open with the loaded tree.
void BM_KarvelaStartToMainWindow(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    CChild sim(SimserverArgs(vehicles), {});
    if (!sim.Started() || !sim.WaitForLine("simserver: login port", 30000)) {
        state.SkipWithError("simserver did not start");
        return;
    }
    int port = 0;
    if (sscanf(sim.Line().c_str(), "simserver: login port %d", &port) != 1) {
        state.SkipWithError("no port in the simulator's line");
        return;
    }
    const std::string data = TempFolder() + "/data-" + std::to_string(vehicles);
    const std::string runtime = TempFolder() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + runtime,
                                          "QT_QPA_PLATFORM=offscreen"};
    CChild setup({ProgramFolder() + "KarvelaDemoSetup", "127.0.0.1", std::to_string(port), "admin", "123456"}, env);
    if (!setup.Started() || setup.Wait() != 0) {
        state.SkipWithError("KarvelaDemoSetup failed");
        return;
    }
    StartFigures& figures = g_start[vehicles];
    for (auto _ : state) {
        const auto started = Clock::now();
        CChild karvela({ProgramFolder() + "Karvela"}, env);
        if (!karvela.Started() || !karvela.WaitForLine("Karvela: main window open", 60000)) {
            state.SkipWithError("Karvela did not open its main window");
            return;
        }
        state.PauseTiming();
        figures.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        figures.cpuMs.push_back(karvela.CpuSeconds() * 1000.0);
        figures.rssMb.push_back(karvela.MemoryMb("VmRSS"));
        karvela.Wait(); // it ends by itself after its picture
        state.ResumeTiming();
    }
    state.counters["vehicles"] = vehicles;
    state.counters["rss_MB"] = figures.rssMb.empty() ? 0 : figures.rssMb.back();
    state.counters["cpu_ms"] = figures.cpuMs.empty() ? 0 : figures.cpuMs.back();
}
BENCHMARK(BM_KarvelaStartToMainWindow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string MinMedian(std::vector<double> v, const char* format)
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char text[64];
    std::snprintf(text, sizeof(text), format, v.front(), v[v.size() / 2]);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [vehicles, f] : g_simserver)
        if (!f.ms.empty())
            printf("simserver up at %d vehicles (min / median of %zu): %s ms (target < %d ms), resident %s MB "
                   "(target < %d MB)\n",
                   vehicles, f.ms.size(), MinMedian(f.ms, "%.0f / %.0f").c_str(), vehicles >= 100000 ? 3000 : 400,
                   MinMedian(f.rssMb, "%.0f / %.0f").c_str(), vehicles >= 100000 ? 1024 : 70);
    for (const auto& [vehicles, f] : g_start)
        if (!f.ms.empty())
            printf("Karvela start to main window at %d vehicles (min / median of %zu): %s ms (target < %d ms), "
                   "processor %s ms, resident %s MB (target < %d MB)\n",
                   vehicles, f.ms.size(), MinMedian(f.ms, "%.0f / %.0f").c_str(), vehicles >= 100000 ? 2000 : 1000,
                   MinMedian(f.cpuMs, "%.0f / %.0f").c_str(), MinMedian(f.rssMb, "%.0f / %.0f").c_str(),
                   vehicles >= 100000  ? 400
                   : vehicles >= 10000 ? 150
                                       : 100);
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored); // fleets and data folders of the runs
    return 0;
}
