// The demo's start as a user meets it, timed on whole processes: the
// simulator's start (until it serves) and its memory at 1,000 and 10,000
// vehicles, the demo fleet's generation at 10,000, and Karvela's start to
// its main window (offscreen) against fleets of 1,000 and 10,000, with its
// resident memory and processor time (user + system) at that moment.
// Targets: simserver up in under 2 s and under 300 MB at 10,000; the fleet
// of 10,000 made in under 2 s; Karvela's main window in under 1 s and under
// 150 MB resident at 10,000, under 100 MB at 1,000. The processor time does
// not depend on the machine's load as the wall-clock time does.
#include "SimDemoFleet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "./";
    std::string folder(path, static_cast<size_t>(n));
    return folder.substr(0, folder.rfind('/') + 1);
}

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

// A child process with its standard output on a pipe.
class CChild {
public:
    CChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~CChild()
    {
        Stop();
        if (m_out >= 0)
            close(m_out);
    }

    // Reads the output until a line starts with prefix; false at the end of
    // the output or after timeoutMs.
    bool WaitForLine(const char* prefix, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t at; (at = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                if (line.rfind(prefix, 0) == 0) {
                    m_line = line;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // A field of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
    double MemoryMb(const char* field) const
    {
        FILE* f = fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
        if (!f)
            return 0;
        char line[256];
        double kb = 0;
        while (fgets(line, sizeof(line), f))
            if (strncmp(line, field, strlen(field)) == 0 && line[strlen(field)] == ':')
                kb = atof(line + strlen(field) + 1);
        fclose(f);
        return kb / 1024.0;
    }
    // Processor time of the process so far, user + system, in seconds.
    double CpuSeconds() const
    {
        FILE* f = fopen(("/proc/" + std::to_string(m_pid) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char line[1024];
        const bool read = fgets(line, sizeof(line), f) != nullptr;
        fclose(f);
        const char* after = read ? strrchr(line, ')') : nullptr;
        unsigned long user = 0, system = 0;
        // Fields after the name: state (3) ... utime (14), stime (15).
        if (!after || sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
            return 0;
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    int Wait()
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return status;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        Wait();
    }
    bool Started() const { return m_pid > 0; }
    // The line WaitForLine found.
    const std::string& Line() const { return m_line; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_line;
};

// Karvela's figures at its main window, per fleet size.
struct StartFigures {
    std::vector<double> ms, cpuMs, rssMb;
};
std::map<int, StartFigures> g_start;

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
    for (auto _ : state) {
        CChild sim(args, {});
        if (!sim.Started() || !sim.WaitForLine("simserver: login port", 30000)) {
            state.SkipWithError("simserver did not start");
            return;
        }
        state.PauseTiming();
        rss += sim.MemoryMb("VmRSS");
        peak += sim.MemoryMb("VmHWM");
        sim.Stop();
        state.ResumeTiming();
    }
    state.counters["vehicles"] = vehicles;
    state.counters["rss_MB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimserverStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [vehicles, f] : g_start)
        if (!f.ms.empty())
            printf("Karvela start to main window at %d vehicles (min / median of %zu): %s ms (target < 1000 ms), "
                   "processor %s ms, resident %s MB (target < %d MB)\n",
                   vehicles, f.ms.size(), MinMedian(f.ms, "%.0f / %.0f").c_str(),
                   MinMedian(f.cpuMs, "%.0f / %.0f").c_str(), MinMedian(f.rssMb, "%.0f / %.0f").c_str(),
                   vehicles >= 10000 ? 150 : 100);
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored); // fleets and data folders of the runs
    return 0;
}
