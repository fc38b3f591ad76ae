// The recording channel, the record manager's disk choice and folders, the
// record files through the decoder front end's calls, and the local search,
// on a fake clock and on temporary recording roots.
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "common/CommonHelpers.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecChan.h"
#include "recording/CRecMgr.h"
#include "recording/CRecSearch.h"
#include "recording/tests/LocalSeconds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKey = FrameTag::kLiveKeyVideo;
constexpr uint32_t kP = FrameTag::kLiveVideo;
constexpr uint32_t kAudio = FrameTag::kLiveAudio;

// Free MiB per root folder; a missing entry is a root that is gone.
std::map<std::string, uint64_t>& FreeSpace()
{
    static std::map<std::string, uint64_t> space;
    return space;
}

int FakeProbe(const char* folder, uint64_t* freeBytes)
{
    auto it = FreeSpace().find(folder);
    if (it == FreeSpace().end())
        return -1;
    *freeBytes = it->second << 20;
    return 0;
}

struct Messages {
    std::vector<int> codes;
    static void Callback(int code, int, void* user) { static_cast<Messages*>(user)->codes.push_back(code); }
};

struct FileReports {
    std::vector<std::string> paths;
    std::vector<int> sizes;
    std::vector<std::pair<std::string, std::string>> times; // start and end texts
    static void Callback(const char*, const char*, const char* path, int, int, const char* start, const char* end,
                         int size, void* user)
    {
        static_cast<FileReports*>(user)->paths.push_back(path);
        static_cast<FileReports*>(user)->sizes.push_back(size);
        static_cast<FileReports*>(user)->times.emplace_back(start, end);
    }
};

// What a local search of device 1001 on one day reports.
struct SearchResults {
    std::mutex lock;
    std::condition_variable done;
    std::vector<_tagRecFileInfo> records;
    bool ended = false;
    static void OnData(const _tagRecFileInfo* record, void* user)
    {
        auto* self = static_cast<SearchResults*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->records.push_back(*record);
    }
    static void OnMsg(int, int, void* user)
    {
        auto* self = static_cast<SearchResults*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->ended = true;
        self->done.notify_all();
    }
};

std::vector<_tagRecFileInfo> SearchDay(int year, int month, int day, int beginSecond, int endSecond)
{
    SearchResults got;
    CRecSearch search;
    search.SetPacing(false);
    search.SetDataCB(&got, &SearchResults::OnData);
    search.SetMsgCB(&got, &SearchResults::OnMsg);
    if (!search.SetConditions("1001", -1, -1, year, month, day, beginSecond, endSecond) || !search.Start())
        return {};
    std::unique_lock<std::mutex> guard(got.lock);
    got.done.wait_for(guard, std::chrono::seconds(10), [&got] { return got.ended; });
    return got.records;
}

std::string HhMmSs(const SYSTEMTIME& time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.wHour % 100u, time.wMinute % 100u, time.wSecond % 100u);
    return text;
}

class RecChanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = fs::temp_directory_path() / ("recchan_" + std::to_string(getpid()));
        fs::remove_all(m_base);
        for (const char* name : {"a", "b"}) {
            fs::create_directories(m_base / name);
            FreeSpace()[(m_base / name).string() + "/"] = 10000;
        }
        STO_InitializeEx(100, 0, 0, 0, 0, nullptr);
        STO_SetRoots({(m_base / "a").string(), (m_base / "b").string()}, 100);
        STO_SetSpaceProbe(&FakeProbe);
        m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 17, 59));
        CRecMgr::GetInstance()->SetSplitTime(30);
        CRecMgr::GetInstance()->SetFileInfoCB(&m_reports, &FileReports::Callback);
    }
    void TearDown() override
    {
        CRecMgr::ReleaseInstance();
        STO_SetSpaceProbe(nullptr);
        FreeSpace().clear();
        fs::remove_all(m_base);
    }
    void Feed(CRecChan& chan, uint32_t tag, uint64_t timeUs, uint8_t fill = 0x11, int length = 1000)
    {
        std::vector<uint8_t> data(length, fill);
        ASSERT_TRUE(chan.InputData(data.data(), length, tag, uint32_t(timeUs), uint32_t(timeUs >> 32)));
    }
    // A flush: 30 s on the steady clock only (the wall clock stays).
    void Flush(CRecChan& chan)
    {
        m_clock.SetSteadyMs(m_clock.SteadyMs() + CRecChan::kFlushMs + 1);
        chan.Tick();
    }
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (auto& entry : fs::recursive_directory_iterator(m_base))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    CFakeClock m_clock{1000};
    CScopedClock m_scoped{&m_clock};
    fs::path m_base;
    FileReports m_reports;
};

} // namespace

