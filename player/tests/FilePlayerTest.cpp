/*
 * Tests the file player, the stream player and the video decoder with generated H.264 pictures.
 * The player tests register callbacks that record each picture's time and size, then drive the
 * player and compare counts and times with what the generated frames must give. File tests write
 * their own small recordings first, in two container kinds. Playing goes on outside the test's
 * thread, so those tests wait for a count to be reached, while seeks and single steps are checked
 * as soon as the call returns.
 */
#include "base/TickClock.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/testmedia/H264TestStream.h"
#include "platform/vidrane/Vidrane.h"
#include "player/src/CPlayerFile.h"
#include "player/src/CPlayerStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The two counters are atomic because tests poll them without the lock; the list of times is
// guarded by the mutex.
struct Seen {
    std::atomic<int> pictures{0};
    std::atomic<int> ends{0};
    std::mutex mutex;
    std::vector<uint64_t> times;
    int width = 0, height = 0;
};

void OnPicture(const uint8_t*, int, const uint8_t*, const uint8_t*, int, int w, int h, uint32_t lo, uint32_t hi, int,
               void* user)
{
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mutex);
    // The time arrives as two 32-bit halves of a count of microseconds.
    s->times.push_back(uint64_t(hi) << 32 | lo);
    s->width = w;
    s->height = h;
    // Raised last, so that a test which sees the new count finds the time and size of that picture
    // already stored.
    ++s->pictures;
}

void OnEnd(int direction, void* user)
{
    // The value is 0 for the end of a backward run too, since the key frame test uses this same
    // callback.
    EXPECT_EQ(direction, 0);
    ++static_cast<Seen*>(user)->ends;
}

