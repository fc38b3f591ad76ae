#include "AudioCodec.h"
#include "AudioObjects.h"
#include "CWaveOut.h"
#include "H264TestStream.h"
#include "TickClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

namespace {

std::string Hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// SNR in dB of `out` against `in`, best over a delay of up to 8 samples.
double Snr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, size_t skip)
{
    double best = -100;
    for (size_t delay = 0; delay < 8; ++delay) {
        double signal = 0, noise = 0;
        for (size_t i = skip; i + delay < out.size() && i < in.size(); ++i) {
            signal += double(in[i]) * in[i];
            const double e = double(out[i + delay]) - in[i];
            noise += e * e;
        }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

template <typename Enc, typename Dec>
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& pcm, std::vector<std::vector<uint8_t>>* frames)
{
    Enc enc;
    Dec dec;
    EXPECT_TRUE(enc.Reset());
    EXPECT_TRUE(dec.Reset());
    std::vector<int16_t> out;
    for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
        std::vector<uint8_t> frame(enc.FrameBytes());
        int bytes = 0;
        EXPECT_TRUE(enc.Encode(&pcm[i], 320, frame.data(), int(frame.size()), &bytes));
        EXPECT_EQ(bytes, enc.FrameBytes());
        int16_t block[160];
        int samples = 0;
        EXPECT_TRUE(dec.Decode(frame.data(), block, &samples));
        EXPECT_EQ(samples, 160);
        out.insert(out.end(), block, block + samples);
        if (frames)
            frames->push_back(frame);
    }
    return out;
}

TEST(VoiceCodecs, GoldenFramesPinTheBitPacking)
{
    const auto tone = MakeTone(1000, 320);
    std::vector<std::vector<uint8_t>> g726, adpcm;
    RoundTrip<CAENCG726, CADECG726>(tone, &g726);
    RoundTrip<CAENCAdpcm, CADECAdpcm>(tone, &adpcm);
    ASSERT_EQ(g726.size(), 2u);
    ASSERT_EQ(g726[0].size(), 104u);
    ASSERT_EQ(adpcm[0].size(), 88u);
    // Headers: 00 01, then 50 and 42 words.
    EXPECT_EQ(Hex(g726[0].data(), 4), "00013200");
    EXPECT_EQ(Hex(adpcm[0].data(), 4), "00012a00");
    EXPECT_EQ(
        Hex(g726[1].data(), 104),
        "00013200f14e4ede98efcc2dd698cf85fc52b6d683bc52d6cefbcc5ad7d7fe2d5ed7f74e1fdef8d94c5fdef7f8906eeabad18e"
        "615f17f1505162f8f18c8e6af8f9506f6ad9f19050e2f9e9cc8cfabbf9104fe318094e6e631811103ee6f8114c6cea9ce14a2ddb36");
    // ADPCM: the state header (predicted sample 0xe9ad big-endian, step index
    // 69, 0), then two codes a byte, the first in the high nibble.
    EXPECT_EQ(Hex(adpcm[1].data(), 88),
              "00012a00e9ad45004319da913519cb813419cba2531acb915319da913519cb813419cb914419cb915219bd914309bc91432adb92"
              "4319db915219bd914309bc914319cc914319da913519cb813419cba2531acb915319da91");
}

// The step index of an IMA ADPCM frame's state header indexes the codec's
// 89 step sizes: a frame whose index lies past them is refused.
TEST(VoiceCodecs, AdpcmFramesWithAStepIndexPastTheTableAreRefused)
{
    std::vector<std::vector<uint8_t>> frames;
    RoundTrip<CAENCAdpcm, CADECAdpcm>(MakeTone(1000, 160), &frames);
    ASSERT_EQ(frames.size(), 1u);
    for (const int step : {0, 88, 89, 200, 255}) {
        SCOPED_TRACE(step);
        std::vector<uint8_t> frame = frames[0];
        frame[6] = static_cast<uint8_t>(step);
        CADECAdpcm dec;
        int16_t block[kVoiceFrameSamples] = {};
        int samples = 0;
        EXPECT_EQ(dec.Decode(frame.data(), block, &samples), step <= 88);
    }
}

