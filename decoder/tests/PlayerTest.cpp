// Player channels, video decoding and capture, sound output; the clock is
// a CFakeClock the tests move.
#include "base/TickClock.h"
#include "decoder/src/CMultiPlayer.h"
#include "decoder/testrec/TestRecording.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/video/YuvConvert.h"
#include "platform/testmedia/H264TestStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The suite setup and the tests both build p1.264 and p2.264 through this, so the same name has to
// give the same path.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qp_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Moves the fake clock until the condition holds (or 10 s of real time).
template <typename Cond>
bool Drive(CFakeClock& clock, Cond cond, int stepMs = 10)
{
    // Each round moves the fake time by one step and then sleeps briefly in real time, so that the
    // player's thread can react before the next step. At the default step the 10000 rounds cover
    // 100 s of fake time.
    for (int i = 0; i < 10000; ++i) {
        if (cond())
            return true;
        clock.Advance(uint64_t(stepMs));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return cond();
}

// A recording of clip frames at the given container times.
std::string WriteTimes(const std::string& name, const std::vector<uint64_t>& times, int width = 352, int height = 288)
{
    // One picture is made for each time, and picture i is written at times[i]. The times go into
    // the container unchanged, so gaps of any size can be made.
    const auto clip = MakeH264Frames(width, height, int(times.size()), 1);
    const std::string path = TempPath(name);
    CRecContainerWriter w;
    EXPECT_TRUE(w.Open(path, RecStreamNumbers{}, {}));
    for (size_t i = 0; i < times.size(); ++i)
        w.WriteFrame(1, clip[i].key, times[i], clip[i].data.data(), uint32_t(clip[i].data.size()));
    EXPECT_TRUE(w.Close());
    return path;
}

// Counts end reports. The counter is atomic because the test polls it while playback may be
// reporting.
struct EndCounter {
    std::atomic<int> ends{0};
    static void Callback(int, void* user) { ++static_cast<EndCounter*>(user)->ends; }
};

// A sound device that keeps what it is given and hands buffers back only
// when the test says so.
class CRecordingAudioOut : public IAudioOut {
public:
    // Held apart from the device and shared with the test: the wave output owns the device, but
    // the test has to read the samples and volumes for itself.
    struct State {
        std::mutex lock;
        std::vector<int16_t> samples;
        std::vector<int> volumes;
        DoneFn done;
        int writes = 0;
    };
    explicit CRecordingAudioOut(std::shared_ptr<State> s) : m_s(std::move(s)) {}
    bool Open(DoneFn done) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        m_s->done = std::move(done);
        return true;
    }
    void Write(int, const uint8_t* pcm, int bytes) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        const auto* p = reinterpret_cast<const int16_t*>(pcm);
        // The byte count is halved because the samples are 16 bits wide.
        m_s->samples.insert(m_s->samples.end(), p, p + bytes / 2);
        ++m_s->writes;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        // Dropping the function releases whatever it holds on to. A copy taken earlier stays
        // callable, which is why a late call after closing is tested as well.
        m_s->done = nullptr;
    }
    void SetVolume(int percent) override
    {
        std::lock_guard<std::mutex> g(m_s->lock);
        m_s->volumes.push_back(percent);
    }
    std::shared_ptr<State> m_s;
};

// The two recordings are made once for all tests of the fixture, while each test gets a new clock
// that starts at 1000 ms.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestRecordingOptions o;
        o.frames = 50;
        ASSERT_TRUE(WriteTestRecording(TempPath("p1.264"), o));
        // The other options carry over, so the second file differs from the first in its start
        // time alone.
        o.firstMs = 20000; // 10 s later
        ASSERT_TRUE(WriteTestRecording(TempPath("p2.264"), o));
    }
    static void TearDownTestSuite()
    {
        fs::remove(TempPath("p1.264"));
        fs::remove(TempPath("p2.264"));
    }
    CFakeClock m_clock{1000};
    // Declared after the clock and therefore destroyed before it, so the clock is still alive when
    // its installation is undone.
    CScopedClock m_scoped{&m_clock};
};

} // namespace

