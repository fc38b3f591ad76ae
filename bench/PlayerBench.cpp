// The media player library's speed, each against a plain reference in the
// same run:
//  - the stream parser (packets split out of the byte stream and queued)
//    against memcpy of the same bytes (target: ratio >= 0.5);
//  - decoding and rendering CIF and D1 H.264 files through a file player
//    against a plain libavcodec + libswscale loop over the same frames
//    (target: ratio >= 0.85, D1 >= 0.9); the player's renderer converts each picture
//    with the library's colour path into an RGB32 image, as the Qt renderer
//    does before it paints;
//  - a seek in a one-hour CIF record container file, to the first picture
//    (target: under 100 ms);
//  - voice encoding and decoding (target: at least 200 times real time).
#include "bench/BenchSupport.h"
#include "media/audio/AudioCodec.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/video/YuvConvert.h"
#include "platform/testmedia/H264TestStream.h"
#include "player/src/CPlayerFile.h"
#include "player/src/CPlayerStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- stream parser

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Lowest byte first: 0x63643030 becomes the bytes 30 30 64 63, the text "00dc".
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// 1,000 packets of 4 KiB frames, as a recorder sends them.
const std::vector<uint8_t>& StreamBytes()
{
    // Built on the first call and then shared, so the parser and the memcpy reference work on
    // identical bytes.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        const std::vector<uint8_t> frame(4096, 0x11);
        // Each packet is 36 bytes of header and 4096 of frame, 4132 in all, which makes a stream
        // of 4,132,000 bytes.
        for (uint32_t i = 0; i < 1000; ++i) {
            const char magic[] = "$$$$$$dc";
            b.insert(b.end(), magic, magic + 8);
            Put32(b, uint32_t(frame.size() + 20));
            b.push_back(0x01);
            b.push_back(0x60);
            b.insert(b.end(), 6, 0);
            // Written low byte first, these are "00dc" for every 25th packet, starting with the
            // first, and "01dc" for the others: 40 of the first kind in 1,000.
            Put32(b, i % 25 == 0 ? 0x63643030 : 0x63643130);
            Put32(b, uint32_t(frame.size()));
            Put32(b, i * 40000);
            Put32(b, 0);
            b.insert(b.end(), frame.begin(), frame.end());
        }
        return b;
    }();
    return bytes;
}

// Both stream benchmarks cut the bytes into pieces of this size. It is no multiple of the
// 4132-byte packet, so packets straddle calls and the parser must join them. The stream takes 64
// calls, the last with 3,232 bytes.
constexpr size_t kPieceBytes = 64 * 1024;

