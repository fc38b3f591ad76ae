// The voice codecs and the silent audio backend.
#include "media/audio/AudioOut.h"
#include "media/audio/AudioOutQt.h"
#include "media/audio/AudioThreadQt.h"
#include "media/audio/VoiceCodec.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<int16_t> Tone(size_t samples)
{
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000));
    return pcm;
}

// Signal-to-noise ratio in dB of decoded against the original.
double Snr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        signal += double(original[i]) * original[i];
        noise += (double(original[i]) - decoded[i]) * (double(original[i]) - decoded[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

} // namespace

TEST(VoiceCodec, BothCodecsRoundTripBlockByBlock)
{
    struct Case {
        VoiceCodec codec;
        size_t blockBytes;
        double minSnr;
    } cases[] = {{VoiceCodec::G726_40, 4 + 200, 20.0}, {VoiceCodec::ImaAdpcm, 4 + 164, 15.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        const std::vector<int16_t> pcm = Tone(320 * 4);
        CVoiceEncoder encoder(c.codec);
        std::vector<uint8_t> frame;
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE(encoder.EncodeBlock(pcm.data() + b * 320, 320, &frame));
        ASSERT_EQ(frame.size(), 4 * c.blockBytes);
        EXPECT_EQ(frame[0], 0x00);
        EXPECT_EQ(frame[1], 0x01);
        EXPECT_EQ(frame[2], (c.blockBytes - 4) / 2);
        EXPECT_EQ(frame[3], static_cast<uint8_t>(c.codec));
        CVoiceDecoder decoder;
        std::vector<int16_t> out;
        EXPECT_EQ(decoder.DecodeFrame(frame.data(), frame.size(), &out), 320u * 4);
        EXPECT_GT(Snr(pcm, out), c.minSnr);
    }
}

TEST(VoiceCodec, MalformedBlocksEndTheFrame)
{
    CVoiceEncoder encoder(VoiceCodec::G726_40);
    const std::vector<int16_t> pcm = Tone(320);
    std::vector<uint8_t> good;
    ASSERT_TRUE(encoder.EncodeBlock(pcm.data(), 320, &good));
    struct Case {
        const char* name;
        size_t byteIndex;
        uint8_t value;
    } cases[] = {{"wrong first byte", 0, 0x01},
                 {"wrong second byte", 1, 0x00},
                 {"size zero", 2, 0},
                 {"size above 127", 2, 0x80},
                 {"unknown codec", 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = good;
        frame.insert(frame.end(), good.begin(), good.end());
        frame[good.size() + c.byteIndex] = c.value; // the second block is spoiled
        CVoiceDecoder decoder;
        std::vector<int16_t> out;
        EXPECT_EQ(decoder.DecodeFrame(frame.data(), frame.size(), &out), 320u) << "the first block only";
    }
    CVoiceDecoder decoder;
    std::vector<int16_t> out;
    EXPECT_EQ(decoder.DecodeFrame(good.data(), good.size() - 1, &out), 0u) << "data past the frame's end";
    EXPECT_EQ(decoder.DecodeFrame(nullptr, 10, &out), 0u);
    std::vector<uint8_t> block;
    EXPECT_FALSE(encoder.EncodeBlock(pcm.data(), 7, &block)) << "G.726 takes whole groups of 8 samples";
    EXPECT_FALSE(encoder.EncodeBlock(pcm.data(), 416, &block)) << "more than 127 words";
    EXPECT_TRUE(block.empty());
}

// An IMA ADPCM block opens with a 4-byte coder state whose third byte
// indexes the codec's 89 step sizes: a block too short for the state, or
// with a step index past 88, is damaged and ends the frame.
TEST(VoiceCodec, ImaBlocksWithoutAWholeStateOrWithABadStepIndexEndTheFrame)
{
    CVoiceEncoder encoder(VoiceCodec::ImaAdpcm);
    const std::vector<int16_t> pcm = Tone(320);
    std::vector<uint8_t> good;
    ASSERT_TRUE(encoder.EncodeBlock(pcm.data(), 320, &good));
    ASSERT_LE(good[4 + 2], 88);
    const std::vector<uint8_t> oneWord = {0x00, 0x01, 1, 1, 0x12, 0x34};
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        size_t samples;
    };
    std::vector<uint8_t> step88 = good, step89 = good, step255 = good;
    step88[6] = 88;
    step89[6] = 89;
    step255[6] = 255;
    std::vector<uint8_t> oneWordThenGood = oneWord;
    oneWordThenGood.insert(oneWordThenGood.end(), good.begin(), good.end());
    std::vector<uint8_t> goodThenStep89 = good;
    goodThenStep89.insert(goodThenStep89.end(), step89.begin(), step89.end());
    const Case cases[] = {{"a block of one word, alone", oneWord, 0},
                          {"a block of one word, then a good one", oneWordThenGood, 0},
                          {"step index 88", step88, 320},
                          {"step index 89", step89, 0},
                          {"step index 255", step255, 0},
                          {"a good block, then step index 89", goodThenStep89, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each frame in a buffer of its own size, so a read past it shows.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.frame.size()]);
        std::copy(c.frame.begin(), c.frame.end(), exact.get());
        CVoiceDecoder decoder;
        std::vector<int16_t> out;
        EXPECT_EQ(decoder.DecodeFrame(exact.get(), c.frame.size(), &out), c.samples);
        EXPECT_EQ(out.size(), c.samples);
    }
}

TEST(AudioOut, TheSilentBackendTakesEverything)
{
    SetDefaultAudioBackend(AudioBackend::Null);
    std::unique_ptr<IAudioOut> out = CreateAudioOut();
    EXPECT_STREQ(out->BackendName(), "null");
    ASSERT_TRUE(out->Open(8000, 1));
    const std::vector<int16_t> pcm = Tone(800);
    EXPECT_EQ(out->Write(pcm.data(), pcm.size()), 800u);
    EXPECT_EQ(out->Written(), 800u);
    out->SetVolume(250);
    EXPECT_EQ(out->Volume(), 100);
    out->SetVolume(-3);
    EXPECT_EQ(out->Volume(), 0);
    out->Close();
    SetDefaultAudioBackend(AudioBackend::Auto);
    EXPECT_STREQ(CreateAudioOut()->BackendName(), "null") << "no application object: silent";
}

TEST(AudioOut, TheQtRingPlaysSilenceWhenEmptyAndScalesByVolume)
{
    CAudioRingDevice ring(8);
    ring.open(QIODevice::ReadOnly);
    const int16_t samples[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    EXPECT_EQ(ring.Put(samples, 10), 8u) << "a full ring drops the rest";
    ring.SetVolume(50);
    int16_t out[12] = {};
    EXPECT_EQ(ring.read(reinterpret_cast<char*>(out), sizeof(out)), static_cast<qint64>(sizeof(out)));
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[7], 400);
    EXPECT_EQ(out[8], 0) << "silence after the queued samples";
    EXPECT_EQ(ring.Put(samples, 3), 3u) << "room again";

    AudioOutQt qt;
    EXPECT_FALSE(qt.Open(8000, 1)) << "no application object, no device";
    EXPECT_EQ(qt.Write(samples, 10), 0u);
}

namespace {
std::vector<std::pair<QtMsgType, QString>> g_messages;
void RecordMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    g_messages.emplace_back(type, text);
}
} // namespace