TEST(PlayerInterval, RatesAndTimes)
{
    const std::string path = WriteTimes("iv.264", {10000, 10040});
    CChannelPlayer channel;
    ASSERT_EQ(channel.Open(path.c_str(), nullptr, nullptr), 0);
    // Previous and next are in µs, the interval in ms. At rate 0 a rest of 600 µs rounds up: 40599
    // gives 40 and 40600 gives 41. With no previous frame, or with one later than the next, the
    // result is 40. Rate 2 divides by 4, rate -1 doubles, and rate 4 turns 640 ms into 40.
    struct Case {
        int rate;
        uint64_t previous, next;
        int interval;
    } cases[] = {
        {0, 0, 40000, 40},           {0, 1000000, 1040000, 40}, {0, 1000000, 1040599, 40}, {0, 1000000, 1040600, 41},
        {0, 2000000, 1000000, 40},   {2, 1000000, 1040000, 10}, {3, 1000000, 1040000, 6},  {-1, 1000000, 1040000, 80},
        {-2, 1000000, 1040000, 160}, {4, 1000000, 1640000, 40}, {5, 1000000, 1640000, 20},
    };
    for (const Case& c : cases) {
        // Rate and previous time are both set for each case, so no case depends on the one before
        // it.
        channel.SetPlayRate(c.rate);
        channel.SetPrevious(c.previous);
        EXPECT_EQ(channel.Interval(c.next), c.interval) << c.rate << " " << c.next;
    }
    fs::remove(path);
}

TEST_F(PlayerTest, SingleFilePlaysToItsEndAndReportsItOnce)
{
    CMultiPlayer player;
    const std::string path = TempPath("p1.264");
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 1), 0);
    EndCounter end;
    player.SetEndCallBack(&end, &EndCounter::Callback);
    _tagAsfFileInfo info;
    player.GetFileInfo(&info);
    EXPECT_EQ(info.seconds, 2);
    EXPECT_EQ(info.start.wYear, 2024);
    player.Play();
    // The first end report stops the driving; the checks after it are about what happens later.
    ASSERT_TRUE(Drive(m_clock, [&] { return end.ends.load() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One more second of fake time, with real pauses on both sides, gives a second report the
    // chance to appear before the count is checked.
    m_clock.Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(end.ends.load(), 1);
    EXPECT_EQ(player.Channel(0)->Presented(), 50);
    // The last of the 50 frames lies 49 x 40 = 1960 ms after the first, so 1900 leaves some
    // margin.
    EXPECT_GE(player.GetPlayTime(), 1900);
    player.Stop();
}

TEST_F(PlayerTest, TwoFilesTenSecondsApartTheLaterWaits)
{
    CMultiPlayer player;
    const std::string a = TempPath("p1.264"), b = TempPath("p2.264");
    // The later file is passed first, so the master, index 1, has to be found by start time and
    // not by position.
    const char* paths[] = {b.c_str(), a.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 2), 0);
    EXPECT_EQ(player.MasterIndex(), 1);
    player.Play();
    // 45 frames are about 1.8 s of playing, far short of the 10 s after which the other channel is
    // due. That channel must still have shown nothing.
    ASSERT_TRUE(Drive(m_clock, [&] { return player.Channel(1)->Presented() >= 45; }));
    EXPECT_EQ(player.Channel(0)->Presented(), 0);
    player.Stop();
}

TEST_F(PlayerTest, FramesFarApartArePresentedAtOnce)
{
    const std::string path = WriteTimes("far.264", {11000, 17000, 23000, 29000});
    CChannelPlayer channel;
    ASSERT_EQ(channel.Open(path.c_str(), nullptr, nullptr), 0);
    channel.Play();
    // The first frame waits its 40 ms (the clock moves on in 40 ms steps
    // until it is shown, at most 4 s, well below the 6 s between frames);
    // then the clock stands still and only the 5-second rule presents.
    for (int i = 0; i < 100 && channel.Presented() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_clock.Advance(40);
    }
    // The fake clock is not moved in this loop. The 10 s of real time only limit how long a
    // failure takes.
    for (int i = 0; i < 2000 && channel.Presented() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(channel.Presented(), 4);
    channel.Stop();
    fs::remove(path);
}

TEST(PlayerClock, PacingAcrossTheTickWrap)
{
    // Starts 300 ms before the 32-bit count ends, so about a second of playing has to cross the
    // wrap. This is why the test brings its own clock and does not use the fixture.
    CFakeClock clock(0xFFFFFFFFull - 300);
    CScopedClock scoped(&clock);
    TestRecordingOptions o;
    o.frames = 25;
    const std::string path = TempPath("wrap.264");
    ASSERT_TRUE(WriteTestRecording(path, o));
    CChannelPlayer channel;
    ASSERT_EQ(channel.Open(path.c_str(), nullptr, nullptr), 0);
    channel.Play();
    ASSERT_TRUE(Drive(clock, [&] { return channel.Presented() >= 25; }));
    // SteadyMs does not wrap, so a value above 32 bits proves that the crossing happened while the
    // frames were playing.
    EXPECT_GT(clock.SteadyMs(), 0xFFFFFFFFull);
    channel.Stop();
    fs::remove(path);
}

TEST_F(PlayerTest, SeekRoundsAtThreeQuartersAndRefusesPastTheEnd)
{
    TestRecordingOptions o;
    o.frames = 125; // 5 s, key frame every second
    const std::string path = TempPath("seek.264");
    ASSERT_TRUE(WriteTestRecording(path, o));
    CMultiPlayer player;
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 1), 0);
    // From 750 ms on, the request goes to the next second: 1749 gives 1 and 1750 gives 2. 5000 is
    // still accepted in the 5 s file, but 5750 would become 6 and is refused, as is a negative
    // time.
    struct Case {
        int ms;
        int result;
        int second; // second of the picture shown, -1: unchanged
    } cases[] = {{1749, 0, 1}, {1750, 0, 2}, {0, 0, 0}, {5000, 0, 5}, {5750, 1, -1}, {-5, 1, -1}};
    int last = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(player.SetPlayTime(c.ms), c.result) << c.ms;
        const int shown = player.GetPlayTime() / 1000;
        // For second 5 only the return value is checked, not the time shown.
        if (c.second >= 0 && c.second < 5) {
            EXPECT_EQ(shown, c.second) << c.ms;
        }
        if (c.second < 0) {
            // A refused seek has to leave the play time where the previous case put it.
            EXPECT_EQ(player.GetPlayTime(), last) << c.ms;
        }
        last = player.GetPlayTime();
    }
    fs::remove(path);
}

