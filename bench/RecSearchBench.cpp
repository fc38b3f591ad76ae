// Remote recordings, against the simulator on loopback:
//  - a playback of a CIF recording at 16x through the server session, the
//    playback engine's ring and feeder and the decoder front end: the video
//    frame rate that reaches the decoder beside 16 times the recording's
//    (target at least 0.9), frames lost in the ring (target 0) and the
//    ring's peak fill;
//  - a 100 MB download through the record search panel's queue beside a
//    plain download of the server client library in the same run (target
//    at least 0.8 of its rate).
#include "bench/BenchSupport.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/recsearch/CDlgDevPlayback.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/recsearch/CPlaybackEngine.h"
#include "client/recsearch/CRealPlaybackBackend.h"
#include "client/recsearch/tests/FakeRecSearchHost.h"
#include "platform/dexalon/DexalonStats.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The process id keeps runs side by side apart, while the same name gives the same path throughout
// one process. Nothing is created here.
std::string Temp(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string();
}

// Runs the calling thread's Qt events while it waits, so queued signals and timers still arrive.
// The condition is tested before the clock, so one that already holds returns true whatever the
// limit; false means that more than `ms` passed.
bool PumpUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns at once when nothing is pending; without the sleep the loop would
        // keep a core busy and disturb the measured threads.
        QThread::usleep(500);
    }
    return true;
}

