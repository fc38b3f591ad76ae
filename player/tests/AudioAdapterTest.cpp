// The player's device layer over the audio layer, with stand-ins for the
// audio layer's output and input: what reaches the output, the pacing by
// what the output still holds, and the gathering of input chunks into
// blocks. (Compiled on its own: both layers' names meet here.)
#include "media/audio/AudioIn.h"
#include "media/audio/AudioOut.h"
#include "player/src/CBlockAudioIn.h"
#include "player/src/CPacedAudioOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// An output whose queue the test sets.
class CQueueOut : public IAudioOut {
public:
    bool Open(int sampleRate, int channels) override
    {
        rate = sampleRate;
        channelCount = channels;
        return true;
    }
    void Close() override { ++closes; }
    size_t Write(const int16_t* samples, size_t count) override
    {
        // The adapter may write from a thread of its own while the test reads the samples, so both
        // sides take this lock.
        std::lock_guard<std::mutex> lock(mutex);
        written.insert(written.end(), samples, samples + count);
        return count;
    }
    void SetVolume(int percent) override { volume = percent; }
    int Volume() const override { return volume; }
    uint64_t Written() const override { return 0; }
    uint64_t Dropped() const override { return 0; }
    // Writing does not raise this figure and time does not lower it. The output therefore looks
    // full for exactly as long as the test says.
    size_t Queued() const override { return queued; }
    const char* BackendName() const override { return "test"; }

    std::mutex mutex;
    std::vector<int16_t> written; // guarded by mutex
    std::atomic<size_t> queued{0};
    std::atomic<int> volume{100};
    std::atomic<int> closes{0};
    int rate = 0, channelCount = 0;
};

template <typename Condition>
bool WaitFor(Condition condition)
{
    // Gives up after 2000 naps of 5 ms, about 10 s, then tests the condition one last time so the
    // result is current.
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

TEST(PacedAudioOut, WritesBuffersInOrderAndHoldsThemWhileTheOutputIsFull)
{
    auto owned = std::make_unique<CQueueOut>();
    // The adapter takes the ownership; this pointer is good for as long as `paced` lives.
    CQueueOut* out = owned.get();
    pavrel::CPacedAudioOut paced(std::move(owned));
    std::atomic<int> done{0};
    ASSERT_TRUE(paced.Open([&done](int) { ++done; }));
    EXPECT_EQ(out->rate, 8000);
    EXPECT_EQ(out->channelCount, 1);
    paced.SetVolume(40);
    EXPECT_EQ(out->volume, 40);

    std::vector<int16_t> first(80), second(80);
    // The ramps run from 1 to 80 and from -500 to -421. They share no value, so a swapped, lost or
    // repeated buffer shows in the comparison.
    std::iota(first.begin(), first.end(), int16_t(1));
    std::iota(second.begin(), second.end(), int16_t(-500));
    // Set before the first write, so that no buffer can slip through while the queue still reads
    // empty.
    out->queued = 8000; // a second not yet played: above the 200 ms the output may hold
    paced.Write(0, reinterpret_cast<const uint8_t*>(first.data()), 160);
    paced.Write(1, reinterpret_cast<const uint8_t*>(second.data()), 160);
    ASSERT_TRUE(WaitFor([out] {
        std::lock_guard<std::mutex> lock(out->mutex);
        return out->written.size() == 80;
    }));
    // Each buffer is 80 samples, 10 ms of sound. After 60 ms a device paced by time alone would
    // have handed both back, so a count of 0 shows that the queue level is what holds them.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(done, 0) << "the first buffer waits while the output is full";
    // An empty queue releases the first buffer, after which the second is written and released in
    // turn.
    out->queued = 0;
    ASSERT_TRUE(WaitFor([&done] { return done == 2; }));
    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    {
        std::lock_guard<std::mutex> lock(out->mutex);
        EXPECT_EQ(out->written, expected);
    }
    paced.Close();
    EXPECT_GE(out->closes, 1);
}

// An input whose chunks the test delivers.
class CChunkIn : public IAudioIn {
public:
    bool Start(int sampleRate, ChunkCallback callback) override
    {
        rate = sampleRate;
        // Kept so that the test can call it directly. The blocks then arrive on the test's own
        // thread, and `seen` needs neither a lock nor a wait.
        deliver = std::move(callback);
        return true;
    }
    void Stop() override { ++stops; }
    uint64_t Captured() const override { return 0; }
    const char* BackendName() const override { return "test"; }

    ChunkCallback deliver;
    int rate = 0;
    int stops = 0;
};

TEST(BlockAudioIn, GathersChunksIntoWholeBlocks)
{
    auto owned = std::make_unique<CChunkIn>();
    CChunkIn* in = owned.get();
    pavrel::CBlockAudioIn blocks(std::move(owned));
    // A block must hold at least one whole 16-bit sample, so sizes of zero and of an odd byte
    // count are refused.
    EXPECT_FALSE(blocks.Open(0, [](const uint8_t*, int) {}));
    EXPECT_FALSE(blocks.Open(321, [](const uint8_t*, int) {}));
    std::vector<std::vector<int16_t>> seen;
    ASSERT_TRUE(blocks.Open(320, [&seen](const uint8_t* pcm, int bytes) {
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        // The samples are copied out, so the check does not depend on the adapter's buffer after
        // the callback returns.
        seen.emplace_back(samples, samples + bytes / 2);
    }));
    EXPECT_EQ(in->rate, 8000);
    std::vector<int16_t> pcm(500);
    std::iota(pcm.begin(), pcm.end(), int16_t(0));
    // Chunks of 100, 250 and 150 samples: three blocks of 160, 20 left over.
    in->deliver(pcm.data(), 100);
    EXPECT_TRUE(seen.empty());
    // 100 + 250 = 350 samples make two blocks and leave 30. The next 150 bring that to 180: a
    // third block, with 20 kept back.
    in->deliver(pcm.data() + 100, 250);
    in->deliver(pcm.data() + 350, 150);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t b = 0; b < seen.size(); ++b)
        EXPECT_EQ(seen[b], std::vector<int16_t>(pcm.begin() + b * 160, pcm.begin() + (b + 1) * 160)) << b;
    // Stops made before this point must not satisfy the check, so only an increase counts.
    const int stopsBefore = in->stops;
    blocks.Close();
    EXPECT_GT(in->stops, stopsBefore);
}

} // namespace
