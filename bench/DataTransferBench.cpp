// Download of a large recording from the simulator through the library's
// download session, beside a plain socket copy of the same bytes from the
// same file in the same run (target: at least half its MB/s), and a track
// query of 30,000 points (target: all rows in under 30 ms), repeated: min /
// median of the repetitions after the first, and the first apart (it meets
// the simulator cold: its first connection, the reply's memory).
//
// The file is generated in a temporary folder: 200 MB, or 4 MB in a brief
// run (--benchmark_min_time below 0.1 s, the smoke run of the test build).
#include "bench/BenchSupport.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIDirQueries.h"
#include "serverclient/src/CIDownFile.h"
#include "simserver/CSimServer.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

size_t g_fileMb = 200;
double g_sessionMbps = 0;
double g_plainMbps = 0;
std::vector<double> g_trackMs; // wall-clock ms of every repetition, the first included
double g_trackCpuMs = 0;

// Processor time of the whole process so far (every thread, the
// simulator's included), user + system, in milliseconds.
double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::filesystem::path Folder()
{
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zuq_bench_" + std::to_string(getpid()));
    return dir;
}

// The source file, made once per run.
const std::string& SourceFile()
{
    static std::string path;
    if (path.empty()) {
        std::filesystem::create_directories(Folder());
        path = (Folder() / "source.264").string();
        FILE* out = fopen(path.c_str(), "wb");
        std::vector<uint8_t> chunk(1 << 20);
        uint32_t x = 12345;
        for (size_t mb = 0; mb < g_fileMb; ++mb) {
            for (auto& b : chunk)
                b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
            fwrite(chunk.data(), 1, chunk.size(), out);
        }
        fclose(out);
    }
    return path;
}

CSimFleet Fleet()
{
    CSimFleet fleet;
    SimCompany company;
    company.name = "zuq";
    company.devices = {{1001, "Bus 1", "10001", -1, 1}};
    fleet.AddCompany(company);
    return fleet;
}

// Waits for the message that ends a session.
struct CEndWait {
    std::mutex mutex;
    std::condition_variable cv;
    int type = 0, value = 0;
    static void OnMsg(int type, int value, void* user)
    {
        auto* self = static_cast<CEndWait*>(user);
        if (type != 1 && type != 3)
            return;
        std::lock_guard lock(self->mutex);
        self->type = type;
        self->value = value;
        self->cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(120), [&] { return type != 0; });
        return type == 3;
    }
};

void BM_DownloadSession(benchmark::State& state)
{
    CSimServer sim(Fleet());
    sim.Start();
    CIDirLogin::Get()->SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS);
    SimFile file;
    file.idNo = "10001";
    file.path = "/mnt/sd/10001/big.264";
    file.diskPath = SourceFile();
    sim.DataServer().AddFile(file);
    _IDNRecFileInfo entry{};
    strcpy(entry.path, file.path.c_str());
    strcpy(entry.idNo, "10001");
    entry.fileSize = static_cast<uint32_t>(std::filesystem::file_size(file.diskPath));
    entry.searchKind = 1;
    const std::string local = (Folder() / "session.264").string();
    for (auto _ : state) {
        std::filesystem::remove(local);
        CEndWait end;
        CIDownFile down;
        down.SetMsgCallback(&end, CEndWait::OnMsg);
        down.StartDownload(&entry, local.c_str());
        if (!end.Wait())
            state.SkipWithError("download failed");
        down.StopDownload();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * entry.fileSize);
    std::filesystem::remove(local);
    CIDirLogin::Release();
}