template <typename F>
bool WaitFor(F done, int ms = 60000)
{
    // The limit is turned into 5 ms naps, 12000 of them by default. It is generous so that slow
    // machines pass; a condition already met returns at once.
    for (int i = 0; i < ms / 5; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class FilePlayerTest : public ::testing::Test {
protected:
    // 25 pictures with a key frame every fifth, made once and shared by all tests of this class
    // because encoding them is the slow part.
    static void SetUpTestSuite() { s_frames = MakeH264Frames(352, 288, 25, 5); }
    void SetUp() override
    {
        ASSERT_EQ(s_frames.size(), 25u);
        // The process id and the test name keep parallel runs from writing to the same file.
        m_base = (fs::temp_directory_path() / ("fileplayer_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
    }
    void TearDown() override
    {
        // A test may have written only one of the two files; removing a file that does not exist
        // is not an error.
        fs::remove(m_base + ".rec");
        fs::remove(m_base + ".avi");
    }
    // One second of CIF video with G.726 audio, key frames every 5 frames.
    std::string WriteContainer()
    {
        CRecContainerWriter w;
        EXPECT_TRUE(w.Open(m_base + ".rec", {}, {}));
        std::vector<uint8_t> audio(208, 0);
        audio[1] = 1;
        audio[2] = 50;
        for (size_t i = 0; i < s_frames.size(); ++i) {
            const auto& f = s_frames[i];
            // Times are in milliseconds and start at 10000, so a position in the player (from 0)
            // and a time in the container differ by 10 s. The last frame is at 10000 + 24 * 40 =
            // 10960.
            w.WriteFrame(1, f.key, 10000 + i * 40, f.data.data(), uint32_t(f.data.size()));
            w.WriteFrame(2, false, 10000 + i * 40, audio.data(), 208);
        }
        EXPECT_TRUE(w.Close());
        return m_base + ".rec";
    }
    std::string WriteAvi()
    {
        VDR_HANDLE w = VDR_CreateWriter((m_base + ".avi").c_str());
        for (size_t i = 0; i < s_frames.size(); ++i) {
            const auto& f = s_frames[i];
            // Microseconds from 0 here, unlike the other container. The largest, 960000, fits the
            // low word, so the high word is passed as 0.
            const uint32_t t = uint32_t(i * 40000);
            VDR_WriteFrame(w, f.data.data(), int(f.data.size()), 0, f.key, t, 0, t, 0);
        }
        VDR_DestroyWriter(w);
        return m_base + ".avi";
    }

    std::string m_base;
    static std::vector<H264TestFrame> s_frames;
};
std::vector<H264TestFrame> FilePlayerTest::s_frames;

TEST_F(FilePlayerTest, PlaysToTheEndAndReportsItOncePerPlay)
{
    // Both kinds of container must behave alike, though their time bases and units differ.
    for (const std::string& path : {WriteContainer(), WriteAvi()}) {
        CPlayerFile player;
        ASSERT_EQ(player.OpenFile(path.c_str()), 0) << path;
        Seen seen;
        player.SetDecCallBack(&seen, &OnPicture);
        player.SetEndCallBack(&seen, &OnEnd);
        ASSERT_EQ(player.Play(), 0);
        player.SetPlayRate(2);
        ASSERT_TRUE(WaitFor([&] { return seen.ends == 1; })) << path;
        EXPECT_EQ(seen.pictures, 25);
        EXPECT_EQ(seen.width, 352);
        int ms = 0;
        player.GetPlayTime(&ms);
        // The time of the last of 25 pictures: 24 * 40 ms.
        EXPECT_EQ(ms, 960);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(seen.ends, 1); // reported once, not every step
        // A second play reports its own end.
        ASSERT_EQ(player.Play(), 0);
        player.SetPlayRate(2);
        ASSERT_TRUE(WaitFor([&] { return seen.ends == 2; })) << path;
        EXPECT_EQ(seen.pictures, 50);
        player.CloseFile();
        // With the file closed there is nothing to play, which is answered with 1.
        EXPECT_EQ(player.Play(), 1);
    }
}

TEST_F(FilePlayerTest, RateAboveTwoPlaysKeyFramesBackToTheStart)
{
    for (const std::string& path : {WriteContainer(), WriteAvi()}) {
        CPlayerFile player;
        ASSERT_EQ(player.OpenFile(path.c_str()), 0);
        Seen seen;
        player.SetDecCallBack(&seen, &OnPicture);
        player.SetEndCallBack(&seen, &OnEnd);
        ASSERT_EQ(player.Play(), 0);
        // Twelve pictures reach 440 ms, past the key frames at 0, 200 and 400 ms, so the backward
        // run has several to show.
        ASSERT_TRUE(WaitFor([&] { return seen.pictures >= 12; })) << path;
        player.SetPlayRate(3);
        // On a loaded machine the forward play may reach its end before the
        // rate changes; the backward run then starts from the end. Either
        // way it ends at the first picture.
        ASSERT_TRUE(WaitFor([&] {
            // A count of ends is not enough, as it may come from the forward run. The last picture
            // must also be the one at time 0.
            std::lock_guard<std::mutex> lock(seen.mutex);
            return seen.ends >= 1 && seen.times.size() >= 3 && seen.times.back() == 0;
        })) << path;
        // Held to the end of the checks, so that the list cannot grow between reading its size and
        // its elements.
        std::lock_guard<std::mutex> lock(seen.mutex);
        ASSERT_GE(seen.times.size(), 3u);
        // The last pictures are key frames going backwards to the first one.
        EXPECT_EQ(seen.times.back(), 0u) << path;
        const uint64_t before = seen.times[seen.times.size() - 2];
        EXPECT_GT(before, 0u) << path;
        EXPECT_EQ(before % 200000, 0u) << path; // a key frame: every fifth frame, 200 ms apart
    }
}

TEST_F(FilePlayerTest, SeekShowsThePictureAtTheNewPlaceEvenWhilePaused)
{
    // Play is not called in this test: each picture comes from a seek or a single step.
    CPlayerFile player;
    ASSERT_EQ(player.OpenFile(WriteContainer().c_str()), 0);
    Seen seen;
    player.SetDecCallBack(&seen, &OnPicture);
    _tagPlayFileInfo info{};
    player.GetFileInfo(&info);
    EXPECT_EQ(info.durationMs, 1000u);                 // last frame at 10,960 ms: 10 s, less the 9 s base
    EXPECT_EQ(player.CaptureBMP("/tmp/none.bmp"), -1); // no picture yet
    EXPECT_EQ(player.SetPlayTime(500), 0);
    EXPECT_EQ(static_cast<CFileAsf*>(player.Reader())->LastSeekTimeMs(), 10500u);
    // Decoding must start at a key frame, so the seek to 500 ms decodes the pictures at 400, 440
    // and 480 ms. The next, at 520, would lie past the target.
    EXPECT_EQ(seen.pictures, 3);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.times.front(), 400000u); // the key frame before 500 ms
    }
    int ms = 0;
    player.GetPlayTime(&ms);
    EXPECT_EQ(ms, 480);
    EXPECT_EQ(player.SetPlayTime(60000), 0); // past the end: the container is still asked
    // The player's 60000 ms plus the recording's start at 10000.
    EXPECT_EQ(static_cast<CFileAsf*>(player.Reader())->LastSeekTimeMs(), 70000u);
    EXPECT_EQ(player.SetPlayTime(400), 0);
    const int before = seen.pictures;
    player.OneByOne();
    // One step gives one picture, before the call returns.
    EXPECT_EQ(seen.pictures, before + 1);
    const std::string bmp = m_base + ".bmp";
    EXPECT_EQ(player.CaptureBMP(bmp.c_str()), 0);
    // 352 * 288 pixels of 3 bytes are 304128, plus 54 bytes of bitmap headers.
    EXPECT_EQ(fs::file_size(bmp), 304182u);
    fs::remove(bmp);
    EXPECT_EQ(player.Flash(), 0);
    player.CloseFile();
    EXPECT_EQ(player.Flash(), -1);
    EXPECT_EQ(player.CaptureBMP(bmp.c_str()), -1);
}

TEST_F(FilePlayerTest, SoundStateAndVolume)
{
    CPlayerFile player;
    ASSERT_EQ(player.OpenFile(WriteContainer().c_str()), 0);
    // Sound is off at first. Stopping it when off, or starting it when on, changes nothing and
    // returns 1 instead of 0.
    EXPECT_EQ(player.StopSound(), 1);
    EXPECT_EQ(player.SetVolume(50), 0);
    EXPECT_EQ(player.PlaySound(), 0);
    EXPECT_EQ(player.PlaySound(), 1);
    EXPECT_TRUE(player.AudioOut().IsOpen());
    player.SetPlayRate(1);
    EXPECT_FALSE(player.AudioOut().IsOpen()); // sound plays at the normal rate only
    // Going back to rate 0 opens the output again without another PlaySound: the wish for sound
    // outlasts the change of rate.
    player.SetPlayRate(0);
    EXPECT_TRUE(player.AudioOut().IsOpen());
    EXPECT_EQ(player.StopSound(), 0);
    EXPECT_FALSE(player.AudioOut().IsOpen());
    CPlayerFile missing;
    // A failed open leaves a player that refuses to play, like one whose file was closed.
    EXPECT_EQ(missing.OpenFile((m_base + ".none").c_str()), 1);
    EXPECT_EQ(missing.Play(), 1);
}

TEST(StreamPlayerVideo, PicturesAppearAndASizeChangeRecreatesTheDisplay)
{
    const auto cif = MakeH264Frames(352, 288, 5, 5);
    const auto d1 = MakeH264Frames(704, 576, 5, 5);
    ASSERT_EQ(cif.size(), 5u);
    CPlayerStream player;
    Seen seen;
    player.SetDecCallBack(&seen, &OnPicture);
    player.OpenStream(4 << 20);
    uint32_t t = 0;
    for (const auto* frames : {&cif, &d1})
        for (const auto& f : *frames) {
            // Key frames carry one type code and the frames between them another; the player is
            // told the type along with the data.
            ASSERT_EQ(player.InputFrameData(f.data.data(), int(f.data.size()), f.key ? 0x63643030 : 0x63643130, t, 0),
                      0);
            t += 40000;
        }
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 10; }));
    auto* renderer = static_cast<CNullRenderer*>(player.Renderer());
    // Five pictures of each size need two displays. The first is released at the change, and the
    // second is still in use, hence one release for two creations.
    EXPECT_EQ(renderer->m_creates, 2);
    EXPECT_EQ(renderer->m_width, 704);
    EXPECT_EQ(renderer->m_releases, 1);
    EXPECT_EQ(seen.height, 576);
    player.CloseStream();
}

