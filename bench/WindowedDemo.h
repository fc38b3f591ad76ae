// What the benchmarks of the client on a desktop share: a virtual X display
// of their own (Xvfb, with a window manager when one is installed), the
// demo's simulator and data folder as ./run.sh makes them (the demo fleet,
// its map layers, KarvelaDemoSetup's settings and saved login, without the
// demo's alarm rule that pops up a video), and processor ticks read from
// /proc for a process and its threads.
#pragma once

#include "bench/ChildProcess.h"
#include "simserver/SimDemoFleet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Processor ticks (user + system) of a /proc stat file.
inline long long StatTicks(const std::string& statPath)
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

inline long long ProcessTicks(pid_t pid)
{
    return StatTicks("/proc/" + std::to_string(pid) + "/stat");
}

// Ticks per thread of a process, by thread id, with the thread's name.
inline std::map<std::string, std::pair<std::string, long long>> ThreadTicks(pid_t pid)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<std::string, long long>> out;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : fs::directory_iterator(tasks, error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out[entry.path().filename().string()] = {name, StatTicks((entry.path() / "stat").string())};
    }
    return out;
}

// The ticks each thread used between two readings, busiest first; the
// thread whose id is the process's is named the user-interface thread.
inline std::vector<std::pair<long long, std::string>>
BusiestThreads(pid_t pid, const std::map<std::string, std::pair<std::string, long long>>& before,
               const std::map<std::string, std::pair<std::string, long long>>& after)
{
    std::vector<std::pair<long long, std::string>> threads;
    for (const auto& [id, named] : after) {
        const auto found = before.find(id);
        const long long used = named.second - (found == before.end() ? 0 : found->second.second);
        threads.push_back({used, named.first + (id == std::to_string(pid) ? " (user interface)" : "")});
    }
    std::sort(threads.rbegin(), threads.rend());
    return threads;
}

inline double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

inline int EnvSeconds(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max(1, atoi(value)) : fallback;
}

// A program of that name on the PATH; empty when there is none.
inline std::string FindProgram(const char* name)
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

inline std::unique_ptr<VirtualDisplay> StartDisplay(std::string* why)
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

// The demo's simulator and the client's data folder, in a temporary folder
// removed when it goes: the simulator runs until then.
class CWindowedDemo {
public:
    CWindowedDemo() = default;
    CWindowedDemo(const CWindowedDemo&) = delete;
    CWindowedDemo& operator=(const CWindowedDemo&) = delete;
    ~CWindowedDemo()
    {
        m_sim.reset();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // The fleet of that size, its map layers, the simulator and the
    // client's settings with the saved login; false with *error.
    bool Start(int vehicles, std::string* error)
    {
        namespace fs = std::filesystem;
        char folderName[] = "/tmp/zuq-windowed-XXXXXX";
        if (!mkdtemp(folderName)) {
            *error = "no temporary folder";
            return false;
        }
        m_folder = folderName;
        const std::string fleetPath = m_folder + "/fleet.json";
        {
            std::ofstream out(fleetPath, std::ios::binary);
            out << MakeDemoFleet(vehicles, 25, DemoFleetNames::kEnglish);
        }
        // The demo's map layers (streets and districts), as ./run.sh makes them.
        std::string layers;
        if (access((ProgramFolder() + "MakeDemoLayers").c_str(), X_OK) == 0) {
            const std::string mapFolder = m_folder + "/DemoMap";
            fs::create_directories(mapFolder);
            CChild make({ProgramFolder() + "MakeDemoLayers", mapFolder, std::to_string(vehicles), "english"}, {});
            if (make.Started() && make.Wait() == 0 && fs::exists(mapFolder + "/demo.gst"))
                layers = mapFolder + "/demo.gst";
        }
        std::vector<std::string> simArgs = {ProgramFolder() + "simserver",
                                            "--fleet",
                                            fleetPath,
                                            "--port",
                                            "0",
                                            "--control-port",
                                            "0",
                                            "--lang",
                                            "english"};
        if (!layers.empty())
            simArgs.insert(simArgs.end(), {"--layers", layers});
        m_sim = std::make_unique<CChild>(simArgs, std::vector<std::string>{});
        int loginPort = 0, controlPort = 0, tilePort = 0;
        if (!m_sim->Started() || !m_sim->WaitForLine("simserver: login port", 60000) ||
            sscanf(m_sim->Line().c_str(), "simserver: login port %d, control port %d", &loginPort, &controlPort) != 2) {
            *error = "simserver did not start";
            return false;
        }
        if (m_sim->WaitForLine("simserver: tile port", 10000))
            sscanf(m_sim->Line().c_str(), "simserver: tile port %d", &tilePort);
        m_data = m_folder + "/data";
        m_runtime = m_folder + "/runtime";
        mkdir(m_runtime.c_str(), 0700);
        std::vector<std::string> setupArgs = {ProgramFolder() + "KarvelaDemoSetup"};
        if (tilePort > 0)
            setupArgs.insert(setupArgs.end(),
                             {"--tiles", "http://127.0.0.1:" + std::to_string(tilePort) + "/tiles/{z}/{x}/{y}.png",
                              "--address-source", "1"});
        if (!layers.empty())
            setupArgs.insert(setupArgs.end(), {"--layers", layers});
        setupArgs.insert(setupArgs.end(),
                         {"--fleet", fleetPath, "127.0.0.1", std::to_string(loginPort), "admin", "123456", "english"});
        CChild setup(setupArgs,
                     {"XDG_DATA_HOME=" + m_data, "XDG_RUNTIME_DIR=" + m_runtime, "QT_QPA_PLATFORM=offscreen"});
        if (!setup.Started() || setup.Wait() != 0) {
            *error = "KarvelaDemoSetup failed";
            return false;
        }
        // The demo's alarm rule (a video pop-up for one bus's alarms) goes:
        // the benchmarks open the video they measure themselves.
        std::error_code ignored;
        std::vector<fs::path> rules;
        for (const auto& entry : fs::recursive_directory_iterator(m_data, ignored))
            if (entry.is_directory() && entry.path().filename() == "AlarmAction")
                rules.push_back(entry.path());
        for (const fs::path& path : rules)
            fs::remove_all(path, ignored);
        return true;
    }

    // The client's environment: its data and runtime folders.
    std::vector<std::string> ClientEnvironment() const
    {
        return {"XDG_DATA_HOME=" + m_data, "XDG_RUNTIME_DIR=" + m_runtime};
    }
    void StopSimulator() { m_sim.reset(); }

private:
    std::string m_folder, m_data, m_runtime;
    std::unique_ptr<CChild> m_sim;
};
