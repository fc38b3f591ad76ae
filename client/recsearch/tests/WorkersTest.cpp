// The search and download workers: the local record conversion, the worker
// kinds, the messages they post, and searches and a resumed download
// against the simulator through the real server client library.
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/recsearch/RecSearchWorkers.h"
#include "client/recsearch/tests/MessageSink.h"
#include "client/recsearch/tests/RecordLocally.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "recording/include/Ostrana.h"
#include "simserver/CSimServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Exercises the local record conversion, the worker factory, local and network searches, and
// downloads. The network tests point the client library at a simulator on the loopback address,
// start a worker with a message sink as its window, and pump messages until state 3 arrives. Only
// then do they read the sink, since results arrive as posted messages and not as return values.
// Entries found by a search are handed on to a download, whose file is compared with the
// simulator's recording.
SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s)
{
    // The zero start leaves the day of the week and the milliseconds at 0, as the callers give
    // neither.
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

TEST(RecWorkers, LocalRecordsTakeTheServersLayout)
{
    _tagRecFileInfo record = {};
    strcpy(record.path, "/rec/2024-05-01/Bus/CH01_x.zrec");
    record.start = Time(2024, 5, 1, 23, 50, 0);
    record.end = Time(2024, 5, 2, 0, 10, 0);
    record.channel = 2;
    record.recordType = 1;
    record.fileSize = 123456;
    _IDNRecFileInfo e = LocalRecordToEntry(record);
    EXPECT_EQ(2024u, e.year);
    EXPECT_EQ(5u, e.month);
    EXPECT_EQ(1u, e.day);
    // 23:50:00 is 23 * 3600 + 50 * 60 = 85800 seconds into the day.
    EXPECT_EQ(85800u, e.beginSecond);
    EXPECT_EQ(600u, e.endSecond); // past midnight: the end's own second of the day
    EXPECT_STREQ(record.path, e.path);
    EXPECT_EQ(2u, e.channel);
    EXPECT_EQ(123456u, e.fileSize);
    EXPECT_EQ(1, e.recordType);
    EXPECT_EQ(2u, e.fileKind);
    EXPECT_EQ(0u, e.searchKind);
    EXPECT_EQ('\0', e.idNo[0]);

    // Start year 0: the date and second of time 0 as local time.
    record.start = Time(0, 0, 0, 0, 0, 0);
    e = LocalRecordToEntry(record);
    // The expected values come from localtime_r, so the check holds in any time zone: at UTC+8,
    // time 0 is 1 January 1970, second 28800, while west of Greenwich it falls on 31 December
    // 1969.
    time_t zero = 0;
    struct tm parts;
    localtime_r(&zero, &parts);
    EXPECT_EQ(static_cast<uint32_t>(parts.tm_year + 1900), e.year);
    EXPECT_EQ(static_cast<uint32_t>(parts.tm_mday), e.day);
    EXPECT_EQ(static_cast<uint32_t>(parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec), e.beginSecond);
}

TEST(RecWorkers, ALongLegacyPathIsCutBeforeTheYearAndNeverInsideACharacter)
{
    // 259 bytes: one ASCII byte, then two-byte GBK characters.
    ASSERT_EQ("GBK", GetLegacyCodePage());
    // The cut position depends on the code page, hence the check above: the same bytes would split
    // into characters differently under another one.
    _tagRecFileInfo record = {};
    record.path[0] = '/';
    // The loop writes 129 pairs at offsets 1 to 258, which with the leading slash makes 259 bytes;
    // the zeroed record supplies the terminator.
    for (int i = 1; i + 1 < 259; i += 2) {
        record.path[i] = static_cast<char>(0xD6); // "中"
        record.path[i + 1] = static_cast<char>(0xD0);
    }
    ASSERT_EQ(259u, strnlen(record.path, sizeof(record.path)));
    record.start = Time(2024, 5, 1, 8, 0, 0);
    record.end = Time(2024, 5, 1, 8, 1, 0);
    const _IDNRecFileInfo e = LocalRecordToEntry(record);
    const size_t n = strnlen(e.path, sizeof(e.path));
    // A 256th byte would be the first half of the 128th character, so the copy ends one byte
    // earlier.
    EXPECT_EQ(255u, n); // 1 + 127 characters of 2 bytes
    EXPECT_EQ(0, memcmp(record.path, e.path, n));
    EXPECT_EQ(2024u, e.year); // the year field is untouched by the path
}

TEST(RecWorkers, CreateSearchByLocation)
{
    const struct {
        int location;
        bool net, local;
    } cases[] = {{1, true, false}, {2, true, false}, {3, true, false}, {41, false, true}, {7, false, false}};
    // Location 7 yields no worker. A dynamic_cast of a null pointer is null again, so both
    // expectations hold for it, and the location check is skipped.
    for (const auto& c : cases) {
        std::unique_ptr<CSearch> s(CreateSearch(c.location, 2));
        EXPECT_EQ(c.net, dynamic_cast<CNetSearch*>(s.get()) != nullptr) << c.location;
        EXPECT_EQ(c.local, dynamic_cast<CLocalRecSearch*>(s.get()) != nullptr) << c.location;
        if (s) {
            EXPECT_EQ(c.location, s->Location());
        }
    }
}

TEST(RecWorkers, AStoppedLocalSearchPostsTheEndLikeAFinishedOne)
{
    CMessageSink sink;
    CLocalRecSearch search;
    search.Init(&sink);
    search.Start("nobody", -1, -1, 2024, 5, 1, 0, 86399);
    // Stop follows Start at once, so the worker may be interrupted or already done; either way the
    // last message must be state 3 with code 0.
    search.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !sink.messages.empty(); }));
    EXPECT_EQ(SinkPost::SearchState, sink.messages.back().message);
    EXPECT_EQ(3, sink.messages.back().type);
    EXPECT_EQ(0, sink.messages.back().code);
    EXPECT_FALSE(search.HasHandle());
}

