// Local recording: 64 channels of generated 25 fps CIF video recorded at
// once, beside a plain write of the same bytes into one file per channel,
// each synced before its close as a recording's file is, in the same run
// (target: at least 0.8 of it, no frame dropped); 64 live channels that
// split at the same minute while every sync of a closed file takes 200 ms
// (target: no frame dropped); and the local search over 10,000 record files
// in 30 day folders with its pacing waits left out.
#include "base/TickClock.h"
#include "bench/BenchSupport.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecChan.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSearchFiles = 600; // the test build's smoke run stays short
constexpr int kStreamSeconds = 2;
constexpr int kLiveSeconds = 4;     // the live channels' run
constexpr int kSplitAfterMs = 1500; // the minute turns this long after its start
#else
constexpr int kSearchFiles = 10000;
constexpr int kStreamSeconds = 60;
constexpr int kLiveSeconds = 10;
constexpr int kSplitAfterMs = 3000;
#endif
constexpr int kSlowSyncMs = 200;
constexpr int kChannels = 64;
constexpr int kFps = 25;
// CIF H.264 at about 600 kbit/s: a 24 KiB key frame each second, 2 KiB
// other frames.
constexpr int kKeyBytes = 24 * 1024;
constexpr int kFrameBytes = 2 * 1024;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

fs::path TempFolder(const char* name)
{
    fs::path folder = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

size_t FramesIn(const fs::path& root, size_t* files = nullptr)
{
    size_t frames = 0;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            CRecContainerReader reader;
            if (reader.Open(entry.path().string()))
                frames += reader.FrameCount();
            if (files)
                ++*files;
        }
    return frames;
}

// The plain write of the same frames: one file per channel, one fwrite per
// frame in the channels' turn, each file synced before its close: the
// durability a recording's closed file gets.
double PlainWriteSeconds(const fs::path& folder)
{
    std::vector<uint8_t> key(kKeyBytes, 0x5A), other(kFrameBytes, 0x5B);
    const auto start = std::chrono::steady_clock::now();
    std::vector<FILE*> files;
    for (int c = 0; c < kChannels; ++c)
        files.push_back(std::fopen((folder / ("plain" + std::to_string(c) + ".bin")).c_str(), "wb"));
    for (int n = 0; n < kStreamSeconds * kFps * kChannels; ++n) {
        const bool isKey = n / kChannels % kFps == 0;
        std::fwrite(isKey ? key.data() : other.data(), 1, isKey ? kKeyBytes : kFrameBytes, files[n % kChannels]);
    }
    for (FILE* file : files) {
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int c = 0; c < kChannels; ++c)
        fs::remove(folder / ("plain" + std::to_string(c) + ".bin"));
    return seconds;
}

// The system clock with its wall time moved, so that a minute turns when
// the benchmark wants it to.
class CShiftedClock : public IClock {
public:
    uint64_t SteadyMs() override { return m_real.SteadyMs(); }
    int64_t WallSeconds() override { return WallMs() / 1000; }
    int WallMillis() override { return static_cast<int>(WallMs() % 1000); }
    // Moves the wall clock so that its next minute turns in ms.
    void TurnMinuteIn(int64_t ms)
    {
        const int64_t now = RealWallMs();
        m_shiftMs = (now / 60000 + 1) * 60000 - ms - now;
    }

private:
    static int64_t RealWallMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    int64_t WallMs() const { return RealWallMs() + m_shiftMs.load(); }
    CSystemClock m_real;
    std::atomic<int64_t> m_shiftMs{0};
};

// A disk whose sync of a closed file takes 200 ms.
int SlowSync(int fd)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowSyncMs));
    return fsync(fd);
}

