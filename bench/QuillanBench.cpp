// The recorded-file decoder library's speed, each against a plain
// reference in the same run where the target is a ratio:
//  - raw conversion of 10 minutes of D1 to AVI against a plain container
//    read plus AVI write loop, its sound decoded as the conversion does
//    (target: ratio >= 0.8; the conversion's own pauses, 5 ms every 200
//    pictures, printed apart and left out);
//  - a mosaic of 4 CIF channels re-encoded with xvidcore (target: at least
//    50 pictures/s and 0.85 of a plain decode plus xvidcore loop);
//  - 10 CIF and 4 D1 channels played for 60 s without a window (target: no
//    frame lost, lag median under 10 ms, 99th percentile under 40 ms);
//  - the index build of a one-hour recording (target: under 3 s without its
//    pauses, 5 ms every 50 frames, printed apart).
// The two ratios are measured again in pairs until their median is stable,
// and printed as the median with its spread (min and max over the pairs).
// A brief run (--benchmark_min_time below 0.1 s, the smoke run of the test
// build) uses short recordings.
#include "bench/BenchSupport.h"
#include "decoder/src/AviWriter.h"
#include "decoder/src/CConvertJob.h"
#include "decoder/src/CIndexFile.h"
#include "decoder/src/CMultiPlayer.h"
#include "decoder/src/CXvidEncoder.h"
#include "media/audio/AudioCodec.h"
#include "media/molveno/Molveno.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/testmedia/H264TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool g_brief = false;
double g_convertFps = 0, g_plainFps = 0, g_convertPauseMs = 0;
double g_mosaicFps = 0, g_mosaicPlainFps = 0;
int g_lostFrames = -1;
double g_lagMedian = 0, g_lag99 = 0;
double g_indexSeconds = 0, g_indexPauseSeconds = 0;

std::string Folder()
{
    static const std::string folder = [] {
        const fs::path p = fs::temp_directory_path() / ("bench_quillan_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p.string() + "/";
    }();
    return folder;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A recording of `frames` frames at 25 fps looping the clip, with a G.726
// frame every 20 ms and a data frame every second.
std::string Recording(const std::string& name, int width, int height, int frames, bool audio = true)
{
    const std::string path = Folder() + name;
    if (fs::exists(path))
        return path;
    const auto clip = MakeH264Frames(width, height, 50, 25);
    CRecContainerWriter w;
    w.Open(path, RecStreamNumbers{}, {});
    uint8_t voice[104] = {0x00, 0x01, 50, 0};
    uint8_t data[32] = {1, 0, 20, 0};
    for (int i = 0; i < frames; ++i) {
        const uint64_t t = 10000 + uint64_t(i) * 40;
        const auto& f = clip[size_t(i % 50)];
        w.WriteFrame(1, f.key, t, f.data.data(), uint32_t(f.data.size()));
        if (audio) {
            w.WriteFrame(2, false, t, voice, sizeof voice);
            w.WriteFrame(2, false, t + 20, voice, sizeof voice);
        }
        if (i % 25 == 0)
            w.WriteFrame(3, false, t, data, sizeof data);
    }
    w.Close();
    return path;
}

struct Waiter {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    static void Callback(int code, intptr_t, void* user)
    {
        auto* w = static_cast<Waiter*>(user);
        if (code != 1)
            return;
        std::lock_guard<std::mutex> g(w->lock);
        w->done = true;
        w->cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return done; });
        done = false;
    }
};

int RawFrames()
{
    return g_brief ? 500 : 15000;
}

// One raw conversion; sets the pictures/s and the pauses.
void MeasureRawConvert()
{
    const std::string rec = Recording("d1.264", 704, 576, RawFrames());
    CConvertJob job;
    job.Open({rec}, false, 0);
    Waiter waiter;
    job.SetCallBack(&waiter, &Waiter::Callback);
    const auto start = Clock::now();
    job.Start(0, 1 << 30, (Folder() + "raw.avi").c_str());
    waiter.Wait();
    job.Stop();
    const double seconds = Seconds(start);
    g_convertPauseMs = double(job.PauseUs()) / 1000.0;
    g_convertFps = RawFrames() / (seconds - g_convertPauseMs / 1000.0);
}