// Holds the simulator and the file it serves. The file is written and registered before the client
// library is pointed at the login port; the destructor body undoes both while `sim` still exists.
struct Server {
    CSimServer sim;
    std::string bigFile = Temp("zuq_bench_big_");
    Server() : sim(Fleet())
    {
        sim.Start();
        sim.EnableRecordings(Temp("zuq_bench_rec_"));
        // At 16 times 25 frames/s a frame is due every 2.5 ms, so the interval is set below that.
        sim.DataServer().SetPlaybackIntervalMs(1);
        // A 100 MB file on the vehicle.
        {
            // The inner scope closes the stream, so the last bytes are flushed before the file is
            // registered.
            std::ofstream out(bigFile, std::ios::binary);
            std::vector<char> block(1 << 20);
            // 100 blocks of 1 MiB make 104857600 bytes, the `100u << 20` that the plain run
            // checks. Adding `i` makes neighbouring blocks differ: byte 10 of block 2 is (310 + 2)
            // & 0xFF = 56.
            for (int i = 0; i < 100; ++i) {
                for (size_t j = 0; j < block.size(); ++j)
                    block[j] = static_cast<char>((j * 31 + static_cast<size_t>(i)) & 0xFF);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        SimFile big;
        big.idNo = "10001";
        big.path = "/mnt/sd/10001/big.bin";
        big.channel = 1;
        big.typeValue = 0;
        // Seconds of the day: 32400 to 33000, or 09:00 to 09:10. That lies inside the panel's
        // search from 9 to 10 o'clock and clear of the playback at 8 o'clock.
        big.begin = 9 * 3600;
        big.end = 9 * 3600 + 600;
        big.diskPath = bigFile;
        sim.DataServer().AddFile(big);
        VADERID_SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS);
    }
    ~Server()
    {
        VADERID_SetRealServer("", 0, 0);
        std::filesystem::remove(bigFile);
    }
    // Static because it runs in the initializer list, before any member exists. The id 1001 and
    // the number "10001" must match those used in main and in both benchmarks.
    static CSimFleet Fleet()
    {
        CSimFleet fleet;
        SimCompany company;
        company.name = "zuq";
        company.users = {{"admin", "123456"}};
        company.groups = {{1, "Line 1", -1}};
        SimDevice bus{1001, "Bus 1", "10001", 1, 1};
        bus.route = {{113.900, 22.500}, {113.901, 22.5005}};
        company.devices = {bus};
        fleet.AddCompany(company);
        return fleet;
    }
};

// Built on first use and shared by both benchmarks, so the big file is written once, outside the
// timed loops.
Server& TheServer()
{
    static Server server;
    return server;
}

void BM_Playback16x(benchmark::State& state)
{
    Server& server = TheServer();
    (void)server;
    const int seconds = 30;
    double rate = 0, peak = 0, lost = 0;
    for (auto _ : state) {
        CRealPlaybackBackend backend;
        CPlaybackEngine engine(&backend);
        PlaybackRequest r;
        r.idNo = "10001";
        r.channel = 1;
        r.year = 2024;
        r.month = 5;
        r.day = 1;
        r.beginSecond = 8 * 3600;
        r.endSecond = 8 * 3600 + seconds;
        r.speedStep = 4; // 16x
        engine.Start(r);
        DxlStats stats;
        // Waiting for the first frame keeps connection and start-up out of the rate.
        PumpUntil(
            [&] {
                DXL_GetStats(engine.Decoder(), &stats);
                return stats.framesIn > 0;
            },
            20000);
        QElapsedTimer timer;
        timer.start();
        // The end marker turns the decoder's play time back to its "none"
        // value once pictures were shown.
        PumpUntil(
            [&] {
                DXL_GetStats(engine.Decoder(), &stats);
                // The play time is also "none" before the first picture, so without the picture
                // count this wait could end at once. A run that never ends is charged the full
                // limit: 750 frames over 120 s would give about 6 frames/s.
                return stats.pictures > 0 && backend.GetPlayTime(engine.Decoder()) == kPlaybackNoPlayTimeMs;
            },
            120000);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        DXL_GetStats(engine.Decoder(), &stats);
        rate = static_cast<double>(stats.videoFrames) / elapsed;
        peak = engine.PeakRingBytes();
        lost = static_cast<double>(engine.LostFrames());
        engine.Stop();
    }
    // The 30 s recording holds 750 frames; passing them in 2 s gives 375 frames/s, or 0.94 of the
    // wanted 400.
    const double wanted = 16.0 * 25.0;
    state.counters["video_fps"] = rate;
    state.counters["of_16x"] = rate / wanted;
    state.counters["lost_in_ring"] = lost;
    state.counters["peak_ring_bytes"] = peak;
}
BENCHMARK(BM_Playback16x)->Unit(benchmark::kMillisecond)->Iterations(1);

// Atomic because the library may call back from its own thread while the benchmark polls. Types 1
// and 3 both end the wait; the file size afterwards tells whether the download succeeded.
struct PlainDownload {
    std::atomic<bool> done{false};
    std::atomic<int> progress{0};
    static void Msg(int type, int, void* user)
    {
        if (type == 4)
            ++static_cast<PlainDownload*>(user)->progress;
        if (type == 3 || type == 1)
            static_cast<PlainDownload*>(user)->done = true;
    }
};

void BM_Download100MB(benchmark::State& state)
{
    Server& server = TheServer();
    (void)server;
    CVMgrDevice::GetInstance();
    const std::string folder = Temp("zuq_bench_down_") + "/";
    std::filesystem::create_directories(folder);
    // Start values above any real run, so std::min keeps the better of the two runs of each kind.
    double plainSeconds = 1e9, queueSeconds = 1e9;
    // Written data settles before each run, so neither pays for the other's
    // write-back.
    auto settle = [&] {
        // A complete plain.bin left from the first run would let a failed second run pass the size
        // check.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        sync();
    };
    auto plainRun = [&] {
        settle();
        _IDNRecFileInfo entry{};
        strcpy(entry.path, "/mnt/sd/10001/big.bin");
        strcpy(entry.idNo, "10001");
        entry.channel = 1;
        entry.fileSize = 100u << 20;
        entry.searchKind = 1;
        entry.fileKind = 2;
        PlainDownload plain;
        VADERID_HANDLE handle = nullptr;
        VADERID_DLOpenDownFileEx(&handle, 2);
        // Set before the start so that no end message is missed. `plain` must outlive the handle,
        // which is closed before this scope ends.
        VADERID_DLSetDFileMsgCB(handle, &plain, &PlainDownload::Msg);
        QElapsedTimer timer;
        timer.start();
        VADERID_DLStartDownFile(handle, &entry, (folder + "plain.bin").c_str());
        PumpUntil([&] { return plain.done.load(); }, 120000);
        plainSeconds = std::min(plainSeconds, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        VADERID_DLCloseDownFile(handle);
        std::error_code error;
        // With an error code, file_size returns the largest value for a missing file instead of
        // throwing, so that case fails here too.
        if (std::filesystem::file_size(folder + "plain.bin", error) != (100u << 20))
            state.SkipWithError("the plain download did not complete");
    };
    auto queueRun = [&] {
        settle();
        CFakeRecSearchHost hooks;
        hooks.askDownloadFolder = [&](QWidget*, const std::string&, std::string* out) {
            *out = folder;
            return true;
        };
        CDlgRecSearch panel(CClientModel::Process(), hooks);
        panel.SetDevice(1001, 0);
        panel.SetDay(2024, 5, 1);
        panel.SetTimes(9 * 3600, 10 * 3600);
        panel.StartSearch();
        PumpUntil([&] { return !panel.IsSearching(); }, 20000);
        // The search may list other recordings, so the row is picked by its path.
        for (int row = 0; row < panel.Results()->topLevelItemCount(); ++row)
            if (strcmp(panel.ResultEntry(row)->path, "/mnt/sd/10001/big.bin") == 0)
                panel.Results()->topLevelItem(row)->setSelected(true);
        // Started after the search, so only the queue and the transfer are timed.
        QElapsedTimer timer;
        timer.start();
        panel.OnDownload();
        // The count is tested first, as there is no item 0 to ask until the queue has a row.
        // Leaving state 1 ends the wait, and only state 0 then passes.
        PumpUntil([&] { return panel.Downloads()->topLevelItemCount() > 0 && panel.DownloadItem(0)->state != 1; },
                  120000);
        queueSeconds = std::min(queueSeconds, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (panel.Downloads()->topLevelItemCount() == 0 || panel.DownloadItem(0)->state != 0)
            state.SkipWithError("the queued download did not complete");
    };
    for (auto _ : state) {
        // The mirrored order spreads a steady drift of the machine evenly over both kinds.
        plainRun();
        queueRun();
        queueRun();
        plainRun();
    }
    std::filesystem::remove_all(folder);
    state.counters["plain_MBps"] = 100.0 / plainSeconds;
    state.counters["queue_MBps"] = 100.0 / queueSeconds;
    // Both move the same bytes, so the inverse ratio of times is the ratio of rates: 8 s plain
    // against 10 s queued gives 0.8.
    state.counters["queue_of_plain"] = plainSeconds / queueSeconds;
}
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A value from
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(1001, "Bus 1", "10001", 1, 1, 1));
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released while the QApplication still exists; the shared simulator, a static, goes only
    // after main returns.
    CVMgrDevice::ReleaseInstance();
    return 0;
}