// The same bytes over a plain TCP connection: the sender reads the file in
// 1 MiB pieces and sends them, the receiver writes what it receives.
void BM_PlainSocketCopy(benchmark::State& state)
{
    const std::string source = SourceFile();
    const uint64_t size = std::filesystem::file_size(source);
    const std::string local = (Folder() / "plain.264").string();
    for (auto _ : state) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(listener, 1);
        socklen_t len = sizeof(addr);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        std::thread sender([&] {
            const int client = accept(listener, nullptr, nullptr);
            const int fd = open(source.c_str(), O_RDONLY);
            std::vector<uint8_t> piece(1 << 20);
            ssize_t n;
            while ((n = read(fd, piece.data(), piece.size())) > 0)
                for (ssize_t sent = 0; sent < n;)
                    sent += send(client, piece.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            close(fd);
            close(client);
        });
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        const int out = open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<uint8_t> buffer(65536);
        ssize_t n;
        while ((n = recv(s, buffer.data(), buffer.size(), 0)) > 0)
            if (write(out, buffer.data(), static_cast<size_t>(n)) != n)
                break;
        close(out);
        close(s);
        sender.join();
        close(listener);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    std::filesystem::remove(local);
}

void BM_TrackQuery30000(benchmark::State& state)
{
    CSimServer sim(Fleet());
    sim.Start();
    SimQuerySettings settings;
    // A brief run asks for a tenth of the points.
    const int64_t points = g_fileMb < 200 ? state.range(0) / 10 : state.range(0);
    settings.trackPoints = static_cast<int>(points);
    sim.Query().SetSettings(settings);
    CIDirLogin::Get()->SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS);
    std::atomic<int64_t> rows{0};
    auto onRow = [](const _IDNTrackPoint*, void* user) { ++*static_cast<std::atomic<int64_t>*>(user); };
    std::vector<double> cpuMs;
    g_trackMs.clear();
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        rows = 0;
        CEndWait end;
        CIVehiTrack track;
        track.SetMsgCallback(&end, CEndWait::OnMsg);
        track.SetDataCallback(&rows, onRow);
        SYSTEMTIME t{2024, 5, 0, 1, 8, 0, 0, 0};
        const auto* vt = reinterpret_cast<const VADERID_SYSTEMTIME*>(&t);
        track.StartQuery("10001", vt, vt, 600, 0, 0, 0);
        if (!end.Wait() || rows != points)
            state.SkipWithError("track query failed");
        track.StopClose();
        g_trackMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuMs.push_back(ProcessCpuMs() - cpuBefore);
    }
    std::sort(cpuMs.begin(), cpuMs.end());
    g_trackCpuMs = cpuMs.empty() ? 0 : cpuMs[cpuMs.size() / 2];
    state.counters["cpu_ms"] = g_trackCpuMs;
    state.counters["rows"] = static_cast<double>(rows.load());
    CIDirLogin::Release();
}

} // namespace

BENCHMARK(BM_DownloadSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TrackQuery30000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

// Collects the figures of each run to print the comparison at the end.
class CFigures : public benchmark::ConsoleReporter {
public:
    CFigures() : ConsoleReporter(zuqbench::ConsoleOptions()) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const double seconds = run.GetAdjustedRealTime() / 1000.0; // per iteration, ms unit
            if (name.find("BM_DownloadSession") == 0 && seconds > 0)
                g_sessionMbps = static_cast<double>(g_fileMb) * 1.048576 / seconds;
            else if (name.find("BM_PlainSocketCopy") == 0 && seconds > 0)
                g_plainMbps = static_cast<double>(g_fileMb) * 1.048576 / seconds;
        }
    }
};

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        double minTime;
        if (sscanf(argv[i], "--benchmark_min_time=%lf", &minTime) == 1 && minTime < 0.1)
            g_fileMb = 4;
    }
    zuqbench::Initialize(&argc, argv);
    CFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_sessionMbps > 0 && g_plainMbps > 0)
        printf("download of %zu MB: session %.0f MB/s, plain socket copy %.0f MB/s, ratio %.2f "
               "(target >= 0.50)\n",
               g_fileMb, g_sessionMbps, g_plainMbps, g_sessionMbps / g_plainMbps);
    if (g_trackMs.size() > 1) {
        std::vector<double> warm(g_trackMs.begin() + 1, g_trackMs.end());
        std::sort(warm.begin(), warm.end());
        printf("track query of 30000 points (min / median of %zu): %.1f / %.1f ms (target < 30 ms), the first "
               "%.1f ms; processor time (client and simulator) median %.1f ms\n",
               warm.size(), warm.front(), warm[warm.size() / 2], g_trackMs.front(), g_trackCpuMs);
    }
    std::filesystem::remove_all(Folder());
    return 0;
}
