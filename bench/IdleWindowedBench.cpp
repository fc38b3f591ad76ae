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
// size), against the targets of under 2% and under 5%, with its resident
// memory, the display server's share and the client's busiest threads.
// Without Xvfb the benchmark says so and passes, so that ./bench.sh runs
// on a machine without one.
#include "bench/BenchSupport.h"
#include "bench/ChildProcess.h"
#include "simserver/SimDemoFleet.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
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
    if (after == std::string::npos || after + 2 >= line.size())
        return 0;
    unsigned long user = 0, system = 0;
    if (sscanf(line.c_str() + after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return static_cast<long long>(user + system);
}

long long ProcessTicks(pid_t pid)
{
    return Ticks("/proc/" + std::to_string(pid) + "/stat");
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

int EnvSeconds(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max(1, atoi(value)) : fallback;
}

// A program of that name on the PATH; empty when there is none.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// A virtual display of its own: the X server picks a free display number
// and writes it to its standard output (-displayfd).
struct VirtualDisplay {
    std::unique_ptr<CChild> server;
    std::unique_ptr<CChild> windowManager;
    std::string display; // ":N"
};

std::unique_ptr<VirtualDisplay> StartDisplay(std::string* why)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        *why = "no virtual display (Xvfb is not installed)";
        return nullptr;
    }
    auto display = std::make_unique<VirtualDisplay>();
    display->server = std::make_unique<CChild>(
        std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp"},
        std::vector<std::string>{});
    if (!display->server->Started() || !display->server->WaitForLine("", 20000) ||
        display->server->Line().find_first_not_of("0123456789") != std::string::npos ||
        display->server->Line().empty()) {
        *why = "no virtual display (Xvfb did not start)";
        return nullptr;
    }
    display->display = ":" + display->server->Line();
    // A window manager places and sizes the main window as on a desktop.
    const std::string openbox = FindProgram("openbox");
    if (!openbox.empty())
        display->windowManager = std::make_unique<CChild>(std::vector<std::string>{openbox},
                                                          std::vector<std::string>{"DISPLAY=" + display->display});
    return display;
}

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
    char folderName[] = "/tmp/zuq-idlewin-XXXXXX";
    if (!mkdtemp(folderName)) {
        *error = "no temporary folder";
        return false;
    }
    const std::string folder = folderName;
    struct Remove {
        std::string folder;
        ~Remove()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{folder};
    const std::string fleetPath = folder + "/fleet.json";
    {
        std::ofstream out(fleetPath, std::ios::binary);
        out << MakeDemoFleet(vehicles, 25, DemoFleetNames::kEnglish);
    }
    // The demo's map layers (streets and districts), as ./run.sh makes them.
    std::string layers;
    if (access((ProgramFolder() + "MakeDemoLayers").c_str(), X_OK) == 0) {
        const std::string mapFolder = folder + "/DemoMap";
        fs::create_directories(mapFolder);
        CChild make({ProgramFolder() + "MakeDemoLayers", mapFolder, std::to_string(vehicles), "english"}, {});
        if (make.Started() && make.Wait() == 0 && fs::exists(mapFolder + "/demo.gst"))
            layers = mapFolder + "/demo.gst";
    }
    std::vector<std::string> simArgs = {
        ProgramFolder() + "simserver", "--fleet", fleetPath, "--port", "0", "--control-port", "0", "--lang", "english"};
    if (!layers.empty())
        simArgs.insert(simArgs.end(), {"--layers", layers});
    CChild sim(simArgs, {});
    int loginPort = 0, controlPort = 0, tilePort = 0;
    if (!sim.Started() || !sim.WaitForLine("simserver: login port", 60000) ||
        sscanf(sim.Line().c_str(), "simserver: login port %d, control port %d", &loginPort, &controlPort) != 2) {
        *error = "simserver did not start";
        return false;
    }
    if (sim.WaitForLine("simserver: tile port", 10000))
        sscanf(sim.Line().c_str(), "simserver: tile port %d", &tilePort);
    const std::string data = folder + "/data", runtime = folder + "/runtime";
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen"};
    std::vector<std::string> setupArgs = {ProgramFolder() + "KarvelaDemoSetup"};
    if (tilePort > 0)
        setupArgs.insert(setupArgs.end(),
                         {"--tiles", "http://127.0.0.1:" + std::to_string(tilePort) + "/tiles/{z}/{x}/{y}.png",
                          "--address-source", "1"});
    if (!layers.empty())
        setupArgs.insert(setupArgs.end(), {"--layers", layers});
    setupArgs.insert(setupArgs.end(),
                     {"--fleet", fleetPath, "127.0.0.1", std::to_string(loginPort), "admin", "123456", "english"});
    CChild setup(setupArgs, env);
    if (!setup.Started() || setup.Wait() != 0) {
        *error = "KarvelaDemoSetup failed";
        return false;
    }
    // No video: the demo's alarm rule (a video pop-up for one bus's alarms)
    // goes.
    std::error_code ignored;
    std::vector<fs::path> rules;
    for (const auto& entry : fs::recursive_directory_iterator(data, ignored))
        if (entry.is_directory() && entry.path().filename() == "AlarmAction")
            rules.push_back(entry.path());
    for (const fs::path& path : rules)
        fs::remove_all(path, ignored);
    env.back() = "QT_QPA_PLATFORM=xcb";
    env.push_back("DISPLAY=" + display.display);
    env.push_back("ZUQ_AUDIO=null");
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
    if (kill(karvela.Pid(), 0) != 0) {
        *error = "Karvela ended";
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
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures->shares.push_back(100.0 * static_cast<double>(after - before) / tick / wall);
        figures->load = std::max(figures->load, LoadAverage());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count();
    figures->displayShare =
        100.0 * static_cast<double>(ProcessTicks(display.server->Pid()) - displayBefore) / tick / wall;
    figures->rssMb = karvela.MemoryMb("VmRSS");
    figures->seconds = seconds;
    for (const auto& [id, named] : ThreadTicks(karvela.Pid())) {
        const auto found = threadsBefore.find(id);
        const long long used = named.second - (found == threadsBefore.end() ? 0 : found->second.second);
        figures->threads.push_back(
            {used, named.first + (id == std::to_string(karvela.Pid()) ? " (user interface)" : "")});
    }
    std::sort(figures->threads.rbegin(), figures->threads.rend());
    karvela.Stop();
    sim.Stop();
    return true;
}

VirtualDisplay* g_display = nullptr;

void BM_IdleWindowed(benchmark::State& state)
{
    const int vehicles = static_cast<int>(state.range(0));
    const double target = vehicles >= 10000 ? 5.0 : 2.0;
    for (auto _ : state) {
        WindowFigures figures;
        std::string error;
        if (!MeasureWindowed(*g_display, vehicles, &figures, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> sorted = figures.shares;
        std::sort(sorted.begin(), sorted.end());
        printf("windowed idle Karvela at %d vehicles (map, tree and list shown, no video): %.1f / %.1f %% of a core "
               "(min / median of 3 windows of %d s; target < %.0f %%), resident %.0f MB; display server %.1f %% of "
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
    return 0;
}
