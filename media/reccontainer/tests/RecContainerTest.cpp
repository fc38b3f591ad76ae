/*
 * Checks the record container from both ends: files made by CRecContainerWriter are compared byte
 * for byte, read back through CRecContainerReader, or damaged on purpose and then opened. Most
 * file tests start from WriteSample, whose 75 frames have sizes, times and key positions that the
 * expected values are worked out from. Damage is done by loading a finished file, changing bytes
 * at offsets from RecContainerFormat.h and storing the result under another name. The RecHeadData
 * tests need no file and work on byte vectors alone.
 */
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "media/reccontainer/RecHeadData.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace RecContainer;
namespace fs = std::filesystem;

namespace {

// Gives each test a directory of its own, made before the test and removed with its contents
// afterwards.
class RecContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's files.
        m_dir = fs::temp_directory_path() / ("reccontainer_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    static std::vector<uint8_t> Load(const std::string& path)
    {
        // A file that cannot be opened gives an empty vector, so a missing file shows up as a size
        // or content mismatch in the caller.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Store(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // reader that opens the path next sees all the bytes.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // One second of video at 25 frames/s with a key frame every 10 frames,
    // and an audio frame every 20 ms, from container time 10,000 ms.
    // Optionally synced at the close and handed to the write-back every
    // writeBackBytes.
    void WriteSample(const std::string& path, const std::vector<uint8_t>& head = {}, bool sync = false,
                     uint64_t writeBackBytes = 0)
    {
        // An ASSERT that fails in here leaves only this helper; the calling test goes on.
        CRecContainerWriter w;
        w.SetSyncOnClose(sync);
        w.SetWriteBackBytes(writeBackBytes);
        ASSERT_TRUE(w.Open(path, {}, head));
        for (int i = 0; i < 25; ++i) {
            // Length and fill value both follow i (100 to 124 bytes of value 0 to 24), so a
            // swapped or shortened frame is noticed on reading.
            std::vector<uint8_t> v(100 + i, static_cast<uint8_t>(i));
            ASSERT_TRUE(w.WriteFrame(1, i % 10 == 0, kTimeBaseMs + i * 40, v.data(), static_cast<uint32_t>(v.size())));
            // The audio frames share the video frame's time and follow it by 20 ms. The last one,
            // and so the last frame of the file, is at 10,000 + 24 * 40 + 20 = 10,980 ms.
            for (int a = 0; a < 2; ++a) {
                std::vector<uint8_t> s(104, static_cast<uint8_t>(0x80 + i));
                ASSERT_TRUE(w.WriteFrame(2, false, kTimeBaseMs + i * 40 + a * 20, s.data(), 104));
            }
        }
        ASSERT_TRUE(w.Close());
    }

    fs::path m_dir;
};

// The sizes of the files the sync was called for, at the call.
std::vector<off_t> g_syncedSizes;

// Stands in for fsync through SetSyncFunction, which takes a plain function pointer; that is why
// the sizes go to a global. It still syncs and returns fsync's result, so Close sees a real
// outcome. A failed fstat is recorded as -1, which matches no file size.
int RecordingSync(int fd)
{
    struct stat st {};
    g_syncedSizes.push_back(fstat(fd, &st) == 0 ? st.st_size : -1);
    return fsync(fd);
}

std::string Hex(const std::vector<uint8_t>& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Pins the layout itself: a change made to writer and reader alike would pass the round trip tests
// but fail here.
TEST_F(RecContainerTest, OneFrameFileMatchesGoldenBytes)
{
    CRecContainerWriter w;
    ASSERT_TRUE(w.Open(Path("g.rec"), {}, {}));
    const uint8_t frame[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(w.WriteFrame(1, true, 10040, frame, 3));
    ASSERT_TRUE(w.Close());
    const auto bytes = Load(Path("g.rec"));
    // File header, information record, frame header, 3 frame bytes, index header and one index
    // entry: 275 bytes. The frame record starts at 32 + 184 = 216 (0xd8) and the index at 216 + 27
    // = 243 (0xf3).
    ASSERT_EQ(bytes.size(), 32u + 184 + 24 + 3 + 8 + 24);
    // File header: magic, version 1, 32, info at 32, index at 243, 1 entry.
    EXPECT_EQ(Hex({bytes.begin(), bytes.begin() + 32}), "5a55515245433031"
                                                        "0100"
                                                        "2000"
                                                        "20000000"
                                                        "f300000000000000"
                                                        "01000000"
                                                        "00000000");
    // Information record: 1 frame, first and last time 10,040 ms, duration
    // 0:00:10, streams 1, 2, 3, head at 216 of length 0.
    const std::vector<uint8_t> info(bytes.begin() + 32, bytes.begin() + 216);
    // 10,040 is 0x2738, so its little-endian bytes begin 38 27.
    EXPECT_EQ(Hex({info.begin(), info.begin() + 20}), "01000000"
                                                      "3827000000000000"
                                                      "3827000000000000");
    // Bytes 96 to 123: hours, minutes, seconds, four zero bytes that have no named field, then the
    // three stream numbers.
    EXPECT_EQ(Hex({info.begin() + 96, info.begin() + 124}), "00000000"
                                                            "00000000"
                                                            "0a000000"
                                                            "00000000"
                                                            "01000000"
                                                            "02000000"
                                                            "03000000");
    // Without head data the offset still names the place where it would start, which is also where
    // the first frame record begins.
    EXPECT_EQ(Hex({info.begin() + 176, info.end()}), "d8000000"
                                                     "00000000");
    // Frame record and index.
    EXPECT_EQ(Hex({bytes.begin() + 216, bytes.begin() + 243}), "5a524652"
                                                               "0100"
                                                               "0100"
                                                               "3827000000000000"
                                                               "03000000"
                                                               "595a5a5a"
                                                               "aabbcc");
    // The entry repeats the frame's time, length, stream and flags, and its offset points at the
    // record's header, not at the frame bytes.
    EXPECT_EQ(Hex({bytes.begin() + 243, bytes.end()}), "5a524958"
                                                       "01000000"
                                                       "d800000000000000"
                                                       "3827000000000000"
                                                       "03000000"
                                                       "0100"
                                                       "0100");
}

TEST_F(RecContainerTest, RoundTripKeepsEveryFrameInOrder)
{
    WriteSample(Path("a.rec"));
    CRecContainerReader r;
    ASSERT_TRUE(r.Open(Path("a.rec")));
    EXPECT_TRUE(r.WasIndexed());
    // 25 video frames and 50 audio frames.
    ASSERT_EQ(r.FrameCount(), 75u);
    RecFrame f;
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(r.ReadFrame(&f));
        EXPECT_EQ(f.stream, 1);
        EXPECT_EQ(f.key, i % 10 == 0);
        EXPECT_EQ(f.timeMs, kTimeBaseMs + i * 40u);
        ASSERT_EQ(f.length, 100u + i);
        // The last byte is compared because it also shows that the data reaches to the frame's
        // full length.
        EXPECT_EQ(f.data[f.length - 1], i);
        for (int a = 0; a < 2; ++a) {
            ASSERT_TRUE(r.ReadFrame(&f));
            EXPECT_EQ(f.stream, 2);
            EXPECT_EQ(f.length, 104u);
        }
    }
    EXPECT_FALSE(r.ReadFrame(&f));
    EXPECT_EQ(Get32(r.InfoRecord() + kInfoSeconds), 10u); // last frame at 10,960 ms
}

// The write-back along the way and the sync at the close change no byte,
// and the sync comes once, when the whole file (its index too) is written.
TEST_F(RecContainerTest, WriteBackAndSyncLeaveTheBytesAsTheyAre)
{
    WriteSample(Path("plain.rec"));
    // The setting is process-wide, so the function before it is kept and put back below; otherwise
    // later tests would sync through RecordingSync too.
    const CRecContainerWriter::SyncFunction before = CRecContainerWriter::SetSyncFunction(&RecordingSync);
    g_syncedSizes.clear();
    // No write-back at all, the smallest step, and a step that the file of 11,824 bytes passes
    // several times.
    for (uint64_t every : {0u, 1u, 1000u}) {
        SCOPED_TRACE(every);
        WriteSample(Path("synced.rec"), {}, true, every);
        EXPECT_EQ(Load(Path("synced.rec")), Load(Path("plain.rec")));
    }
    // Written while RecordingSync is still in place: a sync without SetSyncOnClose would add a
    // fourth size to the list.
    WriteSample(Path("unsynced.rec"), {}, false, 1000);
    CRecContainerWriter::SetSyncFunction(before);
    const off_t size = static_cast<off_t>(fs::file_size(Path("plain.rec")));
    // Three synced closes give three entries. Each must be the full size: a sync before the index
    // was written would have recorded a smaller file.
    EXPECT_EQ(g_syncedSizes, std::vector<off_t>(3, size));
}

TEST_F(RecContainerTest, SeekAndBackwardReadsFollowKeyFrames)
{
    WriteSample(Path("a.rec"));
    CRecContainerReader r;
    ASSERT_TRUE(r.Open(Path("a.rec")));
    RecFrame f;
    // The sample's key frames are at 10,000, 10,400 and 10,800 ms, and a seek goes to the last one
    // at or before the time asked for: 10,399 gives 10,000 but 10,400 gives itself. Times before
    // the first or after the last frame end at the first or last key frame. Stream 2 has no key
    // frames, and reading then starts at 10,000 ms.
    struct Case {
        uint16_t stream;
        uint64_t timeMs;
        uint64_t expectMs;
    } cases[] = {{0, 0, 10000},     {1, 10399, 10000}, {1, 10400, 10400},
                 {0, 10799, 10400}, {1, 99999, 10800}, {2, 10800, 10000}};
    for (const Case& c : cases) {
        r.Seek(c.stream, c.timeMs);
        ASSERT_TRUE(r.ReadFrame(&f));
        EXPECT_EQ(f.timeMs, c.expectMs) << c.stream << " " << c.timeMs;
    }
    // From the end backwards: key frames at 10,800, 10,400, 10,000, then none.
    r.Seek(1, 99999);
    // The seek alone stops at the key frame at 10,800 ms; reading on until nothing is left puts
    // the position at the end of the file.
    while (r.ReadFrame(&f)) {
    }
    std::vector<uint64_t> back;
    while (r.BackwardKeyFrame(&f)) {
        EXPECT_TRUE(f.key);
        back.push_back(f.timeMs);
    }
    EXPECT_EQ(back, (std::vector<uint64_t>{10800, 10400, 10000}));
    // The forward read goes on after the key frame read last.
    ASSERT_TRUE(r.ReadFrame(&f));
    EXPECT_EQ(f.timeMs, 10000u);
    // The key frame and the first audio frame are both at 10,000 ms, so only the stream number
    // shows that the reader moved on to the next record.
    EXPECT_EQ(f.stream, 2);
}

TEST_F(RecContainerTest, UnfinishedFileIsReadUpToItsTornEnd)
{
    WriteSample(Path("a.rec"));
    auto bytes = Load(Path("a.rec"));
    // Without the index pointer and the tail of the last frames, as a writer
    // that died mid-frame leaves it.
    std::fill(bytes.begin() + kHdrIndexOffset, bytes.begin() + kHdrIndexOffset + 12, 0);
    // The hours, minutes and seconds are cleared too, so the 10 seconds expected below can only
    // come from the reader's own scan. The stored frame count stays at 75, so the 74 has to be
    // worked out as well.
    std::fill(bytes.begin() + 32 + kInfoHours, bytes.begin() + 32 + kInfoHours + 12, 0);
    // The index takes 8 + 75 * 24 bytes. The other 74 come off the last audio record of 24 + 104
    // bytes, which keeps its whole header but only 30 bytes of its frame. The scan therefore meets
    // a valid header that promises more bytes than the file has.
    bytes.erase(bytes.end() - (75 * 24 + 8 + 24 + 50), bytes.end()); // index gone, last record torn
    Store(Path("cut.rec"), bytes);

    CRecContainerReader r;
    ASSERT_TRUE(r.Open(Path("cut.rec")));
    EXPECT_FALSE(r.WasIndexed());
    EXPECT_EQ(r.FrameCount(), 74u);
    EXPECT_EQ(Get32(r.InfoRecord() + kInfoFrameCount), 74u);
    // The last whole frame is now the audio frame at 10,960 ms.
    EXPECT_EQ(Get32(r.InfoRecord() + kInfoSeconds), 10u);
}

TEST_F(RecContainerTest, DamagedFilesAreRefusedOrReadWithinTheirBytes)
{
    // The head is 116 bytes long here, so the first frame record starts at 216 + 116 = 332.
    WriteSample(Path("a.rec"), BuildHeadData({}));
    const auto good = Load(Path("a.rec"));
    // The bytes overwrite the good file from offset on; opens and frames are what Open and
    // FrameCount must then give. Damage to the header, the information record or the head's place
    // refuses the file; the head length 0x1001 is 4097, one more than allowed. Damage to the index
    // fields costs no frame, as the scan finds all 75. In the last case the index is intact, so
    // the count stays at 75 although the first record is no longer readable.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool opens;
        size_t frames;
    } cases[] = {
        {"foreign magic", 0, {'R', 'I', 'F', 'F'}, false, 0},
        {"unknown version", 8, {2, 0}, false, 0},
        {"head longer than allowed", 32 + kInfoHeadLength, {0x01, 0x10, 0, 0}, false, 0},
        {"head beyond the file", 32 + kInfoHeadOffset, {0xff, 0xff, 0xff, 0x0f}, false, 0},
        {"info beyond the file", 12, {0xff, 0xff, 0xff, 0x7f}, false, 0},
        {"index count past the file", 24, {0xff, 0xff, 0xff, 0xff}, true, 75},
        {"index offset past the file", 16, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, true, 75},
        {"first record length huge", 216 + 116 + 16, {0xff, 0xff, 0xff, 0xff}, true, 75},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
        Store(Path("bad.rec"), bytes);
        CRecContainerReader r;
        EXPECT_EQ(r.Open(Path("bad.rec")), c.opens) << c.what;
        EXPECT_EQ(r.FrameCount(), c.frames) << c.what;
        RecFrame f;
        size_t read = 0;
        // The loop ends at the first false, which may also be a damaged record with good ones
        // behind it. That is why the number read is only held to an upper limit.
        while (r.ReadFrame(&f))
            ++read;
        // A record that no longer matches its index entry is not handed out.
        EXPECT_LE(read, c.frames) << c.what;
    }
    // A record whose header was damaged after the index was written.
    {
        auto bytes = good;
        // The first frame's length goes from 100 to 255, while its check field and its index entry
        // still stand for 100.
        bytes[216 + 116 + 16] = 0xff;
        Store(Path("bad.rec"), bytes);
        CRecContainerReader r;
        ASSERT_TRUE(r.Open(Path("bad.rec")));
        RecFrame f;
        // False here means this one record was refused, not that the file has ended.
        EXPECT_FALSE(r.ReadFrame(&f));
        EXPECT_TRUE(r.ReadFrame(&f)); // the reader moves on
    }
    // An index entry whose offset and length add up past 2^64: the index
    // is refused and every frame found by the scan.
    {
        auto bytes = good;
        const uint64_t indexOffset = Get64(&good[kHdrIndexOffset]);
        // The offset becomes 2^64 - 16. With the 24-byte header and the 100 frame bytes the end
        // would wrap round to 108, which lies inside the file, so a plain comparison of the sum
        // with the file size would accept it.
        Put64(&bytes[indexOffset + kIndexHeaderBytes + kIdxOffset], ~uint64_t{0} - 15);
        Store(Path("bad.rec"), bytes);
        CRecContainerReader r;
        ASSERT_TRUE(r.Open(Path("bad.rec")));
        EXPECT_FALSE(r.WasIndexed());
        RecFrame f;
        size_t read = 0;
        while (r.ReadFrame(&f))
            ++read;
        EXPECT_EQ(read, 75u);
    }
    CRecContainerReader missing;
    EXPECT_FALSE(missing.Open(Path("none.rec")));
}

TEST_F(RecContainerTest, WriterRefusesWhatItCannotStore)
{
    CRecContainerWriter w;
    EXPECT_FALSE(w.Open(Path("h.rec"), {}, std::vector<uint8_t>(kMaxHeadBytes + 1)));
    EXPECT_FALSE(w.Open((m_dir / "no/such/dir/x.rec").string(), {}, {}));
    // Both opens failed, so there is no open file to write to.
    EXPECT_FALSE(w.WriteFrame(1, true, 0, "x", 1));
    ASSERT_TRUE(w.Open(Path("w.rec"), {}, {}));
    EXPECT_FALSE(w.WriteFrame(0, true, 0, "x", 1));
    // One byte over the limit of 4 MiB.
    std::vector<uint8_t> big(kMaxFrameBytes + 1);
    EXPECT_FALSE(w.WriteFrame(1, true, 0, big.data(), static_cast<uint32_t>(big.size())));
    // The two refused frames are no write failures: nothing of them reached the file, and Close
    // still succeeds.
    EXPECT_TRUE(w.Close());
    // A full disk: the write that does not fit fails, and Close says so.
    {
        CRecContainerWriter full;
        ASSERT_TRUE(full.Open(Path("full.rec"), {}, {}));
        // Set only after Open, so that the header is written without the limit; the 300 KiB frame
        // then cannot fit in 64 KiB.
        CFileSizeLimit limit(64 * 1024);
        std::vector<uint8_t> frame(300 * 1024);
        EXPECT_FALSE(full.WriteFrame(1, true, 0, frame.data(), static_cast<uint32_t>(frame.size())));
        // After a failed write even a frame of one byte is refused, and Close reports the failure
        // once more.
        EXPECT_FALSE(full.WriteFrame(1, true, 0, frame.data(), 1));
        EXPECT_FALSE(full.Close());
    }
}

TEST(RecHeadData, LayoutRoundTripsAndShortHeadsLeaveFieldsOut)
{
    RecHeadData head;
    head.start = {2024, 5, 6, 7, 8, 9};
    head.terminal[0] = 'T';
    head.terminal[90] = 1; // maker tag
    head.hasIoNames = true;
    head.ioNames[0] = 'I';
    head.scrambled = true;
    ScrambleKey key{};
    // The key bytes all differ over the sample, and from byte 7 on the sums pass 255 (207 + 52),
    // so the wrapping is tested too.
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 3);
    std::array<uint8_t, 32> expected{};
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(200 + i);
    head.check = MakeScrambleCheck(16, expected, key);
    head.hasExtra = true;
    head.extra[31] = 0x5e;
    const auto bytes = BuildHeadData(head);
    ASSERT_EQ(bytes.size(), 116u + 180 + 68 + 32);
    EXPECT_EQ(bytes[1], 24);
    EXPECT_EQ(bytes[98], 1);
    // All three block flags: 1 + 2 + 4.
    EXPECT_EQ(bytes[108], 7);
    EXPECT_EQ(bytes[116], 'I');
    // The check block follows the IO names at 116 + 180 = 296, and its first byte is the low byte
    // of the count.
    EXPECT_EQ(bytes[296], 16);

    RecHeadData back;
    ASSERT_TRUE(ParseHeadData(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.start.year, 2024);
    EXPECT_EQ(back.start.second, 9);
    EXPECT_TRUE(back.MakerTag());
    EXPECT_TRUE(back.hasIoNames && back.scrambled && back.hasExtra);
    EXPECT_EQ(back.extra[31], 0x5e);
    EXPECT_TRUE(KeyMatches(back.check, key));
    ScrambleKey other = key;
    // Key byte 5 goes from 38 to 39, so sample byte 5 comes back as 204 instead of 205. A single
    // wrong byte is enough for a mismatch.
    other[5] ^= 1;
    EXPECT_FALSE(KeyMatches(back.check, other));

    // Lengths at the block borders and just below them: 108 for the start, 116 for the flags, 296
    // for the IO names and 364 for the check block. The flag byte announces all blocks each time,
    // yet a cut head still parses as true.
    struct Case {
        size_t length;
        bool start, flags, io, scrambled;
    } cases[] = {{107, false, false, false, false}, {115, true, false, false, false}, {116, true, true, false, false},
                 {296, true, true, true, false},    {363, true, true, true, false},   {364, true, true, true, true}};
    for (const Case& c : cases) {
        RecHeadData h;
        EXPECT_TRUE(ParseHeadData(bytes.data(), c.length, &h));
        EXPECT_EQ(h.hasStart, c.start) << c.length;
        EXPECT_EQ(h.hasFlags, c.flags) << c.length;
        EXPECT_EQ(h.hasIoNames, c.io) << c.length;
        EXPECT_EQ(h.scrambled, c.scrambled) << c.length;
    }
    // More than 32 scrambled bytes is a damaged head.
    auto bad = bytes;
    // One more than the 32 bytes a frame may have scrambled.
    bad[296] = 33;
    RecHeadData h;
    EXPECT_FALSE(ParseHeadData(bad.data(), bad.size(), &h));
    EXPECT_FALSE(h.scrambled);
}

TEST(RecHeadData, ScramblingCoversAtMostTheCountedBytes)
{
    ScrambleKey key{};
    // With a key of ones over a frame of zeros, each scrambled byte becomes 1, so counting the
    // ones counts the bytes touched.
    key.fill(1);
    std::vector<uint8_t> frame(40, 0);
    ScrambleFrame(frame.data(), frame.size(), 40, key); // capped at 32
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 1), 32);
    DescrambleFrame(frame.data(), frame.size(), 40, key);
    // The last 8 bytes must have stayed untouched both times; a descramble that went past 32 would
    // have left 255 there.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 40);
    std::vector<uint8_t> tiny(3, 0);
    // Here the frame's own length is the smallest of the three limits, and the write must stop
    // after 3 bytes.
    ScrambleFrame(tiny.data(), tiny.size(), 32, key);
    EXPECT_EQ(tiny, (std::vector<uint8_t>{1, 1, 1}));
}

} // namespace