TEST_F(RecChanTest, DayFolderOfARoot)
{
    SYSTEMTIME date{};
    date.wYear = 2014;
    date.wMonth = 7;
    date.wDay = 18;
    CRecMgr* manager = CRecMgr::GetInstance();
    EXPECT_EQ(manager->MakeDayFolder(0, date, "1001"), (m_base / "a").string() + "/ZUQ_MEDIA/RECORD/2014-07-18/1001/");
    EXPECT_EQ(manager->MakeDayFolder(1, date, "../x/y"),
              (m_base / "b").string() + "/ZUQ_MEDIA/RECORD/2014-07-18/_._x_y~357fa8e2/");
    EXPECT_EQ(manager->MakeDayFolder(2, date, "1001"), "");
    EXPECT_EQ(manager->MakeDayFolder(-1, date, "1001"), "");
}

// The device's ID number names its folder and comes from the server:
// whatever it holds, each record file lands in "<root>/ZUQ_MEDIA/RECORD/
// <day>/<one folder>/<file>" and nothing is made beside the roots.
TEST_F(RecChanTest, HostileDeviceNamesKeepTheRecordsInTheirDayFolder)
{
    const std::string hostile[] = {
        "../../x", "a/b", "..", ".", "a\\..\\..", "/abs", "ctl\x01\x1f\x7f", std::string(300, 'n'),
    };
    int channel = 0;
    for (const std::string& name : hostile) {
        CRecChan chan(name.c_str(), channel++, 0, 0);
        chan.AddRef();
        Feed(chan, kKey, 1000000);
        Flush(chan);
        ASSERT_TRUE(chan.HasFile()) << name;
        char path[260];
        chan.GetFileName(path);
        const std::string file = path;
        const std::string day = (m_base / "a").string() + "/ZUQ_MEDIA/RECORD/2014-07-18/";
        ASSERT_EQ(file.compare(0, day.size(), day), 0) << file;
        const fs::path below(file.substr(day.size()));
        EXPECT_EQ(std::distance(below.begin(), below.end()), 2) << file;
        for (const fs::path& part : below)
            EXPECT_TRUE(part != "." && part != ".." && part.string().size() <= 255) << file;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(m_base))
        made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"a", "b"}));
    for (const fs::path& file : Files())
        EXPECT_EQ(file.string().compare(0, (m_base / "a").string().size(), (m_base / "a").string()), 0) << file;
}