TEST(RecWorkers, AFileWithoutAWindowIsFreedAndNotPosted)
{
    CLocalRecSearch search; // no Init: no window
    _IDNRecFileInfo entry = {};
    // Nothing is asserted about the call: the test fails only through a crash or a leak report.
    search.PostFile(entry); // ASan reports a leak if the copy were kept
    SUCCEED();
}

CSimFleet Fleet()
{
    CSimFleet fleet;
    SimCompany company;
    company.name = "zuq";
    company.users = {{"admin", "123456"}};
    company.groups = {{1, "Line 1", -1}};
    // The searches and the recording lookup address this device by the text "10001", not by the
    // number 1001.
    SimDevice bus{1001, "Bus 1", "10001", 1, 2};
    bus.route = {{113.900, 22.500}, {113.901, 22.5005}, {113.902, 22.500}};
    company.devices = {bus};
    fleet.AddCompany(company);
    return fleet;
}

std::string TempFolder(const std::string& name)
{
    // The process id keeps test processes running side by side apart; within one process the same
    // name gives the same folder.
    return (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string();
}

std::vector<_IDNRecFileInfo> Entries(const CMessageSink& sink)
{
    // Entries keep the order of posting, so found[0] is the first file posted. The payload is raw
    // bytes and must hold a whole entry; copying it out avoids any demand on its alignment.
    std::vector<_IDNRecFileInfo> out;
    for (const auto& m : sink.messages)
        if (m.message == SinkPost::SearchFile) {
            _IDNRecFileInfo e;
            memcpy(&e, m.payload.data(), sizeof(e));
            out.push_back(e);
        }
    return out;
}

bool HasState(const CMessageSink& sink, SinkPost message, int type)
{
    // The whole history is scanned, so a state stays found even when later messages follow it.
    for (const auto& m : sink.messages)
        if (m.message == message && m.type == type)
            return true;
    return false;
}

TEST(RecWorkers, SearchTheRecorderAndTheStorageServerThenResumeACutDownload)
{
    CSimServer sim(Fleet());
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.EnableRecordings(TempFolder("zuq_recworkers_sim_")));
    ASSERT_EQ(0, VADERID_SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
    // Declared outside the loop because the download below uses the entries of the last pass, the
    // storage server's.
    std::vector<_IDNRecFileInfo> found;
    for (int location : {kRecLocationDevice, kRecLocationStorage}) {
        // The sink is declared before the worker and so is destroyed after it; the worker never
        // outlives its window.
        CMessageSink sink;
        std::unique_ptr<CSearch> search(CreateSearch(location, 2));
        search->Init(&sink);
        EXPECT_EQ(0, search->Start("10001", 1, -1, 2024, 5, 1, 0, 86399));
        ASSERT_TRUE(PumpUntil([&] { return HasState(sink, SinkPost::SearchState, 3); })) << location;
        search->Stop();
        found = Entries(sink);
        ASSERT_EQ(2u, found.size()) << location; // the normal and the alarm recording of channel 1
        for (const auto& e : found) {
            EXPECT_EQ(1u, e.channel);
            EXPECT_EQ(2u, e.fileKind);
            EXPECT_GT(e.fileSize, 1000000u);
            // A network entry carries the location it was found at, whereas a converted local
            // record has 0 here.
            EXPECT_EQ(static_cast<uint32_t>(location), e.searchKind);
        }
        // 28800 is 08:00:00 and 29400 is 08:10:00, a recording of 600 seconds.
        EXPECT_EQ(28800u, found[0].beginSecond);
        EXPECT_EQ(29400u, found[0].endSecond);
    }

    // The first recording, cut mid-way, then resumed by a second download
    // into the same file.
    const _IDNRecFileInfo entry = found.front();
    const std::filesystem::path dir = TempFolder("zuq_recworkers_");
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "rec.zrec").string();
    // The link breaks mid-way: the download opens again from what it has.
    SimDataFaults faults;
    // The limit must lie below the file size for the link to break at all: a file of 2000000 bytes
    // would be cut after 1000000.
    faults.cutAfterBytes = entry.fileSize / 2;
    sim.DataServer().SetFaults(faults);
    // Opens are counted from here, so that earlier ones cannot satisfy the check after the
    // download.
    const size_t opensBefore = sim.DataServer().Opens().size();
    {
        CMessageSink sink;
        CDownFile down(entry.fileKind);
        down.Init(&sink);
        // A download reports a successful start with 1, where the searches above return 0.
        ASSERT_EQ(1, down.Start(entry, target));
        ASSERT_TRUE(PumpUntil([&] { return HasState(sink, SinkPost::DownloadState, 3); }, 60000));
        // The break is handled within the download and must not surface as state 1.
        EXPECT_FALSE(HasState(sink, SinkPost::DownloadState, 1));
        // The first Stop ends the download and returns 1; a repeated one finds nothing to stop and
        // returns 0.
        EXPECT_EQ(1, down.Stop());
        EXPECT_EQ(0, down.Stop());
    }
    // One open for the start and at least one more after the cut; further retries are allowed.
    EXPECT_GE(sim.DataServer().Opens().size(), opensBefore + 2);
    // The file is read only after the block above has stopped and destroyed the download.
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
    // The entry's path is the server's name for the recording; the simulator's list translates it
    // to the file on disk. Without a match the string stays empty and the test ends.
    std::string source;
    for (const SimFile& f : sim.DataServer().Recordings("10001", 2024, 5, 1))
        if (f.path == entry.path)
            source = f.diskPath;
    ASSERT_FALSE(source.empty());
    std::ifstream sourceIn(source, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(sourceIn)), {});
    EXPECT_EQ(entry.fileSize, got.size());
    EXPECT_TRUE(got == expected);
    // Read back frame for frame.
    CRecContainerReader mine, theirs;
    ASSERT_TRUE(mine.Open(target));
    ASSERT_TRUE(theirs.Open(source));
    EXPECT_TRUE(mine.WasIndexed());
    // 600 seconds at 51 frames each make 30600 frames.
    EXPECT_EQ(600u * 51, mine.FrameCount());
    RecFrame a, b;
    size_t frames = 0;
    // The source drives the loop, so a short copy fails at the frame where it ends. Lengths are
    // compared before the bytes, which keeps memcmp inside both frames.
    while (theirs.ReadFrame(&b)) {
        ASSERT_TRUE(mine.ReadFrame(&a)) << frames;
        ASSERT_EQ(b.timeMs, a.timeMs);
        ASSERT_EQ(b.stream, a.stream);
        ASSERT_EQ(b.length, a.length);
        ASSERT_EQ(0, memcmp(a.data, b.data, a.length));
        ++frames;
    }
    EXPECT_EQ(600u * 51, frames);
    std::filesystem::remove_all(dir);
    VADERID_SetRealServer("", 0, 0);
}

