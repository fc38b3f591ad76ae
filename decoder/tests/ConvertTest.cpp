// Conversion to AVI, read back by FFmpeg.
#include "decoder/src/CConvertJob.h"
#include "decoder/testrec/TestRecording.h"
#include "decoder/tests/AvProbe.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qc_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Collects what a job reports, for a test that waits on its own thread. The lock guards codes
// against a callback on another thread.
struct Progress {
    std::mutex lock;
    std::condition_variable cv;
    // Code and value in order of arrival. Code 0 reports progress; code 1 is the end, with 0 for
    // success and -1 for a failed write.
    std::vector<std::pair<int, intptr_t>> codes;
    // Holds up each callback by this many milliseconds. It is read without the lock, so set it
    // only while no job runs.
    int delayMs = 0;

    static void Callback(int code, intptr_t value, void* user)
    {
        auto* p = static_cast<Progress*>(user);
        {
            std::lock_guard<std::mutex> guard(p->lock);
            p->codes.emplace_back(code, value);
        }
        p->cv.notify_all();
        // The sleep comes after the lock is released and the waiters are woken, so a test can act
        // on a code while the job is still held up in its callback.
        if (p->delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(p->delayMs));
    }
    // Searches the whole list, so a code that came before the call counts too. Gives false after
    // 60 seconds, so a job that hangs fails the test instead of blocking it.
    bool WaitFor(int code)
    {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::seconds(60), [&] {
            for (const auto& c : codes)
                if (c.first == code)
                    return true;
            return false;
        });
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (const auto& c : codes)
            n += c.first == code;
        return n;
    }
};

// The recordings are made once for all tests of the suite, which only read them: two channels of 2
// s, the second starting 200 ms later, and one recording of 10 s.
class ConvertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestRecordingOptions o;
        o.frames = 50;
        o.gop = 25;
        ASSERT_TRUE(WriteTestRecording(Rec("ch1.264"), o));
        o.firstMs = 10200; // a later channel
        ASSERT_TRUE(WriteTestRecording(Rec("ch2.264"), o));
        o.firstMs = 10000;
        o.frames = 250;
        ASSERT_TRUE(WriteTestRecording(Rec("long.264"), o));
    }
    static void TearDownTestSuite()
    {
        for (const char* n : {"ch1.264", "ch2.264", "long.264"})
            fs::remove(Rec(n));
    }
    static std::string Rec(const std::string& name) { return TempPath(name); }
};

} // namespace

TEST(ConvertNames, RateDigitAndGrid)
{
    // The rate is the character at index 20 of a 26-character name, read as a base-36 digit: F is
    // 15 and Z is 35. The folder is ignored. A wrong length, a missing dash or a small h gives 0.
    struct Case {
        const char* name;
        int rate;
    } cases[] = {{"ch1.264", 0},
                 {"/x/H20240101-1200000001F0.264", 15},
                 {"H20240101-12000000019.264", 0}, // 25 characters
                 {"H20240101X1200000001F0.264", 0},
                 {"H20240101-120000000190.264", 9},
                 {"h20240101-1200000001F0.264", 0},
                 {"H20240101-1200000001Z0.264", 35}};
    for (const Case& c : cases)
        EXPECT_EQ(RateFromFileName(c.name), c.rate) << c.name;
    // Columns grow before rows, and the grid stops at 3 x 3: ten files still get nine cells.
    struct Grid {
        int count, columns, rows;
    } grids[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 3, 2}, {6, 3, 2}, {7, 3, 3}, {10, 3, 3}};
    for (const Grid& g : grids) {
        int columns = 0, rows = 0;
        CMosaicSource::Grid(g.count, &columns, &rows);
        EXPECT_EQ(columns, g.columns) << g.count;
        EXPECT_EQ(rows, g.rows) << g.count;
    }
}