TEST(StreamPlayerVideo, BufferedModeWaitsForTheLowMarkOfTheDelayWindow)
{
    const auto frames = MakeH264Frames(352, 288, 3, 25);
    CPlayerStream player;
    Seen seen;
    player.SetDecCallBack(&seen, &OnPicture);
    player.OpenStream(4 << 20);
    // The window runs from 2 s, the low mark, to 20 s, given in milliseconds.
    ASSERT_EQ(player.SetDelayTime(2000, 20000), 0);
    player.SetStreamMode(0);
    // Frames 6 s apart: each gap is longer than 5 s, so once playing they
    // are shown at once.
    auto feed = [&](int i) {
        const uint64_t t = uint64_t(i) * 6000000;
        player.InputFrameData(frames[size_t(i)].data.data(), int(frames[size_t(i)].data.size()),
                              i == 0 ? 0x63643030 : 0x63643130, uint32_t(t), uint32_t(t >> 32));
    };
    feed(0); // the first picture sets the display up at once
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 1; }));
    feed(1); // one frame queued: nothing buffered yet
    // Gives the player time to show the second picture, had it wrongly counted a single queued
    // frame as buffered time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(seen.pictures, 1);
    // The queue now runs from 6 s to 12 s, a span well above 2 s.
    feed(2); // 6 s buffered: above the low mark, both play
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 3; }));
    player.CloseStream();
}