TEST(VoiceCodecs, ToneSurvivesARoundTrip)
{
    const auto tone = MakeTone(1000, 8000); // one second
    const auto g726 = RoundTrip<CAENCG726, CADECG726>(tone, nullptr);
    const auto adpcm = RoundTrip<CAENCAdpcm, CADECAdpcm>(tone, nullptr);
    const double snrG726 = Snr(tone, g726, 800), snrAdpcm = Snr(tone, adpcm, 800);
    std::printf("1 kHz tone SNR: G.726 40 kbit/s %.1f dB, IMA ADPCM %.1f dB\n", snrG726, snrAdpcm);
    EXPECT_GT(snrG726, 20);
    EXPECT_GT(snrAdpcm, 15);
}

// SNR of `out` against `in` after the best gain, at no delay.
double FittedSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, size_t skip)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = skip; i < in.size() && i < out.size(); ++i) {
        xy += double(in[i]) * out[i];
        xx += double(in[i]) * in[i];
        yy += double(out[i]) * out[i];
    }
    const double gain = yy > 0 ? xy / yy : 0;
    double noise = 0;
    for (size_t i = skip; i < in.size() && i < out.size(); ++i) {
        const double e = gain * out[i] - in[i];
        noise += e * e;
    }
    return 10 * std::log10(xx / std::max(noise, 1.0));
}

