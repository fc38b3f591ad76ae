/*
 * Writes small recordings to a temporary file, opens them through CreateRecFile and checks what
 * comes back. The kind number passed there picks the reader: 2 for the container, 1 for AVI.
 * Container times are in milliseconds with an origin of 10,000, while frames come out in
 * microseconds from zero. Each frame that is read goes back through FreeFrame before the next
 * read. The last tests feed damaged files and one long frame through the same calls.
 */
#include "media/reccontainer/CRecContainerWriter.h"
#include "media/reccontainer/RecHeadData.h"
#include "platform/vidrane/Vidrane.h"
#include "player/src/CRecFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace RecContainer;

namespace {

class RecFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep tests that run at the same time from
        // writing to one another's file.
        m_path = (fs::temp_directory_path() / ("recfile_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
    }
    void TearDown() override { fs::remove(m_path); }

    struct Frame {
        uint16_t stream;
        bool key;
        uint64_t timeMs;
        std::vector<uint8_t> data;
    };
    // Each call writes the same path anew, so a test can loop over cases. Streams 1, 2 and 3 are
    // declared when the file is opened; frames may still carry another number, which the
    // unknown-stream test uses. ASSERT_TRUE needs a void function and ends only this helper when
    // it fails.
    void WriteContainer(const std::vector<Frame>& frames, const std::vector<uint8_t>& head = {})
    {
        CRecContainerWriter w;
        ASSERT_TRUE(w.Open(m_path, {1, 2, 3}, head));
        for (const Frame& f : frames)
            ASSERT_TRUE(w.WriteFrame(f.stream, f.key, f.timeMs, f.data.data(), uint32_t(f.data.size())));
        ASSERT_TRUE(w.Close());
    }
    std::unique_ptr<CRecFile> OpenAsf(const RecKey* keys = nullptr, int count = 0, int required = 0,
                                      int* result = nullptr)
    {
        // Starting at -1 keeps a result that was never set apart from the 0 of a success.
        int r = -1;
        auto file = CreateRecFile(m_path.c_str(), 2, keys, count, required, &r);
        if (result)
            *result = r;
        return file;
    }
    std::string m_path;
};

TEST_F(RecFileTest, ContainerDurationAndTimeRules)
{
    // The last frame's time sets the duration, even where it lies before the first frame's 10,000
    // ms. From 10,000 up it is that time less 9,000, so 70,000 gives 61,000. Below that, 9,999
    // gives 9,000, the same as 9,000 does.
    struct Case {
        uint64_t lastMs;
        uint32_t durationMs;
    } cases[] = {{9000, 9000}, {9999, 9000}, {10000, 1000}, {3600000, 3591000}, {70000, 61000}};
    for (const Case& c : cases) {
        WriteContainer({{1, true, 10000, {1, 2, 3, 4}}, {1, false, c.lastMs, {5, 6, 7, 8}}});
        auto file = OpenAsf();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Block().durationMs, c.durationMs) << c.lastMs;
        EXPECT_EQ(file->Block().firstFrameTime, 0u);
    }
    // The origin is taken off before scaling: 10,040 - 10,000 = 40 ms, or 40,000 us. A time before
    // the origin, such as 5,000, gives 0 instead of wrapping round.
    struct Time {
        uint64_t ms, us;
    } times[] = {{10000, 0}, {10040, 40000}, {5000, 0}, {10001, 1000}};
    for (const Time& t : times)
        EXPECT_EQ(CFileAsf::ContainerTimeToUs(t.ms), t.us) << t.ms;
}

TEST_F(RecFileTest, SeekAsksTheContainerForTimePlusTenSeconds)
{
    WriteContainer({{1, true, 10000, {1, 2, 3, 4}}, {1, true, 80000, {1, 2, 3, 4}}});
    auto file = OpenAsf();
    ASSERT_TRUE(file);
    // The cast is unchecked and relies on kind 2 yielding a CFileAsf.
    auto* asf = static_cast<CFileAsf*>(file.get());
    EXPECT_EQ(asf->SeekIFrame(60000000u, 0), 0);
    EXPECT_EQ(asf->LastSeekTimeMs(), 70000u);
    _tagRecFrame* frame = nullptr;
    ASSERT_EQ(file->ReadFrame(&frame), 0);
    EXPECT_EQ(frame->time, 0u); // the key frame at or before 70,000 ms
    file->FreeFrame(frame);
    // 70,000,000 us becomes 70,000 + 10,000 = 80,000 ms, exactly the second key frame, so this
    // seek lands on it where the first one fell back to the start.
    asf->SeekIFrame(70000000u, 0);
    ASSERT_EQ(file->ReadFrame(&frame), 0);
    EXPECT_EQ(frame->time, 70000000u);
    file->FreeFrame(frame);
}

