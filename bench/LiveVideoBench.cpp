// Live video, end to end and in its parts:
//  - decode and colour conversion of the simulator's clip through the
//    decoder front end beside a plain libavcodec + libswscale loop over the
//    same bytes, for CIF and D1 (target: the front end at least 0.9 of the
//    plain loop on a thread weighed as the front end's decoder threads are
//    and handed the clip as they are, by processor time per frame
//    (cpu_ratio, which load on the machine sways little) and, on a quiet
//    machine, by the frame rate of the median pass (ratio); the ratio to
//    the loop on the calling thread, of the normal weight, beside them);
//  - the floor of many cells: the plain loop over 384 decoders in turn;
//  - 16 CIF streams at 25 frames a second from the simulator through the
//    live-media library into 16 decoders for 60 s (ZUQ_BENCH_LIVE_SECONDS
//    changes the time, ZUQ_BENCH_LIVE_STREAMS the number of streams, 1 to
//    1024): frames lost between the socket and the decoder (target 0),
//    arrival-to-picture latency median (under 40 ms) and 99th percentile
//    (under 150 ms; with 384 streams on four processors under 40 ms) in
//    real-time mode and CPU seconds per stream-second (the simulator runs
//    in the same process and counts), both while every stream plays (the
//    opening of the streams is not counted);
//  - the stream registry's fan-out to 8 consumers: allocations and copies
//    per frame (target 0 and 0).
#include "base/AppFolders.h"
#include "bench/BenchSupport.h"
#include "client/model/CVMgrDevice.h"
#include "client/video/CPVDataRecv.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimServer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// ---- Allocation counting for the fan-out --------------------------------------

namespace {
std::atomic<bool> g_countAllocations{false};
std::atomic<uint64_t> g_allocations{0};
} // namespace