// The download folder and the file's name may be Chinese, hold blanks and
// pass 259 bytes: the file lands there whole.
TEST(RecWorkers, ADownloadLandsInAChineseFolderWithBlanks)
{
    CSimServer sim(Fleet());
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.EnableRecordings(TempFolder("zuq_recworkers_sim_")));
    ASSERT_EQ(0, VADERID_SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
    // The search has a sink of its own, so the download's sink holds no search messages.
    CMessageSink searchSink;
    std::unique_ptr<CSearch> search(CreateSearch(kRecLocationStorage, 2));
    search->Init(&searchSink);
    EXPECT_EQ(0, search->Start("10001", 1, -1, 2024, 5, 1, 0, 86399));
    ASSERT_TRUE(PumpUntil([&] { return HasState(searchSink, SinkPost::SearchState, 3); }));
    search->Stop();
    const std::vector<_IDNRecFileInfo> found = Entries(searchSink);
    ASSERT_FALSE(found.empty());
    const std::filesystem::path top = TempFolder("zuq_recworkers_");
    std::filesystem::path dir = top;
    // In UTF-8 each level takes 17 bytes with its separator (five characters of 3 bytes and a
    // blank), so 16 levels alone give 272.
    for (int i = 0; i < 16; ++i)
        dir /= "下载 文件夹";
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "粤B 12345 通道1.zrec").string();
    ASSERT_GT(target.size(), 259u);
    CMessageSink sink;
    CDownFile down(found[0].fileKind);
    down.Init(&sink);
    ASSERT_EQ(1, down.Start(found[0], target));
    ASSERT_TRUE(PumpUntil([&] { return HasState(sink, SinkPost::DownloadState, 3); }, 60000));
    EXPECT_FALSE(HasState(sink, SinkPost::DownloadState, 1));
    down.Stop();
    EXPECT_EQ(found[0].fileSize, std::filesystem::file_size(target));
    // Removal starts at the top folder; removing dir would leave its 15 parents behind.
    std::filesystem::remove_all(top);
    VADERID_SetRealServer("", 0, 0);
}