// Feeds the whole stream in pieces and times only the parsing and queueing. The same player serves
// all iterations, so its queue has to be emptied after each one.
void BM_StreamParser(benchmark::State& state)
{
    const auto& bytes = StreamBytes();
    CPlayerStream player;
    // 8 MiB, about twice the length of the whole stream.
    player.OpenStream(8 << 20);
    player.Pause(1); // the queue keeps what the parser gives it
    for (auto _ : state) {
        for (size_t off = 0; off < bytes.size(); off += kPieceBytes)
            player.InputStreamData(bytes.data() + off, int(std::min(kPieceBytes, bytes.size() - off)));
        // The check and the emptying of the queue are kept out of the timing. Exactly 1,000 frames
        // must be queued; otherwise a parser that drops packets would look fast.
        state.PauseTiming();
        if (player.VideoQueue().GetFrameNum() != 1000)
            state.SkipWithError("frames lost");
        player.VideoQueue().Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The reference for the parser: the same bytes in the same pieces, only copied. Both report bytes
// per second, so the two rates can be divided.
void BM_StreamMemcpy(benchmark::State& state)
{
    const auto& bytes = StreamBytes();
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        for (size_t off = 0; off < bytes.size(); off += kPieceBytes)
            std::memcpy(out.data() + off, bytes.data() + off, std::min(kPieceBytes, bytes.size() - off));
        // Together with the clobber below, this makes the compiler treat the copied bytes as read,
        // so it cannot drop the copy.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// A slow link's stream a byte a call: one packet of the argument's frame
// bytes. The bytes per second stay the same for every frame size when a
// call costs the same however much of the packet is already held.
void BM_StreamOneBytePieces(benchmark::State& state)
{
    // The frame is filled with 0x24, the '$' that the packet's magic starts with, so a parser that
    // searched the payload for a new packet would meet partial matches throughout.
    const std::vector<uint8_t> frame(size_t(state.range(0)), 0x24);
    std::vector<uint8_t> bytes = {'$', '$', '$', '$', '$', '$', 'd', 'c'};
    Put32(bytes, uint32_t(frame.size() + 20));
    bytes.push_back(0x01);
    bytes.push_back(0x60);
    bytes.insert(bytes.end(), 6, 0);
    Put32(bytes, 0x63643030);
    Put32(bytes, uint32_t(frame.size()));
    Put32(bytes, 0);
    Put32(bytes, 0);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    CPlayerStream player;
    player.OpenStream(8 << 20);
    player.Pause(1);
    for (auto _ : state) {
        // A 256-byte frame takes 292 calls and a 256 KiB frame 262,180.
        for (size_t off = 0; off < bytes.size(); ++off)
            player.InputStreamData(bytes.data() + off, 1);
        state.PauseTiming();
        // The frame must be queued as soon as its last byte is in, because no further packet
        // follows to push it out.
        if (player.VideoQueue().GetFrameNum() != 1)
            state.SkipWithError("frame lost");
        player.VideoQueue().Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK(BM_StreamOneBytePieces)->Arg(256)->Arg(16 << 10)->Arg(256 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamParser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamMemcpy)->Unit(benchmark::kMicrosecond);

// ---- decode and render

struct Clip {
    // The same pictures in two forms: the frames go straight to the plain decoder, and the file at
    // the path holds them for the file player.
    std::vector<H264TestFrame> frames;
    std::string path;
};

constexpr int kClipFrames = 100;

// Makes each clip on first use and keeps it for the process. The width alone is the key, so one
// width must always come with the same height. The returned reference stays valid when another
// clip is added, because a std::map does not move its elements.
const Clip& ClipOf(int width, int height)
{
    static std::map<int, Clip> clips;
    Clip& clip = clips[width];
    if (clip.frames.empty()) {
        clip.frames = MakeH264Frames(width, height, kClipFrames, 25, TestPicture::Textured);
        // main builds the same name again to delete the file, so the two must be changed together.
        // The process id keeps parallel runs apart.
        clip.path = (fs::temp_directory_path() /
                     ("bench_player_" + std::to_string(getpid()) + "_" + std::to_string(width) + ".rec"))
                        .string();
        CRecContainerWriter w;
        w.Open(clip.path, {}, {});
        // Frames are 40 ms apart, matching 25 pictures a second: frame 0 is at 10000 and frame 99
        // at 13960.
        for (size_t i = 0; i < clip.frames.size(); ++i)
            w.WriteFrame(1, clip.frames[i].key, 10000 + i * 40, clip.frames[i].data.data(),
                         uint32_t(clip.frames[i].data.size()));
        w.Close();
    }
    return clip;
}

// Converts every picture into an RGB32 image with the library's colour path.
class CImageRenderer : public IVideoRenderer {
public:
    void SetWindow(void*) override {}
    void UpdateWindowRect() override {}
    int Create(int width, int height) override
    {
        // Display writes into the image sized here, so Create has to come first, and again
        // whenever the picture size changes.
        m_width = width;
        m_height = height;
        m_image.assign(size_t(width) * height, 0);
        return 0;
    }
    void Release() override {}
    int Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int) override
    {
        YuvConvert::YUV420ToRGB32(m_image.data(), m_width, y, u, v, yStride, uvStride, m_width, m_height);
        // Only ever counts up; the benchmark takes the difference around each pass.
        ++pictures;
        return 0;
    }
    void SetDisplayCallBack(void*, DisplayCallBack) override {}
    int pictures = 0;

private:
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_image;
};

// Matches the factory's signature; the flag makes no difference here.
std::unique_ptr<IVideoRenderer> MakeImageRenderer(bool)
{
    return std::make_unique<CImageRenderer>();
}

// Each pass returns to the start of the file and steps through all the frames. The item rate
// counts pictures that reached the renderer, not frames read.
void BM_FilePlayerDecodeRender(benchmark::State& state)
{
    const Clip& clip = ClipOf(int(state.range(0)), int(state.range(1)));
    // Has to be in place before the player is created, so that the player gets the counting
    // renderer.
    SetRendererFactory(&MakeImageRenderer);
    CPlayerFile player;
    if (player.OpenFile(clip.path.c_str()) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    // The cast holds because the factory set above makes nothing but CImageRenderer.
    auto* renderer = static_cast<CImageRenderer*>(player.Renderer());
    int64_t pictures = 0;
    for (auto _ : state) {
        // From the start, frame by frame at full speed: every frame read,
        // decoded, converted.
        player.Reader()->SeekToStart();
        // Taken after the seek, so pictures shown while opening or seeking do not count.
        const int before = renderer->pictures;
        for (int i = 0; i < kClipFrames; ++i)
            player.OneByOne();
        pictures += renderer->pictures - before;
    }
    // The factory is set by a free function, not on the player, so it is taken back here before
    // the seek and open benchmarks make their own players.
    SetRendererFactory(nullptr);
    state.SetItemsProcessed(pictures);
}

// The reference for the file player: the same frames decoded and converted with the libraries
// directly, without a container file, a queue or a player around them.
void BM_PlainDecodeRender(benchmark::State& state)
{
    const Clip& clip = ClipOf(int(state.range(0)), int(state.range(1)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The thread count and the low-delay flag must be set before avcodec_open2. One thread avoids
    // the extra delay of frame threading, and the reference then does not gain from more cores.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint32_t> image;
    // libavcodec may read past the end of a packet and requires zeroed padding there. The resize
    // adds those zero bytes, and copying the frames beforehand keeps that work out of the timing.
    std::vector<std::vector<uint8_t>> padded;
    for (const auto& f : clip.frames) {
        padded.emplace_back(f.data);
        padded.back().resize(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < padded.size(); ++i) {
            // The packet only borrows the buffer, so freeing the packet later does not free the
            // data. The size given is that of the frame without its padding.
            pkt->data = padded[i].data();
            pkt->size = int(clip.frames[i].data.size());
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Creates the converter at the first picture and returns the same one while size
                // and format stay the same, so its setup is paid only once.
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                image.resize(size_t(frame->width) * frame->height);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(image.data())};
                // The stride is in bytes, four per pixel: 2816 for a width of 704.
                int dstStride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                ++pictures;
                av_frame_unref(frame);
            }
        }
    }
    state.SetItemsProcessed(pictures);
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

BENCHMARK(BM_FilePlayerDecodeRender)->Args({352, 288})->Args({704, 576})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodeRender)->Args({352, 288})->Args({704, 576})->Unit(benchmark::kMillisecond);

// ---- seek in a one-hour file

const std::string& OneHourFile()
{
    // Written once, by whichever of the seek and open benchmarks asks first, and before their
    // timed loops start.
    static const std::string path = [] {
        const std::string p =
            (fs::temp_directory_path() / ("bench_player_hour_" + std::to_string(getpid()) + ".rec")).string();
        const auto gop = MakeH264Frames(352, 288, 250, 25); // 10 s, repeated for an hour
        std::vector<uint8_t> audio(104, 0);
        audio[1] = 1;
        audio[2] = 50;
        CRecContainerWriter w;
        w.Open(p, {}, {});
        // 90,000 video frames with two audio frames each make 270,000. The pictures repeat every
        // 250 frames while the time runs on: frame 250 reuses the first picture's data but is
        // stamped 20000 ms.
        for (uint64_t frame = 0; frame < 25 * 3600; ++frame) {
            const auto& f = gop[frame % gop.size()];
            const uint64_t ms = 10000 + frame * 40;
            w.WriteFrame(1, f.key, ms, f.data.data(), uint32_t(f.data.size()));
            w.WriteFrame(2, false, ms, audio.data(), 104);
            // The second audio frame lies halfway to the next picture, so the times in the file
            // never run backwards.
            w.WriteFrame(2, false, ms + 20, audio.data(), 104);
        }
        w.Close();
        return p;
    }();
    return path;
}

// The file is opened once, and each iteration is a single seek. The decode callback counts
// pictures through the user pointer, which shows that the seeks really decode.
void BM_SeekOneHourCif(benchmark::State& state)
{
    CPlayerFile player;
    if (player.OpenFile(OneHourFile().c_str()) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    int pictures = 0;
    player.SetDecCallBack(&pictures, [](const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int, uint32_t,
                                        uint32_t, int, void* user) { ++*static_cast<int*>(user); });
    int target = 0;
    for (auto _ : state) {
        // Spread over the hour; the picture at the new place is decoded
        // before SetPlayTime returns.
        target = (target + 1234567) % 3600000;
        // The step visits scattered but repeatable places: 1,234,567, then 2,469,134, then 103,701
        // after wrapping at the hour.
        player.SetPlayTime(target);
    }
    // Without a single decoded picture the time would say nothing about reaching one, so the
    // result is marked as an error.
    if (pictures == 0)
        state.SkipWithError("no picture");
}

// Opening the same file and showing its first picture (the index of its
// 270,000 frames is read whole).
void BM_OpenOneHourCif(benchmark::State& state)
{
    const std::string& path = OneHourFile();
    for (auto _ : state) {
        // A new player per iteration, so closing the file is timed along with opening it.
        CPlayerFile player;
        if (player.OpenFile(path.c_str()) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        player.OneByOne();
    }
}

BENCHMARK(BM_SeekOneHourCif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOneHourCif)->Unit(benchmark::kMillisecond);

// ---- voice codecs

template <typename Enc>
void BM_Encode(benchmark::State& state)
{
    // The tone is prepared outside the timing and encoded from start to end in each iteration.
    const auto pcm = MakeTone(1000, 8000);
    Enc enc;
    enc.Reset();
    uint8_t frame[128];
    for (auto _ : state) {
        // Only full frames of 160 samples are encoded and a shorter rest is left out. The 320
        // passed below is the same frame in bytes, two per sample.
        for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
            int bytes = 0;
            enc.Encode(&pcm[i], 320, frame, sizeof frame, &bytes);
            benchmark::DoNotOptimize(frame);
        }
    }
    // Iterations per second equal times real time only because the tone lasts one second; a tone
    // of another length would need a factor here.
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Encodes the tone once without timing it, then times only the decoder over the stored frames. The
// two types must belong to the same codec.
template <typename Enc, typename Dec>
void BM_Decode(benchmark::State& state)
{
    const auto pcm = MakeTone(1000, 8000);
    Enc enc;
    enc.Reset();
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
        std::vector<uint8_t> f(enc.FrameBytes());
        int bytes = 0;
        enc.Encode(&pcm[i], 320, f.data(), int(f.size()), &bytes);
        frames.push_back(f);
    }
    Dec dec;
    dec.Reset();
    // Room for one frame of 160 samples, the amount each encoded frame was made from.
    int16_t out[160];
    for (auto _ : state) {
        for (const auto& f : frames) {
            int samples = 0;
            dec.Decode(f.data(), out, &samples);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The explicit names replace the template spelling. PrintFigures looks the results up by these
// names, so a change here has to be made there too.
BENCHMARK(BM_Encode<CAENCG726>)->Name("BM_EncodeG726")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode<CAENCG726, CADECG726>)->Name("BM_DecodeG726")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode<CAENCAdpcm>)->Name("BM_EncodeAdpcm")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode<CAENCAdpcm, CADECAdpcm>)->Name("BM_DecodeAdpcm")->Unit(benchmark::kMicrosecond);

// Keeps each run's rates so the ratios can be printed at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter() : ConsoleReporter(zuqbench::ConsoleOptions()) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Single runs and the median share one run name and so one key. The median is reported
        // after the runs it sums up and therefore replaces their values.
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // A run has only some of these counters. Those present are stored under keys such as
            // "BM_StreamParser:bytes_per_second".
            for (const char* counter : {"bytes_per_second", "items_per_second", "x_real_time"}) {
                auto it = run.counters.find(counter);
                if (it != run.counters.end())
                    m_rates[run.run_name.str() + ":" + counter] = it->second.value;
            }
            // The adjusted time is in the benchmark's own unit and is stored in milliseconds:
            // 2,500 microseconds become 2.5.
            m_ms[run.run_name.str()] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1.0
                                                                    : run.time_unit == benchmark::kMicrosecond ? 1e-3
                                                                                                               : 1e-6);
        }
        // Without this call the usual result table would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }

    // To be called after the run, when the rates are collected. Figures whose benchmarks were
    // filtered out are left out.
    void PrintFigures() const
    {
        // The keys must match the registered names, including the arguments the library appends,
        // as in "/352/288".
        Ratio("stream parser / memcpy", "BM_StreamParser:bytes_per_second", "BM_StreamMemcpy:bytes_per_second", 0.5);
        Ratio("CIF file player / plain decode+render", "BM_FilePlayerDecodeRender/352/288:items_per_second",
              "BM_PlainDecodeRender/352/288:items_per_second", 0.85);
        Ratio("D1 file player / plain decode+render", "BM_FilePlayerDecodeRender/704/576:items_per_second",
              "BM_PlainDecodeRender/704/576:items_per_second", 0.9);
        auto seek = m_ms.find("BM_SeekOneHourCif");
        if (seek != m_ms.end())
            std::printf("seek in a one-hour CIF file to the first picture: %.2f ms (target < 100 ms)\n", seek->second);
        auto open = m_ms.find("BM_OpenOneHourCif");
        if (open != m_ms.end())
            std::printf("open of the one-hour CIF file to its first picture: %.2f ms\n", open->second);
        // Adding 3 to the name skips "BM_" in the printed text.
        for (const char* name : {"BM_EncodeG726", "BM_DecodeG726", "BM_EncodeAdpcm", "BM_DecodeAdpcm"})
            if (double x = Rate(std::string(name) + ":x_real_time"); x > 0)
                std::printf("%s: %.0f times real time (target >= 200)\n", name + 3, x);
    }

private:
    // Needs both rates, so a filtered run prints no ratio. Rates of 60 and 75 give 0.80; the
    // target is only printed beside it and does not affect the exit code.
    void Ratio(const char* what, const std::string& a, const std::string& b, double target) const
    {
        const double x = Rate(a), y = Rate(b);
        if (x > 0 && y > 0)
            std::printf("%s: ratio %.2f (target >= %.2f)\n", what, x / y, target);
    }
    // Returns 0 for a benchmark that did not run, which the callers take as no result and which
    // also keeps Ratio from dividing by zero.
    double Rate(const std::string& key) const
    {
        auto it = m_rates.find(key);
        return it == m_rates.end() ? 0 : it->second;
    }
    std::map<std::string, double> m_rates;
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv)
{
    zuqbench::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFigures();
    // Rebuilds the names used by ClipOf and OneHourFile. Removing a file that was never made is no
    // error, so this also works after a filtered run.
    for (int width : {352, 704})
        fs::remove(fs::temp_directory_path() /
                   ("bench_player_" + std::to_string(getpid()) + "_" + std::to_string(width) + ".rec"));
    fs::remove(fs::temp_directory_path() / ("bench_player_hour_" + std::to_string(getpid()) + ".rec"));
    benchmark::Shutdown();
    return 0;
}