TEST_F(ConvertTest, OneFileRawKeepsTheFramesAndFlagsKeyFrames)
{
    CConvertJob job;
    ASSERT_EQ(job.Open({Rec("ch1.264")}, false, 0), 0);
    _tagConvertFileInfo info;
    job.GetFileInfo(&info);
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 288);
    EXPECT_EQ(info.info.seconds, 2);
    EXPECT_EQ(info.info.start.wYear, 2024);
    Progress progress;
    job.SetCallBack(&progress, &Progress::Callback);
    const std::string avi = TempPath("raw.avi");
    ASSERT_EQ(job.Start(0, info.info.seconds * 1000, avi.c_str()), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    // The end code alone does not free the job. Until Stop is called, another Start is refused
    // with 1.
    EXPECT_EQ(job.Start(0, 2000, avi.c_str()), 1); // held until Stop
    EXPECT_EQ(job.Stop(), 0);
    EXPECT_EQ(progress.codes.front(), (std::pair<int, intptr_t>{0, 0}));
    EXPECT_EQ(progress.Count(0), 3); // pictures 1, 21 and 41
    EXPECT_EQ(progress.codes.back(), (std::pair<int, intptr_t>{1, 0}));

    const AvProbe probe = ProbeMedia(avi);
    ASSERT_TRUE(probe.opened);
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0].codec, "h264");
    EXPECT_EQ(probe.streams[0].packets, 50);
    EXPECT_EQ(probe.streams[0].width, 352);
    EXPECT_NEAR(probe.streams[0].fps, 25.0, 0.01); // no rate digit in the name: 25 fps
    // 50 frames with a key frame every 25: numbers 0 and 25.
    EXPECT_EQ(probe.streams[0].keyPackets, 2);
    EXPECT_TRUE(probe.videoKeys[0]);
    EXPECT_TRUE(probe.videoKeys[25]);
    EXPECT_EQ(probe.streams[1].codec, "pcm_s16le");
    // Two seconds of 16-bit sound at 8000 Hz are 32000 bytes, or 100 frames of 320. The bound lets
    // up to six frames be missing at the ends, but the next check wants whole frames.
    EXPECT_GT(probe.streams[1].bytes, 30000);
    EXPECT_EQ(probe.streams[1].bytes % 320, 0);
    const AvPicture picture = DecodeLastPicture(avi);
    EXPECT_EQ(picture.pictures, 50);
    fs::remove(avi);
}

TEST_F(ConvertTest, SeveralChannelsWithoutReEncodingAreRefused)
{
    CConvertJob job;
    EXPECT_EQ(job.Open({Rec("ch1.264"), Rec("ch2.264")}, false, 0), 1);
    CConvertJob audio;
    // The last argument picks the file whose sound is used, counted from 0, so 1 is out of range
    // for a single file.
    EXPECT_EQ(audio.Open({Rec("ch1.264")}, false, 1), 1);
    CConvertJob missing;
    EXPECT_EQ(missing.Open({Rec("nothing.264")}, false, 0), 1);
}

TEST_F(ConvertTest, ThreeChannelsReEncodedToATwoByTwoGridWithABlackCell)
{
    CConvertJob job;
    // Three files fill a grid of 2 x 2 cells of 352 x 288, hence 704 x 576, with the sound of the
    // second file.
    ASSERT_EQ(job.Open({Rec("ch1.264"), Rec("ch2.264"), Rec("ch1.264")}, true, 1), 0);
    _tagConvertFileInfo info;
    job.GetFileInfo(&info);
    EXPECT_EQ(info.width, 704);
    EXPECT_EQ(info.height, 576);
    Progress progress;
    job.SetCallBack(&progress, &Progress::Callback);
    const std::string avi = TempPath("mosaic.avi");
    ASSERT_EQ(job.Start(0, info.info.seconds * 1000, avi.c_str()), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    job.Stop();
    EXPECT_EQ(progress.codes.back(), (std::pair<int, intptr_t>{1, 0}));
    const AvProbe probe = ProbeMedia(avi);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.streams[0].codec, "mpeg4");
    EXPECT_EQ(probe.streams[0].width, 704);
    EXPECT_EQ(probe.streams[0].height, 576);
    EXPECT_GE(probe.streams[0].packets, 45);
    EXPECT_GE(probe.streams[0].keyPackets, 1);
    EXPECT_TRUE(probe.videoKeys[0]);
    const AvPicture picture = DecodeLastPicture(avi);
    ASSERT_EQ(picture.width, 704);
    // The fourth cell (bottom right) is black: Y 16, U and V 128.
    auto mean = [](const std::vector<uint8_t>& plane, int stride, int x0, int y0, int w, int h) {
        long sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                sum += plane[size_t(y) * size_t(stride) + size_t(x)];
        return double(sum) / (w * h);
    };
    // The rectangle keeps 8 pixels off the neighbouring cells, because lossy coding blurs the
    // edges. The U and V planes have half the size, so their offsets are halved.
    EXPECT_NEAR(mean(picture.y, 704, 352 + 8, 288 + 8, 330, 270), 16, 2);
    EXPECT_NEAR(mean(picture.u, 352, 176 + 4, 144 + 4, 160, 130), 128, 2);
    EXPECT_NEAR(mean(picture.v, 352, 176 + 4, 144 + 4, 160, 130), 128, 2);
    // The first cell shows a picture, not black.
    EXPECT_GT(mean(picture.y, 704, 8, 8, 330, 270), 30);
    fs::remove(avi);
}