TEST_F(RecFileTest, HeadDataGivesTheStartTimeWhenLongEnough)
{
    RecHeadData head;
    head.start = {2024, 3, 4, 5, 6, 7};
    const auto full = BuildHeadData(head);
    // The head is cut at lengths either side of two limits. From 108 bytes the start time is
    // taken, down to its seconds; at 107 all of it stays zero. The flags need 116 bytes, so 115
    // still gives a time but no flags.
    struct Case {
        size_t length;
        WORD year, second;
    } cases[] = {{0, 0, 0}, {107, 0, 0}, {108, 2024, 7}, {115, 2024, 7}, {116, 2024, 7}};
    for (const Case& c : cases) {
        WriteContainer({{1, true, 10000, {1, 2, 3, 4}}},
                       std::vector<uint8_t>(full.begin(), full.begin() + long(c.length)));
        auto file = OpenAsf();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Block().start.wYear, c.year) << c.length;
        EXPECT_EQ(file->Block().start.wSecond, c.second) << c.length;
        EXPECT_EQ(static_cast<CFileAsf*>(file.get())->Head().hasFlags, c.length >= 116);
    }
}

TEST_F(RecFileTest, ScrambledKeyFramesAreRestoredWithAMatchingKey)
{
    RecKey key{}, wrong{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = uint8_t(i * 13 + 1);
        wrong[i] = uint8_t(i);
    }
    std::array<uint8_t, 32> expected{};
    expected.fill(0x42);
    RecHeadData head;
    head.scrambled = true;
    // The head carries a check value made with the right key, which lets the reader tell a
    // matching key from another without looking at a frame. The 16 has to be the same here and in
    // ScrambleFrame below.
    head.check = MakeScrambleCheck(16, expected, key);
    std::vector<uint8_t> plain(40);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(200 + i);
    auto stored = plain;
    ScrambleFrame(stored.data(), stored.size(), 16, key);
    // Just the key frame is stored scrambled; the second frame goes in plain and has to come out
    // untouched even though a key was found.
    WriteContainer({{1, true, 10000, stored}, {1, false, 10040, plain}}, BuildHeadData(head));

    // The wrong key stands first, so the reader has to go on past a key that fails the check.
    const RecKey keys[2] = {wrong, key};
    auto file = OpenAsf(keys, 2, 1);
    ASSERT_TRUE(file);
    _tagRecFrame* frame = nullptr;
    ASSERT_EQ(file->ReadFrame(&frame), 0);
    EXPECT_EQ(std::vector<uint8_t>(frame->data(), frame->data() + frame->length), plain);
    file->FreeFrame(frame);
    ASSERT_EQ(file->ReadFrame(&frame), 0); // other frames are not scrambled
    EXPECT_EQ(std::vector<uint8_t>(frame->data(), frame->data() + frame->length), plain);
    file->FreeFrame(frame);

    // With a key required and none matching, opening fails with 3. With required at 0 the same
    // wrong key still opens the file, and the frame comes out as stored, still scrambled.
    int result = 0;
    EXPECT_FALSE(OpenAsf(&wrong, 1, 1, &result));
    EXPECT_EQ(result, 3);
    auto asStored = OpenAsf(&wrong, 1, 0);
    ASSERT_TRUE(asStored);
    ASSERT_EQ(asStored->ReadFrame(&frame), 0);
    EXPECT_EQ(std::vector<uint8_t>(frame->data(), frame->data() + frame->length), stored);
    asStored->FreeFrame(frame);
}

TEST_F(RecFileTest, FramesOfUnknownStreamsAreSkippedAndKindsMapped)
{
    WriteContainer({{1, true, 10000, {1}},
                    {9, false, 10010, {2}},
                    {2, false, 10020, {3}},
                    {3, false, 10030, {4}},
                    {1, false, 10040, {5}}});
    auto file = OpenAsf();
    ASSERT_TRUE(file);
    std::vector<uint32_t> kinds;
    _tagRecFrame* frame = nullptr;
    while (file->ReadFrame(&frame) == 0) {
        kinds.push_back(frame->kind);
        file->FreeFrame(frame);
    }
    // Stream 1 gives kind 0 for a key frame and 1 for another; streams 2 and 3 give their own
    // number. The frame of stream 9 leaves no gap and does not end the reading.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 2, 3, 1}));
}

