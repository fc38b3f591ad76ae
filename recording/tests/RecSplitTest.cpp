// A recording's splits and the close of its files: one split per period
// whenever the writer takes the frames, and a closed file's sync off the
// threads that drain the channels' queues, on a fake clock and a temporary
// recording root.
#include "base/TickClock.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecChan.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"
#include "recording/tests/LocalSeconds.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKeyFrame = FrameTag::kLiveKeyVideo;
constexpr uint32_t kOtherFrame = FrameTag::kLiveVideo;

// The records a local search of device 1001 finds on one day.
size_t RecordsOfDay(int year, int month, int day)
{
    struct Found {
        std::mutex lock;
        std::condition_variable done;
        size_t records = 0;
        bool ended = false;
    } found;
    CRecSearch search;
    search.SetPacing(false);
    search.SetDataCB(&found, [](const _tagRecFileInfo*, void* user) {
        auto* self = static_cast<Found*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->records;
    });
    search.SetMsgCB(&found, [](int, int, void* user) {
        auto* self = static_cast<Found*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->ended = true;
        self->done.notify_all();
    });
    if (!search.SetConditions("1001", -1, -1, year, month, day, 0, 86399) || !search.Start())
        return 0;
    std::unique_lock<std::mutex> guard(found.lock);
    found.done.wait_for(guard, std::chrono::seconds(30), [&found] { return found.ended; });
    return found.records;
}

// A sync that waits until the test opens the gate, as a disk that takes
// its time; counts the files that reached it.
struct SyncGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

SyncGate* g_gate = nullptr;

int GatedSync(int fd)
{
    {
        std::unique_lock<std::mutex> guard(g_gate->lock);
        ++g_gate->entered;
        g_gate->changed.wait(guard, [] { return g_gate->open; });
    }
    return fsync(fd);
}

class RecSplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("recsplit_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        STO_InitializeEx(1, 0, 0, 0, 0, m_root.c_str());
        CRecMgr::GetInstance()->SetSplitTime(1);
    }
    void TearDown() override
    {
        CRecContainerWriter::SetSyncFunction(nullptr);
        CRecMgr::ReleaseInstance();
        STO_UnInitialize();
        fs::remove_all(m_root);
    }
    void Feed(CRecChan& chan, uint32_t tag, uint64_t timeUs)
    {
        std::vector<uint8_t> data(800, 0x11);
        ASSERT_TRUE(chan.InputData(data.data(), int(data.size()), tag, uint32_t(timeUs), uint32_t(timeUs >> 32)));
    }
    // The names of the record files under the root, by path.
    std::vector<std::string> Names() const
    {
        std::vector<fs::path> files;
        for (auto& entry : fs::recursive_directory_iterator(m_root))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> names;
        for (const fs::path& file : files)
            names.push_back(file.filename().string());
        return names;
    }
    CFakeClock m_clock{1000};
    CScopedClock m_scoped{&m_clock};
    fs::path m_root;
};

} // namespace

// 130 s of 25 fps video, a key frame each second, split every minute: three
// files, the middle one a whole minute, however late the writer takes the
// frames (key frames of the old minute wait in the queue when the minute
// turns). Each file starts at its first frame: the first key frame that
// arrived in its minute.
TEST_F(RecSplitTest, ARecordingSplitsOncePerPeriod)
{
    struct Case {
        const char* what;
        int hour, minute; // the first frame arrives at second 0.5 of it
        int writerEvery;  // frames between two runs of the writer
        std::vector<std::string> names;
    } cases[] = {
        {"the writer after every frame",
         10,
         0,
         1,
         {"CH01_20261214100000_20261214100100_N.zrec", "CH01_20261214100100_20261214100200_N.zrec",
          "CH01_20261214100200_20261214100210_N.zrec"}},
        {"a late writer",
         10,
         0,
         37,
         {"CH01_20261214100000_20261214100100_N.zrec", "CH01_20261214100100_20261214100200_N.zrec",
          "CH01_20261214100200_20261214100210_N.zrec"}},
        {"over midnight",
         23,
         59,
         1,
         {"CH01_20261214235900_20261215000000_N.zrec", "CH01_20261215000000_20261215000100_N.zrec",
          "CH01_20261215000100_20261215000110_N.zrec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root / "ZUQ_MEDIA");
        m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, c.hour, c.minute, 0));
        m_clock.Advance(500);
        {
            CRecChan chan("1001", 1, 0, 0);
            chan.AddRef();
            for (int i = 0; i < 130 * 25; ++i) {
                Feed(chan, i % 25 == 0 ? kKeyFrame : kOtherFrame, 5000000000ull + i * 40000ull);
                if (i % c.writerEvery == c.writerEvery - 1)
                    chan.Tick();
                m_clock.Advance(40);
            }
            chan.Release();
            chan.Tick();
        }
        EXPECT_EQ(Names(), c.names);
    }
    // The search lists the three files of the last day searched.
    EXPECT_EQ(RecordsOfDay(2026, 12, 14), 1u);
    EXPECT_EQ(RecordsOfDay(2026, 12, 15), 2u);
}