TEST_F(RecChanTest, TimestampsNeverGoBack)
{
    CRecChan chan("1001", 1, 0, 0);
    struct Case {
        uint32_t tag;
        uint64_t cur;
        uint64_t out;
    } cases[] = {
        {kKey, 1000000, 1000000}, // at or after the output time: its own time
        {kAudio, 5, 1000000},     // audio keeps the last video output time (and is the previous frame)
        {kP, 1040000, 1040000},   {kP, 500000, 1080000}, // before out, not after prev: +40 ms
        {kP, 530000, 1110000},                           // before out, 30 ms after prev: +30 ms
        {kP, 2000000, 2000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chan.NextOutputTime(c.tag, c.cur), c.out) << c.cur;
}

TEST_F(RecChanTest, ContainerRoundTripThroughTheRecordFileCalls)
{
    SYSTEMTIME start{};
    start.wYear = 2014;
    start.wMonth = 7;
    start.wDay = 18;
    start.wHour = 10;
    start.wMinute = 17;
    start.wSecond = 59;
    char name[260];
    ASSERT_EQ(DXL_MakeRecFileName(nullptr, &start, &start, 2, 1, name), 0);
    EXPECT_STREQ(name, "CH03_20140718101759_20140718101759_A.zrec");
    const std::string path = (m_base / "a" / name).string();
    DXL_RECFILE file = nullptr;
    ASSERT_EQ(DXL_OpenRecFile(nullptr, &file, path.c_str()), 0);
    struct Frame {
        uint32_t tag;
        uint64_t us;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 50; ++i)
        frames.push_back({i % 10 == 0 ? kKey : (i % 5 == 0 ? kAudio : kP), 7000000000ull + i * 40000ull,
                          std::vector<uint8_t>(100 + i * 37, uint8_t(i))});
    for (const Frame& f : frames)
        ASSERT_EQ(DXL_WriteRecFrame(file, f.bytes.data(), int(f.bytes.size()), f.tag, uint32_t(f.us),
                                    uint32_t(f.us >> 32), nullptr, nullptr),
                  0);
    _tagRecFileHead head{};
    ASSERT_EQ(DXL_GetRecFileHead(nullptr, path.c_str(), &head), 0);
    EXPECT_EQ(head.durationMs, 0); // still being written
    DXL_RECREADER reader = nullptr;
    ASSERT_EQ(DXL_OpenRecReader(nullptr, &reader, path.c_str()), 0);
    ASSERT_EQ(DXL_GetRecReaderHead(reader, &head), 0);
    // A reader counts the frames on disk so far (the writer buffers).
    EXPECT_GT(head.durationMs, 0);
    EXPECT_LE(head.durationMs, 49 * 40);
    DXL_CloseRecReader(reader);
    ASSERT_EQ(DXL_CloseRecFile(file), 0);

    ASSERT_EQ(DXL_GetRecFileHead(nullptr, path.c_str(), &head), 0);
    EXPECT_EQ(head.durationMs, 49 * 40); // written at close
    EXPECT_EQ(head.channel, 2);
    EXPECT_EQ(head.recordType, 1);
    EXPECT_EQ(head.start.wHour, 10);
    EXPECT_EQ(head.start.wSecond, 59);
    EXPECT_EQ(std::memcmp(&head.start, &head.stamp, sizeof(SYSTEMTIME)), 0);

    CRecContainerReader container;
    ASSERT_TRUE(container.Open(path));
    RecFrame got;
    for (const Frame& f : frames) {
        ASSERT_TRUE(container.ReadFrame(&got));
        EXPECT_EQ(got.stream, FrameTag::IsVideo(f.tag) ? 1 : 2);
        EXPECT_EQ(got.key, f.tag == kKey);
        EXPECT_EQ(got.timeMs, 10000 + (f.us - frames[0].us) / 1000);
        ASSERT_EQ(got.length, f.bytes.size());
        EXPECT_EQ(std::memcmp(got.data, f.bytes.data(), got.length), 0);
    }
    EXPECT_FALSE(container.ReadFrame(&got));

    // Names this library did not make, and files that are no recordings.
    EXPECT_EQ(DXL_OpenRecFile(nullptr, &file, (m_base / "a/other.zrec").c_str()), 1);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(DXL_GetRecFileHead(nullptr, (m_base / "a/missing.zrec").c_str(), &head), 1);
}

TEST_F(RecChanTest, MinuteSplitWaitsForAKeyFrame)
{
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kKey, 1000000);
    Flush(chan);
    ASSERT_TRUE(chan.HasFile());
    char first[260];
    chan.GetFileName(first);
    EXPECT_NE(std::string(first).find("/a/ZUQ_MEDIA/RECORD/2014-07-18/1001/CH01_20140718101759_"), std::string::npos);
    // 10:47:00 is 30 minutes of the day after 10:17:59.
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 46, 59));
    Feed(chan, kP, 1040000);
    chan.Tick();
    EXPECT_EQ(chan.SplitRequests(), 0);
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 47, 0));
    Feed(chan, kP, 1080000);
    chan.Tick();
    EXPECT_EQ(chan.SplitRequests(), 1);
    EXPECT_TRUE(chan.HasFile()); // no key frame yet
    Feed(chan, kKey, 1120000);
    chan.Tick();
    char second[260];
    chan.GetFileName(second);
    EXPECT_NE(std::string(second).find("CH01_20140718104700_"), std::string::npos) << second;
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(RecChanTest, SplitMinutesOfZeroOrLessUseThirty)
{
    for (int minutes : {0, -15}) {
        CRecMgr::GetInstance()->SetSplitTime(minutes);
        CRecChan chan("1001", 1, 0, 0);
        chan.AddRef();
        Feed(chan, kKey, 1000000);
        Flush(chan);
        Feed(chan, kKey, 1040000);
        chan.Tick();
        EXPECT_EQ(chan.SplitRequests(), 0) << minutes;
    }
}

TEST_F(RecChanTest, TheTwelfthSplitRequestClosesWithoutAKeyFrame)
{
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kP, 1000000);
    Flush(chan);
    ASSERT_TRUE(chan.HasFile());
    chan.SetRecType(1); // a type change asks for a split at every tick
    for (int i = 0; i < 11; ++i) {
        Feed(chan, kP, 1040000 + i * 40000);
        chan.Tick();
        EXPECT_TRUE(chan.HasFile()) << i;
    }
    Feed(chan, kP, 2000000);
    chan.Tick(); // the 12th: more than 10 before it
    EXPECT_FALSE(chan.HasFile());
    char path[260];
    chan.GetFileName(path);
    EXPECT_STREQ(path, ""); // between files
    Feed(chan, kP, 2040000);
    Flush(chan);
    EXPECT_TRUE(chan.HasFile());
    chan.GetFileName(path);
    EXPECT_NE(std::string(path).find("_A.zrec"), std::string::npos); // the new type's name
}

TEST_F(RecChanTest, MidnightStartsAFileInTheNewDaysFolder)
{
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 23, 59, 50));
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kKey, 1000000);
    Flush(chan);
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 19, 0, 0, 1));
    Feed(chan, kP, 1040000);
    chan.Tick();
    Feed(chan, kKey, 1080000);
    chan.Tick();
    char path[260];
    chan.GetFileName(path);
    EXPECT_NE(std::string(path).find("/2014-07-19/1001/CH01_20140719000001_"), std::string::npos) << path;
}