void* operator new(size_t size)
{
    if (g_countAllocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

uint64_t NowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The whole process's processor time, to the nanosecond the kernel counts.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

const std::vector<SimLiveFrame>& Clip(int kind)
{
    static std::vector<SimLiveFrame> clips[2];
    if (clips[kind].empty()) {
        std::ifstream in(GetProgramFolder() + (kind == 0 ? "live/cif_ch1.h264" : "live/d1_ch1.h264"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        clips[kind] = CSimLiveMedia::SplitAccessUnits(bytes);
    }
    return clips[kind];
}

// The plain loop: every frame decoded and converted to 32-bit RGB, with a
// decoder that lives across the runs as the front end's does.
class PlainDecoder {
public:
    PlainDecoder()
    {
        const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(h264);
        m_ctx->thread_count = 1;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(m_ctx, h264, nullptr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~PlainDecoder()
    {
        sws_freeContext(m_sws);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    int Decode(const std::vector<SimLiveFrame>& clip)
    {
        int pictures = 0;
        for (const SimLiveFrame& f : clip)
            pictures += DecodeOne(f);
        return pictures;
    }
    int DecodeOne(const SimLiveFrame& f)
    {
        int pictures = 0;
        {
            m_padded.assign(f.data.begin(), f.data.end());
            m_padded.resize(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            m_packet->data = m_padded.data();
            m_packet->size = static_cast<int>(f.data.size());
            avcodec_send_packet(m_ctx, m_packet);
            while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
                if (m_picture.width() != m_frame->width)
                    m_picture = QImage(m_frame->width, m_frame->height, QImage::Format_RGB32);
                m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                             static_cast<AVPixelFormat>(m_frame->format), m_frame->width,
                                             m_frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* dst[4] = {m_picture.bits(), nullptr, nullptr, nullptr};
                int stride[4] = {static_cast<int>(m_picture.bytesPerLine()), 0, 0, 0};
                sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
                ++pictures;
                av_frame_unref(m_frame);
            }
        }
        return pictures;
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    QImage m_picture;
    std::vector<uint8_t> m_padded;
};

// The plain loop on a thread of its own weighed as the front end weighs its
// decoder threads (a batch worker at nice 5), handed the clip and waited on
// as the front end is: beside the front end it leaves only what the front
// end adds, not the priority it gives its threads by design, which on a
// loaded machine is a smaller share of the processors.
class PlainWorker {
public:
    PlainWorker() : m_thread([this] { Run(); }) {}
    ~PlainWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    int Decode(const std::vector<SimLiveFrame>& clip)
    {
        std::unique_lock lock(m_mutex);
        m_clip = &clip;
        m_wake.notify_one();
        m_wake.wait(lock, [this] { return m_clip == nullptr; });
        return m_pictures;
    }

private:
    void Run()
    {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
        PlainDecoder plain; // made here, as the front end opens its codec on its thread
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_quit || m_clip; });
            if (m_quit)
                return;
            const std::vector<SimLiveFrame>* clip = m_clip;
            lock.unlock();
            const int pictures = plain.Decode(*clip);
            lock.lock();
            m_pictures = pictures;
            m_clip = nullptr;
            m_wake.notify_one();
        }
    }

    std::mutex m_mutex; // guards the three below
    std::condition_variable m_wake;
    const std::vector<SimLiveFrame>* m_clip = nullptr;
    int m_pictures = 0;
    bool m_quit = false;
    std::thread m_thread;
};

// The same bytes through one decoder of the front end, fed as a live
// player feeds it (with a draw callback, as the player has); waits on the
// draw callback of the last picture, so the feeding thread stays asleep
// while the decoder works.
class FrontEndDecoder {
public:
    FrontEndDecoder()
    {
        DXL_CreateDecoder(nullptr, &m_decoder);
        DXL_OpenStream(m_decoder, 0, 0, 2097152);
        DXL_SetDrawCB(m_decoder, this, &FrontEndDecoder::OnDraw);
    }
    ~FrontEndDecoder()
    {
        DXL_SetDrawCB(m_decoder, nullptr, nullptr);
        DXL_DestroyDecoder(m_decoder);
    }
    int Decode(const std::vector<SimLiveFrame>& clip)
    {
        {
            std::lock_guard lock(m_mutex);
            m_target = m_drawn + clip.size();
        }
        for (const SimLiveFrame& f : clip) {
            while (DXL_InputFrame(m_decoder, f.data.data(), static_cast<int>(f.data.size()),
                                  f.key ? DXL_FRAME_VIDEO_KEY : DXL_FRAME_VIDEO, static_cast<uint32_t>(m_time),
                                  static_cast<uint32_t>(m_time >> 32)) == -3)
                std::this_thread::yield();
            m_time += 40000;
        }
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_drawn >= m_target; });
        return static_cast<int>(clip.size());
    }

private:
    static void OnDraw(void*, int, int, uint32_t, uint32_t, uint32_t, uint32_t, void* user)
    {
        auto* self = static_cast<FrontEndDecoder*>(user);
        std::lock_guard lock(self->m_mutex);
        if (++self->m_drawn == self->m_target)
            self->m_done.notify_one();
    }

    DXL_HANDLE m_decoder = nullptr;
    uint64_t m_time = 0;
    std::mutex m_mutex; // guards the two counts
    std::condition_variable m_done;
    uint64_t m_drawn = 0, m_target = 0;
};

// The plain loop on the calling thread, the plain loop on a thread of the
// decoder threads' weight and the front end in the same run, in turn (the
// order turns round, so none always follows another, and a change of the
// machine's load falls on all three alike). Two figures, each the front end
// against the plain loop of its weight:
//  - cpu_ratio (the target): processor time per frame, the median pass's
//    (the whole process's while a pass runs, so the feeding thread and
//    every hand-over count), which other processes on the machine sway
//    little;
//  - ratio: frame rates of the median passes' wall time; on a quiet
//    machine the target holds for it too, on a loaded one it mostly
//    measures how the scheduler shares the processors out.
// Beside them the ratio to the plain loop on the calling thread (what the
// decoder threads' lower weight costs them under load) and the frame rates.
void BM_DecodeAndConvert(benchmark::State& state)
{
    const std::vector<SimLiveFrame>& clip = Clip(static_cast<int>(state.range(0)));
    PlainDecoder plainHere;
    PlainWorker plain;
    FrontEndDecoder frontEnd;
    struct Way {
        std::vector<double> passUs, passCpu;
    } ways[3];
    int turn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const int w = (i + turn) % 3;
            const uint64_t start = NowUs();
            const double cpu = CpuSeconds();
            if (w == 0)
                plainHere.Decode(clip);
            else if (w == 1)
                plain.Decode(clip);
            else
                frontEnd.Decode(clip);
            ways[w].passUs.push_back(static_cast<double>(NowUs() - start));
            ways[w].passCpu.push_back(CpuSeconds() - cpu);
        }
        turn = (turn + 1) % 3;
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const auto fps = [&](const Way& w) { return static_cast<double>(clip.size()) / (median(w.passUs) / 1e6); };
    const double callerFps = fps(ways[0]), plainFps = fps(ways[1]), dexalonFps = fps(ways[2]);
    state.counters["plain_caller_fps"] = callerFps;
    state.counters["plain_fps"] = plainFps;
    state.counters["dexalon_fps"] = dexalonFps;
    state.counters["ratio"] = dexalonFps / plainFps;
    state.counters["ratio_to_caller"] = dexalonFps / callerFps;
    const double plainCpu = median(ways[1].passCpu), dexalonCpu = median(ways[2].passCpu);
    state.counters["plain_cpu_us"] = plainCpu * 1e6 / static_cast<double>(clip.size());
    state.counters["dexalon_cpu_us"] = dexalonCpu * 1e6 / static_cast<double>(clip.size());
    state.counters["cpu_ratio"] = plainCpu / dexalonCpu;
    state.SetLabel(state.range(0) == 0 ? "CIF 352x288, cpu_ratio target 0.9 (ratio too on a quiet machine)"
                                       : "D1 704x576, cpu_ratio target 0.9 (ratio too on a quiet machine)");
}
// A fixed number of passes rather than a time: on a loaded machine a pass
// takes longer, and the medians need as many passes there as on a quiet one.
BENCHMARK(BM_DecodeAndConvert)->Arg(0)->Arg(1)->Iterations(48)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of many live cells: the plain loop over as many decoders as
// streams, each with its own picture, taking one frame of each in turn, the
// decoders shared out over four threads (as four processors would run
// them). Every stream's decoder, reference pictures and picture leave the
// caches before its next frame, as they do when hundreds of cells play, so
// a frame costs more here than in the loop above; processors_at_25fps is
// what decoding and converting alone take of the machine at 25 frames a
// second per stream, with no network, no hand-over and no thread per stream.
void BM_PlainManyStreams(benchmark::State& state)
{
    const std::vector<SimLiveFrame>& clip = Clip(0);
    const int streams = static_cast<int>(state.range(0));
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<PlainDecoder>> decoders(static_cast<size_t>(streams));
    for (auto& d : decoders)
        d = std::make_unique<PlainDecoder>();
    // Twice round the clip at least, and as many frames in all as 96 streams
    // twice round, so that a few streams still give a steady figure.
    const size_t laps = std::max<size_t>(2, 192 / static_cast<size_t>(streams));
    uint64_t frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The clip round `laps` times, a frame of every stream in turn.
                for (size_t f = 0; f < laps * clip.size(); ++f)
                    for (int i = t; i < streams; i += kThreads)
                        decoders[static_cast<size_t>(i)]->DecodeOne(clip[f % clip.size()]);
            });
        for (std::thread& t : threads)
            t.join();
        cpu += CpuSeconds() - cpuStart;
        frames += laps * clip.size() * static_cast<size_t>(streams);
    }
    const double cpuUsPerFrame = cpu * 1e6 / static_cast<double>(frames);
    state.counters["cpu_us_per_frame"] = cpuUsPerFrame;
    state.counters["processors_at_25fps"] = cpuUsPerFrame * 25 * streams / 1e6;
    state.SetLabel(std::to_string(streams) + " CIF streams, the floor (no target)");
}
BENCHMARK(BM_PlainManyStreams)->Arg(1)->Arg(384)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---- Live streams -----------------------------------------------------------

