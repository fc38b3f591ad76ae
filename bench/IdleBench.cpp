// The idle client: Karvela logged in to the simulator's demo fleet of 1,000
// buses (moving, each sending its position every second, the fleet's own
// alarms), the map with its tiles, no video open, nobody at the keyboard.
// Karvela runs as its own process on Qt's "minimal" platform (windows laid
// out and painted into memory, the main window in its own loop as on a
// desktop). The demo's alarm rule, which pops up one bus's video, is left
// out. After it has settled, its processor time (user + system) is
// read over three windows of 30 s (ZUQ_BENCH_IDLE_SECONDS changes it):
// the share of one core, min / median of the three, against the target of
// under 3%, with the threads that took the most. The same with 100,000
// buses: under 10%.
#include "bench/BenchSupport.h"
#include "bench/ChildProcess.h"
#include "simserver/SimDemoFleet.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Processor ticks (user + system) of a /proc stat file.
long long Ticks(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    const size_t after = line.rfind(')');
    if (after == std::string::npos)
        return 0;
    unsigned long user = 0, system = 0;
    if (sscanf(line.c_str() + after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return static_cast<long long>(user + system);
}

// Ticks per thread of a process, by thread id, with the thread's name.
std::map<std::string, std::pair<std::string, long long>> ThreadTicks(pid_t pid)
{
    std::map<std::string, std::pair<std::string, long long>> out;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : fs::directory_iterator(tasks, error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out[entry.path().filename().string()] = {name, Ticks((entry.path() / "stat").string())};
    }
    return out;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

void BM_IdleClient(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    const char* env = std::getenv("ZUQ_BENCH_IDLE_SECONDS");
    const int seconds = env ? std::max(1, atoi(env)) : 30;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        char folderName[] = "/tmp/zuq-idle-XXXXXX";
        if (!mkdtemp(folderName)) {
            zuqbench::Fail(state, "no temporary folder");
            return;
        }
        const std::string folder = folderName;
        const std::string fleetPath = folder + "/fleet.json";
        {
            std::ofstream out(fleetPath, std::ios::binary);
            out << MakeDemoFleet(vehicles, 25, DemoFleetNames::kEnglish);
        }
        CChild sim({ProgramFolder() + "simserver", "--fleet", fleetPath, "--port", "0", "--control-port", "0"}, {});
        int loginPort = 0, controlPort = 0, tilePort = 0;
        if (!sim.Started() || !sim.WaitForLine("simserver: login port", 60000) ||
            sscanf(sim.Line().c_str(), "simserver: login port %d, control port %d", &loginPort, &controlPort) != 2) {
            zuqbench::Fail(state, "simserver did not start");
            return;
        }
        if (sim.WaitForLine("simserver: tile port", 10000))
            sscanf(sim.Line().c_str(), "simserver: tile port %d", &tilePort);
        const std::string data = folder + "/data", runtime = folder + "/runtime";
        mkdir(runtime.c_str(), 0700);
        std::error_code error;
        std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + runtime,
                                        "QT_QPA_PLATFORM=offscreen"};
        std::vector<std::string> setupArgs = {ProgramFolder() + "KarvelaDemoSetup"};
        if (tilePort > 0)
            setupArgs.insert(setupArgs.end(),
                             {"--tiles", "http://127.0.0.1:" + std::to_string(tilePort) + "/tiles/{z}/{x}/{y}.png",
                              "--address-source", "1"});
        setupArgs.insert(setupArgs.end(),
                         {"--fleet", fleetPath, "127.0.0.1", std::to_string(loginPort), "admin", "123456", "english"});
        CChild setup(setupArgs, env);
        if (!setup.Started() || setup.Wait() != 0) {
            zuqbench::Fail(state, "KarvelaDemoSetup failed");
            return;
        }
        // No video: the demo's alarm rule (a video pop-up for one bus's
        // alarms) goes.
        std::vector<fs::path> rules;
        for (const auto& entry : fs::recursive_directory_iterator(data, error))
            if (entry.is_directory() && entry.path().filename() == "AlarmAction")
                rules.push_back(entry.path());
        for (const fs::path& path : rules)
            fs::remove_all(path, error);
        env.back() = "QT_QPA_PLATFORM=minimal:fontconfig";
        env.push_back("ZUQ_AUDIO=null");
        CChild karvela({ProgramFolder() + "Karvela"}, env);
        if (!karvela.Started()) {
            zuqbench::Fail(state, "Karvela did not start");
            return;
        }
        // Logged in, the list, the map's tiles and the fleet's first
        // positions: the client settles within its first 20 s (a second
        // more per 10,000 vehicles).
        std::this_thread::sleep_for(std::chrono::seconds(20 + vehicles / 10000));
        if (!karvela.Running()) {
            zuqbench::Fail(state, "Karvela ended before the measurement");
            return;
        }
        const std::string stat = "/proc/" + std::to_string(karvela.Pid()) + "/stat";
        std::vector<double> shares;
        std::map<std::string, std::pair<std::string, long long>> threadsBefore = ThreadTicks(karvela.Pid());
        double load = 0;
        for (int window = 0; window < 3; ++window) {
            const long long before = Ticks(stat);
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const long long after = Ticks(stat);
            // A client that ended takes no processor time: its figure would
            // pass whatever it did before.
            if (!karvela.Running()) {
                zuqbench::Fail(state, "Karvela ended in window " + std::to_string(window + 1) + " of 3");
                return;
            }
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            shares.push_back(100.0 * static_cast<double>(after - before) / tick / wall);
            load = std::max(load, LoadAverage());
        }
        // The threads that took the most over the three windows.
        std::vector<std::pair<long long, std::string>> threads;
        for (const auto& [id, named] : ThreadTicks(karvela.Pid())) {
            const auto found = threadsBefore.find(id);
            const long long used = named.second - (found == threadsBefore.end() ? 0 : found->second.second);
            threads.push_back({used, named.first + (id == std::to_string(karvela.Pid()) ? " (user interface)" : "")});
        }
        std::sort(threads.rbegin(), threads.rend());
        karvela.Stop();
        sim.Stop();
        fs::remove_all(folder, error);
        std::vector<double> sorted = shares;
        std::sort(sorted.begin(), sorted.end());
        printf("idle Karvela at %d vehicles, no video: %.1f / %.1f %% of a core (min / median of 3 windows of %d s; "
               "target < %d %%); load average up to %.1f\n",
               vehicles, sorted.front(), sorted[1], seconds, vehicles >= 100000 ? 10 : 3, load);
        const double total = static_cast<double>(3 * seconds) * tick / 100.0;
        for (size_t i = 0; i < threads.size() && i < 4; ++i)
            printf("  thread %s: %.1f %% of a core\n", threads[i].second.c_str(),
                   static_cast<double>(threads[i].first) / total);
        fflush(stdout);
        state.counters["vehicles"] = vehicles;
        state.counters["cpu_percent_min"] = sorted.front();
        state.counters["cpu_percent_median"] = sorted[1];
    }
}
BENCHMARK(BM_IdleClient)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

ZUQ_BENCHMARK_MAIN();
