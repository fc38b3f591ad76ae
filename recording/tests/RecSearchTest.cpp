// The local search over record files written through the record-file calls.
#include "common/FrameTags.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gathers what a search reports through its two callbacks. The callbacks and the waiting test
// share it, so the callbacks and WaitEnd take the lock before they touch the lists.
struct Collected {
    std::mutex lock;
    std::condition_variable done;
    std::vector<_tagRecFileInfo> records;
    std::vector<int> codes;
    static void OnData(const _tagRecFileInfo* record, void* user)
    {
        auto* self = static_cast<Collected*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // Copied by value, so the tests can read the record after the callback has returned.
        self->records.push_back(*record);
    }
    static void OnMsg(int code, int, void* user)
    {
        auto* self = static_cast<Collected*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->codes.push_back(code);
        // Notified with the lock still held: the waiter can't leave WaitEnd, and let this object
        // go out of scope, between the push and the notify.
        self->done.notify_all();
    }
    bool WaitEnd()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a code that came before the wait began. It holds for any code left
        // in the list, so a second search on the same object needs codes cleared first. False
        // means that ten seconds passed without a code.
        return done.wait_for(guard, std::chrono::seconds(10), [this] { return !codes.empty(); });
    }
};

class RecSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_base = fs::temp_directory_path() / ("recsearch_" + std::to_string(getpid()));
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        STO_InitializeEx(0, 0, 0, 0, 0, m_base.c_str());
    }
    void TearDown() override
    {
        // Write creates the manager through GetInstance, so it is released here and not carried
        // into the next test.
        CRecMgr::ReleaseInstance();
        fs::remove_all(m_base);
    }
    // A closed record file of `seconds` at hh:mm:ss of 18 July 2014.
    // Frames of frameBytes; an open file has on disk what left the
    // writer's buffer.
    std::string Write(int channel, int alarm, int h, int m, int s, int seconds, bool close = true,
                      size_t frameBytes = 16)
    {
        SYSTEMTIME start{};
        start.wYear = 2014;
        start.wMonth = 7;
        start.wDay = 18;
        start.wHour = WORD(h);
        start.wMinute = WORD(m);
        start.wSecond = WORD(s);
        char name[260];
        // The start is passed as the end too, so the name says nothing of the length: an end a
        // search reports later than the start has to come from the frames.
        DXL_MakeRecFileName(nullptr, &start, &start, channel, alarm, name);
        const std::string folder = CRecMgr::GetInstance()->MakeDayFolder(0, start, "1001");
        fs::create_directories(folder);
        DXL_RECFILE file = nullptr;
        EXPECT_EQ(DXL_OpenRecFile(nullptr, &file, (folder + name).c_str()), 0);
        const std::vector<uint8_t> bytes(frameBytes, 7);
        // One frame more than seconds * 25, so that first to last spans the full time: for 90
        // seconds the last frame is number 2250, and 2250 * 40 ms = 90000 ms.
        for (int i = 0; i <= seconds * 25; ++i) {
            const uint64_t us = 1000000ull + i * 40000ull;
            DXL_WriteRecFrame(file, bytes.data(), int(bytes.size()),
                              i % 25 ? FrameTag::kLiveVideo : FrameTag::kLiveKeyVideo, uint32_t(us), uint32_t(us >> 32),
                              nullptr, nullptr);
        }
        if (close)
            DXL_CloseRecFile(file);
        else
            m_open.push_back(file);
        return folder + name;
    }
    fs::path m_base;
    std::vector<DXL_RECFILE> m_open;
};

} // namespace

TEST_F(RecSearchTest, FindsMatchingFilesAndReportsTheEnd)
{
    const std::string ten = Write(0, 0, 10, 0, 0, 600);
    Write(1, 1, 12, 0, 0, 10);
    const std::string open = Write(0, 0, 13, 0, 0, 2, false, 8192); // still being written
    std::ofstream(fs::path(ten).parent_path() / "CH01_junk.zrec") << "not a record file";
    // Begin and end are seconds of the day, and -1 takes any channel or type. The first file runs
    // from 10:00:00 to 10:10:00: a window from 10:10:01 misses it, while one from 10:09:59 finds
    // it though it started long before, so overlap is enough. The junk file must not raise any
    // count.
    struct Case {
        int channel, type, begin, end;
        size_t found;
    } cases[] = {
        {-1, -1, 0, 86399, 3},
        {0, -1, 0, 86399, 2},
        {-1, 1, 0, 86399, 1},
        {-1, -1, 10 * 3600 + 10 * 60 + 1, 11 * 3600, 0},
        {-1, -1, 10 * 3600 + 9 * 60 + 59, 11 * 3600, 1},
    };
    for (const Case& c : cases) {
        CRecSearch search;
        search.SetPacing(false);
        Collected got;
        search.SetDataCB(&got, &Collected::OnData);
        search.SetMsgCB(&got, &Collected::OnMsg);
        ASSERT_TRUE(search.SetConditions("1001", c.channel, c.type, 2014, 7, 18, c.begin, c.end));
        ASSERT_TRUE(search.Start());
        ASSERT_TRUE(got.WaitEnd());
        EXPECT_EQ(got.codes, std::vector<int>{0});
        EXPECT_EQ(got.records.size(), c.found) << c.channel << " " << c.type << " " << c.begin;
        for (const _tagRecFileInfo& r : got.records)
            if (r.path == open) {
                // Counted by a reader; the end is the start plus that.
                EXPECT_GT(r.durationMs, 1000);
                EXPECT_LE(r.durationMs, 2000);
                // Holds because the file starts at 13:00:00 and lasts under a minute: 1960 ms
                // would give second 1.
                EXPECT_EQ(r.end.wSecond, r.durationMs / 1000);
            }
    }
    // Closed only after the last case, so each search meets this file while its writer still has
    // it open.
    for (DXL_RECFILE file : m_open)
        DXL_CloseRecFile(file);
}