TEST_F(RecChanTest, NoRootGivesCodeOneOnceThenZeroAfterTheBackOff)
{
    for (auto& [root, mb] : FreeSpace())
        mb = 50; // under the 100 MiB reserve
    Messages messages;
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    chan.SetMsgCB(&messages, &Messages::Callback);
    Feed(chan, kKey, 1000000);
    Flush(chan);
    Feed(chan, kKey, 1040000);
    Flush(chan);
    EXPECT_FALSE(chan.HasFile());
    EXPECT_EQ(messages.codes, std::vector<int>{1});
    EXPECT_TRUE(Files().empty());
    // A root frees up, but the disk manager is not asked for 10 s.
    FreeSpace()[(m_base / "b").string() + "/"] = 5000;
    m_clock.SetSteadyMs(m_clock.SteadyMs() + 5000);
    Feed(chan, kKey, 1080000);
    Flush(chan); // the flush moved the steady clock past 30 s: asked again
    EXPECT_TRUE(chan.HasFile());
    EXPECT_EQ(messages.codes, (std::vector<int>{1, 0}));
    EXPECT_EQ(chan.Root(), 1);
}

TEST_F(RecChanTest, NoRootBacksOffTenSeconds)
{
    for (auto& [root, mb] : FreeSpace())
        mb = 0;
    CRecMgr* manager = CRecMgr::GetInstance();
    int chosen = 0;
    EXPECT_EQ(manager->ChooseDisk(1, -1, &chosen), 0);
    EXPECT_EQ(chosen, -1);
    FreeSpace()[(m_base / "a").string() + "/"] = 5000;
    m_clock.SetSteadyMs(m_clock.SteadyMs() + 9999);
    EXPECT_EQ(manager->ChooseDisk(1, -1, &chosen), 0); // not asked again yet
    m_clock.SetSteadyMs(m_clock.SteadyMs() + 1);
    EXPECT_EQ(manager->ChooseDisk(1, -1, &chosen), 1);
    EXPECT_EQ(chosen, 0);
}

TEST_F(RecChanTest, ARootRemovedWhileRecordingSplitsOntoAnother)
{
    FreeSpace()[(m_base / "b").string() + "/"] = 500; // a has more room
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kKey, 1000000);
    Flush(chan);
    ASSERT_EQ(chan.Root(), 0);
    EXPECT_EQ(STO_GetDiskInUse(0), 1);
    FreeSpace().erase((m_base / "a").string() + "/"); // root a is gone
    Feed(chan, kKey, 1040000);
    chan.Tick(); // a root that is gone counts as full: split at this key frame
    EXPECT_TRUE(chan.HasFile());
    EXPECT_EQ(chan.Root(), 1);
    EXPECT_EQ(STO_GetDiskInUse(0), 0);
    EXPECT_EQ(STO_GetDiskInUse(1), 1);
    char path[260];
    chan.GetFileName(path);
    EXPECT_EQ(std::string(path).rfind((m_base / "b").string(), 0), 0u) << path;
}

TEST_F(RecChanTest, FramesAfterTheLastCloseAndOversizedFrames)
{
    auto chan = std::make_unique<CRecChan>("1001", 1, 0, 0);
    chan->AddRef();
    std::vector<uint8_t> big(CRecChan::kCopyBytes + 1, 1);
    EXPECT_FALSE(chan->InputData(big.data(), int(big.size()), kKey, 0, 0));
    Feed(*chan, kKey, 1000000);
    chan->Release();
    Feed(*chan, kKey, 1040000); // ignored
    chan->Tick();
    EXPECT_TRUE(chan->IsClosed());
    ASSERT_TRUE(chan->HasFile()); // stays open until the channel goes
    char path[260];
    chan->GetFileName(path);
    const std::string file = path;
    chan.reset(); // closes and reports the file
    ASSERT_EQ(m_reports.paths.size(), 2u);
    EXPECT_EQ(m_reports.paths[1], file);
    EXPECT_EQ(m_reports.sizes[0], 0);
    EXPECT_EQ(m_reports.sizes[1], int(fs::file_size(file)));
    CRecContainerReader reader;
    ASSERT_TRUE(reader.Open(file));
    EXPECT_EQ(reader.FrameCount(), 1u);
}

