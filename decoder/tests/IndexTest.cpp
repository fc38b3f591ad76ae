// Index files: building from a record file and reading back.
#include "decoder/src/CIndexFile.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The same name gives the same path for the whole process, so a test can build a path again
// instead of passing it on.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qi_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Collects what a builder or reader reports. The callback fills it while the test waits, so the
// lock guards the lists. endCode is 1 for a builder and 2 for a reader; it also decides how the
// value of code 0 is read, so it has to be set before Start.
struct Notes {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<int, intptr_t>> codes;
    std::vector<_tagIndexRecord> records;
    std::vector<std::vector<uint8_t>> bodies;
    int endCode = 1;

    static void Callback(int code, intptr_t value, void* user)
    {
        auto* n = static_cast<Notes*>(user);
        std::lock_guard<std::mutex> guard(n->lock);
        // For a reader the value of code 0 is a pointer to a record, for a builder it is a number
        // of seconds. Casting the builder's number would read from a meaningless address.
        if (code == 0 && n->endCode == 2) {
            const auto* r = reinterpret_cast<const _tagIndexRecord*>(value);
            n->records.push_back(*r);
            const uint8_t* data = r->data; // a packed field: read, not bound
            const size_t length = r->length;
            // The body is copied during the callback. The copied record still holds the reader's
            // own data pointer, which the tests do not follow afterwards.
            n->bodies.emplace_back(data, data + length);
            // A 0 stands in for the pointer, so that the list of codes can be compared with fixed
            // values.
            n->codes.emplace_back(code, 0);
        } else {
            n->codes.emplace_back(code, value);
        }
        n->cv.notify_all();
    }
    // Returns false after 20 s. The end code has to be the last one received: a report arriving
    // after it would make the condition false again.
    bool WaitEnd()
    {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::seconds(20),
                           [this] { return !codes.empty() && codes.back().first == endCode; });
    }
};

struct DataFrame {
    uint64_t ms;
    std::vector<uint8_t> bytes;
};

// The declared length and the real size are separate, so that frames can contradict themselves.
// Frame(8, 3, 21, 0xB2) gives 08 00 03 00 and then 17 bytes of B2, low byte first. The fill also
// covers bytes 4 to 11 of the 12-byte head.
std::vector<uint8_t> Frame(uint16_t head0, uint16_t length, size_t actual, uint8_t fill)
{
    std::vector<uint8_t> f(actual, fill);
    if (actual >= 4) {
        f[0] = uint8_t(head0);
        f[1] = uint8_t(head0 >> 8);
        f[2] = uint8_t(length);
        f[3] = uint8_t(length >> 8);
    }
    return f;
}

// Writes a key frame at 10000 ms on stream 1, then the data frames on stream 3 in the order given.
// A second video frame follows only if lastVideoMs is above 10000; it sets the length of the
// recording. The caller removes the file.
std::string WriteRecord(const std::string& name, const std::vector<DataFrame>& data, uint64_t lastVideoMs = 10000)
{
    const std::string path = TempPath(name);
    CRecContainerWriter w;
    EXPECT_TRUE(w.Open(path, RecStreamNumbers{}, {}));
    // An H.264 start code and the type byte of a key picture; the remaining three bytes are zero.
    const uint8_t video[8] = {0, 0, 0, 1, 0x65};
    w.WriteFrame(1, true, 10000, video, sizeof video);
    for (const DataFrame& d : data)
        w.WriteFrame(3, false, d.ms, d.bytes.data(), uint32_t(d.bytes.size()));
    if (lastVideoMs > 10000)
        w.WriteFrame(1, true, lastVideoMs, video, sizeof video);
    EXPECT_TRUE(w.Close());
    return path;
}

} // namespace