TEST_F(RecSearchTest, RecordLayoutIsGolden)
{
    const std::string path = Write(2, 1, 10, 0, 0, 90);
    CRecSearch search;
    search.SetPacing(false);
    Collected got;
    search.SetDataCB(&got, &Collected::OnData);
    search.SetMsgCB(&got, &Collected::OnMsg);
    ASSERT_TRUE(search.SetConditions("1001", -1, -1, 2014, 7, 18, 0, 86399));
    ASSERT_TRUE(search.Start());
    ASSERT_TRUE(got.WaitEnd());
    ASSERT_EQ(got.records.size(), 1u);
    // Device name at 0, path at 64, start at 324, end at 340, then four 32-bit numbers from 356 to
    // 372. The zero fill also demands that the bytes behind both strings are zero.
    uint8_t expected[372] = {};
    std::memcpy(expected, "1001", 4);
    std::memcpy(expected + 64, path.data(), path.size());
    const uint16_t start[8] = {2014, 7, 0, 18, 10, 0, 0, 0}; // as the name gives it
    const uint16_t end[8] = {2014, 7, 5, 18, 10, 1, 30, 0};  // a Friday
    std::memcpy(expected + 324, start, 16);
    std::memcpy(expected + 340, end, 16);
    // Channel, record type, length in milliseconds and file size, in this order.
    const int32_t tail[4] = {2, 1, 90000, int32_t(fs::file_size(path))};
    std::memcpy(expected + 356, tail, 16);
    EXPECT_EQ(std::memcmp(&got.records[0], expected, 372), 0);
}

TEST_F(RecSearchTest, StopGivesCodeTwoAndTheHandleSearchesAgain)
{
    // Five entries at 50 ms each keep the search busy for about a quarter of a second, long enough
    // for the calls below to meet it running.
    for (int i = 0; i < 5; ++i)
        Write(0, 0, 10, i, 0, 1);
    CRecSearch search; // paced: 50 ms per entry
    Collected got;
    search.SetMsgCB(&got, &Collected::OnMsg);
    search.SetDataCB(&got, &Collected::OnData);
    ASSERT_TRUE(search.SetConditions("1001", -1, -1, 2014, 7, 18, 0, 86399));
    ASSERT_TRUE(search.Start());
    EXPECT_FALSE(search.Start()); // runs
    EXPECT_FALSE(search.SetConditions("1001", 0, 0, 2014, 7, 18, 0, 1));
    EXPECT_TRUE(search.Stop());
    // Read without a wait: the code has to be delivered by the time Stop returns.
    EXPECT_EQ(got.codes, std::vector<int>{2});
    EXPECT_FALSE(search.Stop()); // none runs
    // Without this the old 2 would satisfy WaitEnd at once, before the second search has ended.
    got.codes.clear();
    search.SetPacing(false);
    ASSERT_TRUE(search.SetConditions("1001", -1, -1, 2014, 7, 18, 0, 86399));
    ASSERT_TRUE(search.Start());
    ASSERT_TRUE(got.WaitEnd());
    EXPECT_EQ(got.codes, std::vector<int>{0});
}

TEST_F(RecSearchTest, EachCallbackKeepsItsOwnUser)
{
    Write(0, 0, 10, 0, 0, 1);
    Collected data, msg;
    CRecSearch search;
    search.SetPacing(false);
    search.SetDataCB(&data, &Collected::OnData);
    search.SetMsgCB(&msg, &Collected::OnMsg);
    ASSERT_TRUE(search.SetConditions("1001", -1, -1, 2014, 7, 18, 0, 86399));
    ASSERT_TRUE(search.Start());
    // Waits on msg, since data is never given a code and its WaitEnd would run into the timeout.
    ASSERT_TRUE(msg.WaitEnd());
    EXPECT_EQ(data.records.size(), 1u);
    EXPECT_TRUE(msg.records.empty());
}
