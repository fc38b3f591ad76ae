/*
 * Tests the sound path from both ends: PCM encoded into packets, packets split into frames and
 * queued, and queued frames decoded into the buffers of a wave output. The wave output tests
 * replace the device with one that does nothing by itself, so each buffer return is a call in the
 * test and the fill level can be worked out by hand. Timed behaviour runs on a fake clock. The
 * fake microphone and the silent output are tested on their real threads, so those tests poll with
 * a limit and guard what the callbacks record.
 */
#include "base/TickClock.h"
#include "media/audio/AudioCodec.h"
#include "platform/testmedia/H264TestStream.h"
#include "platform/testmedia/Hex.h"
#include "player/src/AudioObjects.h"
#include "player/src/CWaveOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

// A packet is a 12-byte header followed by whole frames, each made from 320 bytes of PCM. Codecs 0
// and 1 give 104 bytes a frame and codec 2 gives 88, so 640 bytes become 12 + 2 * 104 = 220 or 12
// + 2 * 88 = 188. Input short of a frame is left out: 300 bytes give the bare header, 639 a single
// frame.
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
        // The first word of the header is the payload length, without the header's own 12 bytes.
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
    // The head has a fixed size of 512 bytes; all after the first 8 must be zero, not leftovers of
    // the stack.
    EXPECT_EQ(std::count(h + 8, h + 512, 0), 504);
    // A packet holding room for one frame gets one frame, never more.
    std::vector<uint8_t> small(12 + 104 + 50, 0xEE);
    // The capacity passed is 126 bytes, while two frames need 220. The buffer is longer than that
    // and filled with 0xEE, so a write past byte 116 shows without leaving the vector.
    enc.EncodeFrames(pcm, 640, small.data(), 12 + 104 + 10, &length);
    EXPECT_EQ(length, 116);
    EXPECT_EQ(small[116], 0xEE);
    // The time stamp keeps all 64 bits past 71.6 minutes of ticks.
    CFakeClock clock(5000000000ull);
    CScopedClock scoped(&clock);
    enc.EncodeFrames(pcm, 320, small.data(), int(small.size()), &length);
    // The stamp is in microseconds, low word first, at bytes 4 to 11. The clock counts
    // milliseconds, hence the factor of 1000 in the check.
    uint32_t time[2];
    std::memcpy(time, small.data() + 4, 8);
    EXPECT_EQ(uint64_t(time[1]) << 32 | time[0], 5000000000ull * 1000);
}

// An output device driven by the test: buffers come back when it says.
class CManualOut : public IAudioOut {
public:
    // The callback is dropped on purpose: the tests call OnBufferDone themselves, so no fill
    // happens behind their back.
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

// Encodes 20 ms (160 samples, 320 bytes) into one 104-byte frame. The encoder is new on each call,
// so equal input gives equal frames.
std::vector<uint8_t> G726Frame(const std::vector<int16_t>& pcm160)
{
    CAENCG726 enc;
    enc.Reset();
    std::vector<uint8_t> frame(104);
    int bytes = 0;
    enc.Encode(pcm160.data(), 320, frame.data(), 104, &bytes);
    return frame;
}

// A wave output on a test device, fed from a 300-frame queue through a
// G.726 decoder.
struct CWaveRig {
    CWaveRig() : wave(MakeDevice())
    {
        queue.Create(300, 48000);
        dec.Reset();
        wave.SetSource(&queue);
        wave.SetDecoder(&dec);
    }
    std::unique_ptr<IAudioOut> MakeDevice()
    {
        auto device = std::make_unique<CManualOut>();
        out = device.get();
        return device;
    }
    // The order of these members matters. `out` must come before `wave`, because MakeDevice sets
    // it while `wave` is being built and a later nullptr initializer would wipe it. `queue` and
    // `dec` come before `wave` so that they outlive the object that points at them.
    CManualOut* out = nullptr;
    CFrameBuf queue;
    CADECG726 dec;
    CWaveOut wave;
};

// One fill takes 960 bytes, which is three decoded frames of 320. Until 20 frames are queued a
// fill writes silence and takes nothing, so 19 frames stay untouched and the twentieth starts the
// sound.
TEST(WaveOut, PrimesAtTwentyFramesAndRePrimesAfterUnderruns)
{
    CWaveRig rig;
    CManualOut* out = rig.out;
    CFrameBuf& queue = rig.queue;
    CWaveOut& wave = rig.wave;
    wave.SetVolume(50); // before the output opens: kept
    ASSERT_EQ(wave.Open(), 1);
    EXPECT_EQ(out->volume, 50);
    // Opening writes two buffers at once, so that one can play while the other is refilled.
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
    // Stops at the fill that ends the primed state, and allows six at most.
    for (int i = 0; i < 6 && wave.IsPrimedNow(); ++i)
        wave.OnBufferDone(1);
    EXPECT_FALSE(wave.IsPrimedNow());
    EXPECT_GT(wave.UnderrunCount(), 5);
    wave.Close();
    EXPECT_FALSE(out->opened);
}

// Frame times are in microseconds, the threshold and the fake clock in milliseconds. The clock
// moves only through Advance, so the distance between a frame and the audio clock does not depend
// on the machine's speed.
TEST(WaveOut, TimedModeWaitsForTheThresholdAndJumpsGaps)
{
    CWaveRig rig;
    CFrameBuf& queue = rig.queue;
    CWaveOut& wave = rig.wave;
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
    // The last of these frames is stamped 2.0 s. The queue then spans exactly the 2000 ms asked
    // for, and that is already enough.
    for (int i = 50; i <= 100; ++i)
        put(uint64_t(i) * 20000);
    wave.OnBufferDone(0);
    EXPECT_TRUE(wave.IsPrimedNow());
    // The audio clock starts from the time of the first queued frame, which is 0 here, and not
    // from the fake clock's 1000.
    EXPECT_EQ(wave.AudioClockUs(), 0u);
    // Leave a few frames, then one 1 s ahead of the clock (waits) and one
    // 3 s ahead (the clock jumps).
    queue.Reset();
    put(1000000);
    // 60 ms is the playing time of one 960-byte buffer at 16 bytes a millisecond.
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
    // Payload length, then the low and high words of the time.
    const uint32_t header[3] = {312, 7, 0};
    std::memcpy(packet.data(), header, 12);
    auto* p = reinterpret_cast<const _tagAudioPacket*>(packet.data());
    EXPECT_EQ(player.InputAudioData(p, int(packet.size())), -1); // no head yet
    // The same 312 bytes are cut by the head's codec: 3 * 104 uses them all, while 3 * 88 = 264
    // leaves 48 that make no frame and are not queued.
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
        // Empties the queue so that each case counts from zero. The head given just before
        // survives this, since the data is accepted next.
        player.ResetAudioPlayer();
        ASSERT_EQ(player.InputAudioData(p, int(packet.size())), 0);
        EXPECT_EQ(player.Queue().GetFrameNum(), c.frames) << c.codec;
        EXPECT_EQ(player.Queue().GetUsedSize(), c.frames * c.frameBytes) << c.codec;
    }
    // A payload length beyond the bytes handed over is refused.
    EXPECT_EQ(player.InputAudioData(p, 100), -1);
    // A full queue keeps the newest frames.
    player.ResetAudioPlayer();
    // 200 packets of three frames are 600 frames for a queue of 300.
    for (int i = 0; i < 200; ++i)
        player.InputAudioData(p, int(packet.size()));
    EXPECT_EQ(player.Queue().GetFrameNum(), 300);
    EXPECT_EQ(player.Close(), 1);
    // Closing a player that is no longer open changes nothing and says so with 0.
    EXPECT_EQ(player.Close(), 0);
}

