/*
 * Tests the frame pool and both record readers. Each reader test writes a small file to the
 * temporary directory, reads it back, compares every frame with the table it was written from, and
 * then checks seeks and the closed state. The pool test needs no file and uses a plain vector as
 * its frame.
 */
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/records/CAviRecordReader.h"
#include "media/records/CContainerRecordReader.h"
#include "media/records/CRecordFramePool.h"
#include "platform/vidrane/Vidrane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id keeps test runs that go on at once from sharing a file.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("records_" + std::to_string(::getpid()) + "_" + name)).string();
}

struct TestFrame {
    std::vector<uint8_t> bytes;
};
// Capacity reports the vector's size, so the test can read the allocated length straight from
// bytes.size().
struct TestStorage {
    static uint32_t Capacity(const TestFrame& f) { return uint32_t(f.bytes.size()); }
    static void Allocate(TestFrame& f, size_t n) { f.bytes.assign(n, 0); }
};

TEST(RecordFramePool, FramesGrowAreHandedOutOnceAndComeBackInOrder)
{
    using Pool = CRecordFramePool<TestFrame, TestStorage>;
    Pool pool;
    std::vector<TestFrame*> out;
    for (int i = 0; i < Pool::kFrames; ++i) {
        // Only the first request exceeds the 20480 bytes a frame starts with, so that frame alone
        // is allocated anew.
        out.push_back(pool.Take(i == 0 ? 30000 : 100));
        ASSERT_NE(out.back(), nullptr);
    }
    EXPECT_EQ(out[0]->bytes.size(), 30000u + 512) << "a longer frame grows its buffer with room to spare";
    EXPECT_EQ(out[1]->bytes.size(), Pool::kFrameBytes);
    EXPECT_EQ(pool.Take(1), nullptr) << "all frames out";
    // Were null queued like a frame, the next Take would pop it and read its capacity through a
    // null pointer.
    pool.Give(nullptr);
    EXPECT_EQ(pool.Take(1), nullptr);
    // Frame 3 goes back before frame 0, so the two Takes below prove the order of return and not
    // the order in the pool.
    pool.Give(out[3]);
    pool.Give(out[0]);
    EXPECT_EQ(pool.Take(1), out[3]);
    EXPECT_EQ(pool.Take(1), out[0]);
}

struct Written {
    int stream;
    int key;
    uint64_t timeUs;
    int length;
};

// Key video, video, audio, data, key video, video: what the reader gives.
const Written kAvi[] = {{VDR_STREAM_VIDEO, 1, 0, 300},     {VDR_STREAM_VIDEO, 0, 40000, 101},
                        {VDR_STREAM_AUDIO, 0, 40000, 104}, {VDR_STREAM_DATA, 0, 50000, 12},
                        {VDR_STREAM_VIDEO, 1, 80000, 250}, {VDR_STREAM_VIDEO, 0, 120000, 99}};

TEST(AviRecordReader, ChunksKeyFramesBothWaysAndSeeks)
{
    const std::string path = TempPath("read.avi");
    VDR_HANDLE w = VDR_CreateWriter(path.c_str());
    ASSERT_NE(w, nullptr);
    for (const Written& c : kAvi) {
        // Each chunk is filled with the low byte of its length, which differs for every chunk in
        // the table: 300 gives 44, 250 stays 250.
        const std::vector<uint8_t> data(size_t(c.length), uint8_t(c.length));
        ASSERT_EQ(VDR_WriteFrame(w, data.data(), c.length, c.stream, c.key, uint32_t(c.timeUs), 0, 0, 0), c.length);
    }
    ASSERT_EQ(VDR_DestroyWriter(w), 0);

    CAviRecordReader reader;
    EXPECT_FALSE(reader.Open(TempPath("missing.avi").c_str()));
    ASSERT_TRUE(reader.Open(path.c_str()));
    CAviRecordReader::Chunk chunk;
    for (const Written& c : kAvi) {
        ASSERT_EQ(reader.Read(&chunk), c.length);
        EXPECT_EQ(chunk.type, c.stream);
        // The condition groups as (key or audio) ? 1 : 0. Audio is written with key 0 but read
        // back with key 1.
        EXPECT_EQ(chunk.key, c.key || c.stream == VDR_STREAM_AUDIO ? 1 : 0);
        EXPECT_EQ(chunk.timeUs, c.timeUs);
        EXPECT_EQ(chunk.data[0], uint8_t(c.length));
    }
    EXPECT_EQ(reader.Read(&chunk), 0) << "the end";
    // Going back from the end passes the 99-byte video chunk, which is no key frame, and stops at
    // the one at 80000, then at the one at 0.
    EXPECT_EQ(reader.ReadBackwardKeyFrame(&chunk), 250);
    EXPECT_EQ(reader.ReadBackwardKeyFrame(&chunk), 300);
    EXPECT_EQ(reader.ReadBackwardKeyFrame(&chunk), 0) << "the start";
    reader.SeekStart();
    EXPECT_EQ(reader.ReadForwardKeyFrame(&chunk), 300);
    EXPECT_EQ(reader.ReadForwardKeyFrame(&chunk), 250) << "video, audio and data passed";
    EXPECT_EQ(reader.ReadForwardKeyFrame(&chunk), 0);
    // 100000 lies between the key frame at 80000 and the plain frame at 120000, so the seek
    // settles on 80000 and the next read returns that same 250-byte chunk.
    EXPECT_EQ(reader.SeekKeyFrame(100000), 80000u);
    EXPECT_EQ(reader.Read(&chunk), 250);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Read(&chunk), 0) << "a closed reader reads nothing";
    fs::remove(path);
}

