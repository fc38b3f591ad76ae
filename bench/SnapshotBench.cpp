// The device snapshot on loopback: from the snapshot session's start to the
// completion code -12 with the simulator's D1 JPEG written at its offsets,
// pieces in order and shuffled (from the last to the first, overlapping).
// Target: under 100 ms from start to -12. The process's CPU time per
// snapshot (client and simulator threads together) is printed beside it.
#include "bench/BenchSupport.h"
#include "platform/livrane/Livrane.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Bounds the end of a piece (offset plus length), 16,777,216 bytes, so that a wild offset cannot
// make the buffer grow without limit.
constexpr size_t kMaxPicture = 16u << 20;

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One snapshot's result, filled by the two callbacks through their user pointer and guarded by
// lock. A code of 0 means that no code has come yet.
struct Capture {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> file;
    int code = 0;
    bool overflow = false;

    static void OnData(const char* data, int length, int offset, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        std::lock_guard guard(self->lock);
        // The sign tests come first because a negative offset cast to size_t would become huge. At
        // offset 16,777,000 a piece of 216 bytes just fits and one of 217 sets overflow, which
        // fails the run.
        if (length <= 0 || offset < 0 || static_cast<size_t>(offset) + length > kMaxPicture) {
            self->overflow = true;
            return;
        }
        // Grows but never shrinks, so pieces may come in any order: 1,000 bytes at offset 3,000
        // make the file 4,000 long, and 1,100 bytes at offset 0 then leave that size alone.
        if (self->file.size() < static_cast<size_t>(offset) + length)
            self->file.resize(static_cast<size_t>(offset) + length);
        memcpy(self->file.data() + offset, data, static_cast<size_t>(length));
    }
    static void OnCode(int code, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        std::lock_guard guard(self->lock);
        self->code = code;
        self->changed.notify_all();
    }
};

void BM_DeviceSnapshot(benchmark::State& state)
{
    CSimServer server(CSimFleet::OneDevice(7, "Bus 7", "A001", 2));
    if (!server.Start() || !server.Live().LoadMedia() || server.Live().SnapshotPicture().empty()) {
        state.SkipWithError("the simulator or its snapshot picture is missing");
        return;
    }
    const std::vector<uint8_t>& picture = server.Live().SnapshotPicture();
    server.ExecuteControl(state.range(0) ? "live snapshotorder shuffled" : "live snapshotorder straight");
    IRP_Initialize(0);
    IRP_SetServerAddr("127.0.0.1", server.LoginPort());
    IRP_SetSessionID("bench");
    // Taken after the simulator's start and media load, so their cost stays out of the figure per
    // snapshot.
    const double cpuBefore = ProcessCpuSeconds();
    int64_t snapshots = 0;
    for (auto _ : state) {
        Capture capture;
        LVR_HANDLE session = nullptr;
        LVR_OpenSnapshot(&session, "A001", 0);
        LVR_SetSnapshotMsgCB(session, &capture, &Capture::OnCode);
        LVR_SetSnapshotDataCB(session, &capture, &Capture::OnData);
        LVR_StartSnapshot(session);
        {
            std::unique_lock guard(capture.lock);
            // The predicate also catches a code that came before the wait began. After 10 s
            // without one, code is still 0 and the check for -12 below fails.
            capture.changed.wait_for(guard, std::chrono::seconds(10), [&] { return capture.code != 0; });
        }
        // The session was given capture's address, so it is stopped and closed before capture goes
        // out of scope.
        LVR_StopSnapshot(session);
        LVR_CloseSnapshot(session);
        // The sizes are compared before memcmp, which would otherwise read past a short file.
        if (capture.code != -12 || capture.overflow || capture.file.size() != picture.size() ||
            memcmp(capture.file.data(), picture.data(), picture.size()) != 0) {
            state.SkipWithError("the snapshot did not arrive whole");
            break;
        }
        ++snapshots;
    }
    state.SetLabel(state.range(0) ? "shuffled, overlapping pieces" : "pieces in order");
    state.counters["jpeg_bytes"] = static_cast<double>(picture.size());
    if (snapshots > 0)
        state.counters["cpu_ms_per_snapshot"] = (ProcessCpuSeconds() - cpuBefore) * 1000.0 / snapshots;
    server.Stop();
}
// Argument 0 runs the pieces in order, 1 shuffled. Real time is used because this thread mostly
// sleeps in the wait.
BENCHMARK(BM_DeviceSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZUQ_BENCHMARK_MAIN();