TEST_F(PlayerTest, StepPresentsOneFrameAtATime)
{
    CMultiPlayer player;
    const std::string path = TempPath("p1.264");
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 1), 0);
    // Play is never called, so each picture shown here comes from one step.
    for (int i = 0; i < 5; ++i)
        player.PlayOneByOne();
    EXPECT_EQ(player.Channel(0)->Presented(), 5);
    // The fifth frame lies at 10160 ms, which becomes 160000 - 616 = 159384 µs and is cut to 159
    // ms.
    EXPECT_EQ(player.GetPlayTime(), 160 - 1); // the fifth frame, 4 x 40 ms on (616 µs base)
}

TEST(ColourTables, Goldens)
{
    const auto& a = YuvConvert::Yuv24Tables();
    // Entry i holds (i - 16) x 9535 for brightness, and (i - 128) times its own factor for colour.
    // The green factors are positive in these tables, while the 16-bit tables further down carry
    // the minus sign in the entries.
    EXPECT_EQ(a.y[0], -16 * 9535);
    EXPECT_EQ(a.y[255], 239 * 9535);
    EXPECT_EQ(a.vr[0], -128 * 13074);
    EXPECT_EQ(a.vg[255], 127 * 6660);
    EXPECT_EQ(a.ug[1], -127 * 3203);
    EXPECT_EQ(a.ub[200], 72 * 16531);
    const auto& b = YuvConvert::Rgb565Tables();
    EXPECT_EQ(b.vr[0], -179);  // -128 x 1.4013... truncated toward zero
    EXPECT_EQ(b.vg[255], -90); // 127 x -0.7136...
    EXPECT_EQ(b.ug[0], 44);
    EXPECT_EQ(b.ub[255], 225);
    // The clamping tables are shifted by 256, so that sums from -256 to 511 can be used as an
    // index: entry 256 + 8 stands for the value 8, which is 1 in five bits.
    EXPECT_EQ(b.r[0], 0);          // index -256 saturates low
    EXPECT_EQ(b.r[767], 31 << 11); // 511 saturates high
    EXPECT_EQ(b.g[256 + 255], 63 << 5);
    EXPECT_EQ(b.b[256 + 8], 1);
    uint8_t bgr[3];
    // With both colour values at 128 the colour terms are zero, so brightness alone decides: 16
    // gives black.
    YuvConvert::Pixel24(16, 128, 128, bgr);
    EXPECT_EQ(bgr[0] + bgr[1] + bgr[2], 0);
    YuvConvert::Pixel24(235, 128, 128, bgr);
    EXPECT_EQ(bgr[0], 254); // 219 x 9535 >> 13
    YuvConvert::Pixel24(240, 128, 128, bgr);
    // 224 x 9535 >> 13 is 260, so this result shows the upper limit at work.
    EXPECT_EQ(bgr[1], 255);
    EXPECT_EQ(YuvConvert::Pixel565(255, 128, 128), 0xFFFF);
}