struct LiveStream {
    DXL_HANDLE decoder = nullptr;
    // Latency counts once every stream is open (the opening is not play).
    const std::atomic<bool>* playing = nullptr;
    std::atomic<uint64_t> received{0}, taken{0}, refused{0};
    std::mutex mutex; // guards the two fields below
    uint64_t arrivalUs[4096] = {};
    std::vector<uint32_t> latencyUs;

    static void OnData(const char* data, int length, uint32_t tag, uint32_t lo, uint32_t hi, void* user)
    {
        auto* s = static_cast<LiveStream*>(user);
        ++s->received;
        const uint64_t ts = uint64_t{hi} << 32 | lo;
        {
            std::lock_guard lock(s->mutex);
            s->arrivalUs[ts / 40000 % 4096] = NowUs();
        }
        int type = 0;
        DXL_ConvertFrameType(nullptr, tag, &type);
        if (DXL_InputFrame(s->decoder, data, length, type, lo, hi) == -3)
            ++s->refused;
        else
            ++s->taken;
    }
    static void OnDraw(void*, int, int, uint32_t lo, uint32_t hi, uint32_t, uint32_t, void* user)
    {
        auto* s = static_cast<LiveStream*>(user);
        const uint64_t ts = uint64_t{hi} << 32 | lo;
        std::lock_guard lock(s->mutex);
        const uint64_t arrived = s->arrivalUs[ts / 40000 % 4096];
        if (arrived && s->playing->load(std::memory_order_relaxed))
            s->latencyUs.push_back(static_cast<uint32_t>(NowUs() - arrived));
    }
};

int EnvInt(const char* name, int fallback, int low, int high)
{
    const char* env = std::getenv(name);
    return env ? std::clamp(atoi(env), low, high) : fallback;
}