// Written under its start time twice, a closed file is named with the start
// and end times of its frames: the end is when its last frame arrived, on
// the local clock, whatever times the device stamps; a frame that waits for
// the next file does not count; a file of that name already there is left
// alone.
TEST_F(RecChanTest, AClosedFileIsNamedWithTheStartAndEndOfItsFrames)
{
    const fs::path day = m_base / "a/ZUQ_MEDIA/RECORD/2014-07-18/1001";
    struct Case {
        const char* what;
        uint64_t middleUs, lastUs; // the device's times of two more frames (0: none)
        bool nameTaken;            // a file of the closed name exists already
        const char* name;          // the closed file's name
    } cases[] = {
        {"90.5 s of frames", 46250000, 91500000, false, "CH01_20140718101759_20140718101929_N.zrec"},
        {"one frame", 0, 0, false, "CH01_20140718101759_20140718101759_N.zrec"},
        {"a device clock that leaps two hours", 3600500000, 7201000000, false,
         "CH01_20140718101759_20140718101929_N.zrec"},
        {"the name taken", 46250000, 91500000, true, "CH01_20140718101759_20140718101759_N.zrec"},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_base / "a/ZUQ_MEDIA");
        m_reports.paths.clear();
        m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 17, 59));
        {
            CRecChan chan("1001", 1, 0, 0);
            chan.AddRef();
            Feed(chan, kKey, 1000000);
            Flush(chan);
            ASSERT_TRUE(chan.HasFile()) << c.what;
            char open[260];
            chan.GetFileName(open);
            EXPECT_EQ(fs::path(open).filename(), "CH01_20140718101759_20140718101759_N.zrec") << c.what;
            if (c.lastUs) {
                m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 18, 44));
                Feed(chan, kP, c.middleUs);
                m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 19, 29));
                Feed(chan, kP, c.lastUs);
                Feed(chan, kAudio, c.lastUs + 20000);
            }
            if (c.nameTaken)
                std::ofstream(day / "CH01_20140718101759_20140718101929_N.zrec") << "another file";
            // Closed at 10:20:00, after its last frame: the writer drains the
            // queue and the channel's end closes the file.
            m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 20, 0));
            chan.Release();
            chan.Tick();
        }
        std::vector<std::string> names;
        for (const fs::path& file : Files())
            names.push_back(file.filename().string());
        const std::vector<std::string> expected =
            c.nameTaken ? std::vector<std::string>{c.name, "CH01_20140718101759_20140718101929_N.zrec"}
                        : std::vector<std::string>{c.name};
        EXPECT_EQ(names, expected) << c.what;
        // The close reports the file under the name it keeps.
        ASSERT_FALSE(m_reports.paths.empty()) << c.what;
        EXPECT_EQ(fs::path(m_reports.paths.back()), day / c.name) << c.what;
        if (c.nameTaken) {
            std::ifstream other(day / "CH01_20140718101759_20140718101929_N.zrec");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another file");
        }
    }
    // A split at 10:47:00: the frames up to the key frame that begins the
    // next file end the first, at the arrival of the last of them.
    fs::remove_all(m_base / "a/ZUQ_MEDIA");
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 17, 59));
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kKey, 1000000);
    Flush(chan);
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 46, 30));
    Feed(chan, kP, 1771000000);
    m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 47, 0));
    Feed(chan, kKey, 1801000000);
    chan.Tick(); // the split minutes reached: closed before the key frame
    ASSERT_TRUE(chan.HasFile());
    std::vector<std::string> names;
    for (const fs::path& file : Files())
        names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"CH01_20140718101759_20140718104630_N.zrec",
                                               "CH01_20140718104700_20140718104700_N.zrec"}));
}