TEST(VoiceCodecs, G726CodesArePackedFirstCodeHighAsFfmpegReadsThem)
{
    // FFmpeg's G.726 decoder is a different implementation, so its sound is
    // not the same as ours; but only the packing it reads (first code in the
    // high bits) follows the tone at all.
    const auto tone = MakeTone(1000, 1600);
    std::vector<std::vector<uint8_t>> frames;
    RoundTrip<CAENCG726, CADECG726>(tone, &frames);
    struct Case {
        AVCodecID id;
        bool follows;
    } cases[] = {{AV_CODEC_ID_ADPCM_G726, true}, {AV_CODEC_ID_ADPCM_G726LE, false}};
    for (const Case& c : cases) {
        const AVCodec* codec = avcodec_find_decoder(c.id);
        ASSERT_NE(codec, nullptr);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = 8000;
        ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        ctx->bits_per_coded_sample = 5;
        ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<int16_t> out;
        for (const auto& f : frames) {
            std::vector<uint8_t> payload(f.begin() + 4, f.end());
            payload.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            pkt->data = payload.data();
            pkt->size = 100;
            ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const auto* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
                out.insert(out.end(), samples, samples + frame->nb_samples);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        const double snr = FittedSnr(tone, out, 400);
        if (c.follows)
            EXPECT_GT(snr, 12) << codec->name;
        else
            EXPECT_LT(snr, 3) << codec->name;
    }
}

TEST(AudioEncoder, PacketsHeadsAndCapacity)
{
    const auto tone = MakeTone(1000, 320);
    const auto* pcm = reinterpret_cast<const uint8_t*>(tone.data());
    struct Case {
        int codec, length, packet;
    } cases[] = {{1, 640, 220}, {2, 640, 188}, {1, 300, 12}, {0, 639, 116}};
    for (const Case& c : cases) {
        CAudioEncoder enc;
        ASSERT_EQ(enc.Open(c.codec), 1);
        EXPECT_EQ(enc.Open(c.codec), 0); // already open
        std::vector<uint8_t> packet(1024);
        int length = 0;
        enc.EncodeFrames(pcm, c.length, packet.data(), int(packet.size()), &length);
        EXPECT_EQ(length, c.packet) << c.codec << " " << c.length;
        uint32_t payload;
        std::memcpy(&payload, packet.data(), 4);
        EXPECT_EQ(payload, uint32_t(c.packet - 12));
    }
    // Head of a G.726 encoder opened with codec 1.
    CAudioEncoder enc;
    enc.Open(1);
    _tagAudioHead head;
    int length = 0;
    enc.GetHead(&head, &length);
    EXPECT_EQ(length, 512);
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    EXPECT_EQ(Hex(h, 8), "0100006001006800");
    EXPECT_EQ(std::count(h + 8, h + 512, 0), 504);
    // A packet holding room for one frame gets one frame, never more.
    std::vector<uint8_t> small(12 + 104 + 50, 0xEE);
    enc.EncodeFrames(pcm, 640, small.data(), 12 + 104 + 10, &length);
    EXPECT_EQ(length, 116);
    EXPECT_EQ(small[116], 0xEE);
    // The time stamp keeps all 64 bits past 71.6 minutes of ticks.
    CFakeClock clock(5000000000ull);
    CScopedClock scoped(&clock);
    enc.EncodeFrames(pcm, 320, small.data(), int(small.size()), &length);
    uint32_t time[2];
    std::memcpy(time, small.data() + 4, 8);
    EXPECT_EQ(uint64_t(time[1]) << 32 | time[0], 5000000000ull * 1000);
}

// An output device driven by the test: buffers come back when it says.
class CManualOut : public IAudioOut {
public:
    bool Open(DoneFn) override { return opened = true; }
    void Write(int index, const uint8_t* pcm, int bytes) override
    {
        ++writes;
        last.assign(pcm, pcm + bytes);
        lastIndex = index;
    }
    void Close() override { opened = false; }
    void SetVolume(int percent) override { volume = percent; }
    bool opened = false;
    int writes = 0, lastIndex = -1, volume = -1;
    std::vector<uint8_t> last;
};

std::vector<uint8_t> G726Frame(const std::vector<int16_t>& pcm160)
{
    CAENCG726 enc;
    enc.Reset();
    std::vector<uint8_t> frame(104);
    int bytes = 0;
    enc.Encode(pcm160.data(), 320, frame.data(), 104, &bytes);
    return frame;
}

TEST(WaveOut, PrimesAtTwentyFramesAndRePrimesAfterUnderruns)
{
    auto device = std::make_unique<CManualOut>();
    CManualOut* out = device.get();
    CFrameBuf queue;
    queue.Create(300, 48000);
    CADECG726 dec;
    dec.Reset();
    CWaveOut wave(std::move(device));
    wave.SetSource(&queue);
    wave.SetDecoder(&dec);
    wave.SetVolume(50); // before the output opens: kept
    ASSERT_EQ(wave.Open(), 1);
    EXPECT_EQ(out->volume, 50);
    EXPECT_EQ(out->writes, 2);
    const auto frame = G726Frame(MakeTone(1000, 160));
    auto put = [&](int n) {
        for (int i = 0; i < n; ++i) {
            _tagFrameHead head{0, 104, uint64_t(i) * 20000};
            queue.PutFrame(&head, frame.data());
        }
    };
    put(19);
    wave.OnBufferDone(0);
    EXPECT_FALSE(wave.IsPrimedNow());
    EXPECT_EQ(std::count(out->last.begin(), out->last.end(), 0), 960); // silence
    put(1);
    wave.OnBufferDone(1);
    EXPECT_TRUE(wave.IsPrimedNow());
    EXPECT_EQ(queue.GetFrameNum(), 17); // three frames: 960 bytes, down to 17 (>= 4 kept ready)
    // Drain, then six empty fills in a row make it wait for 20 frames again.
    for (int i = 0; i < 5; ++i)
        wave.OnBufferDone(0);
    EXPECT_LT(queue.GetFrameNum(), 4);
    for (int i = 0; i < 6 && wave.IsPrimedNow(); ++i)
        wave.OnBufferDone(1);
    EXPECT_FALSE(wave.IsPrimedNow());
    EXPECT_GT(wave.UnderrunCount(), 5);
    wave.Close();
    EXPECT_FALSE(out->opened);
}

TEST(WaveOut, TimedModeWaitsForTheThresholdAndJumpsGaps)
{
    auto device = std::make_unique<CManualOut>();
    CFrameBuf queue;
    queue.Create(300, 48000);
    CADECG726 dec;
    dec.Reset();
    CWaveOut wave(std::move(device));
    wave.SetSource(&queue);
    wave.SetDecoder(&dec);
    wave.SetMode(1, 2000);
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    ASSERT_EQ(wave.Open(), 1);
    const auto frame = G726Frame(MakeTone(1000, 160));
    auto put = [&](uint64_t us) {
        _tagFrameHead head{0, 104, us};
        queue.PutFrame(&head, frame.data());
    };
    for (int i = 0; i < 50; ++i) // 0 .. 0.98 s
        put(uint64_t(i) * 20000);
    wave.OnBufferDone(0);
    EXPECT_FALSE(wave.IsPrimedNow()); // less than 2 s queued
    for (int i = 50; i <= 100; ++i)
        put(uint64_t(i) * 20000);
    wave.OnBufferDone(0);
    EXPECT_TRUE(wave.IsPrimedNow());
    EXPECT_EQ(wave.AudioClockUs(), 0u);
    // Leave a few frames, then one 1 s ahead of the clock (waits) and one
    // 3 s ahead (the clock jumps).
    queue.Reset();
    put(1000000);
    clock.Advance(60);
    wave.OnBufferDone(1);
    EXPECT_EQ(queue.GetFrameNum(), 1); // early: kept
    queue.Reset();
    put(3100000);
    clock.Advance(60);
    wave.OnBufferDone(1);
    EXPECT_EQ(queue.GetFrameNum(), 0);
    EXPECT_GE(wave.AudioClockUs(), 3100000u);
}

TEST(AudioPlayer, PacketsSplitByTheHeadsCodec)
{
    CAudioPlayer player(std::make_unique<CManualOut>());
    ASSERT_EQ(player.Open(), 1);
    std::vector<uint8_t> packet(12 + 312, 0);
    const uint32_t header[3] = {312, 7, 0};
    std::memcpy(packet.data(), header, 12);
    auto* p = reinterpret_cast<const _tagAudioPacket*>(packet.data());
    EXPECT_EQ(player.InputAudioData(p, int(packet.size())), -1); // no head yet
    struct Case {
        uint16_t codec;
        int frames;
        int frameBytes;
    } cases[] = {{0, 3, 104}, {1, 3, 104}, {2, 3, 88}};
    for (const Case& c : cases) {
        _tagAudioHead head{};
        head.magic = kAudioHeadMagic;
        head.codec = c.codec;
        ASSERT_EQ(player.InputAudioHead(&head, 512), 0);
        player.ResetAudioPlayer();
        ASSERT_EQ(player.InputAudioData(p, int(packet.size())), 0);
        EXPECT_EQ(player.Queue().GetFrameNum(), c.frames) << c.codec;
        EXPECT_EQ(player.Queue().GetUsedSize(), c.frames * c.frameBytes) << c.codec;
    }
    // A payload length beyond the bytes handed over is refused.
    EXPECT_EQ(player.InputAudioData(p, 100), -1);
    // A full queue keeps the newest frames.
    player.ResetAudioPlayer();
    for (int i = 0; i < 200; ++i)
        player.InputAudioData(p, int(packet.size()));
    EXPECT_EQ(player.Queue().GetFrameNum(), 300);
    EXPECT_EQ(player.Close(), 1);
    EXPECT_EQ(player.Close(), 0);
}

TEST(AudioCapture, FakeSourceDeliversTwentyMillisecondBlocks)
{
    struct Seen {
        std::atomic<int> calls{0};
        std::atomic<int> bytes{0};
    } seen;
    CAudioCapture capture(CreateAudioInFake());
    ASSERT_EQ(capture.Open(
                  [](const uint8_t*, int length, void* user) {
                      auto* s = static_cast<Seen*>(user);
                      s->bytes = length;
                      ++s->calls;
                  },
                  &seen),
              1);
    for (int i = 0; i < 200 && seen.calls < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(capture.Close(), 1);
    EXPECT_GE(seen.calls, 3);
    EXPECT_EQ(seen.bytes, 320);
    EXPECT_EQ(capture.Close(), 0);
}

// A microphone that delivers blocks shorter than asked for.
class CShortIn : public IAudioIn {
public:
    bool Open(int, DataFn data) override
    {
        m_data = std::move(data);
        return true;
    }
    void Close() override {}
    void Deliver(int bytes)
    {
        std::vector<uint8_t> pcm(size_t(bytes), 0);
        m_data(pcm.data(), bytes);
    }

private:
    DataFn m_data;
};

TEST(AudioCapture, ShortBlocksReportTheirRealLength)
{
    auto device = std::make_unique<CShortIn>();
    CShortIn* in = device.get();
    int reported = 0;
    CAudioCapture capture(std::move(device));
    ASSERT_EQ(
        capture.Open([](const uint8_t*, int length, void* user) { *static_cast<int*>(user) = length; }, &reported), 1);
    in->Deliver(100);
    EXPECT_EQ(reported, 100);
    in->Deliver(320);
    EXPECT_EQ(reported, 320);
    capture.Close();
}

} // namespace