TEST(Sound, SilenceFirstThenTheToneAndVolume)
{
    auto state = std::make_shared<CRecordingAudioOut::State>();
    CFrameQueue queue;
    queue.Create(1000, 512000);
    quillan::CAudioDecoder decoder;
    ASSERT_EQ(decoder.Reset(), 1);
    CAENCG726 encoder;
    encoder.Reset();
    const std::vector<int16_t> tone = MakeTone(1000, 160 * 50);
    for (int i = 0; i < 50; ++i) {
        uint8_t coded[104];
        int bytes = 0;
        // Each frame codes 160 samples, which are 320 bytes. Five such frames fill one output
        // buffer of 800 samples.
        ASSERT_TRUE(encoder.Encode(&tone[size_t(i) * 160], 320, coded, sizeof coded, &bytes));
        CFrameQueue::Header h;
        h.kind = 0x62773100;
        h.length = 104;
        queue.PutFrame(h, coded);
    }
    quillan::CWaveOut wave(std::make_unique<CRecordingAudioOut>(state));
    wave.SetSource(&queue, &decoder);
    // Opening writes two silent buffers before any sound is taken from the queue. A second Open
    // answers 0 because the output is already open.
    ASSERT_EQ(wave.Open(), 1);
    EXPECT_EQ(wave.Open(), 0);
    wave.SetVolume(50);
    // 50 percent of 0xFFFF, cut to a whole number.
    EXPECT_EQ(wave.VolumeWord(), 0x7FFFu);
    EXPECT_EQ(state->volumes.back(), 50);
    for (int i = 0; i < 5; ++i)
        wave.OnBufferDone(i % 2);
    std::vector<int16_t> s;
    {
        std::lock_guard<std::mutex> g(state->lock);
        s = state->samples;
    }
    // Two buffers from opening and one for each of the five returned buffers.
    ASSERT_EQ(s.size(), 7u * 800);
    for (size_t i = 0; i < 1600; ++i)
        ASSERT_EQ(s[i], 0) << i; // 200 ms of silence
    // Then the tone: compare with the source after the codec's delay.
    double best = 0;
    // The codec delays the sound by a number of samples not fixed here, so 40 shifts are tried and
    // the best signal-to-noise ratio in dB counts. The first 400 samples are left out so that the
    // codec can settle. The highest index read is 1600 + 3499 + 39, within the 5600 samples.
    for (int lag = 0; lag < 40; ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = 400; i < 3500; ++i) {
            signal += double(tone[i]) * tone[i];
            const double d = double(s[1600 + i + size_t(lag)]) - tone[i];
            noise += d * d;
        }
        best = std::max(best, 10 * std::log10(signal / noise));
    }
    EXPECT_GT(best, 15.0);
    wave.Close();
    EXPECT_FALSE(wave.IsOpen());
    wave.OnBufferDone(0); // after the close: nothing
    // Opened again, the device gets the volume set, not one step lower;
    // while closed a volume is not taken.
    wave.SetVolume(80);
    ASSERT_EQ(wave.Open(), 1);
    EXPECT_EQ(state->volumes.back(), 50);
    EXPECT_EQ(wave.VolumeWord(), 0x7FFFu);
}

TEST(Sound, UnderrunsRepeatThenFillSilence)
{
    auto state = std::make_shared<CRecordingAudioOut::State>();
    CFrameQueue queue;
    queue.Create(1000, 512000);
    quillan::CAudioDecoder decoder;
    decoder.Reset();
    quillan::CWaveOut wave(std::make_unique<CRecordingAudioOut>(state));
    wave.SetSource(&queue, &decoder);
    ASSERT_EQ(wave.Open(), 1);
    for (int i = 0; i < 6; ++i)
        wave.OnBufferDone(i % 2);
    // Each returned buffer met an empty queue and counts once; the two buffers written by opening
    // do not count.
    EXPECT_EQ(wave.UnderrunCount(), 6);
    wave.SetMute(true);
    wave.OnBufferDone(0);
    // Declared after the wave output, so the lock is released before that is destroyed. The
    // device's Close takes the same lock.
    std::lock_guard<std::mutex> g(state->lock);
    for (int16_t v : state->samples)
        ASSERT_EQ(v, 0); // the filler is silence, never a DC step
}