TEST(StreamPlayerVideo, FramesTooShortForAStartCodeReachOnlyTheFrameCallback)
{
    const auto frames = MakeH264Frames(352, 288, 1, 25);
    CPlayerStream player;
    Seen seen;
    std::atomic<int> userFrames{0};
    player.SetDecCallBack(&seen, &OnPicture);
    player.SetUsrDataBack(&userFrames, [](const uint8_t*, int, uint32_t, uint32_t, uint32_t, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
    });
    player.OpenStream(1 << 20);
    // Paused before any data goes in, so both frames are still queued when the single step is
    // made.
    player.Pause(1);
    // Even the short form of a start code takes three bytes, so two cannot hold one.
    const uint8_t tiny[2] = {0x65, 0x88};
    ASSERT_EQ(player.InputFrameData(tiny, 2, 0x63643030, 5000, 0), 0);
    ASSERT_EQ(player.InputFrameData(frames[0].data.data(), int(frames[0].data.size()), 0x63643030, 40000, 0), 0);
    player.OneByOne(); // the short frame is passed over within the same step
    EXPECT_EQ(userFrames, 2);
    EXPECT_EQ(seen.pictures, 1);
    int ms = 0;
    player.GetPlayTime(&ms);
    // The position is that of the picture shown, 40000 us, and not the 5000 us of the frame passed
    // over.
    EXPECT_EQ(ms, 40);
    player.CloseStream();
}

TEST(VideoDecoder, NothingBeforeTheFirstKeyFrame)
{
    const auto frames = MakeH264Frames(352, 288, 3, 25);
    ASSERT_EQ(frames.size(), 3u);
    // Declared before the decoder, which holds a pointer to it and is therefore destroyed first.
    CNullRenderer renderer;
    CVDECHis dec;
    ASSERT_EQ(dec.Open(), 1);
    dec.SetRenderer(&renderer);
    Seen seen;
    dec.SetDecCallBack(&seen, &OnPicture);
    // P frames first: dropped, even though the key frame's headers would let
    // the decoder guess at them.
    EXPECT_EQ(dec.InputFrame(0x63643100, frames[1].data.data(), int(frames[1].data.size()), 0, 0), 0);
    EXPECT_EQ(seen.pictures, 0);
    EXPECT_EQ(renderer.m_displays, 0);
    for (const auto& f : frames)
        dec.InputFrame(f.key ? 0x63643000 : 0x63643100, f.data.data(), int(f.data.size()), 0, 0);
    EXPECT_EQ(seen.pictures, 3);
    // A broken frame ends its decode and the next frame decodes again.
    std::vector<uint8_t> junk(200, 0xAB);
    // A valid start code with nonsense behind it, so the data gets as far as the decoder.
    junk[0] = junk[1] = junk[2] = 0;
    junk[3] = 1;
    EXPECT_EQ(dec.InputFrame(0x63643100, junk.data(), int(junk.size()), 0, 0), 1);
    EXPECT_EQ(dec.InputFrame(0x63643000, frames[0].data.data(), int(frames[0].data.size()), 0, 0), 1);
    // Three pictures from before plus the repeated key frame. The broken frame was accepted with 1
    // but gave no picture.
    EXPECT_EQ(seen.pictures, 4);
}

TEST(StreamPlayerVideo, FlashWithin500MsOfThePictureWaitsForThem)
{
    // The fake clock decides when the 500 ms are over, so the test can stop just short of the
    // limit and then step onto it.
    CFakeClock clock(100000);
    CScopedClock scoped(&clock);
    const auto frames = MakeH264Frames(352, 288, 1, 25);
    CPlayerStream player;
    Seen seen;
    player.SetDecCallBack(&seen, &OnPicture);
    player.OpenStream(1 << 20);
    ASSERT_EQ(player.InputFrameData(frames[0].data.data(), int(frames[0].data.size()), 0x63643030, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 1; }));
    auto* renderer = static_cast<CNullRenderer*>(player.Renderer());
    const int shown = renderer->m_displays;
    clock.Advance(100);
    EXPECT_EQ(player.Flash(), 0); // 100 ms after the picture: pending
    clock.Advance(300);
    // Real time, since the fake clock stands still at 400 ms after the picture: it gives the
    // player the chance to redraw too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(renderer->m_displays, shown);
    clock.Advance(100); // 500 ms after the picture
    ASSERT_TRUE(WaitFor([&] { return renderer->m_displays == shown + 1; }, 60000));
    clock.Advance(1000);
    EXPECT_EQ(player.Flash(), 0); // long after: at once
    // Checked without waiting: this redraw is done inside the call.
    EXPECT_EQ(renderer->m_displays, shown + 2);
    player.CloseStream();
}

} // namespace