TEST(IndexBuild, NoDataFramesGivesTheGoldenHeaderOnly)
{
    const std::string record = WriteRecord("none.264", {}, 3723000); // last frame at 1:02:03
    const std::string index = TempPath("none.idx");
    CIndexBuilder builder;
    ASSERT_EQ(builder.Open(record.c_str(), index.c_str()), 0);
    Notes notes;
    builder.SetCallBack(&notes, &Notes::Callback);
    // The total counts from container time 0 and so includes the 10 s before the first frame:
    // 3723000 ms gives 3723, not 3713.
    EXPECT_EQ(builder.GetTotalSecond(), 3723);
    ASSERT_EQ(builder.Start(), 0);
    ASSERT_TRUE(notes.WaitEnd());
    EXPECT_EQ(builder.Start(), 1); // the finished run is held until Stop
    EXPECT_EQ(builder.Stop(), 0);
    EXPECT_EQ(builder.Stop(), 1);
    EXPECT_EQ(notes.codes, (std::vector<std::pair<int, intptr_t>>{{1, 0}}));
    std::vector<uint8_t> golden(512, 0);
    std::memcpy(golden.data(), "INDEX_FILE_HEAD_FALG", 20);
    golden[32] = 1;
    golden[34] = 89;
    // Two times as year, month, day, hour, minute and second. The year counts from 2000, so 9 is
    // read back as 2009, and the second time ends in 1, 2, 3 for 1:02:03.
    const uint8_t times[12] = {9, 1, 1, 0, 0, 0, 9, 1, 1, 1, 2, 3};
    std::memcpy(&golden[68], times, 12);
    // Stored low byte first, 512 is 00 02 00 00, so only the second of the four bytes is not zero.
    golden[86] = 2; // u32 512 at 85
    EXPECT_EQ(ReadAll(index), golden);

    CIndexReader reader;
    ASSERT_EQ(reader.Open(index.c_str()), 0);
    ASF_SYSTEMTIME t[2] = {};
    reader.GetFileInfo(t);
    EXPECT_EQ(t[0].wYear, 2009);
    EXPECT_EQ(t[0].wMonth, 1);
    EXPECT_EQ(t[0].wHour, 0);
    EXPECT_EQ(t[1].wYear, 2009);
    EXPECT_EQ(t[1].wHour, 1);
    EXPECT_EQ(t[1].wMinute, 2);
    EXPECT_EQ(t[1].wSecond, 3);
    fs::remove(record);
    fs::remove(index);
}

TEST(IndexBuild, RecordsAreHeadAndExactlyLBytes)
{
    // Each row is a container time and a frame; the frame size is written as the 12-byte head plus
    // the body really present. Three of the six rows reach the index.
    const std::vector<DataFrame> data = {
        {20000, Frame(7, 5, 12 + 5, 0xA1)},         // exact
        {30000, Frame(8, 3, 12 + 9, 0xB2)},         // longer than 12 + L: cut to it
        {40000, Frame(9, 30, 12 + 10, 0xC3)},       // shorter than 12 + L: skipped
        {50000, Frame(10, 3000, 12 + 3000, 0xD4)},  // L over 2048: skipped
        {60000, Frame(11, 0, 8, 0xE5)},             // no whole head: skipped
        {110000, Frame(12, 2048, 12 + 2048, 0xF6)}, // the largest body
    };
    const std::string record = WriteRecord("data.264", data);
    const std::string index = TempPath("data.idx");
    CIndexBuilder builder;
    ASSERT_EQ(builder.Open(record.c_str(), index.c_str()), 0);
    Notes notes;
    builder.SetCallBack(&notes, &Notes::Callback);
    ASSERT_EQ(builder.Start(), 0);
    ASSERT_TRUE(notes.WaitEnd());
    builder.Stop();
    // The seconds count from the first record kept, at 20000 ms: 30000 gives 10 and 110000 gives
    // 90. Skipped frames cause no report.
    EXPECT_EQ(notes.codes, (std::vector<std::pair<int, intptr_t>>{{0, 0}, {0, 10}, {0, 90}, {1, 0}}));
    const auto bytes = ReadAll(index);
    // Each record takes 12 bytes of its own, then the 12-byte head and the body. The second adds 3
    // body bytes and not the 9 it came with, for a total of 2640.
    EXPECT_EQ(bytes.size(), 512u + (12 + 17) + (12 + 15) + (12 + 12 + 2048));
    EXPECT_EQ(std::string(bytes.begin() + 512, bytes.begin() + 516), "idx0");

    CIndexReader reader;
    ASSERT_EQ(reader.Open(index.c_str()), 0);
    Notes read;
    read.endCode = 2;
    reader.SetCallBack(&read, &Notes::Callback);
    ASSERT_EQ(reader.Start(), 0);
    ASSERT_TRUE(read.WaitEnd());
    reader.Stop();
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(int(read.records[0].head0), 7);
    EXPECT_EQ(int(read.records[0].length), 5);
    // 20000 ms is 10 s after the 10000 ms origin, less the 616 µs of the base.
    EXPECT_EQ(uint64_t(read.records[0].timeUs), 9999384u);
    EXPECT_EQ(read.bodies[0], std::vector<uint8_t>(5, 0xA1));
    EXPECT_EQ(read.bodies[1], std::vector<uint8_t>(3, 0xB2));
    EXPECT_EQ(int(read.records[2].length), 2048);
    // Code 0 with the record, then code 1 with the seconds: 0, 10, 90.
    std::vector<intptr_t> seconds;
    for (const auto& c : read.codes)
        if (c.first == 1)
            seconds.push_back(c.second);
    EXPECT_EQ(seconds, (std::vector<intptr_t>{0, 10, 90}));
    EXPECT_EQ(read.codes.back().first, 2);
    fs::remove(record);

    // A record cut inside its body ends the reading before it.
    fs::resize_file(index, bytes.size() - 100);
    CIndexReader cut;
    ASSERT_EQ(cut.Open(index.c_str()), 0);
    Notes cutNotes;
    cutNotes.endCode = 2;
    cut.SetCallBack(&cutNotes, &Notes::Callback);
    ASSERT_EQ(cut.Start(), 0);
    ASSERT_TRUE(cutNotes.WaitEnd());
    cut.Stop();
    EXPECT_EQ(cutNotes.records.size(), 2u);
    fs::remove(index);
}