namespace {
// The backend is given as a plain function pointer, which cannot carry data, so the factory finds
// the shared state through this global.
std::shared_ptr<CRecordingAudioOut::State> g_soundState;
std::unique_ptr<IAudioOut> MakeRecordingOut()
{
    return std::make_unique<CRecordingAudioOut>(g_soundState);
}
} // namespace

TEST_F(PlayerTest, SoundOfAPlayingChannel)
{
    g_soundState = std::make_shared<CRecordingAudioOut::State>();
    // Installed before the player is opened, and taken out again at the end so that later tests do
    // not get this device.
    SetAudioBackends(&MakeRecordingOut, nullptr);
    CMultiPlayer player;
    const std::string path = TempPath("p1.264");
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 1), 0);
    // One file is open, so channel 0 is the only valid one.
    EXPECT_EQ(player.PlaySound(1), 1);
    ASSERT_EQ(player.PlaySound(0), 0);
    player.Play();
    ASSERT_TRUE(Drive(m_clock, [&] { return player.Channel(0)->Presented() >= 10; }));
    player.SetVolume(50);
    EXPECT_EQ(player.Channel(0)->WaveOut()->VolumeWord(), 0x7FFFu);
    for (int i = 0; i < 4; ++i) {
        IAudioOut::DoneFn done;
        {
            std::lock_guard<std::mutex> g(g_soundState->lock);
            // The function is copied under the lock and called without it. The call can write the
            // next buffer, and Write takes the same lock, which cannot be locked twice by one
            // thread.
            done = g_soundState->done;
        }
        ASSERT_TRUE(done);
        done(i % 2);
    }
    // Rate 2 closes the sound; back at rate 0 it opens again.
    player.SetPlayRate(2);
    EXPECT_FALSE(player.Channel(0)->WaveOut()->IsOpen());
    player.SetPlayRate(0);
    EXPECT_TRUE(player.Channel(0)->WaveOut()->IsOpen());
    player.StopSound();
    EXPECT_FALSE(player.Channel(0)->WaveOut()->IsOpen());
    player.Stop();
    SetAudioBackends(nullptr, nullptr);
    std::lock_guard<std::mutex> g(g_soundState->lock);
    // Two silent buffers and four with sound are certain. Opening the sound again at rate 0 may
    // add more, hence no exact count.
    ASSERT_GE(g_soundState->samples.size(), 6u * 800);
    double silence = 0, tone = 0;
    for (size_t i = 0; i < 1600; ++i)
        silence += std::abs(g_soundState->samples[i]);
    // The four buffers after the opening silence, 3200 samples; only these are used for the mean
    // level.
    for (size_t i = 1600; i < 4800; ++i)
        tone += std::abs(g_soundState->samples[i]);
    EXPECT_EQ(silence, 0);
    EXPECT_GT(tone / 3200, 1000); // the tone's mean level (amplitude 8000)
}

TEST_F(PlayerTest, FramesLongerThanThePresentBufferAreSkipped)
{
    const auto clip = MakeH264Frames(352, 288, 6, 6);
    const std::string path = TempPath("big.264");
    CRecContainerWriter w;
    ASSERT_TRUE(w.Open(path, RecStreamNumbers{}, {}));
    for (size_t i = 0; i < clip.size(); ++i) {
        w.WriteFrame(1, clip[i].key, 11000 + i * 40, clip[i].data.data(), uint32_t(clip[i].data.size()));
        if (i == 2) {
            // One byte more than the buffer holds, the smallest size that has to be skipped. It is
            // written at 11100 ms, halfway between the third and the fourth picture.
            const std::vector<uint8_t> big(CChannelPlayer::kPresentBytes + 1, 0);
            w.WriteFrame(1, false, 11000 + i * 40 + 20, big.data(), uint32_t(big.size()));
        }
    }
    ASSERT_TRUE(w.Close());
    CMultiPlayer player;
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(player.Open(paths, nullptr, 1), 0);
    EndCounter end;
    player.SetEndCallBack(&end, &EndCounter::Callback);
    // Ten steps for six pictures: the steps beyond the end must neither count as shown pictures
    // nor report the end a second time.
    for (int i = 0; i < 10; ++i)
        player.PlayOneByOne();
    EXPECT_EQ(player.Channel(0)->Presented(), 6);
    EXPECT_EQ(end.ends.load(), 1);
    fs::remove(path);
}
