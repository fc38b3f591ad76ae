// The voice-engine frames of the media player (AudioCodec.h) over the one
// G.726 and IMA ADPCM coders: golden frames, damaged headers, the sound
// after a round trip and the packing FFmpeg reads.
#include "media/audio/AudioCodec.h"
#include "platform/testmedia/H264TestStream.h"
#include "platform/testmedia/Hex.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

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

} // namespace