TEST_F(ConvertTest, EndTimeBeforeTheDurationStopsEarly)
{
    CConvertJob job;
    ASSERT_EQ(job.Open({Rec("long.264")}, false, 0), 0);
    Progress progress;
    job.SetCallBack(&progress, &Progress::Callback);
    const std::string avi = TempPath("part.avi");
    ASSERT_EQ(job.Start(0, 4000, avi.c_str()), 0); // duration 10 s
    ASSERT_TRUE(progress.WaitFor(1));
    job.Stop();
    const AvProbe probe = ProbeMedia(avi);
    // Frames up to 4.5 s after the first one.
    EXPECT_NEAR(probe.streams[0].packets, 112, 2);
    fs::remove(avi);
}

TEST_F(ConvertTest, StopLeavesAReadableFileAndNoEndCode)
{
    CConvertJob job;
    ASSERT_EQ(job.Open({Rec("long.264")}, false, 0), 0);
    Progress progress;
    // Reports come every 20 pictures, so 250 pictures give 13 of them and about half a second of
    // delay. That leaves time for Stop to arrive in the middle of the run.
    progress.delayMs = 40;
    job.SetCallBack(&progress, &Progress::Callback);
    const std::string avi = TempPath("stopped.avi");
    ASSERT_EQ(job.Start(0, 10000, avi.c_str()), 0);
    ASSERT_TRUE(progress.WaitFor(0));
    EXPECT_EQ(job.Stop(), 0);
    // A run ended by Stop sends no end code; the caller already knows. It also matters below:
    // codes is not cleared, so the later wait for code 1 can only be met by the second run.
    EXPECT_EQ(progress.Count(1), 0);
    const AvProbe probe = ProbeMedia(avi);
    ASSERT_TRUE(probe.opened);
    EXPECT_GT(probe.streams[0].packets, 0);
    EXPECT_LT(probe.streams[0].packets, 250);
    EXPECT_EQ(job.Stop(), 0); // nothing runs
    // Started again after the stop, with a new file.
    const std::string again = TempPath("again.avi");
    progress.delayMs = 0;
    ASSERT_EQ(job.Start(0, 10000, again.c_str()), 0);
    ASSERT_TRUE(progress.WaitFor(1));
    job.Stop();
    // All 250 frames show that the second run began at the start, not where the first one stopped.
    EXPECT_EQ(ProbeMedia(again).streams[0].packets, 250);
    fs::remove(avi);
    fs::remove(again);
}

TEST_F(ConvertTest, FileSizeLimitMidRunEndsWithMinusOne)
{
    CConvertJob job;
    ASSERT_EQ(job.Open({Rec("long.264")}, false, 0), 0);
    Progress progress;
    job.SetCallBack(&progress, &Progress::Callback);
    const std::string avi = TempPath("limit.avi");
    {
        // Ten seconds of sound alone take 160000 bytes, so the limit is sure to be hit during the
        // run, well after Start has opened the file.
        CFileSizeLimit limit(60000);
        ASSERT_EQ(job.Start(0, 10000, avi.c_str()), 0);
        ASSERT_TRUE(progress.WaitFor(1));
        job.Stop();
    }
    EXPECT_EQ(progress.codes.back(), (std::pair<int, intptr_t>{1, -1}));
    fs::remove(avi);
    // Stop has already freed the job, so this 1 comes from the output that cannot be opened and
    // not from a run still held.
    EXPECT_EQ(job.Start(0, 10000, "/nonexistent/folder/x.avi"), 1);
}
