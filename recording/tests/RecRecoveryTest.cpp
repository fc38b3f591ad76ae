// The recovery of recordings a client left open: files written with the
// record writer and left as a kill leaves them (the writer's bytes on the
// disk so far, cut in the middle of a frame, no index) under Chinese
// folder names, named from their last whole frame by the recovery walk and
// by the record manager's start, and found by the search at their times;
// every file the recovery must not touch is left as it was.
#include "common/CommonHelpers.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecMgr.h"
#include "recording/CRecRecovery.h"
#include "recording/CRecSearch.h"
#include "testsupport/ThreadWakes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKeyFrame = FrameTag::kLiveKeyVideo;
constexpr uint32_t kOtherFrame = FrameTag::kLiveVideo;
const std::string kDevice = "粤B·12345";

SYSTEMTIME DayAt(int h, int mi, int s)
{
    SYSTEMTIME t{};
    t.wYear = 2014;
    t.wMonth = 7;
    t.wDay = 18;
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

std::string RecName(const SYSTEMTIME& start, const SYSTEMTIME& end, int channel = 0, int alarm = 1)
{
    char name[260] = {};
    DXL_MakeRecFileName(nullptr, &start, &end, channel, alarm, name);
    return name;
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A recording being written: frames of 4000 bytes 40 ms apart, a key
// frame each second, as the writer takes them.
class CWrittenFile {
public:
    explicit CWrittenFile(const fs::path& path) : m_path(path)
    {
        EXPECT_EQ(DXL_OpenRecFile(nullptr, &m_file, path.c_str()), 0);
    }
    ~CWrittenFile()
    {
        if (m_file)
            DXL_CloseRecFile(m_file);
    }
    CWrittenFile(const CWrittenFile&) = delete;
    CWrittenFile& operator=(const CWrittenFile&) = delete;
    void Write(int frames)
    {
        const std::vector<uint8_t> data(4000, 0x5A);
        for (int i = 0; i < frames; ++i, ++m_count) {
            const uint64_t us = 5000000000ull + m_count * 40000ull;
            ASSERT_EQ(DXL_WriteRecFrame(m_file, data.data(), int(data.size()),
                                        m_count % 25 == 0 ? kKeyFrame : kOtherFrame, uint32_t(us), uint32_t(us >> 32),
                                        nullptr, nullptr),
                      0);
        }
    }
    void Close()
    {
        DXL_CloseRecFile(m_file);
        m_file = nullptr;
    }
    // The bytes on the disk now, as a kill leaves them, into another file;
    // cut bytes more taken off the end (a write torn in the middle).
    void LeaveAsKilled(const fs::path& to, size_t cut) const
    {
        std::string bytes = FileBytes(m_path);
        bytes.resize(bytes.size() > cut ? bytes.size() - cut : 0);
        fs::create_directories(to.parent_path());
        std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    fs::path m_path;
    DXL_RECFILE m_file = nullptr;
    uint64_t m_count = 0;
};

// The span of the whole frames a reader finds, in milliseconds.
uint64_t FramesSpanMs(const fs::path& path)
{
    CRecContainerReader reader;
    RecFrame frame;
    uint64_t first = 0, last = 0;
    bool any = false;
    if (!reader.Open(path.string()))
        return 0;
    while (reader.ReadFrame(&frame)) {
        first = any ? first : frame.timeMs;
        last = frame.timeMs;
        any = true;
    }
    return last - first;
}

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FoundRecords {
    std::mutex lock;
    std::condition_variable done;
    std::vector<_tagRecFileInfo> records;
    bool ended = false;
};

std::vector<_tagRecFileInfo> SearchDevice(const std::string& device)
{
    FoundRecords got;
    CRecSearch search;
    search.SetPacing(false);
    search.SetDataCB(&got, [](const _tagRecFileInfo* record, void* user) {
        auto* self = static_cast<FoundRecords*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->records.push_back(*record);
    });
    search.SetMsgCB(&got, [](int, int, void* user) {
        auto* self = static_cast<FoundRecords*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->ended = true;
        self->done.notify_all();
    });
    if (!search.SetConditions(device.c_str(), -1, -1, 2014, 7, 18, 0, 86399) || !search.Start())
        return {};
    std::unique_lock<std::mutex> guard(got.lock);
    got.done.wait_for(guard, std::chrono::seconds(30), [&got] { return got.ended; });
    return got.records;
}

class RecRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = fs::temp_directory_path() / ("录像恢复_" + std::to_string(getpid()));
        fs::remove_all(m_base);
        m_folder = m_base / "根 目录" / "ZUQ_MEDIA" / "RECORD" / "2014-07-18" / kDevice;
        fs::create_directories(m_folder);
        fs::create_directories(m_base / "scratch");
    }
    void TearDown() override
    {
        CRecMgr::ReleaseInstance();
        fs::remove_all(m_base);
    }
    fs::path RecordFolder() const { return m_base / "根 目录" / "ZUQ_MEDIA" / "RECORD"; }
    // A recording of seconds (25 frames a second) left as a kill leaves it
    // in the device folder under its start twice, cut bytes into its last
    // frame; the file name.
    std::string LeaveKilled(const SYSTEMTIME& start, int seconds, size_t cut, int channel = 0)
    {
        const std::string name = RecName(start, start, channel);
        CWrittenFile written(m_base / "scratch" / name);
        written.Write(seconds * 25);
        written.LeaveAsKilled(m_folder / name, cut);
        return name;
    }

    fs::path m_base;
    fs::path m_folder;
};

} // namespace

