// Live video, end to end and in its parts:
//  - decode and colour conversion of the simulator's clip through the
//    decoder front end beside a plain libavcodec + libswscale loop over the
//    same bytes, for CIF and D1 (target: the front end at least 0.9 of the
//    frame rate of the plain loop on a thread weighed as the front end's
//    decoder threads are and handed the clip as they are; its ratio to the
//    loop on the calling thread, of the normal weight, beside it);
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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
        for (const SimLiveFrame& f : clip) {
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
// order turns round, so none always follows another). Frame rates from the
// median time of a pass over the clip (a pass that other processes held
// up counts as any other, but cannot sway the figure by itself); the front
// end's ratio to the plain loop of its weight (the target) and to the one
// on the calling thread; the processor time per frame of the front end and
// of the plain loop of its weight (the whole process's while it runs).
void BM_DecodeAndConvert(benchmark::State& state)
{
    const std::vector<SimLiveFrame>& clip = Clip(static_cast<int>(state.range(0)));
    PlainDecoder plainHere;
    PlainWorker plain;
    FrontEndDecoder frontEnd;
    struct Way {
        std::vector<double> passUs;
        double cpu = 0;
    } ways[3];
    int frames = 0, turn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const int w = (i + turn) % 3;
            const uint64_t start = NowUs();
            const double cpu = CpuSeconds();
            if (w == 0)
                frames += plainHere.Decode(clip);
            else if (w == 1)
                plain.Decode(clip);
            else
                frontEnd.Decode(clip);
            ways[w].passUs.push_back(static_cast<double>(NowUs() - start));
            ways[w].cpu += CpuSeconds() - cpu;
        }
        turn = (turn + 1) % 3;
    }
    const auto fps = [&](Way& w) {
        std::sort(w.passUs.begin(), w.passUs.end());
        const size_t n = w.passUs.size();
        const double medianUs = n % 2 ? w.passUs[n / 2] : (w.passUs[n / 2 - 1] + w.passUs[n / 2]) / 2;
        return static_cast<double>(clip.size()) / (medianUs / 1e6);
    };
    const double callerFps = fps(ways[0]), plainFps = fps(ways[1]), dexalonFps = fps(ways[2]);
    state.counters["plain_caller_fps"] = callerFps;
    state.counters["plain_fps"] = plainFps;
    state.counters["dexalon_fps"] = dexalonFps;
    state.counters["ratio"] = dexalonFps / plainFps;
    state.counters["ratio_to_caller"] = dexalonFps / callerFps;
    state.counters["plain_cpu_us"] = ways[1].cpu * 1e6 / frames;
    state.counters["dexalon_cpu_us"] = ways[2].cpu * 1e6 / frames;
    state.SetLabel(state.range(0) == 0 ? "CIF 352x288, ratio target 0.9" : "D1 704x576, ratio target 0.9");
}
BENCHMARK(BM_DecodeAndConvert)->Arg(0)->Arg(1)->MinTime(1.5)->UseRealTime()->Unit(benchmark::kMillisecond);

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
        stream.AddConsumer(&c, -1, 0, 1);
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