void BM_Record64Channels(benchmark::State& state)
{
    const fs::path root = TempFolder("bench_record_");
    std::vector<uint8_t> key(kKeyBytes, 0x11), other(kFrameBytes, 0x22);
    for (auto _ : state) {
        CRecMgr* manager = CRecMgr::GetInstance();
        const int values[5] = {1, 0, 0, 0, 0};
        manager->StartEx(nullptr, 60, values, root.c_str());
        std::vector<CRecChan*> channels;
        for (int i = 0; i < kChannels; ++i)
            channels.push_back(manager->OpenChannel(("dev" + std::to_string(i)).c_str(), i, 0, 0));
        const double cpu0 = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Feeder threads (one per 8 channels, as live streams come on
        // several threads) hand frames in as fast as the channels take them:
        // a feeder waits while a queue has no room, so the time measures how
        // fast the recording drains to disk.
        std::vector<std::thread> feeders;
        for (int t = 0; t < kChannels / 8; ++t)
            feeders.emplace_back([&, t] {
                for (int n = 0; n < kStreamSeconds * kFps; ++n) {
                    const bool isKey = n % kFps == 0;
                    const uint64_t us = 1000000ull + n * 40000ull;
                    for (int c = t * 8; c < t * 8 + 8; ++c) {
                        while (!channels[c]->HasRoomFor(isKey ? kKeyBytes : kFrameBytes))
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                        channels[c]->InputData(isKey ? key.data() : other.data(), isKey ? kKeyBytes : kFrameBytes,
                                               isKey ? FrameTag::kLiveKeyVideo : FrameTag::kLiveVideo, uint32_t(us),
                                               uint32_t(us >> 32));
                    }
                }
            });
        for (std::thread& feeder : feeders)
            feeder.join();
        const size_t perChannel = size_t(kStreamSeconds) * (kKeyBytes + (kFps - 1) * kFrameBytes);
        const size_t bytes = perChannel * kChannels;
        const size_t frames = size_t(kStreamSeconds) * kFps * kChannels;
        for (CRecChan* channel : channels)
            channel->Release();
        const auto stopStart = std::chrono::steady_clock::now();
        manager->Stop(); // drains every channel, closes its file and waits for the syncs
        CRecMgr::ReleaseInstance();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        const double stopSeconds = std::chrono::duration<double>(end - stopStart).count();
        const double cpu = CpuSeconds() - cpu0;
        const size_t written = FramesIn(root);
        const double plain = PlainWriteSeconds(root);
        state.counters["MB_per_s"] = bytes / seconds / 1e6;
        state.counters["plain_MB_per_s"] = bytes / plain / 1e6;
        state.counters["ratio_to_plain"] = plain / seconds;
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["frames_dropped"] = double(frames - std::min(frames, written));
        state.counters["stop_s"] = stopSeconds;
        std::printf("64 channels, %d s of 25 fps CIF: %.1f MB in %.2f s (the stop %.2f s) = %.1f MB/s (plain write "
                    "%.1f MB/s, ratio %.2f), CPU %.0f%%, %zu of %zu frames written\n",
                    kStreamSeconds, bytes / 1e6, seconds, stopSeconds, bytes / seconds / 1e6, bytes / plain / 1e6,
                    plain / seconds, 100.0 * cpu / seconds, written, frames);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Record64Channels)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 live channels at 25 fps, fed as a live stream comes (a frame the queue
// has no room for is dropped, never waited for), all splitting at the same
// minute, with each sync of a closed file taking 200 ms: no frame may be
// lost, and every channel gives two files.
void BM_Record64ChannelsSlowSync(benchmark::State& state)
{
    const fs::path root = TempFolder("bench_slowsync_");
    std::vector<uint8_t> key(kKeyBytes, 0x11), other(kFrameBytes, 0x22);
    for (auto _ : state) {
        CShiftedClock clock;
        CScopedClock scoped(&clock);
        const CRecContainerWriter::SyncFunction before = CRecContainerWriter::SetSyncFunction(&SlowSync);
        CRecMgr* manager = CRecMgr::GetInstance();
        const int values[5] = {1, 0, 0, 0, 0};
        manager->StartEx(nullptr, 1, values, root.c_str());
        std::vector<CRecChan*> channels;
        for (int i = 0; i < kChannels; ++i)
            channels.push_back(manager->OpenChannel(("dev" + std::to_string(i)).c_str(), i, 0, 0));
        // The minute turns kSplitAfterMs after the feed starts.
        clock.TurnMinuteIn(kSplitAfterMs);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> feeders;
        for (int t = 0; t < kChannels / 8; ++t)
            feeders.emplace_back([&, t] {
                for (int n = 0; n < kLiveSeconds * kFps; ++n) {
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(n * 1000 / kFps));
                    const bool isKey = n % kFps == 0;
                    const uint64_t us = 1000000ull + n * 40000ull;
                    for (int c = t * 8; c < t * 8 + 8; ++c)
                        channels[c]->InputData(isKey ? key.data() : other.data(), isKey ? kKeyBytes : kFrameBytes,
                                               isKey ? FrameTag::kLiveKeyVideo : FrameTag::kLiveVideo, uint32_t(us),
                                               uint32_t(us >> 32));
                }
            });
        for (std::thread& feeder : feeders)
            feeder.join();
        for (CRecChan* channel : channels)
            channel->Release();
        const auto stopStart = std::chrono::steady_clock::now();
        manager->Stop(); // drains every channel, then waits for the syncs
        CRecMgr::ReleaseInstance();
        const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopStart).count();
        CRecContainerWriter::SetSyncFunction(before);
        size_t files = 0;
        const size_t written = FramesIn(root, &files);
        const size_t frames = size_t(kLiveSeconds) * kFps * kChannels;
        state.counters["frames_dropped"] = double(frames - std::min(frames, written));
        state.counters["files"] = double(files);
        state.counters["stop_s"] = stopSeconds;
        std::printf("64 live channels split at one minute, each sync %d ms: %zu of %zu frames written in %zu "
                    "files, the stop took %.2f s\n",
                    kSlowSyncMs, written, frames, files, stopSeconds);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Record64ChannelsSlowSync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 files of one device in 30 day folders; each iteration searches
// every day once, without the 80 ms and 50 ms pacing waits.
void BM_SearchThirtyDays(benchmark::State& state)
{
    const fs::path root = TempFolder("bench_search_");
    STO_InitializeEx(1, 0, 0, 0, 0, root.c_str());
    for (int i = 0; i < kSearchFiles; ++i) {
        SYSTEMTIME start{};
        start.wYear = 2014;
        start.wMonth = 6;
        start.wDay = WORD(1 + i % 30);
        start.wHour = WORD(i / 30 % 24);
        start.wMinute = WORD(i / 30 / 24 % 60);
        char name[260];
        DXL_MakeRecFileName(nullptr, &start, &start, i % 4, 0, name);
        const std::string folder = CRecMgr::GetInstance()->MakeDayFolder(0, start, "1001");
        fs::create_directories(folder);
        DXL_RECFILE file = nullptr;
        DXL_OpenRecFile(nullptr, &file, (folder + name).c_str());
        const uint8_t frame[64] = {};
        for (int f = 0; f < 3; ++f)
            DXL_WriteRecFrame(file, frame, sizeof frame, FrameTag::kLiveKeyVideo, f * 40000, 0, nullptr, nullptr);
        DXL_CloseRecFile(file);
    }
    size_t found = 0;
    for (auto _ : state) {
        for (int day = 1; day <= 30; ++day) {
            struct Done {
                std::mutex lock;
                std::condition_variable cv;
                bool ended = false;
                size_t records = 0;
            } done;
            CRecSearch search;
            search.SetPacing(false);
            search.SetDataCB(&done, [](const _tagRecFileInfo*, void* user) { ++static_cast<Done*>(user)->records; });
            search.SetMsgCB(&done, [](int, int, void* user) {
                auto* d = static_cast<Done*>(user);
                std::lock_guard<std::mutex> guard(d->lock);
                d->ended = true;
                d->cv.notify_all();
            });
            search.SetConditions("1001", -1, -1, 2014, 6, day, 0, 86399);
            search.Start();
            std::unique_lock<std::mutex> guard(done.lock);
            done.cv.wait(guard, [&] { return done.ended; });
            found += done.records;
        }
    }
    state.counters["files"] = double(kSearchFiles);
    state.counters["files_per_s"] = benchmark::Counter(double(found), benchmark::Counter::kIsRate);
    CRecMgr::ReleaseInstance();
    fs::remove_all(root);
}
BENCHMARK(BM_SearchThirtyDays)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZUQ_BENCHMARK_MAIN();