TEST_F(RecRecoveryTest, AFileLeftOpenIsNamedFromItsLastWholeFrame)
{
    const struct {
        const char* what;
        SYSTEMTIME start;
        size_t cut; // bytes cut off the writer's bytes on the disk
    } cases[] = {
        {"as the kill left it", DayAt(10, 17, 59), 0},
        {"cut in the middle of a frame", DayAt(10, 20, 0), 1234},
        {"cut in a frame's head", DayAt(10, 30, 0), 4000 + 3},
    };
    CRecRecovery recovery(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = LeaveKilled(c.start, 20, c.cut);
        const fs::path path = m_folder / name;
        const std::string bytes = FileBytes(path);
        const uint64_t spanMs = FramesSpanMs(path);
        ASSERT_GE(spanMs, 2000u) << "the writer had put seconds of frames on the disk";
        SYSTEMTIME end{};
        ASSERT_TRUE(Time64ToSystemTime(SystemTimeToTime64(&c.start) + int64_t(spanMs / 1000), &end));
        std::string renamed;
        EXPECT_TRUE(recovery.RecoverFile(path.string(), &renamed));
        EXPECT_EQ((m_folder / RecName(c.start, end)).string(), renamed);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(bytes, FileBytes(renamed)) << "the file's bytes stay as they were";
        // Once renamed, the file is left alone.
        EXPECT_FALSE(recovery.RecoverFile(renamed));
    }
}

// Files that are not a recording left open keep their names and bytes.
TEST_F(RecRecoveryTest, EveryOtherFileIsLeftAsItWas)
{
    // A recording of less than a second, closed: its name was right.
    const std::string shortName = RecName(DayAt(9, 0, 0), DayAt(9, 0, 0));
    {
        CWrittenFile closed(m_folder / shortName);
        closed.Write(10);
    }
    // A recording being written: its writer holds it.
    const std::string openName = RecName(DayAt(9, 1, 0), DayAt(9, 1, 0));
    CWrittenFile open(m_folder / openName);
    open.Write(20 * 25);
    // Left open with less than a second of frames.
    const std::string brief = LeaveKilled(DayAt(9, 2, 0), 0, 0);
    {
        CWrittenFile few(m_base / "scratch" / "CH01_20140718090300_20140718090300_A.zrec");
        few.Write(20);
        few.LeaveAsKilled(m_folder / "CH01_20140718090300_20140718090300_A.zrec", 0);
    }
    // Left open, but a file of the name it would get exists: never
    // replaced, and the file left open keeps its name.
    const std::string blocked = LeaveKilled(DayAt(9, 4, 0), 20, 0);
    const uint64_t blockedMs = FramesSpanMs(m_folder / blocked);
    SYSTEMTIME blockedEnd{};
    const SYSTEMTIME blockedStart = DayAt(9, 4, 0);
    ASSERT_TRUE(Time64ToSystemTime(SystemTimeToTime64(&blockedStart) + int64_t(blockedMs / 1000), &blockedEnd));
    const std::string existing = RecName(blockedStart, blockedEnd);
    std::ofstream(m_folder / existing) << "an operator's file";
    // Names of other files: no recording, no time twice, not a container.
    std::ofstream(m_folder / "notes.txt") << "text";
    std::ofstream(m_folder / "CH01_20140718090500_20140718090500_A.zrec") << "not a container";
    std::ofstream(m_folder / "CH01_20140718090600_20140718090601_N.zrec") << "ends a second later";

    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : FolderNames(m_folder))
        before.emplace_back(name, FileBytes(m_folder / name));
    CRecRecovery recovery(nullptr);
    EXPECT_EQ(0, recovery.RecoverRecordFolder(RecordFolder().string() + "/"));
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& name : FolderNames(m_folder))
        after.emplace_back(name, FileBytes(m_folder / name));
    EXPECT_EQ(before, after);
    (void)brief;

    // Its writer closes it: a closed file is renamed by its writer, never
    // by the recovery.
    open.Close();
    EXPECT_FALSE(recovery.RecoverFile((m_folder / openName).string()));
}