// Qt Multimedia's own warnings about a missing sound server become at most
// one plain line; every other message reaches the handler in place as it was.
TEST(SoundServerNotice, SaysOnceInPlainWordsThatSoundIsOff)
{
    const QtMessageHandler before = qInstallMessageHandler(RecordMessage);
    InstallSoundServerNotice();
    InstallSoundServerNotice(); // again: still one handler on top of the recorder
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("PulseAudioService: Context terminated.");
    qWarning("something else: %d", 7);
    qInstallMessageHandler(before);
    int notices = 0;
    for (const auto& [type, text] : g_messages) {
        EXPECT_FALSE(text.contains(QLatin1String("PulseAudioService"))) << text.toStdString();
        if (text.contains(QLatin1String("sound is off:"))) {
            ++notices;
            // Named by the program, as the other lines of its log.
            const QString program = QCoreApplication::applicationName().isEmpty()
                                        ? QString::fromLocal8Bit(program_invocation_short_name)
                                        : QCoreApplication::applicationName();
            EXPECT_TRUE(text.startsWith(program + QLatin1String(": sound is off:"))) << text.toStdString();
        }
    }
    EXPECT_LE(notices, 1);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(QtWarningMsg, g_messages.back().first);
    EXPECT_EQ(QStringLiteral("something else: 7"), g_messages.back().second);
}

namespace {
int g_forwarded = 0;
QtMessageHandler g_forwardTo = nullptr;
// Another library's handler that passes every message to the one before it.
void ForwardMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    ++g_forwarded;
    if (g_forwardTo)
        g_forwardTo(type, context, text);
}
} // namespace

// Two handlers that each name the other as the one before (as two copies of
// the notice in two libraries do when installed in turn): a message is still
// handled once and the call returns.
TEST(SoundServerNotice, TwoHandlersNamingEachOtherDoNotPassAMessageRoundForEver)
{
    const QtMessageHandler before = qInstallMessageHandler(RecordMessage);
    InstallSoundServerNotice();                           // on top of the recorder
    g_forwardTo = qInstallMessageHandler(ForwardMessage); // the other copy, over the notice
    InstallSoundServerNotice();                           // the notice again, naming the other copy
    g_forwarded = 0;
    qWarning("round and round");
    qInstallMessageHandler(before);
    g_forwardTo = nullptr;
    EXPECT_EQ(1, g_forwarded);
}

// The Qt backends' device thread: set-up and tear-down run on it, the owner
// waits for each; a failed set-up leaves the thread for Stop to end.
TEST(AudioThreadQt, SetUpAndTearDownRunOnTheThreadAndTheOwnerWaits)
{
    int argc = 1;
    char name[] = "audio_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    AudioThreadQt thread;
    thread.Stop([] { ADD_FAILURE() << "a thread that never started has nothing to tear down"; });
    for (const bool succeeds : {false, true}) {
        QThread* setUpOn = nullptr;
        QObject* context = nullptr;
        EXPECT_EQ(thread.Start([&](QObject* c) {
            setUpOn = QThread::currentThread();
            context = c;
            return succeeds;
        }),
                  succeeds);
        EXPECT_TRUE(thread.IsRunning());
        ASSERT_NE(setUpOn, nullptr);
        EXPECT_NE(setUpOn, QThread::currentThread());
        EXPECT_EQ(context->thread(), setUpOn);
        QThread* tearDownOn = nullptr;
        thread.Stop([&] { tearDownOn = QThread::currentThread(); });
        EXPECT_EQ(tearDownOn, setUpOn);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(setUpOn->isFinished());
    }
}