TEST(RecWorkers, ALocalRecordingIsFound)
{
    const std::string root = TempFolder("zuq_recworkers_local_");
    std::filesystem::create_directories(root);
    // The library must know the root folder before a channel is opened, as the recording is
    // written below it.
    ASSERT_EQ(0, IREC_InitializeEx(nullptr, 10, 0, 0, 0, 0, 0, root.c_str()));
    SYSTEMTIME now;
    // The time is read once and serves both the recording and the search date, so the two agree
    // even if midnight passes in between.
    GetLocalTime(&now);
    RecordTwoSeconds("10001", 7, now);

    CMessageSink sink;
    std::unique_ptr<CSearch> search(CreateSearch(kRecLocationLocal, 2));
    search->Init(&sink);
    // The recording was made for device 7, channel 0, and is found by its identity with -1 for the
    // next two arguments.
    EXPECT_EQ(0, search->Start("10001", -1, -1, now.wYear, now.wMonth, now.wDay, 0, 86399));
    ASSERT_TRUE(PumpUntil([&] { return HasState(sink, SinkPost::SearchState, 3); }));
    search->Stop();
    const auto found = Entries(sink);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(0, strncmp(root.c_str(), found[0].path, root.size())) << found[0].path;
    EXPECT_TRUE(std::filesystem::exists(found[0].path));
    EXPECT_EQ(0u, found[0].channel);
    EXPECT_EQ(now.wDay, static_cast<WORD>(found[0].day));
    EXPECT_EQ(2u, found[0].fileKind);
    // The library is shut down before its folder is deleted.
    IREC_UnInitialize();
    std::filesystem::remove_all(root);
}

} // namespace