// A low-bitrate stream fills neither the queue's frames nor its bytes: its
// frames wait for the writer's flush (30 s) or the channel's end. The file
// still starts when its first frame arrived and ends when its last one
// did, in its name, its head, the file reports and the search, whenever the
// writer opened it.
TEST_F(RecChanTest, ALowBitrateRecordingStartsAtItsFirstFrame)
{
    const fs::path day = m_base / "a/ZUQ_MEDIA/RECORD/2026-12-14/1001";
    const int first = 11 * 3600 + 4 * 60 + 17; // 11:04:17, the first frame's second of the day
    struct Case {
        const char* what;
        int seconds;      // a frame of 2000 bytes every second for this long after the first
        const char* name; // the closed file
    } cases[] = {
        {"20 s, drained at the channel's end", 19, "CH01_20261214110417_20261214110436_N.zrec"},
        {"3 s", 3, "CH01_20261214110417_20261214110420_N.zrec"},
        {"one frame", 0, "CH01_20261214110417_20261214110417_N.zrec"},
        {"45 s, the file opened by the flush after 30 s", 45, "CH01_20261214110417_20261214110502_N.zrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_base / "a/ZUQ_MEDIA");
        m_reports = FileReports{};
        // The first frame arrives at 11:04:17.600.
        m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 11, 4, 17));
        m_clock.Advance(600);
        {
            CRecChan chan("1001", 1, 0, 0);
            chan.AddRef();
            for (int i = 0; i <= c.seconds; ++i) {
                Feed(chan, i % 10 == 0 ? kKey : kP, 5000000000ull + i * 1000000ull, 0x11, 2000);
                chan.Tick();
                m_clock.Advance(1000);
            }
            EXPECT_EQ(chan.HasFile(), c.seconds > 30); // only the flush wrote before the end
            chan.Release();
            chan.Tick();
            ASSERT_TRUE(chan.HasFile());
            char open[260];
            chan.GetFileName(open);
            EXPECT_EQ(fs::path(open).filename(), "CH01_20261214110417_20261214110417_N.zrec");
        }
        std::vector<std::string> names;
        for (const fs::path& file : Files())
            names.push_back(file.filename().string());
        EXPECT_EQ(names, std::vector<std::string>{c.name});
        _tagRecFileHead head{};
        ASSERT_EQ(DXL_GetRecFileHead(nullptr, (day / c.name).c_str(), &head), 0);
        EXPECT_EQ(HhMmSs(head.start), "11:04:17");
        EXPECT_EQ(head.durationMs, c.seconds * 1000);
        // Opened and closed: both reports start at the first frame; the
        // close ends at the last one.
        ASSERT_EQ(m_reports.times.size(), 2u);
        EXPECT_EQ(m_reports.times[0],
                  std::make_pair(std::string("2026-12-14 11:04:17"), std::string("2026-12-14 11:04:17")));
        EXPECT_EQ(m_reports.times[1].first, "2026-12-14 11:04:17");
        const std::string name = c.name; // the end: hhmmss at 28
        EXPECT_EQ(m_reports.times[1].second,
                  "2026-12-14 " + name.substr(28, 2) + ":" + name.substr(30, 2) + ":" + name.substr(32, 2));
        // The search finds it at its first second and at its last, not a
        // second after.
        for (int second : {first, first + c.seconds}) {
            const std::vector<_tagRecFileInfo> found = SearchDay(2026, 12, 14, second, second);
            ASSERT_EQ(found.size(), 1u) << second;
            EXPECT_EQ(HhMmSs(found[0].start), "11:04:17");
            EXPECT_EQ(SystemTimeToSeconds(found[0].end) - SystemTimeToSeconds(found[0].start), c.seconds);
        }
        EXPECT_TRUE(SearchDay(2026, 12, 14, first + c.seconds + 1, 86399).empty());
        EXPECT_TRUE(SearchDay(2026, 12, 14, 0, first - 1).empty());
    }
}

// A live stream's frames come in bursts on a loaded machine, and the writer
// runs late: every frame is kept while the queue has room, also those that
// come after a batch is due and before the writer takes it.
TEST_F(RecChanTest, FramesThatComeBeforeALateWriterAreAllKept)
{
    for (int writerEvery : {7, 40, 100}) {
        SCOPED_TRACE(writerEvery);
        fs::remove_all(m_base / "a/ZUQ_MEDIA");
        constexpr int kFrames = 600;
        {
            CRecChan chan("1001", 1, 0, 0);
            chan.AddRef();
            for (int i = 0; i < kFrames; ++i) {
                Feed(chan, i % 25 == 0 ? kKey : kP, 5000000000ull + i * 40000ull, uint8_t(i), 600);
                if (i % writerEvery == writerEvery - 1)
                    chan.Tick();
            }
            chan.Release();
            chan.Tick();
        }
        const std::vector<fs::path> files = Files();
        ASSERT_EQ(files.size(), 1u);
        CRecContainerReader reader;
        ASSERT_TRUE(reader.Open(files[0].string()));
        RecFrame frame;
        int count = 0;
        while (reader.ReadFrame(&frame)) {
            ASSERT_EQ(frame.length, 600u);
            EXPECT_EQ(frame.data[0], uint8_t(count)) << "frame " << count;
            ++count;
        }
        EXPECT_EQ(count, kFrames);
    }
}

// A record-type change splits at the next key frame: the new file starts
// when that key frame arrived, even when the writer takes it later.
TEST_F(RecChanTest, AFileSplitOffStartsAtItsKeyFramesArrival)
{
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 11, 4, 17));
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    for (int i = 0; i <= 8; ++i) {
        if (i == 3)
            chan.SetRecType(1); // the alarm: its recording begins at the key frame of 11:04:21
        Feed(chan, i == 0 || i == 4 ? kKey : kP, 5000000000ull + i * 1000000ull);
        if (i == 2)
            Flush(chan); // the normal file opens
        m_clock.Advance(1000);
    }
    chan.Tick(); // 11:04:26: the writer runs again
    ASSERT_TRUE(chan.HasFile());
    char path[260];
    chan.GetFileName(path);
    EXPECT_EQ(fs::path(path).filename(), "CH01_20261214110421_20261214110421_A.zrec");
    std::vector<std::string> names;
    for (const fs::path& file : Files())
        names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"CH01_20261214110417_20261214110420_N.zrec",
                                               "CH01_20261214110421_20261214110421_A.zrec"}));
}

