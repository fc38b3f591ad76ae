// Readers of recorded files: the factory, container times and durations,
// the head data, the frame pool and AVI files through Tavrino.
#include "decoder/src/CFileReader.h"
#include "decoder/src/CIndexFile.h"
#include "decoder/testrec/TestRecording.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "media/reccontainer/RecHeadData.h"
#include "platform/vidrane/Vidrane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test processes that run at the same time apart. Within one
// process the same name always gives the same path, so a test can rebuild it for clean-up instead
// of storing it.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qr_" + std::to_string(::getpid()) + "_" + name)).string();
}

// A container file with frames at the given container times (stream 1
// video key frames of 8 bytes) and the head bytes.
std::string WriteFrames(const std::string& name, const std::vector<uint64_t>& times,
                        const std::vector<uint8_t>& head = {}, std::vector<uint16_t> streams = {})
{
    const std::string path = TempPath(name);
    CRecContainerWriter w;
    EXPECT_TRUE(w.Open(path, RecStreamNumbers{}, head));
    // An H.264 start code followed by 0x65, the header byte of an IDR slice, so the payload looks
    // like a key frame.
    const uint8_t data[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    // A streams list shorter than times is allowed: frames past its end go to stream 1. The times
    // are passed on as given, with no sorting, so a caller may put a later frame before an earlier
    // one.
    for (size_t i = 0; i < times.size(); ++i)
        w.WriteFrame(i < streams.size() ? streams[i] : 1, true, times[i], data, sizeof data);
    EXPECT_TRUE(w.Close());
    return path;
}

} // namespace

TEST(ReaderFactory, PicksTheReaderByTheExtension)
{
    const std::string rec = WriteFrames("f.264", {10000, 10040});
    // The upper-case extension is deliberate: the choice of reader must not depend on letter case.
    VDR_HANDLE w = VDR_CreateWriter(TempPath("f.AVI").c_str());
    ASSERT_TRUE(w);
    VDR_SetVideoFormat(w, 352, 288, 25, "H264");
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    VDR_WriteFrame(w, frame, 8, 0, 1, 0, 0, 0, 0);
    ASSERT_EQ(VDR_DestroyWriter(w), 0);
    // A container file whose name has .avi in the middle. Only the last extension may count, so it
    // must not go to the AVI reader.
    fs::copy_file(rec, TempPath("f.avi.264"), fs::copy_options::overwrite_existing);

    struct Case {
        std::string path;
        bool avi;
    } cases[] = {{TempPath("f.AVI"), true}, {TempPath("f.avi.264"), false}, {rec, false}};
    for (const Case& c : cases) {
        auto reader = CreateFileReader(c.path.c_str());
        ASSERT_TRUE(reader) << c.path;
        EXPECT_EQ(dynamic_cast<CAviFileReader*>(reader.get()) != nullptr, c.avi) << c.path;
    }
    // A missing file and a null path both give an empty pointer, which callers can test like a
    // bool.
    EXPECT_FALSE(CreateFileReader(TempPath("missing.264").c_str()));
    EXPECT_FALSE(CreateFileReader(nullptr));
    for (const char* n : {"f.264", "f.AVI", "f.avi.264"})
        fs::remove(TempPath(n));
}

TEST(RecordReader, TimesAndDurations)
{
    // The expected values use the whole seconds of the last time, less 9 once they exceed 9. So
    // 9999 ms gives 9 s and stays 9000, 10000 ms gives 10 - 9 = 1 s, and 70500 ms gives 70 - 9 =
    // 61 s.
    struct Case {
        uint64_t lastMs;
        int durationMs;
    } cases[] = {{9000, 9000}, {9999, 9000}, {10000, 1000}, {70500, 61000}};
    for (const Case& c : cases) {
        const std::string path = WriteFrames("d.264", {10001, c.lastMs});
        auto reader = CreateFileReader(path.c_str());
        ASSERT_TRUE(reader);
        ReaderInfo info;
        reader->GetInfo(&info);
        EXPECT_EQ(info.durationMs, c.durationMs) << c.lastMs;
        EXPECT_EQ(info.firstFrameUs, 384u); // 10,001 ms
        // The reader is still alive at this point; POSIX lets a file be removed while it is open.
        fs::remove(path);
    }
}

