// The idle client on a desktop: Karvela on a virtual X display (Xvfb, with
// a window manager when one is installed) as the demo starts it, its main
// window with the map, the device tree and the monitoring list shown,
// logged in to the simulator's demo fleet (moving, each bus sending its
// position every second, the fleet's own alarms), the demo's map layers,
// no video open, nobody at the keyboard. Unlike the offscreen figure, every
// repaint of the map's moving markers, the tree and the lists reaches a
// real window system here.
//
// After it has settled (ZUQ_BENCH_IDLE_SETTLE seconds, 20 by default), its
// processor time (user + system) is read over three windows of 20 s
// (ZUQ_BENCH_IDLE_SECONDS): the share of one core, min / median of the
// three, at 1,000 and 10,000 buses (ZUQ_BENCH_IDLE_VEHICLES takes one
// size), against the targets of at most 2% and at most 4%, with its resident
// memory, the display server's share and the client's busiest threads.
// Without Xvfb the benchmark says so and passes, so that ./bench.sh runs
// on a machine without one.
#include "bench/BenchSupport.h"
#include "bench/WindowedDemo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct WindowFigures {
    std::vector<double> shares;
    double rssMb = 0;
    double displayShare = 0;
    double load = 0;
    std::vector<std::pair<long long, std::string>> threads;
    int seconds = 0;
};

// Karvela against a demo fleet of that size on the display, measured.
bool MeasureWindowed(const VirtualDisplay& display, int vehicles, WindowFigures* figures, std::string* error)
{
    CWindowedDemo demo;
    if (!demo.Start(vehicles, error))
        return false;
    std::vector<std::string> env = demo.ClientEnvironment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.display, "ZUQ_AUDIO=null"});
    CChild karvela({ProgramFolder() + "Karvela"}, env);
    if (!karvela.Started()) {
        *error = "Karvela did not start";
        return false;
    }
    // Logged in with its main window open; then the tree, the list, the
    // map's tiles and the fleet's first positions.
    if (!karvela.WaitForLine("Karvela: main window open", 180000)) {
        *error = "Karvela did not open its main window";
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(EnvSeconds("ZUQ_BENCH_IDLE_SETTLE", 20)));
    if (!karvela.Running()) {
        *error = "Karvela ended before the measurement";
        return false;
    }
    const int seconds = EnvSeconds("ZUQ_BENCH_IDLE_SECONDS", 20);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto threadsBefore = ThreadTicks(karvela.Pid());
    const long long displayBefore = ProcessTicks(display.server->Pid());
    const auto measured = std::chrono::steady_clock::now();
    for (int window = 0; window < 3; ++window) {
        const long long before = ProcessTicks(karvela.Pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const long long after = ProcessTicks(karvela.Pid());
        // A client that ended takes no processor time: its figure would
        // pass whatever it did before.
        if (!karvela.Running()) {
            *error = "Karvela ended in window " + std::to_string(window + 1) + " of 3";
            return false;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures->shares.push_back(100.0 * static_cast<double>(after - before) / tick / wall);
        figures->load = std::max(figures->load, LoadAverage());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count();
    figures->displayShare =
        100.0 * static_cast<double>(ProcessTicks(display.server->Pid()) - displayBefore) / tick / wall;
    figures->rssMb = karvela.MemoryMb("VmRSS");
    figures->seconds = seconds;
    figures->threads = BusiestThreads(karvela.Pid(), threadsBefore, ThreadTicks(karvela.Pid()));
    karvela.Stop();
    return true;
}

VirtualDisplay* g_display = nullptr;

void BM_IdleWindowed(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    const double target = vehicles >= 10000 ? 4.0 : 2.0;
    for (auto _ : state) {
        WindowFigures figures;
        std::string error;
        if (!MeasureWindowed(*g_display, vehicles, &figures, &error)) {
            zuqbench::Fail(state, error);
            return;
        }
        std::vector<double> sorted = figures.shares;
        std::sort(sorted.begin(), sorted.end());
        printf("windowed idle Karvela at %d vehicles (map, tree and list shown, no video): %.1f / %.1f %% of a core "
               "(min / median of 3 windows of %d s; target <= %.0f %%), resident %.0f MB; display server %.1f %% of "
               "a core; load average up to %.1f\n",
               vehicles, sorted.front(), sorted[1], figures.seconds, target, figures.rssMb, figures.displayShare,
               figures.load);
        const double total =
            static_cast<double>(3 * figures.seconds) * static_cast<double>(sysconf(_SC_CLK_TCK)) / 100.0;
        for (size_t i = 0; i < figures.threads.size() && i < 4; ++i)
            printf("  thread %s: %.1f %% of a core\n", figures.threads[i].second.c_str(),
                   static_cast<double>(figures.threads[i].first) / total);
        fflush(stdout);
        state.counters["vehicles"] = vehicles;
        state.counters["cpu_percent_min"] = sorted.front();
        state.counters["cpu_percent_median"] = sorted[1];
        state.counters["rss_MB"] = figures.rssMb;
    }
}

} // namespace

int main(int argc, char** argv)
{
    zuqbench::Initialize(&argc, argv);
    std::string why;
    std::unique_ptr<VirtualDisplay> display = StartDisplay(&why);
    if (!display) {
        printf("bench_idle_windowed: %s; nothing measured\n", why.c_str());
        return 0;
    }
    g_display = display.get();
    std::vector<int> sizes = {1000, 10000};
    if (const char* only = std::getenv("ZUQ_BENCH_IDLE_VEHICLES"))
        sizes = {std::max(1, atoi(only))};
    for (int vehicles : sizes)
        benchmark::RegisterBenchmark("BM_IdleWindowed", BM_IdleWindowed)
            ->Arg(vehicles)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return zuqbench::ExitStatus();
}