TEST(IndexBuild, WriteErrorEndsWithoutHeaderAndMinusOne)
{
    std::vector<DataFrame> data;
    // 200 records of 1024 bytes come to about 200 KB, well above the 50000-byte limit set below,
    // so the write fails during the run.
    for (int i = 0; i < 200; ++i)
        data.push_back({10000 + uint64_t(i) * 100, Frame(1, 1000, 1012, 1)});
    const std::string record = WriteRecord("full.264", data);
    // A full disk: /dev/full where the machine has it, and a file-size limit.
    std::vector<std::string> targets;
    struct stat st {};
    if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode))
        targets.push_back("/dev/full");
    targets.push_back(TempPath("limited.idx"));
    for (const std::string& target : targets) {
        CIndexBuilder builder;
        ASSERT_EQ(builder.Open(record.c_str(), target.c_str()), 0);
        Notes notes;
        builder.SetCallBack(&notes, &Notes::Callback);
        {
            // The limit covers the run alone: Open has already happened, and the limit is lifted
            // before the reader looks at the file.
            CFileSizeLimit limit(50000);
            ASSERT_EQ(builder.Start(), 0);
            ASSERT_TRUE(notes.WaitEnd());
        }
        builder.Stop();
        // The end is still reported as code 1; the value -1 is what tells a failed run from a
        // finished one, which reports 0.
        EXPECT_EQ(notes.codes.back(), (std::pair<int, intptr_t>{1, -1})) << target;
        CIndexReader reader;
        EXPECT_EQ(reader.Open(target.c_str()), 1) << target; // no header
    }
    // Only the last target is a file of this test; the device must not be deleted.
    fs::remove(targets.back());
    fs::remove(record);
}

TEST(IndexRead, RefusesOtherFilesAndStoppedBuilds)
{
    const std::string other = TempPath("other.idx");
    {
        std::ofstream out(other, std::ios::binary);
        // 600 bytes are more than the 512-byte header, so the refusal rests on the content and not
        // on a short read.
        out << std::string(600, 'x');
    }
    CIndexReader reader;
    EXPECT_EQ(reader.Open(other.c_str()), 1);
    EXPECT_EQ(reader.Open(TempPath("missing.idx").c_str()), 1);
    // After a failed Open there is nothing to run, so both Start and Stop answer 1.
    EXPECT_EQ(reader.Start(), 1);
    EXPECT_EQ(reader.Stop(), 1);
    fs::remove(other);
}