// The fake microphone is the audio layer's tone source: 1 kHz at 8000,
// each sample rounded from the running phase, gathered into whole blocks of
// the size asked for; blocks of no or an odd byte count are refused.
TEST(AudioDevices, FakeMicrophoneDeliversTheRoundedToneInWholeBlocks)
{
    for (const int bad : {0, -2, 321})
        EXPECT_FALSE(CreateAudioInFake()->Open(bad, [](const uint8_t*, int) {})) << bad;
    struct Seen {
        std::mutex mutex;
        std::vector<int16_t> samples;
        std::vector<int> lengths;
    } seen;
    auto in = CreateAudioInFake();
    ASSERT_TRUE(in->Open(480, [&seen](const uint8_t* pcm, int bytes) {
        std::lock_guard<std::mutex> lock(seen.mutex);
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        seen.samples.insert(seen.samples.end(), samples, samples + bytes / 2);
        seen.lengths.push_back(bytes);
    }));
    auto blocks = [&seen] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.lengths.size();
    };
    // Waits up to 5 s for three blocks; each holds 240 samples, 30 ms of sound.
    for (int i = 0; i < 1000 && blocks() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    in->Close();
    const size_t count = blocks();
    ASSERT_GE(count, 3u);
    // Longer than one block time, so a source still running would add a block here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(blocks(), count) << "no block after Close";
    // Read without the lock: after Close no callback runs that could change the vectors.
    for (const int length : seen.lengths)
        EXPECT_EQ(length, 480);
    // At 8000 samples a second the tone repeats every 8 samples: 0, 5657, 8000, 5657, 0 and so on.
    // The index runs on across blocks, so a phase restarted at a block edge or a lost sample
    // fails.
    for (size_t n = 0; n < seen.samples.size(); ++n)
        ASSERT_EQ(seen.samples[n],
                  static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(n) / 8000))))
            << n;
}

// The silent output hands each buffer back after its playing time, in the
// order written, and none after Close.
TEST(AudioDevices, SilentOutputHandsBuffersBackInOrder)
{
    struct Seen {
        std::mutex mutex;
        std::vector<int> done;
    } seen;
    auto out = CreateAudioOutNull();
    ASSERT_TRUE(out->Open([&seen](int index) {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.done.push_back(index);
    }));
    const std::vector<uint8_t> pcm(160, 0); // 10 ms
    // Index 1 comes first and is used twice, so the result can match only if buffers return in the
    // order written, not sorted by index or merged.
    for (const int index : {1, 0, 1})
        out->Write(index, pcm.data(), int(pcm.size()));
    auto done = [&seen] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.done;
    };
    for (int i = 0; i < 1000 && done().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done(), (std::vector<int>{1, 0, 1}));
    // Leaves a buffer outstanding as the device closes. It may or may not come back before Close
    // returns, so the count is taken after that.
    out->Write(0, pcm.data(), int(pcm.size()));
    out->Close();
    const size_t count = done().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done().size(), count) << "no buffer back after Close";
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
                      // The length is stored before the count goes up, so a test that has seen the
                      // third call also sees a length.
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
    // Ignores the size asked for, which lets Deliver hand over blocks of any length.
    bool Open(int, DataFn data) override
    {
        m_data = std::move(data);
        return true;
    }
    void Close() override {}
    // Runs the callback on the caller's thread, so the test can read the result straight away from
    // a plain int.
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
    // A full block after a short one shows that the length follows each block and is not kept from
    // the one before.
    in->Deliver(320);
    EXPECT_EQ(reported, 320);
    capture.Close();
}

} // namespace