TEST_F(RecFileTest, AviDataChunksTakeTheTimeOfTheVideoBeforeThem)
{
    // TearDown removes whatever m_path holds by then, so the changed name is cleaned up too.
    m_path += ".avi";
    VDR_HANDLE w = VDR_CreateWriter(m_path.c_str());
    ASSERT_NE(w, nullptr);
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    ASSERT_GT(VDR_WriteFrame(w, frame, 8, 0, 1, 40000, 0, 40000, 0), 0);
    // Written as type 2 with time 99999. It is read back as kind 3 with the 40000 of the video
    // chunk before it, so the time given here does not come through.
    ASSERT_GT(VDR_WriteFrame(w, "data", 4, 2, 0, 99999, 0, 0, 0), 0);
    ASSERT_EQ(VDR_DestroyWriter(w), 0);
    int result = -1;
    auto file = CreateRecFile(m_path.c_str(), 1, nullptr, 0, 0, &result);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Block().firstFrameTime, 40000u);
    _tagRecFrame* f = nullptr;
    ASSERT_EQ(file->ReadFrame(&f), 0);
    EXPECT_EQ(f->kind, 0u);
    file->FreeFrame(f);
    ASSERT_EQ(file->ReadFrame(&f), 0);
    EXPECT_EQ(f->kind, 3u);
    EXPECT_EQ(f->time, 40000u);
    file->FreeFrame(f);
    // The container reader does not take an AVI file, nor the AVI reader a container.
    EXPECT_FALSE(CreateRecFile(m_path.c_str(), 2, nullptr, 0, 0, &result));
    // Kind 3 is refused for this file as well, with result 1.
    EXPECT_FALSE(CreateRecFile(m_path.c_str(), 3, nullptr, 0, 0, &result));
    EXPECT_EQ(result, 1);
}

TEST_F(RecFileTest, DamagedFilesOpenOrFailButNeverReadOutsideThemselves)
{
    // Good container and AVI files with random bytes changed, read whole
    // forwards and backwards.
    WriteContainer({{1, true, 10000, std::vector<uint8_t>(300, 1)},
                    {2, false, 10020, std::vector<uint8_t>(104, 2)},
                    {1, false, 10040, std::vector<uint8_t>(200, 3)},
                    {1, true, 10080, std::vector<uint8_t>(300, 4)}},
                   BuildHeadData({}));
    const std::string avi = m_path + ".avi";
    VDR_HANDLE w = VDR_CreateWriter(avi.c_str());
    // Types 0, 1 and 2 take turns, and just the first chunk is marked as a key.
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> frame(100 + 50 * i, uint8_t(i));
        VDR_WriteFrame(w, frame.data(), int(frame.size()), i % 3, i == 0, uint32_t(i * 40000), 0, 0, 0);
    }
    VDR_DestroyWriter(w);
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& [path, kind] : {std::pair<std::string, int>{m_path, 2}, {avi, 1}}) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> good{std::istreambuf_iterator<char>(in), {}};
        const std::string damaged = path + ".bad";
        for (int round = 0; round < 300; ++round) {
            auto bytes = good;
            for (int k = 1 + next() % 6; k > 0; --k)
                bytes[next() % bytes.size()] = char(next() >> 24);
            // Every tenth round also cuts the file, to anything from empty to one byte short.
            if (round % 10 == 0)
                bytes.resize(next() % bytes.size());
            // The temporary stream closes at the end of this statement, so the bytes are in the
            // file before it is opened below.
            std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            int result = 0;
            // A refusal is a fine outcome for a damaged file. One that opens is read forwards,
            // then backwards, then sought in, each read loop stopping at 50 frames in case the
            // damage makes the reading go round for ever.
            auto file = CreateRecFile(damaged.c_str(), kind, nullptr, 0, 0, &result);
            if (!file)
                continue;
            _tagRecFrame* frame = nullptr;
            for (int n = 0; n < 50 && file->ReadFrame(&frame) == 0; ++n) {
                EXPECT_LE(frame->length, frame->buffer.size());
                file->FreeFrame(frame);
            }
            for (int n = 0; n < 50 && file->BackwardIFrame(&frame) == 0; ++n)
                file->FreeFrame(frame);
            file->SeekIFrame(40000, 0);
        }
        fs::remove(damaged);
    }
    fs::remove(avi);
}

TEST_F(RecFileTest, PoolRecordsGrowForLongFrames)
{
    WriteContainer({{1, true, 10000, std::vector<uint8_t>(30000, 7)}});
    auto file = OpenAsf();
    ASSERT_TRUE(file);
    _tagRecFrame* frame = nullptr;
    ASSERT_EQ(file->ReadFrame(&frame), 0);
    EXPECT_EQ(frame->length, 30000u);
    // The record holds the frame plus 640 bytes of room, 30,640 in all, so its length and its
    // buffer size must not be taken for one another.
    EXPECT_EQ(frame->buffer.size(), 30000u + 128 + 512);
    file->FreeFrame(frame);
}

} // namespace