// The walk as a task of a pool, as the record manager adds it: once every
// file left open is named, the task leaves the pool, and the pool's
// workers sleep from then on.
TEST_F(RecRecoveryTest, TheWalkLeavesThePoolWhenItEnds)
{
    const std::string first = LeaveKilled(DayAt(10, 17, 59), 30, 17);
    const std::string second = LeaveKilled(DayAt(11, 0, 0), 12, 0, 1);
    TD_POOL pool = TD_StartThrdPool(16);
    ASSERT_TRUE(pool);
    CRecRecovery recovery(nullptr);
    recovery.Begin({RecordFolder().string() + "/"});
    ASSERT_EQ(0, TD_AddTPThread(pool, &recovery));
    EXPECT_TRUE(WaitUntil([&] { return TD_TaskCount(pool) == 0; })) << "the walk stays in the pool";
    EXPECT_FALSE(recovery.IsWalking());
    EXPECT_EQ(2, recovery.Renamed());
    for (const std::string& name : FolderNames(m_folder)) {
        int channel = 0, alarm = 0;
        SYSTEMTIME start{}, end{};
        ASSERT_EQ(0, DXL_ParseRecFileName(name.c_str(), &channel, &start, &end, &alarm)) << name;
        EXPECT_GE(SystemTimeToTime64(&end) - SystemTimeToTime64(&start), 2) << name;
    }
    EXPECT_EQ(1, TD_DelTPThread(pool, &recovery)) << "nothing left to remove";
    TD_StopThrdPool(pool);
    (void)first;
    (void)second;
}

// The record manager's start walks every root and renames what a killed
// client left open; the search then lists it at the times it ran, and
// the walk ends when the manager stops.
TEST_F(RecRecoveryTest, TheManagersStartNamesFilesLeftOpenAndTheSearchFindsThemAtTheirTimes)
{
    const std::string first = LeaveKilled(DayAt(10, 17, 59), 30, 17);
    const std::string second = LeaveKilled(DayAt(11, 0, 0), 12, 0, 1);
    const uint64_t firstMs = FramesSpanMs(m_folder / first);
    const int values[5] = {64, 0, 0, 0, 0};
    ASSERT_TRUE(CRecMgr::GetInstance()->StartEx(nullptr, 30, values, (m_base / "根 目录").c_str()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CRecMgr::GetInstance()->IsRecovering() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(CRecMgr::GetInstance()->IsRecovering());
    const std::vector<std::string> names = FolderNames(m_folder);
    ASSERT_EQ(2u, names.size());
    for (const std::string& name : names) {
        int channel = 0, alarm = 0;
        SYSTEMTIME start{}, end{};
        ASSERT_EQ(0, DXL_ParseRecFileName(name.c_str(), &channel, &start, &end, &alarm)) << name;
        EXPECT_GE(SystemTimeToTime64(&end) - SystemTimeToTime64(&start), 2) << name;
        EXPECT_EQ(1, alarm) << name;
    }
    const SYSTEMTIME firstStart = DayAt(10, 17, 59);
    SYSTEMTIME firstEnd{};
    ASSERT_TRUE(Time64ToSystemTime(SystemTimeToTime64(&firstStart) + int64_t(firstMs / 1000), &firstEnd));
    EXPECT_EQ(RecName(firstStart, firstEnd), names[0]);

    const std::vector<_tagRecFileInfo> found = SearchDevice(kDevice);
    ASSERT_EQ(2u, found.size());
    for (const _tagRecFileInfo& record : found) {
        SYSTEMTIME start{}, end{};
        int channel = 0, alarm = 0;
        const std::string name = fs::path(record.path).filename().string();
        ASSERT_EQ(0, DXL_ParseRecFileName(name.c_str(), &channel, &start, &end, &alarm)) << name;
        EXPECT_EQ(SystemTimeToTime64(&start), SystemTimeToTime64(&record.start)) << name;
        EXPECT_EQ(SystemTimeToTime64(&end), SystemTimeToTime64(&record.end)) << name;
        EXPECT_EQ(1, record.recordType);
    }
    CRecMgr::GetInstance()->Stop();
}

// Once the start's walk has ended, a manager without channels has nothing
// to do: none of the threads it started (the pool's, the closer's, its
// own) wakes while nothing is recorded.
TEST_F(RecRecoveryTest, AnIdleManagersThreadsSleepOnceTheWalkHasEnded)
{
    LeaveKilled(DayAt(10, 17, 59), 20, 0);
    const std::set<std::string> before = ThreadIds();
    const int values[5] = {64, 0, 0, 0, 0};
    ASSERT_TRUE(CRecMgr::GetInstance()->StartEx(nullptr, 30, values, (m_base / "根 目录").c_str()));
    ASSERT_TRUE(WaitUntil([] { return !CRecMgr::GetInstance()->IsRecovering(); }));
    EXPECT_EQ(1u, FolderNames(m_folder).size());
    const std::map<std::string, long> woken = ThreadsWokenWithin(before, 2500);
    long wakes = 0;
    for (const auto& [tid, count] : woken)
        wakes += count;
    EXPECT_TRUE(woken.empty()) << woken.size() << " of " << NewThreadSwitches(before).size() << " threads woke, "
                               << wakes << " times";
    CRecMgr::GetInstance()->Stop();
}