// A new file never overwrites one of its name (a file of less than a second
// just before it, or one a crash left): it takes the next free second, in
// its name and its head alike.
TEST_F(RecChanTest, ANewFileNeverOverwritesOneOfItsName)
{
    const fs::path day = m_base / "a/ZUQ_MEDIA/RECORD/2026-12-14/1001";
    fs::create_directories(day);
    std::ofstream(day / "CH01_20261214110417_20261214110417_N.zrec") << "another file";
    m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 11, 4, 17));
    {
        CRecChan chan("1001", 1, 0, 0);
        chan.AddRef();
        Feed(chan, kKey, 1000000);
        m_clock.Advance(500);
        Feed(chan, kP, 2000000);
        chan.Release();
        chan.Tick(); // 11:04:17.500
        char path[260];
        chan.GetFileName(path);
        EXPECT_EQ(fs::path(path).filename(), "CH01_20261214110418_20261214110418_N.zrec");
    }
    std::ifstream other(day / "CH01_20261214110417_20261214110417_N.zrec");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another file");
    _tagRecFileHead head{};
    ASSERT_EQ(DXL_GetRecFileHead(nullptr, (day / "CH01_20261214110418_20261214110418_N.zrec").c_str(), &head), 0);
    EXPECT_EQ(HhMmSs(head.start), "11:04:18");
    EXPECT_EQ(head.durationMs, 1000);
}

TEST_F(RecChanTest, AFileThatDoesNotOpenIsNotReported)
{
    fs::remove_all(m_base / "a");
    std::ofstream(m_base / "a") << "a file where the root folder should be";
    FreeSpace()[(m_base / "a").string() + "/"] = 20000;
    CRecChan chan("1001", 1, 0, 0);
    chan.AddRef();
    Feed(chan, kKey, 1000000);
    Flush(chan);
    EXPECT_FALSE(chan.HasFile());
    EXPECT_TRUE(m_reports.paths.empty());
    EXPECT_EQ(STO_GetDiskInUse(0), 0);
}

// ---- Search -------------------------------------------------------------------