// A damaged file's duration fields may hold anything: the duration in
// milliseconds stays an int between 0 and its largest value.
TEST(RecordReader, DamagedDurationFieldsGiveABoundedDuration)
{
    // 2,147,483 s. Times 1000 this is 2,147,483,000, which still fits an int, while one second
    // more would not.
    constexpr int kMax = INT_MAX / 1000; // whole seconds
    // 596:31:23 is 2,145,600 + 1,860 + 23 = 2,147,483 s, exactly the limit, and 596:31:24 is the
    // first value to be cut back. The rows with 0xFFFFFFFF show that the sum must not wrap in 32
    // bits and come out small.
    struct Case {
        uint32_t hours, minutes, seconds;
        int totalSeconds;
    } cases[] = {{0, 1, 5, 65},      {596, 31, 23, kMax},      {596, 31, 24, kMax},
                 {1000, 0, 0, kMax}, {0, 0, 0xFFFFFFFF, kMax}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, kMax}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        const std::string path = WriteFrames("dur.264", {10001, 75000});
        {
            using namespace RecContainer;
            // Opening for both reading and writing keeps the existing contents, so only the twelve
            // duration bytes change. The enclosing block closes the stream, which flushes the
            // bytes before the reader opens the file.
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            uint8_t fields[12];
            Put32(fields, c.hours);
            Put32(fields + 4, c.minutes);
            Put32(fields + 8, c.seconds);
            f.seekp(kFileHeaderBytes + kInfoHours);
            f.write(reinterpret_cast<const char*>(fields), sizeof fields);
        }
        auto reader = CreateFileReader(path.c_str());
        ASSERT_TRUE(reader);
        ReaderInfo info;
        reader->GetInfo(&info);
        // The first frame is at 10,001 ms, and 9 s come off the total as in the test above: 65 s
        // gives 56,000 ms. The subtraction follows the limit, so an oversized total gives
        // (2,147,483 - 9) * 1000.
        EXPECT_EQ(info.durationMs, (c.totalSeconds > 9 ? c.totalSeconds - 9 : c.totalSeconds) * 1000);
        CIndexBuilder builder;
        ASSERT_EQ(builder.Open(path.c_str(), TempPath("dur.idx").c_str()), 0);
        // The index builder reports the limited total itself, without taking off the 9 s.
        EXPECT_EQ(builder.GetTotalSecond(), c.totalSeconds);
        fs::remove(path);
        fs::remove(TempPath("dur.idx"));
    }

    // An AVI file whose video stream claims 2^32 - 1 frames of 2^32 - 1
    // seconds each.
    const std::string avi = TempPath("dur.avi");
    VDR_HANDLE w = VDR_CreateWriter(avi.c_str());
    ASSERT_TRUE(w);
    VDR_SetVideoFormat(w, 352, 288, 25, "H264");
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    VDR_WriteFrame(w, frame, 8, 0, 1, 0, 0, 0, 0);
    ASSERT_EQ(VDR_DestroyWriter(w), 0);
    std::vector<char> bytes;
    {
        std::ifstream in(avi, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string vids = "vids";
    // The text vids is the first field of the AVI stream header, so the offsets below count from
    // its first byte.
    auto strh = std::search(bytes.begin(), bytes.end(), vids.begin(), vids.end());
    ASSERT_NE(strh, bytes.end());
    const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF}, one[4] = {1, 0, 0, 0};
    std::memcpy(&*strh + 20, ones, 4); // dwScale
    // A frame lasts dwScale / dwRate seconds, so a rate of 1 makes the scale the length of a frame
    // in seconds.
    std::memcpy(&*strh + 24, one, 4);  // dwRate
    std::memcpy(&*strh + 32, ones, 4); // dwLength
    // The temporary stream is destroyed at the end of this statement, so the patched bytes are on
    // file before the reader opens it.
    std::ofstream(avi, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    auto reader = CreateFileReader(avi.c_str());
    ASSERT_TRUE(reader);
    ReaderInfo info;
    reader->GetInfo(&info);
    // The reader stops at whole seconds, 2,147,483,000, while the two Vidrane results below stop
    // at the largest value of their own types.
    EXPECT_EQ(info.durationMs, kMax * 1000);
    uint8_t fields[184];
    VDR_HANDLE r = VDR_CreateReader(avi.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(VDR_GetDuration(r), INT_MAX);
    ASSERT_EQ(VDR_ReadFileInfo(r, fields, nullptr), 0);
    EXPECT_EQ(RecContainer::Get32(fields + 24), 0xFFFFFFFFu) << "the duration in ms, at its largest";
    VDR_DestroyReader(r);
    fs::remove(avi);
}

// Writing a container without frames succeeds, as WriteFrames checks, but the factory then gives
// no reader, the same result as for a missing file.
TEST(RecordReader, EmptyFileFailsToOpen)
{
    const std::string path = WriteFrames("e.264", {});
    EXPECT_FALSE(CreateFileReader(path.c_str()));
    fs::remove(path);
}

TEST(RecordReader, HeadDataLengths)
{
    RecContainer::RecHeadData head;
    head.hasStart = true;
    head.start = {2023, 12, 31, 23, 58, 57};
    head.terminal.fill('T');
    head.terminal[90] = 1;
    head.hasFlags = true;
    head.hasIoNames = true;
    head.ioNames.fill('I');
    const std::vector<uint8_t> full = RecContainer::BuildHeadData(head);
    ASSERT_EQ(full.size(), 296u);
    // The lengths sit on both sides of each limit: 107 is one byte short of the terminal data and
    // 295 one byte short of the I/O names. A part cut off by even one byte counts as absent.
    struct Case {
        size_t length;
        bool terminal;
        bool ioNames;
    } cases[] = {{0, false, false},  {107, false, false}, {108, true, false},
                 {116, true, false}, {295, true, false},  {296, true, true}};
    for (const Case& c : cases) {
        const std::string path =
            WriteFrames("h.264", {10000}, std::vector<uint8_t>(full.begin(), full.begin() + long(c.length)));
        auto reader = CreateFileReader(path.c_str());
        ASSERT_TRUE(reader) << c.length;
        EXPECT_EQ(reader->HasTerminalInfo(), c.terminal) << c.length;
        EXPECT_EQ(reader->MakerTag(), c.terminal) << c.length;
        EXPECT_EQ(reader->HasIoNames(), c.ioNames) << c.length;
        ReaderInfo info;
        reader->GetInfo(&info);
        // The start time comes and goes with the terminal data; without it the year reads 0.
        EXPECT_EQ(info.start.wYear, c.terminal ? 2023 : 0);
        if (c.terminal) {
            EXPECT_EQ(info.start.wSecond, 57);
            EXPECT_EQ(reader->TerminalInfo()[0], 'T');
        }
        if (c.ioNames) {
            // Index 179 is the last of the 180 bytes between 116 and 296, so the names must be
            // read to their end.
            EXPECT_EQ(reader->IoNames()[179], 'I');
        }
        fs::remove(path);
    }
}

TEST(RecordReader, TypesUnknownStreamsAndThePool)
{
    const std::string path = WriteFrames("t.264", {10000, 10010, 10020, 10030, 10040}, {}, {1, 2, 9, 3, 1});
    auto reader = CreateFileReader(path.c_str());
    ASSERT_TRUE(reader);
    std::vector<int> types;
    _tagReaderFrame* f = nullptr;
    // Each frame goes back to the pool before the next read. The check further down needs all five
    // to be free.
    while (reader->ReadFrame(&f) == 0) {
        types.push_back(f->type);
        reader->ReleaseFrame(f);
    }
    // Five frames were written but four come back: the one on stream 9 is skipped without ending
    // the read.
    EXPECT_EQ(types, (std::vector<int>{kFrameKeyVideo, kFrameAudio, kFrameData, kFrameKeyVideo}));

    // Five pooled frames; a frame larger than its buffer gets size + 512.
    std::vector<_tagReaderFrame*> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(reader->GetFreeFrame(100));
    // With all five frames handed out, a sixth request gives null instead of a new frame.
    EXPECT_EQ(reader->GetFreeFrame(100), nullptr);
    reader->ReleaseFrame(out[0]);
    // The one free frame is the one just released, so its buffer has to grow: 30,128 + 512 =
    // 30,640 bytes.
    _tagReaderFrame* big = reader->GetFreeFrame(30000 + 128);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->capacity, 30000u + 128 + 512);
    fs::remove(path);
}

TEST(AviReader, ReadsTypesTimesAndSeeks)
{
    const std::string path = TempPath("r.avi");
    VDR_HANDLE w = VDR_CreateWriter(path.c_str());
    ASSERT_TRUE(w);
    VDR_SetVideoFormat(w, 352, 288, 25, "H264");
    uint8_t frame[16] = {0, 0, 0, 1, 0x65};
    uint8_t audio[104] = {};
    // 75 frames 40 ms apart make 3 s, with key frames at indexes 0, 25 and 50, that is at 5, 6 and
    // 7 s. An audio frame with the same time follows each video frame.
    for (int i = 0; i < 75; ++i) {
        const uint64_t t = 5000000 + uint64_t(i) * 40000;
        VDR_WriteFrame(w, frame, sizeof frame, 0, i % 25 == 0, uint32_t(t), 0, 0, 0);
        VDR_WriteFrame(w, audio, sizeof audio, 1, 0, uint32_t(t), 0, 0, 0);
    }
    ASSERT_EQ(VDR_DestroyWriter(w), 0);
    auto reader = CreateFileReader(path.c_str());
    ASSERT_TRUE(reader);
    ReaderInfo info;
    reader->GetInfo(&info);
    EXPECT_EQ(info.firstFrameUs, 5000000u);
    EXPECT_EQ(info.durationMs, 3000);
    // The AVI file gives no start time or terminal data, so the year stays 0.
    EXPECT_EQ(info.start.wYear, 0);
    EXPECT_FALSE(reader->HasTerminalInfo());
    _tagReaderFrame* f = nullptr;
    ASSERT_EQ(reader->ReadFrame(&f), 0);
    EXPECT_EQ(f->type, kFrameKeyVideo);
    reader->ReleaseFrame(f);
    ASSERT_EQ(reader->ReadFrame(&f), 0);
    EXPECT_EQ(f->type, kFrameAudio);
    reader->ReleaseFrame(f);
    // The position counts in milliseconds from the first frame, not from time zero: 5,000,000 +
    // 1,000,000 us is the key frame at index 25.
    reader->Seek(1100, 0); // the key frame at or before 1.1 s: 1.0 s
    ASSERT_EQ(reader->ReadFrame(&f), 0);
    EXPECT_EQ(f->time, 6000000u);
    EXPECT_EQ(f->type, kFrameKeyVideo);
    reader->ReleaseFrame(f);
    // Skips the audio and the other video frames in between and lands on index 50: 5,000,000 + 50
    // * 40,000 = 7,000,000 us.
    ASSERT_EQ(reader->ReadKeyFrame(&f), 0);
    EXPECT_EQ(f->time, 7000000u);
    reader->ReleaseFrame(f);
    fs::remove(path);
}