TEST(ContainerRecordReader, FramesOfTheAnnouncedStreamsBothWays)
{
    const std::string path = TempPath("read.rec");
    CRecContainerWriter writer;
    // The default stream numbers are what the table below relies on: 1 for video, 2 for audio and
    // 3 for data, which leaves 7 unannounced.
    ASSERT_TRUE(writer.Open(path, RecStreamNumbers{}, {}));
    struct Frame {
        uint16_t stream;
        bool key;
        uint64_t ms;
        uint32_t kind;
    };
    const Frame frames[] = {{1, true, 10000, CContainerRecordReader::kKeyVideo},
                            {2, false, 10010, CContainerRecordReader::kAudio},
                            {7, false, 10020, 99}, // no stream of the file's: passed
                            {3, false, 10030, CContainerRecordReader::kData},
                            {1, false, 10040, CContainerRecordReader::kVideo},
                            {1, true, 10080, CContainerRecordReader::kKeyVideo}};
    for (const Frame& f : frames) {
        // The single byte is the low byte of the time, so 10000 is stored as 16 and 10010 as 26.
        const uint8_t byte = uint8_t(f.ms);
        ASSERT_TRUE(writer.WriteFrame(f.stream, f.key, f.ms, &byte, 1));
    }
    ASSERT_TRUE(writer.Close());

    CContainerRecordReader reader;
    EXPECT_FALSE(reader.Open(TempPath("missing.rec").c_str()));
    ASSERT_TRUE(reader.Open(path.c_str()));
    // The loop below still begins with this same frame, which shows that finding its time did not
    // move the reader.
    EXPECT_EQ(reader.FirstFrameMs(), 10000u);
    EXPECT_EQ(reader.Info().videoStream, 1u);
    CContainerRecordReader::Frame got;
    for (const Frame& f : frames) {
        // 99 is no Kind but a mark for the frame that Next must pass, so the read after the audio
        // frame has to give the one at 10030.
        if (f.kind == 99)
            continue;
        ASSERT_TRUE(reader.Next(CContainerRecordReader::Direction::Forward, &got));
        EXPECT_EQ(got.timeMs, f.ms);
        EXPECT_EQ(got.kind, f.kind);
        ASSERT_EQ(got.length, 1u);
        EXPECT_EQ(got.data[0], uint8_t(f.ms));
    }
    EXPECT_FALSE(reader.Next(CContainerRecordReader::Direction::Forward, &got));
    // 10079 is one millisecond short of the key frame at 10080, and the video frame at 10040 is no
    // key frame, so the seek goes back to 10000.
    reader.Seek(0, 10079);
    ASSERT_TRUE(reader.Next(CContainerRecordReader::Direction::Forward, &got));
    EXPECT_EQ(got.timeMs, 10000u) << "the key frame at or before the time";
    reader.Close();
    EXPECT_FALSE(reader.Next(CContainerRecordReader::Direction::Forward, &got));
    fs::remove(path);
}

} // namespace