TEST_F(RecChanTest, MatchWindowIsInclusive)
{
    CRecSearch search;
    _tagRecFileHead head{};
    head.start.wHour = 10;
    head.channel = 1;
    head.durationMs = 600000;
    struct Case {
        int channel, type, begin, end;
        bool match;
    } cases[] = {
        {-1, -1, 10 * 3600 + 9 * 60 + 59, 11 * 3600, true},
        {-1, -1, 9 * 3600, 10 * 3600, true},
        {-1, -1, 10 * 3600 + 10 * 60 + 1, 11 * 3600, false},
        {-1, -1, 10 * 3600 + 10 * 60, 11 * 3600, true},
        {1, 0, 0, 86399, true},
        {2, -1, 0, 86399, false},
        {-1, 1, 0, 86399, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(search.SetConditions("1001", c.channel, c.type, 2014, 7, 18, c.begin, c.end));
        EXPECT_EQ(search.IsMatch(head), c.match) << c.channel << " " << c.type << " " << c.begin << "-" << c.end;
    }
}

// A recorded file ends at its head's stamp plus the duration of its frames,
// to the millisecond, and the window matches it up to its start plus whole
// seconds of that duration: a window beginning at that second finds it, one
// beginning a second later does not, whatever second its last frame arrived
// in.
TEST_F(RecChanTest, TheSearchEndsAFileAtItsStampPlusItsDuration)
{
    const int first = 11 * 3600 + 4 * 60 + 17; // 11:04:17
    struct Case {
        const char* what;
        int firstMs;  // the first frame's arrival after 11:04:17
        int framesMs; // the device's time from the first frame to the last
    } cases[] = {
        {"47.960 s from .600", 600, 47960},
        {"47.960 s from the whole second", 0, 47960},
        {"9.700 s from .600", 600, 9700},
        {"half a second across a second", 900, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_base / "a/ZUQ_MEDIA");
        m_clock.SetWallSeconds(LocalSeconds(2026, 12, 14, 11, 4, 17));
        m_clock.Advance(c.firstMs);
        {
            CRecChan chan("1001", 1, 0, 0);
            chan.AddRef();
            Feed(chan, kKey, 5000000000ull);
            m_clock.Advance(c.framesMs);
            Feed(chan, kP, 5000000000ull + uint64_t(c.framesMs) * 1000u);
            m_clock.Advance(1500);
            chan.Release();
            chan.Tick();
        }
        const std::vector<fs::path> files = Files();
        ASSERT_EQ(files.size(), 1u);
        _tagRecFileHead head{};
        ASSERT_EQ(DXL_GetRecFileHead(nullptr, files[0].c_str(), &head), 0);
        ASSERT_EQ(head.durationMs, c.framesMs);
        const int64_t stampMs = SystemTimeToTime64(&head.stamp) * 1000 + head.stamp.wMilliseconds;
        const int whole = c.framesMs / 1000;
        for (int second : {first, first + whole}) {
            const std::vector<_tagRecFileInfo> found = SearchDay(2026, 12, 14, second, 86399);
            ASSERT_EQ(found.size(), 1u) << second;
            EXPECT_EQ(found[0].durationMs, c.framesMs);
            EXPECT_EQ(HhMmSs(found[0].start), "11:04:17");
            EXPECT_EQ(SystemTimeToTime64(&found[0].end) * 1000 + found[0].end.wMilliseconds, stampMs + c.framesMs);
        }
        EXPECT_TRUE(SearchDay(2026, 12, 14, first + whole + 1, 86399).empty());
    }
}

// ---- The manager ----------------------------------------------------------------

TEST_F(RecChanTest, ShutDownDrainsThreeSecondsThenDropsOpenChannels)
{
    CRecMgr* manager = CRecMgr::GetInstance();
    const int values[5] = {100, 0, 0, 0, 0};
    ASSERT_TRUE(manager->StartEx(nullptr, 30, values, (m_base / "a").c_str()));
    CRecChan* never = manager->OpenChannel("1001", 1, 0, 0); // never closed
    CRecChan* closed = manager->OpenChannel("1002", 2, 0, 0);
    EXPECT_EQ(manager->OpenChannel("1001", 1, 0, 0), never); // the same channel, opened twice
    EXPECT_EQ(never->OpenCount(), 2);
    Feed(*never, kKey, 1000000);
    closed->Release();
    auto stopped = std::async(std::launch::async, [manager] { manager->Stop(); });
    // The closed channel is reaped at once; the open one waits for 3 s of
    // the clock.
    for (int i = 0; i < 200 && manager->ChannelCount() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(manager->ChannelCount(), 1u);
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    m_clock.SetSteadyMs(m_clock.SteadyMs() + 3000);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(manager->ChannelCount(), 0u);
    EXPECT_TRUE(Files().empty()); // its queued frame was dropped
}

// A recording root named in Chinese with spaces, as long as a record file's
// path allows, takes files; the search hands each path on whole in the
// legacy code page, so the path names the file again. A root that leaves
// no room for a record file's path is never written in: the host hears
// code 2 once (no folder is made), and a root that fits takes the next
// frame.
TEST_F(RecChanTest, AChineseSpacedLongRootRecordsAndOneTooLongIsRefusedOnce)
{
    auto rootOf = [this](size_t bytes) {
        std::string root = m_base.string() + "/录像 根目录 local recordings ";
        while (root.size() + 3 <= bytes)
            root += "车";
        return root + std::string(bytes - root.size(), ' ');
    };
    // Below the root: "/ZUQ_MEDIA/RECORD/2014-07-18/1001/" (34 bytes) and a
    // name of 41: a root of 180 bytes gives paths of 255.
    const std::string fits = rootOf(180), tooLong = rootOf(181);
    for (const std::string& root : {fits, tooLong}) {
        fs::create_directories(root);
        FreeSpace()[root + "/"] = 10000;
    }
    STO_SetRoots({tooLong}, 100);
    Messages messages;
    {
        CRecChan chan("1001", 1, 0, 0);
        chan.AddRef();
        chan.SetMsgCB(&messages, &Messages::Callback);
        Feed(chan, kKey, 1000000);
        Flush(chan);
        Feed(chan, kKey, 1040000);
        Flush(chan);
        EXPECT_FALSE(chan.HasFile());
        EXPECT_EQ(messages.codes, std::vector<int>{2});
        EXPECT_FALSE(fs::exists(tooLong + "/ZUQ_MEDIA"));

        STO_SetRoots({fits}, 100);
        Feed(chan, kKey, 1080000);
        Flush(chan);
        ASSERT_TRUE(chan.HasFile());
        EXPECT_EQ(messages.codes, (std::vector<int>{2, 0}));
        char open[260];
        chan.GetFileName(open);
        EXPECT_EQ(std::string(open).size(), 255u);
        EXPECT_EQ(std::string(open).rfind(fits + "/ZUQ_MEDIA/RECORD/2014-07-18/1001/CH01_", 0), 0u) << open;
        m_clock.SetWallSeconds(LocalSeconds(2014, 7, 18, 10, 20, 0));
        chan.Release();
        chan.Tick();
    }
    const std::vector<fs::path> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].string().rfind(fits + "/", 0), 0u);
    const std::vector<_tagRecFileInfo> found = SearchDay(2014, 7, 18, 0, 86399);
    ASSERT_EQ(found.size(), 1u);
    const std::string path = AnsiFieldToUtf8(found[0].path, sizeof found[0].path);
    EXPECT_EQ(fs::path(path), files[0]);
    EXPECT_EQ(std::string(found[0].path), Utf8ToAnsi(files[0].string()));
}