void BM_RawConvertD1(benchmark::State& state)
{
    for (auto _ : state) {
        MeasureRawConvert();
        state.counters["pictures/s"] = g_convertFps;
        state.counters["pauses ms"] = g_convertPauseMs;
    }
}
BENCHMARK(BM_RawConvertD1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames read from the container and written to an AVI file, the
// sound decoded to PCM as the AVI file needs it.
void MeasurePlainReadWrite()
{
    const std::string rec = Recording("d1.264", 704, 576, RawFrames());
    std::vector<uint8_t> buffer(1 << 20);
    const auto start = Clock::now();
    ASF_READER reader = nullptr;
    ASF_CreateReader(&reader, rec.c_str());
    AviWriter* avi = AviOpenOutput((Folder() + "plain.avi").c_str());
    AviSetVideo(avi, 704, 576, 25, "h264");
    AviSetAudio(avi, 1, 8000, 16, 1, 128);
    _tagContainerFrame f{};
    int16_t pcm[160] = {};
    CADECG726 voice;
    voice.Reset();
    while (ASF_ReadFrame(reader, &f) == 0) {
        if (f.stream == 1) {
            std::memcpy(buffer.data(), f.data, f.length);
            AviWriteFrame(avi, buffer.data(), long(f.length), f.key);
        } else if (f.stream == 2 && f.length == 104) {
            int samples = 0;
            voice.Decode(f.data, pcm, &samples);
            AviWriteAudio(avi, pcm, samples * 2);
        }
        ASF_FreeFrame(&f);
    }
    AviClose(avi);
    ASF_DestroyReader(reader);
    g_plainFps = RawFrames() / Seconds(start);
}

void BM_PlainReadWriteD1(benchmark::State& state)
{
    for (auto _ : state) {
        MeasurePlainReadWrite();
        state.counters["pictures/s"] = g_plainFps;
    }
}
BENCHMARK(BM_PlainReadWriteD1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int MosaicFrames()
{
    return g_brief ? 50 : 500;
}

void MeasureMosaic()
{
    const std::string rec = Recording("cif.264", 352, 288, MosaicFrames());
    CConvertJob job;
    job.Open({rec, rec, rec, rec}, true, 0);
    Waiter waiter;
    job.SetCallBack(&waiter, &Waiter::Callback);
    const auto start = Clock::now();
    job.Start(0, 1 << 30, (Folder() + "mosaic.avi").c_str());
    waiter.Wait();
    job.Stop();
    g_mosaicFps = MosaicFrames() / (Seconds(start) - double(job.PauseUs()) / 1e6);
}

void BM_Mosaic4CIF(benchmark::State& state)
{
    for (auto _ : state) {
        MeasureMosaic();
        state.counters["pictures/s"] = g_mosaicFps;
    }
}
BENCHMARK(BM_Mosaic4CIF)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four libavcodec decoders, the grid copy and xvidcore, nothing else.
void MeasureMosaicPlain()
{
    const std::string rec = Recording("cif.264", 352, 288, MosaicFrames());
    ASF_READER readers[4];
    AVCodecContext* dec[4];
    for (int i = 0; i < 4; ++i) {
        ASF_CreateReader(&readers[i], rec.c_str());
        dec[i] = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        dec[i]->thread_count = 1;
        avcodec_open2(dec[i], avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    }
    const int w = 704, h = 576;
    std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2, 16), out(size_t(w) * h * 2);
    CXvidEncoder encoder;
    encoder.Create(w, h, 25);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> input;
    const auto start = Clock::now();
    for (int n = 0; n < MosaicFrames(); ++n) {
        for (int i = 0; i < 4; ++i) {
            _tagContainerFrame f{};
            while (ASF_ReadFrame(readers[i], &f) == 0) {
                const bool video = f.stream == 1;
                if (video) {
                    input.assign(f.data, f.data + f.length);
                    input.resize(f.length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                    packet->data = input.data();
                    packet->size = int(f.length);
                    avcodec_send_packet(dec[i], packet);
                }
                ASF_FreeFrame(&f);
                if (video)
                    break;
            }
            if (avcodec_receive_frame(dec[i], frame) == 0) {
                const int x = (i % 2) * 352, y = (i / 2) * 288;
                for (int r = 0; r < 288; ++r)
                    std::memcpy(&yuv[size_t(y + r) * w + size_t(x)], frame->data[0] + r * frame->linesize[0], 352);
                for (int r = 0; r < 144; ++r) {
                    std::memcpy(&yuv[size_t(w) * h + size_t(y / 2 + r) * (w / 2) + size_t(x / 2)],
                                frame->data[1] + r * frame->linesize[1], 176);
                    std::memcpy(&yuv[size_t(w) * h * 5 / 4 + size_t(y / 2 + r) * (w / 2) + size_t(x / 2)],
                                frame->data[2] + r * frame->linesize[2], 176);
                }
                av_frame_unref(frame);
            }
        }
        bool key = false;
        encoder.Encode(yuv.data(), out.data(), int(out.size()), &key);
    }
    g_mosaicPlainFps = MosaicFrames() / Seconds(start);
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (int i = 0; i < 4; ++i) {
        avcodec_free_context(&dec[i]);
        ASF_DestroyReader(readers[i]);
    }
}

void BM_PlainDecodeXvid4CIF(benchmark::State& state)
{
    for (auto _ : state) {
        MeasureMosaicPlain();
        state.counters["pictures/s"] = g_mosaicPlainFps;
    }
}
BENCHMARK(BM_PlainDecodeXvid4CIF)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Play10CIF4D1(benchmark::State& state)
{
    const int seconds = g_brief ? 2 : 60;
    const std::string cif = Recording("play_cif.264", 352, 288, seconds * 25);
    const std::string d1 = Recording("play_d1.264", 704, 576, seconds * 25);
    for (auto _ : state) {
        std::mutex lock;
        std::vector<double> lags;
        std::vector<std::unique_ptr<CMultiPlayer>> players;
        std::vector<CChannelPlayer*> channels;
        const std::vector<std::pair<std::string, int>> groups = {{cif, 10}, {d1, 4}};
        for (const auto& [path, count] : groups) {
            std::vector<const char*> paths(size_t(count), path.c_str());
            auto player = std::make_unique<CMultiPlayer>();
            player->Open(paths.data(), nullptr, count);
            for (int i = 0; i < count; ++i)
                channels.push_back(player->Channel(i));
            players.push_back(std::move(player));
        }
        for (CChannelPlayer* c : channels) {
            // Lag: how much later than its time a picture shows, counted
            // from the channel's first picture.
            struct First {
                bool set = false;
                uint64_t time = 0;
                Clock::time_point shown;
            };
            auto first = std::make_shared<First>();
            c->SetPresentHook([&, first](uint64_t t) {
                const auto now = Clock::now();
                if (!first->set)
                    *first = {true, t, now};
                const double due = double(t - first->time) / 1000.0;
                const double shown = std::chrono::duration<double, std::milli>(now - first->shown).count();
                std::lock_guard<std::mutex> g(lock);
                lags.push_back(std::max(0.0, shown - due));
            });
        }
        for (auto& p : players)
            p->Play();
        std::this_thread::sleep_for(std::chrono::seconds(seconds) + std::chrono::milliseconds(500));
        int lost = 0;
        for (CChannelPlayer* c : channels)
            lost += seconds * 25 - c->Presented();
        for (auto& p : players)
            p->Close();
        std::sort(lags.begin(), lags.end());
        g_lostFrames = lost;
        g_lagMedian = lags.empty() ? 0 : lags[lags.size() / 2];
        g_lag99 = lags.empty() ? 0 : lags[lags.size() * 99 / 100];
        state.counters["lost"] = lost;
        state.counters["lag median ms"] = g_lagMedian;
        state.counters["lag p99 ms"] = g_lag99;
    }
}
BENCHMARK(BM_Play10CIF4D1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexBuildOneHour(benchmark::State& state)
{
    const int frames = (g_brief ? 120 : 3600) * 25;
    const std::string rec = Recording("hour.264", 352, 288, frames);
    for (auto _ : state) {
        CIndexBuilder builder;
        builder.Open(rec.c_str(), (Folder() + "hour.idx").c_str());
        Waiter waiter;
        builder.SetCallBack(&waiter, &Waiter::Callback);
        const auto start = Clock::now();
        builder.Start();
        waiter.Wait();
        builder.Stop();
        g_indexPauseSeconds = double(builder.PauseMs()) / 1000.0;
        g_indexSeconds = Seconds(start) - g_indexPauseSeconds;
        state.counters["s without pauses"] = g_indexSeconds;
        state.counters["pauses s"] = g_indexPauseSeconds;
    }
}
BENCHMARK(BM_IndexBuildOneHour)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ratio of two speeds measured one after the other, repeated in pairs
// until its median is stable: at least 5 pairs, then until two more pairs
// move the median by under 2 %, at most 15 pairs. The first pair is the one
// the benchmarks above measured.
struct RatioSpread {
    double median = 0, min = 0, max = 0;
    size_t pairs = 0;
};

double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

RatioSpread RepeatRatio(double firstRatio, void (*measure)(), const double& measured, void (*reference)(),
                        const double& referenced)
{
    std::vector<double> ratios{firstRatio};
    double before = -1;
    while (ratios.size() < 15) {
        measure();
        reference();
        if (referenced > 0)
            ratios.push_back(measured / referenced);
        if (ratios.size() >= 5 && ratios.size() % 2 == 1) {
            const double median = MedianOf(ratios);
            if (before > 0 && std::abs(median - before) < 0.02 * median)
                break;
            before = median;
        }
    }
    RatioSpread spread;
    spread.median = MedianOf(ratios);
    spread.min = *std::min_element(ratios.begin(), ratios.end());
    spread.max = *std::max_element(ratios.begin(), ratios.end());
    spread.pairs = ratios.size();
    return spread;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        double minTime;
        if (sscanf(argv[i], "--benchmark_min_time=%lf", &minTime) == 1 && minTime < 0.1)
            g_brief = true;
    }
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // One pair swings far under load: the ratios are repeated until their
    // median is stable, and the median is printed with its spread.
    if (g_convertFps > 0 && g_plainFps > 0) {
        const RatioSpread r =
            RepeatRatio(g_convertFps / g_plainFps, MeasureRawConvert, g_convertFps, MeasurePlainReadWrite, g_plainFps);
        printf("raw conversion of %d D1 pictures: %.0f pictures/s (pauses %.0f ms apart), plain read + write "
               "%.0f pictures/s (last pair), ratio median %.2f (target >= 0.80), min %.2f, max %.2f over %zu "
               "pairs\n",
               RawFrames(), g_convertFps, g_convertPauseMs, g_plainFps, r.median, r.min, r.max, r.pairs);
    }
    if (g_mosaicFps > 0 && g_mosaicPlainFps > 0) {
        const RatioSpread r = RepeatRatio(g_mosaicFps / g_mosaicPlainFps, MeasureMosaic, g_mosaicFps,
                                          MeasureMosaicPlain, g_mosaicPlainFps);
        printf("mosaic of 4 CIF channels: %.0f pictures/s (target >= 50, last run), plain decode + xvidcore %.0f, "
               "ratio median %.2f (target >= 0.85), min %.2f, max %.2f over %zu pairs\n",
               g_mosaicFps, g_mosaicPlainFps, r.median, r.min, r.max, r.pairs);
    }
    if (g_lostFrames >= 0)
        printf("10 CIF + 4 D1 channels: %d frames lost (target 0), lag median %.1f ms (target < 10), "
               "99th percentile %.1f ms (target < 40)\n",
               g_lostFrames, g_lagMedian, g_lag99);
    if (g_indexSeconds > 0)
        printf("index build of %s: %.2f s without its pauses (target < 3 s), pauses %.1f s\n",
               g_brief ? "2 minutes" : "one hour", g_indexSeconds, g_indexPauseSeconds);
    fs::remove_all(Folder());
    return 0;
}