// Every channel splits at the same minute while the disk takes the syncs
// of the closed files without end: each channel still opens its next file
// and writes the frames of the new minute, more channels than the pool
// has threads. A shut-down then waits until every closed file is on the
// disk and renamed.
TEST_F(RecSplitTest, ASlowSyncHoldsUpNoChannelsDrain)
{
    constexpr int kChannels = 20; // the pool has 16 threads
    SyncGate gate;
    g_gate = &gate;
    CRecMgr* manager = CRecMgr::GetInstance();
    const int values[5] = {1, 0, 0, 0, 0};
    ASSERT_TRUE(manager->StartEx(nullptr, 1, values, m_root.c_str()));
    std::vector<CRecChan*> channels; // vehicles named as operators name them
    for (int i = 0; i < kChannels; ++i)
        channels.push_back(manager->OpenChannel(("京A车" + std::to_string(i)).c_str(), i, 0, 0));
    // 10:17:58 and 10:17:59: each channel's first file opens at the flush.
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 10, 17, 58));
    for (CRecChan* chan : channels)
        Feed(*chan, kKeyFrame, 1000000);
    m_clock.Advance(1000);
    for (CRecChan* chan : channels)
        Feed(*chan, kOtherFrame, 2000000);
    m_clock.SetSteadyMs(m_clock.SteadyMs() + CRecChan::kFlushMs + 1);
    ASSERT_TRUE(WaitUntil([&] {
        for (CRecChan* chan : channels) {
            char path[260];
            chan->GetFileName(path);
            if (!*path)
                return false;
        }
        return true;
    }));
    // 10:18:00: every file is due to split, and no sync ends.
    CRecContainerWriter::SetSyncFunction(&GatedSync);
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 10, 18, 0));
    for (CRecChan* chan : channels)
        Feed(*chan, kKeyFrame, 3000000);
    const bool drained = WaitUntil([&] {
        for (CRecChan* chan : channels) {
            char path[260];
            chan->GetFileName(path);
            if (fs::path(path).filename() != "CH01_20261214101800_20261214101800_N.zrec")
                return false;
        }
        return true;
    });
    EXPECT_TRUE(drained);
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        EXPECT_GE(gate.entered, 1);
    }
    for (CRecChan* chan : channels)
        chan->Release();
    auto stopped = std::async(std::launch::async, [manager] { manager->Stop(); });
    gate.Open();
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(manager->PendingClosedFiles(), 0u);
    std::vector<std::string> expected;
    for (int i = 0; i < kChannels; ++i) {
        expected.push_back("CH01_20261214101758_20261214101759_N.zrec");
        expected.push_back("CH01_20261214101800_20261214101800_N.zrec");
    }
    EXPECT_EQ(Names(), expected);
    g_gate = nullptr;
}

// A stream whose key frames stop still splits: the first frame that
// arrives 10 s after the split time begins the next file; a file that gets
// no frame after its split time is closed 10 s after it.
TEST_F(RecSplitTest, WithoutAKeyFrameAFileEndsTenSecondsAfterItsSplitTime)
{
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 10, 0, 0));
    m_clock.Advance(500);
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    for (int s = 0; s <= 75; ++s) { // a frame each second, a key frame only at first
        Feed(chan, s == 0 ? kKeyFrame : kOtherFrame, 1000000 + s * 1000000ull);
        chan.Tick();
        m_clock.Advance(1000);
    }
    char path[260];
    chan.GetFileName(path);
    EXPECT_EQ(fs::path(path).filename(), "CH01_20261214100110_20261214100110_N.zrec");
    // The stream stops at 10:01:15.5; the file's split time is 10:02:00.
    m_clock.Advance(53000);
    chan.Tick();
    EXPECT_TRUE(chan.HasFile());
    m_clock.Advance(1000);
    chan.Tick();
    EXPECT_FALSE(chan.HasFile());
    EXPECT_EQ(Names(), (std::vector<std::string>{"CH01_20261214100000_20261214100109_N.zrec",
                                                 "CH01_20261214100110_20261214100115_N.zrec"}));
}

// A file whose sync fails is not known to be on the disk: it keeps the name
// it was written under, its start twice, and is still reported.
TEST_F(RecSplitTest, AFileWhoseSyncFailsKeepsTheNameItWasWrittenUnder)
{
    CRecContainerWriter::SetSyncFunction([](int) {
        errno = EIO;
        return -1;
    });
    int reports = 0;
    CRecMgr::GetInstance()->SetFileInfoCB(&reports, [](const char*, const char*, const char*, int, int, const char*,
                                                       const char*, int, void* user) { ++*static_cast<int*>(user); });
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 10, 0, 0));
    {
        CRecChan chan("1001", 1, 0, 0);
        chan.AddRef();
        Feed(chan, kKeyFrame, 1000000);
        m_clock.Advance(5000);
        Feed(chan, kOtherFrame, 6000000);
        chan.Release();
        chan.Tick();
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"CH01_20261214100000_20261214100000_N.zrec"});
    EXPECT_EQ(reports, 2); // opened and closed
}