void BM_LiveStreams(benchmark::State& state)
{
    const int kStreams = EnvInt("ZUQ_BENCH_LIVE_STREAMS", 16, 1, 1024);
    const int seconds = EnvInt("ZUQ_BENCH_LIVE_SECONDS", 60, 1, 3600);
    SimCompany company;
    company.name = "zuq";
    for (int d = 0; d < (kStreams + 3) / 4; ++d)
        company.devices.push_back({d + 1, "Bus", std::to_string(30001 + d), -1, 4});
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimServer server(fleet);
    if (!server.Start() || !server.Live().LoadMedia()) {
        state.SkipWithError("simulator or clips missing");
        return;
    }
    IRP_Initialize(0);
    IRP_SetServerAddr("127.0.0.1", server.LoginPort());
    IRP_SetSessionID("bench");
    for (auto _ : state) {
        std::vector<std::unique_ptr<LiveStream>> streams;
        std::vector<LVR_HANDLE> sessions;
        std::atomic<bool> playing{false};
        for (int i = 0; i < kStreams; ++i) {
            auto s = std::make_unique<LiveStream>();
            s->playing = &playing;
            DXL_CreateDecoder(nullptr, &s->decoder);
            DXL_OpenStream(s->decoder, 0, 0, 2097152);
            DXL_SetPlayMode(s->decoder, DXL_PLAY_REALTIME);
            DXL_SetDrawCB(s->decoder, s.get(), &LiveStream::OnDraw);
            LVR_HANDLE session = nullptr;
            LVR_OpenLive(std::to_string(30001 + i / 4).c_str(), i % 4, 1, 0, 1, &session);
            LVR_SetLiveDataCB(session, s.get(), &LiveStream::OnData);
            LVR_StartLive(session, 0);
            sessions.push_back(session);
            streams.push_back(std::move(s));
        }
        playing = true;
        const double cpuStart = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu = CpuSeconds() - cpuStart;
        playing = false;
        for (LVR_HANDLE session : sessions) {
            LVR_SetLiveDataCB(session, nullptr, nullptr);
            LVR_CloseLive(session);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last pictures
        uint64_t received = 0, taken = 0, refused = 0;
        std::vector<uint32_t> latency;
        for (auto& s : streams) {
            DXL_DestroyDecoder(s->decoder);
            received += s->received;
            taken += s->taken;
            refused += s->refused;
            latency.insert(latency.end(), s->latencyUs.begin(), s->latencyUs.end());
        }
        std::sort(latency.begin(), latency.end());
        const auto percentile = [&](double p) {
            return latency.empty() ? 0.0 : latency[static_cast<size_t>(p * (latency.size() - 1))] / 1000.0;
        };
        state.counters["frames_received"] = static_cast<double>(received);
        state.counters["frames_lost"] = static_cast<double>(received - taken + refused);
        state.counters["latency_median_ms"] = percentile(0.5);
        state.counters["latency_p99_ms"] = percentile(0.99);
        state.counters["cpu_s_per_stream_s"] = cpu / (kStreams * seconds);
        state.SetLabel(std::to_string(kStreams) + " CIF streams, p99 target " + (kStreams >= 384 ? "40 ms" : "150 ms"));
    }
    server.Stop();
}
BENCHMARK(BM_LiveStreams)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Fan-out ---------------------------------------------------------------------

class CountingConsumer : public CPVDataProc {
public:
    void OnData(const char* data, int, uint32_t, uint32_t, uint32_t) override
    {
        copies += data != expected;
        ++frames;
    }
    const char* expected = nullptr;
    uint64_t copies = 0, frames = 0;
};

void BM_FanOutToEightConsumers(benchmark::State& state)
{
    CVMgrDevice devices;
    CPVDataRecv stream(devices); // no session: the device model holds no device
    CountingConsumer consumers[8];
    static const char frame[4096] = {};
    for (CountingConsumer& c : consumers) {
        c.expected = frame;
        stream.AddConsumer(&c, -1, 0, 1, 0);
    }
    uint64_t delivered = 0;
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state) {
        CPVDataRecv::DataCallback(frame, sizeof(frame), 0x63643100, 0, 0, &stream);
        ++delivered;
    }
    g_countAllocations = false;
    uint64_t copies = 0;
    for (CountingConsumer& c : consumers) {
        copies += c.copies;
        stream.RemoveConsumer(&c);
    }
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations) / static_cast<double>(delivered);
    state.counters["copies_per_frame"] = static_cast<double>(copies) / static_cast<double>(delivered);
}
BENCHMARK(BM_FanOutToEightConsumers);

} // namespace

ZUQ_BENCHMARK_MAIN();
