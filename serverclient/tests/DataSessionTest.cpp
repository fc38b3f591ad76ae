// Query and data-server sessions against the simulator on loopback: rows,
// refusals, silence, reconnects with resume, search, download, playback
// and uploads. Long waits of the sessions run on a fast clock.
#include "base/TickClock.h"
#include "protocol/DataServerPackets.h"
#include "protocol/PacketHeader.h"
#include "protocol/QueryPackets.h"
#include "protocol/ReplyCheck.h"
#include "protocol/UpgradeImage.h"
#include "protocol/WireBytes.h"
#include "protocol/tests/TestBytes.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIDirQueries.h"
#include "serverclient/src/CIDownFile.h"
#include "serverclient/src/CIGetDevCfg.h"
#include "serverclient/src/CIPlaybackFile.h"
#include "serverclient/src/CISearchFile.h"
#include "serverclient/src/CULFile.h"
#include "serverclient/tests/Recorder.h"
#include "serverclient/tests/SimFleetFixture.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimTcpListener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

// Steady time that runs kFactor times faster than real time, so a 60 s
// silence passes in 0.6 s while the sessions still wait in short real steps.
class CFastClock : public IClock {
public:
    // One real millisecond counts as 100, so the time moves in steps of 100 and shorter waits
    // cannot be told apart.
    static constexpr uint64_t kFactor = 100;
    // Starts at 1000000 instead of 0, which leaves room to subtract a wait from an early reading
    // without going below zero. After 50 real milliseconds it gives 1000000 + 100 x 50 = 1005000.
    uint64_t SteadyMs() override
    {
        const auto real = std::chrono::steady_clock::now() - m_start;
        return 1000000 +
               kFactor * static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count());
    }
    // Wall time is passed through at normal speed. Only the steady time that measures waits is
    // sped up.
    int64_t WallSeconds() override { return m_system.WallSeconds(); }
    int WallMillis() override { return m_system.WallMillis(); }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    CSystemClock m_system;
};

using Msg = std::pair<int, int>;
using CMsgRecorder = CRecorder<Msg>;

void RecordMsg(int type, int value, void* user)
{
    static_cast<CMsgRecorder*>(user)->Add({type, value});
}

// The first message that ends a session, waiting for it: type 1 or 3 for
// queries and downloads (3: all delivered), 1 or 2 for uploads (2: done).
Msg Outcome(CMsgRecorder& messages, int ms = 5000, int doneType = 3)
{
    // The value returned on a timeout. No session ends with type 0, so a comparison with an
    // expected outcome fails clearly instead of hanging.
    Msg found{0, 0};
    WaitUntil(
        [&] {
            // Scans from the first message on each poll, so the earliest ending message wins even
            // if others follow it. Progress is passed over: type 4 for downloads, type 3 for
            // uploads.
            for (const Msg& m : messages.Values())
                if (m.first == 1 || m.first == doneType)
                    return found = m, true;
            return false;
        },
        ms);
    return found;
}

Msg UploadOutcome(CMsgRecorder& messages)
{
    // Uploads need their own done type. With the default of 3, the first progress message {3, 0}
    // would be taken for the end.
    return Outcome(messages, 5000, 2);
}

size_t CountType(CMsgRecorder& messages, int type)
{
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise. The tests use the count mainly to show
    // that a type did not occur.
    for (const Msg& m : messages.Values())
        n += m.first == type;
    return n;
}

// A moment on 1 May 2024 at the full hour. Minutes, seconds and the day of the week stay 0.
SYSTEMTIME Day(int hour)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 1;
    t.wHour = static_cast<WORD>(hour);
    return t;
}

const VADERID_SYSTEMTIME* Vt(const SYSTEMTIME& t)
{
    // Relies on both structures having the same layout. Nothing is copied, so the argument must
    // live as long as the pointer is used.
    return reinterpret_cast<const VADERID_SYSTEMTIME*>(&t);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so comparing it with non-empty content
    // fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The count is global and one test below sets it to 4, so it is put back to 3 before each
        // test.
        SetReconnectCount(3);
        ASSERT_TRUE(m_sim.Start());
        // Sessions find their servers through this shared login object. The simulator has to be
        // started first, because its port is read here.
        ASSERT_EQ(0, CIDirLogin::Get()->SetRealServer("127.0.0.1", m_sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));
        // Process id and test name together give each test a folder of its own, even when several
        // test processes run at once.
        m_dir =
            std::filesystem::temp_directory_path() / ("zuq_sessions_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        // Runs after the sessions local to the test body are gone and before m_sim is destroyed,
        // so the login is let go while its server still exists.
        CIDirLogin::Release();
        std::filesystem::remove_all(m_dir);
    }
    std::string Local(const char* name) const { return (m_dir / name).string(); }

    // A recording of the given size held by the data server.
    SimFile AddRecording(const std::string& path, size_t size)
    {
        SimFile file;
        file.idNo = "10001";
        file.path = path;
        file.channel = 3;
        file.bytes.resize(size);
        // Gives 0, 16, 32, 49 for the first bytes and repeats after 2048. A piece written at a
        // wrong offset therefore shows up in the comparison, unless it is off by a multiple of
        // 2048.
        for (size_t i = 0; i < size; ++i)
            file.bytes[i] = static_cast<uint8_t>((i * 131) >> 3);
        m_sim.DataServer().AddFile(file);
        return file;
    }
    // Builds by hand the record a search would deliver, so the download tests need no search and
    // can change single fields, such as the size.
    static _IDNRecFileInfo EntryOf(const SimFile& file)
    {
        _IDNRecFileInfo entry{};
        // Copies at most one byte less than the field holds. The zeroed entry keeps the terminator
        // when the path is cut.
        strncpy(entry.path, file.path.c_str(), sizeof(entry.path) - 1);
        strcpy(entry.idNo, "10001");
        entry.channel = file.channel;
        entry.fileSize = static_cast<uint32_t>(file.bytes.size());
        // The value a vehicle search puts into its records, as the search test below shows. Server
        // searches give 2.
        entry.searchKind = 1;
        return entry;
    }

    CSimServer m_sim{TestFleet()};
    // As a fixture member it outlives the sessions declared in the test bodies, which may still
    // report while they are being destroyed.
    CMsgRecorder m_messages;
    std::filesystem::path m_dir;
};

// ---- Queries -------------------------------------------------------------------

struct AlarmRows {
    CRecorder<std::vector<uint8_t>> rows;
    static void Add(const void* row, int length, void* user)
    {
        // Stores the raw bytes, so the tests can check the delivered length and fixed offsets
        // instead of trusting a structure.
        static_cast<AlarmRows*>(user)->rows.Add(Bytes(row, static_cast<size_t>(length)));
    }
};

TEST_F(SessionTest, AlarmQuerySendsItsRequestAndDeliversWidenedRows)
{
    // Runs once with full rows from the server and once with short ones. The checks are the same,
    // because the caller must see the same 236-byte row either way.
    for (bool shortRows : {false, true}) {
        SimQuerySettings settings;
        settings.shortRows = shortRows;
        m_sim.Query().SetSettings(settings);
        AlarmRows rows;
        CMsgRecorder messages;
        CIDirAlarmQuery query(0, 100, false);
        query.SetMsgCallback(&messages, RecordMsg);
        query.SetDataCallback(&rows, AlarmRows::Add);
        // Device numbers are passed as slots of 32 bytes. The second starts at offset 32, and the
        // zero-filled array ends both strings.
        char idNos[64] = "10001";
        strcpy(idNos + 32, "10002");
        const uint32_t types[] = {3, 52};
        const SYSTEMTIME begin = Day(8), end = Day(18);
        ASSERT_EQ(0, query.StartQuery(idNos, 2, types, 2, Vt(begin), Vt(end)));
        EXPECT_EQ(Msg(3, 0), Outcome(messages));
        ASSERT_EQ(10u, rows.rows.Values().size());
        const std::vector<uint8_t> row = rows.rows.At(1);
        ASSERT_EQ(236u, row.size());
        EXPECT_EQ("10001", GetText(row.data(), 0, 32));
        EXPECT_EQ(52, GetU16(row.data(), 136)); // the second type asked for
        EXPECT_EQ(3u, GetU32(row.data(), 204)); // parameter block 3 of alarm 1
        // Bytes 84 to 131 must read as zero in both rounds. In the short form, stale memory would
        // show here if the widening left a gap unfilled.
        for (int i = 84; i < 132; ++i)
            ASSERT_EQ(0, row[i]);
        // The same conditions go through the protocol's own builder, so the request is compared
        // byte for byte and not field by field.
        QueryConditions c;
        c.idNos = {"10001", "10002"};
        c.types = {3, 52};
        c.begin = begin;
        c.end = end;
        c.page = 0;
        c.pageSize = 100;
        const auto requests = m_sim.Query().Requests();
        // The simulator keeps the requests of both rounds, so the last one belongs to this round.
        EXPECT_TRUE(SameBytes(BuildAlarmQueryRequest("", false, c), requests.back()));
    }
}

TEST_F(SessionTest, AckAlarmAndOtherNomalRows)
{
    AlarmRows rows;
    CMsgRecorder messages;
    CIDirAckAlarmQuery ack(0, 100);
    ack.SetMsgCallback(&messages, RecordMsg);
    ack.SetDataCallback(&rows, AlarmRows::Add);
    const SYSTEMTIME begin = Day(8), end = Day(18);
    ASSERT_EQ(0, ack.StartQuery("10001", 1, nullptr, 0, 4, Vt(begin), Vt(end)));
    EXPECT_EQ(Msg(3, 0), Outcome(messages));
    ASSERT_EQ(5u, rows.rows.Values().size());
    // An acknowledged row is the 236-byte alarm row plus 16 bytes. The two fields checked next, at
    // 236 and 240, are the first ones after the alarm.
    EXPECT_EQ(252u, rows.rows.At(0).size());
    EXPECT_EQ(1u, GetU32(rows.rows.At(0).data(), 236)); // the first alarm's number
    EXPECT_EQ(0u, GetU32(rows.rows.At(0).data(), 240)); // open

    struct Other {
        CRecorder<std::pair<int, int>> rows;
        static void Add(int kind, const void*, int length, void* user)
        {
            static_cast<Other*>(user)->rows.Add({kind, length});
        }
    } other;
    CMsgRecorder otherMessages;
    CIDirOtherNomalQuery query(19, 0, 0, 100);
    query.SetMsgCallback(&otherMessages, RecordMsg);
    query.SetDataCallback(&other, Other::Add);
    // Begin and end are the same moment. The simulator still answers with its three rows.
    ASSERT_EQ(0, query.StartQuery("10001", 1, Vt(begin), Vt(begin)));
    EXPECT_EQ(Msg(3, 0), Outcome(otherMessages));
    ASSERT_EQ(3u, other.rows.Values().size());
    EXPECT_EQ(std::make_pair(19, 72), other.rows.At(0));
}

TEST_F(SessionTest, FrameFillingTheSplitterArrivesWithWhatFollows)
{
    // A query server whose one row fills the whole 10240-byte frame splitter
    // of a query session; the End frame follows in the same send.
    std::vector<uint8_t> row(10240 - 16);
    // The row has 10240 - 16 = 10224 bytes, and the 16 bytes of frame overhead bring it to the
    // splitter's full size. The pattern makes a lost or shifted byte visible.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 7);
    CSimTcpListener server([&row](SOCKET client, int wakeFd) {
        uint8_t head[kPacketHeaderBytes];
        _IDNPacketHeader header;
        // The length check protects the subtraction below. A total smaller than the header would
        // wrap round to a huge unsigned size.
        if (!SimReadExact(client, wakeFd, head, sizeof(head), 5000) || !ReadPacketHeader(head, sizeof(head), &header) ||
            header.totalLength < kPacketHeaderBytes)
            return;
        std::vector<uint8_t> rest(header.totalLength - kPacketHeaderBytes);
        if (!SimReadExact(client, wakeFd, rest.data(), rest.size(), 5000))
            return;
        // The reply carries the request's command plus 1, and the data frame and End are appended
        // to it. Sending the three as one block puts End directly behind the full frame in the
        // stream.
        std::vector<uint8_t> answer = BuildPacket(kMainQuery, header.command + 1, nullptr, 0, 0, nullptr, 0);
        const auto frame = BuildDataFrameBytes(0, 19, row.data(), row.size());
        const auto end = BuildFrame(kFrameEnd);
        answer.insert(answer.end(), frame.begin(), frame.end());
        answer.insert(answer.end(), end.begin(), end.end());
        SimSend(client, wakeFd, answer);
        uint8_t byte;
        // Reads and discards what the client still sends, which keeps the connection open until a
        // read fails. Returning at once could end the link while the client is still taking in the
        // frames.
        while (SimReadExact(client, wakeFd, &byte, 1, 5000)) {
        }
    });
    // Port 0 lets the system choose a free port, so Port() is only useful after the start.
    ASSERT_TRUE(server.Start(0));
    // Replaces the address that SetUp gave the shared login, so the query below goes to this
    // server and not to m_sim.
    ASSERT_EQ(0, CIDirLogin::Get()->SetRealServer("127.0.0.1", server.Port(), VADERID_REAL_SERVER_ACCESS));
    struct Rows {
        CRecorder<std::vector<uint8_t>> rows;
        static void Add(int, const void* record, int length, void* user)
        {
            static_cast<Rows*>(user)->rows.Add(Bytes(record, static_cast<size_t>(length)));
        }
    } rows;
    CIDirOtherNomalQuery query(19, 0, 0, 100);
    query.SetMsgCallback(&m_messages, RecordMsg);
    query.SetDataCallback(&rows, Rows::Add);
    const SYSTEMTIME t = Day(8);
    ASSERT_EQ(0, query.StartQuery("10001", 1, Vt(t), Vt(t)));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    // Ends the session before the rows are read and before the server stops.
    query.StopClose();
    ASSERT_EQ(1u, rows.rows.Values().size());
    EXPECT_TRUE(SameBytes(row, rows.rows.At(0)));
    server.Stop();
}

TEST_F(SessionTest, RowsNeedBothFunctionAndUser)
{
    AlarmRows rows;
    CMsgRecorder messages;
    CIDirAlarmQuery query(0, 100, false);
    query.SetMsgCallback(&messages, RecordMsg);
    // The function is set but the user pointer is null. Calling Add with it would dereference
    // null, so the session must drop the rows while still reporting the end.
    query.SetDataCallback(nullptr, AlarmRows::Add);
    const SYSTEMTIME t = Day(8);
    ASSERT_EQ(0, query.StartQuery("10001", 1, nullptr, 0, Vt(t), Vt(t)));
    EXPECT_EQ(Msg(3, 0), Outcome(messages));
    EXPECT_TRUE(rows.rows.Values().empty());
}

TEST_F(SessionTest, RefusalIsReportedOnceWithoutRetry)
{
    SimQuerySettings settings;
    settings.refuseByte = 17;
    m_sim.Query().SetSettings(settings);
    CIVehiTrack track;
    track.SetMsgCallback(&m_messages, RecordMsg);
    const SYSTEMTIME t = Day(8);
    ASSERT_EQ(0, track.StartQuery("10001", Vt(t), Vt(t), 1, 0, 0, 1));
    // The refusal byte 17 reaches the caller as code 23.
    EXPECT_EQ(Msg(1, 23), Outcome(m_messages));
    track.StopClose();
    // The reconnect count is 3, so a retry would show up as further requests. A refusal is final
    // and leaves one.
    EXPECT_EQ(1u, m_sim.Query().Requests().size());
    EXPECT_EQ(1u, m_messages.Values().size());
}

TEST_F(SessionTest, NoEndEndsWithLinkLostAfterSilenceWithKeepAlives)
{
    // The clock comes first, then the scope that installs it, then the session. Destruction runs
    // the other way, so the session is gone before its clock is taken away.
    CFastClock clock;
    CScopedClock scoped(&clock);
    SimQuerySettings settings;
    // The server answers and then stays quiet without an End frame, so only the session's own
    // limit on silence can finish the query.
    settings.sendEnd = false;
    m_sim.Query().SetSettings(settings);
    CIVehiTrack track;
    track.SetMsgCallback(&m_messages, RecordMsg);
    const SYSTEMTIME t = Day(8);
    ASSERT_EQ(0, track.StartQuery("10001", Vt(t), Vt(t), 1, 0, 0, 1));
    EXPECT_EQ(Msg(1, 25), Outcome(m_messages, 10000));
    EXPECT_GE(m_sim.Query().KeepAlives(), 1u); // keep-alives do not count as data received
}

TEST_F(SessionTest, UnknownKindIsRefusedAtStartAndUserLogFails)
{
    CIDirOtherNomalQuery unknown(4, 0, 0, 100);
    const SYSTEMTIME t = Day(8);
    // An unknown kind is refused by the call itself. No session starts, so there is no message to
    // wait for.
    EXPECT_EQ(1, unknown.StartQuery("10001", 1, Vt(t), Vt(t)));

    CIDirUsrLog log(0, 100);
    log.SetMsgCallback(&m_messages, RecordMsg);
    const uint32_t users[] = {1, 2};
    const uint32_t pair[] = {0, 0};
    // This start succeeds and the failure comes later as a message. The empty request list below
    // shows that the query was never sent.
    ASSERT_EQ(0, log.StartQuery(users, 2, pair, pair));
    EXPECT_EQ(Msg(1, 23), Outcome(m_messages));
    EXPECT_TRUE(m_sim.Query().Requests().empty());
    EXPECT_EQ(0, log.StopClose());
    // StopClose answered 0 and left no thread behind, so another stop has nothing to wait for.
    EXPECT_EQ(1, log.StopWait());
}

TEST_F(SessionTest, TrackDeliversEveryPointWidened)
{
    SimQuerySettings settings;
    settings.trackPoints = 2000;
    settings.shortRows = true;
    m_sim.Query().SetSettings(settings);
    struct Points {
        std::vector<_IDNTrackPoint> points;
        static void Add(const _IDNTrackPoint* p, void* user)
        {
            // The vector has no lock. That holds because the test reads it only after the session
            // thread has left.
            static_cast<Points*>(user)->points.push_back(*p); // session thread only
        }
    } points;
    CIVehiTrack track;
    track.SetMsgCallback(&m_messages, RecordMsg);
    track.SetDataCallback(&points, Points::Add);
    const SYSTEMTIME t = Day(8);
    ASSERT_EQ(0, track.StartQuery("10001", Vt(t), Vt(t), 600, 0, 0, 0));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    // The end message comes just before the thread leaves; once it has
    // left, a stop reports the query as ended.
    for (int i = 0; i < 2000 && track.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1, track.StopWait());
    track.StopClose();
    ASSERT_EQ(2000u, points.points.size());
    // The value is the point's position, so this check finds lost, repeated and swapped points,
    // not just a wrong total.
    for (uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(i, points.points[i].value);
    EXPECT_STREQ("10001", points.points[7].alarm.idNo);
    // The alarm record begins 4 bytes into the point, and block 3 lies at offset 204 within it, as
    // in the alarm rows. It holds the number plus 2: 3 for alarm 1 above, 9 for point 7 here.
    EXPECT_EQ(9u, GetU32(reinterpret_cast<const uint8_t*>(&points.points[7]), 4 + 204)); // block 3
}

// ---- File search -----------------------------------------------------------------

struct Found {
    CRecorder<_IDNRecFileInfo> files;
    static void Add(const _IDNRecFileInfo* entry, void* user) { static_cast<Found*>(user)->files.Add(*entry); }
};

TEST_F(SessionTest, VehicleSearchReportsEachPathOnce)
{
    SimDataFaults faults;
    // The server sends each entry twice, so the search has to remember the paths it has already
    // reported.
    faults.duplicateEntries = true;
    m_sim.DataServer().SetFaults(faults);
    Found found;
    CISerachFileVehi search("10001", 2);
    search.SetMsgCallback(&m_messages, RecordMsg);
    search.SetFileCallback(&found, Found::Add);
    ASSERT_EQ(0, search.StartSearch(2024, 5, 1, 5, 1, 0, 86399)); // type 5: every type
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    search.StopSearch();
    const auto files = found.files.Values();
    ASSERT_EQ(2u, files.size()); // two recordings on channel 1, each sent twice
    std::set<std::string> paths;
    for (const auto& f : files) {
        paths.insert(f.path);
        EXPECT_EQ(2024u, f.year);
        EXPECT_EQ(2u, f.fileKind);
        EXPECT_EQ(1u, f.searchKind);
        EXPECT_EQ(65536u, f.fileSize);
    }
    // Two records could also be one path reported twice while the other was lost. The set rules
    // that out.
    EXPECT_EQ(2u, paths.size());
    EXPECT_EQ(1, files[1].recordType);
    // The block asked for recordings of every type on channel 1 (code -1).
    const auto block = m_sim.DataServer().Opens().at(0).block;
    // The code -1 seen as an unsigned 32-bit field.
    EXPECT_EQ(0xFFFFFFFFu, GetU32(block.data(), 52));
    EXPECT_EQ(1u, GetU32(block.data(), 36));
    // Pictures are searched with codes 11 to 13.
    EXPECT_EQ(11, CISerachFileVehi::FileTypeCode(1, 0));
    EXPECT_EQ(13, CISerachFileVehi::FileTypeCode(1, 5));
    // The same type 5 gives different codes by file kind: 13 for kind 1, but -1 for kind 2, where
    // it stands for every type.
    EXPECT_EQ(-1, CISerachFileVehi::FileTypeCode(2, 5));
}

TEST_F(SessionTest, ServerSearchReportsTheRecordingsItHolds)
{
    Found found;
    CISearchFileSvr search("10001", 2, 2);
    search.SetMsgCallback(&m_messages, RecordMsg);
    search.SetFileCallback(&found, Found::Add);
    ASSERT_EQ(0, search.StartSearch(2024, 5, 1, 0, 2, 3600, 7261));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    search.StopSearch();
    ASSERT_EQ(2u, found.files.Values().size());
    // Marks the record as found on the server. The vehicle search gives 1 in the same field.
    EXPECT_EQ(2u, found.files.At(0).searchKind);
    EXPECT_EQ(2u, found.files.At(0).fileKind);
    EXPECT_EQ(2u, found.files.At(0).channel);
    ServerSearchConditions asked;
    // A server search goes to the query server, so its request is looked up there and not among
    // the data server's opens.
    const auto request = m_sim.Query().Requests().at(0);
    ASSERT_TRUE(ParseServerSearchRequest(request.data(), request.size(), &asked));
    EXPECT_EQ(1u, asked.selector);
    // The end was given as 7261 seconds of the day: 7200 + 60 + 1, which is 02:01:01 in the
    // request.
    EXPECT_EQ(2, asked.end.wHour);
    EXPECT_EQ(1, asked.end.wMinute);
    EXPECT_EQ(1, asked.end.wSecond);
}

// ---- Download ----------------------------------------------------------------------

TEST_F(SessionTest, DownloadWritesAnIdenticalFileAndReportsProgress)
{
    const SimFile file = AddRecording("/mnt/sd/10001/big.264", 200000);
    const _IDNRecFileInfo entry = EntryOf(file);
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("a.264").c_str()));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    // Stops the session before the file is compared, so nothing is writing to it any more.
    down.StopDownload();
    EXPECT_TRUE(ReadFile(Local("a.264")) == file.bytes);
    const auto messages = m_messages.Values();
    // Guards the index below: with fewer than two messages, size() - 2 would wrap round.
    ASSERT_GE(messages.size(), 2u);
    // The value is the number of bytes received so far, so the last progress before the end equals
    // the file size.
    EXPECT_EQ(Msg(4, 200000), messages[messages.size() - 2]);
    // Addressing, then one open with the device kind and no resume.
    const auto addressing = m_sim.DataServer().Addressings().at(0);
    EXPECT_EQ(448u, addressing.size());
    EXPECT_EQ(2u, GetU32(addressing.data(), 52));
    const auto block = m_sim.DataServer().Opens().at(0).block;
    EXPECT_EQ(3u, GetU32(block.data(), 0));
    // Offset 384 holds the position to resume from. The tests below read it to tell a fresh
    // download from a continued one.
    EXPECT_EQ(0u, GetU32(block.data(), 384));
}

TEST_F(SessionTest, CutDownloadResumesToAnIdenticalFile)
{
    const SimFile file = AddRecording("/mnt/sd/10001/cut.264", 256000);
    SimDataFaults faults;
    faults.cutAfterBytes = 150000; // in the third piece
    m_sim.DataServer().SetFaults(faults);
    const _IDNRecFileInfo entry = EntryOf(file);
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("b.264").c_str()));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    down.StopDownload();
    EXPECT_TRUE(ReadFile(Local("b.264")) == file.bytes);
    const auto opens = m_sim.DataServer().Opens();
    ASSERT_EQ(2u, opens.size());
    // Pieces have 60000 bytes, so two whole ones (120000) are on disk when the link is cut at
    // 150000. The 30000 bytes of the unfinished third piece are thrown away and asked for again.
    EXPECT_EQ(120000u, GetU32(opens[1].block.data(), 384)); // the local file's size
}

TEST_F(SessionTest, LocalFileLongerThanTheEntryIsDownloadedAfresh)
{
    const SimFile file = AddRecording("/mnt/sd/10001/redo.264", 50000);
    {
        std::ofstream stale(Local("d.264"), std::ios::binary);
        // The inner block closes the stream, so the 80000 bytes are on disk before the download
        // looks at the file.
        stale << std::string(80000, 'x'); // an older, longer file of the same name
    }
    const _IDNRecFileInfo entry = EntryOf(file);
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("d.264").c_str()));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    down.StopDownload();
    // Had the old file merely been overwritten from the start, its last 30000 bytes would still
    // follow the new 50000.
    EXPECT_TRUE(ReadFile(Local("d.264")) == file.bytes);
    EXPECT_EQ(0u, GetU32(m_sim.DataServer().Opens().at(0).block.data(), 384)); // no resume
}

TEST_F(SessionTest, PieceBeyondTheAnnouncedSizeIsRefused)
{
    const SimFile file = AddRecording("/mnt/sd/10001/liar.264", 100000);
    _IDNRecFileInfo entry = EntryOf(file);
    // The server holds 100000 bytes, so its data runs past the 1000 announced here.
    entry.fileSize = 1000; // the server sends more than the entry said
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("c.264").c_str()));
    EXPECT_EQ(Msg(1, 53), Outcome(m_messages));
    // Leaves time for an unwanted retry or a second message, which the count below would reveal.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    down.StopDownload();
    EXPECT_EQ(1u, m_messages.Values().size());
    EXPECT_FALSE(std::filesystem::exists(Local("c.264"))); // empty, so deleted
}

TEST_F(SessionTest, RefusalTwentyIsRetriedTheConfiguredNumberOfTimes)
{
    CFastClock clock;
    CScopedClock scoped(&clock);
    // Differs from the 3 of SetUp, so the number of opens shows that the setting is used and not a
    // fixed count.
    SetReconnectCount(4);
    SimDataFaults faults;
    faults.refuseOpen = 20;
    // With -1 the server refuses every open, so the retries run out.
    faults.refuseOpenCount = -1;
    m_sim.DataServer().SetFaults(faults);
    const SimFile file = AddRecording("/mnt/sd/10001/r.264", 1000);
    const _IDNRecFileInfo entry = EntryOf(file);
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("d.264").c_str()));
    EXPECT_EQ(Msg(1, 24), Outcome(m_messages));
    down.StopDownload();
    // The first try is included: a count of 4 gives four opens, not one and four more. The
    // refusals in between are not reported, so one message remains.
    EXPECT_EQ(4u, m_sim.DataServer().Opens().size());
    EXPECT_EQ(1u, m_messages.Values().size());
}

TEST_F(SessionTest, ErrorThirtyReconnectsSilentlyOtherErrorsEndOnce)
{
    const SimFile file = AddRecording("/mnt/sd/10001/e.264", 70000);
    const _IDNRecFileInfo entry = EntryOf(file);
    SimDataFaults faults;
    faults.errorValue = 25; // maps to 30
    faults.errorCount = 1;
    m_sim.DataServer().SetFaults(faults);
    {
        CIDownFile down;
        down.SetMsgCallback(&m_messages, RecordMsg);
        ASSERT_EQ(0, down.StartDownload(&entry, Local("e.264").c_str()));
        EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
        // The error was retried without telling the caller. The second open in the check below is
        // the only trace of it.
        EXPECT_EQ(0u, CountType(m_messages, 1));
        EXPECT_EQ(2u, m_sim.DataServer().Opens().size());
    }
    faults.errorValue = 3; // maps to 4
    // Setting the faults again arms the error for one more use, as the first download used it up.
    m_sim.DataServer().SetFaults(faults);
    CMsgRecorder messages;
    CIDownFile down;
    down.SetMsgCallback(&messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("f.264").c_str()));
    EXPECT_EQ(Msg(1, 4), Outcome(messages));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, messages.Values().size());
    // The simulator adds up the opens of both downloads: two for the first with its reconnect, one
    // for the second.
    EXPECT_EQ(3u, m_sim.DataServer().Opens().size());
}

TEST_F(SessionTest, StopDuringAddressingGivesNoMessage)
{
    SimDataFaults faults;
    faults.addressingSilent = true;
    m_sim.DataServer().SetFaults(faults);
    CIGetDevCfg config("10001");
    config.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, config.StartDownload());
    // Waits until the request has arrived, so the stop meets the session in the middle of waiting
    // for an answer.
    ASSERT_TRUE(WaitUntil([&] { return !m_sim.DataServer().Addressings().empty(); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(0, config.Stop());
    // The server never answers, so Stop has to wake the waiting thread instead of sitting out its
    // time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(m_messages.Values().empty());
    EXPECT_EQ(1, config.Stop());
}

TEST_F(SessionTest, DeviceConfigurationArrivesInPieces)
{
    std::vector<uint8_t> config(4321);
    for (size_t i = 0; i < config.size(); ++i)
        config[i] = static_cast<uint8_t>(i ^ 0x5A);
    m_sim.DataServer().SetConfig("10001", config);
    struct Pieces {
        std::vector<uint8_t> bytes;
        static void Add(const void* data, int length, int offset, void* user)
        {
            auto& bytes = static_cast<Pieces*>(user)->bytes;
            // The size follows the end of the newest piece, which works for pieces that arrive in
            // order. A gap would stay zero and fail the comparison.
            bytes.resize(static_cast<size_t>(offset + length));
            memcpy(bytes.data() + offset, data, static_cast<size_t>(length));
        }
    } pieces;
    CIGetDevCfg get("10001");
    get.SetMsgCallback(&m_messages, RecordMsg);
    get.SetDataCallback(&pieces, Pieces::Add);
    ASSERT_EQ(0, get.StartDownload());
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    // The pieces are kept without a lock, so the session must have ended before they are compared.
    get.Stop();
    EXPECT_TRUE(SameBytes(config, pieces.bytes));
    // The first field of the open block tells the purpose apart: 4 for a configuration, 3 for a
    // file download and 7 for a playback.
    EXPECT_EQ(4u, GetU32(m_sim.DataServer().Opens().at(0).block.data(), 0));
}

TEST_F(SessionTest, FramesShorterThanTheirSubHeadersAreDropped)
{
    SimDataFaults faults;
    faults.shortFrames = true;
    m_sim.DataServer().SetFaults(faults);
    const SimFile file = AddRecording("/mnt/sd/10001/s.264", 5000);
    const _IDNRecFileInfo entry = EntryOf(file);
    CIDownFile down;
    down.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, down.StartDownload(&entry, Local("s.264").c_str()));
    EXPECT_EQ(Msg(3, 0), Outcome(m_messages));
    down.StopDownload();
    EXPECT_TRUE(ReadFile(Local("s.264")) == file.bytes);
    // The 5000 bytes fit into one piece, so the first progress is already the full size.
    EXPECT_EQ(Msg(4, 5000), m_messages.At(0)); // the short Data frame wrote nothing

    struct Records {
        CRecorder<int> lengths;
        static void Add(const void*, int, const void*, int length, void* user)
        {
            static_cast<Records*>(user)->lengths.Add(length);
        }
    } records;
    CIPlaybackFile playback;
    playback.SetRecordCallback(&records, Records::Add);
    m_sim.DataServer().SetPlaybackIntervalMs(1);
    // The period is given in seconds of the day: 28800 is 08:00:00 and 30600 is 08:30:00.
    ASSERT_EQ(0, playback.StartPlayback("10001", 1, 0, 2024, 5, 1, 28800, 30600));
    ASSERT_TRUE(records.lengths.WaitFor(2));
    playback.Stop();
    EXPECT_EQ(1024, records.lengths.At(0)); // the 50-byte record never arrived
}

// ---- Playback ------------------------------------------------------------------------

TEST_F(SessionTest, PlaybackWithHoldAndSeek)
{
    struct Records {
        CRecorder<uint32_t> numbers;
        static void Add(const void* sub, int subLength, const void*, int length, void* user)
        {
            // Takes only records with the full 48-byte sub-header and some content. The length
            // also makes the read at offset 16 valid.
            if (subLength == 48 && length > 0)
                static_cast<Records*>(user)->numbers.Add(GetU32(static_cast<const uint8_t*>(sub), 16));
        }
    } records;
    CIPlaybackFile playback;
    EXPECT_EQ(1, playback.Control(1, 0)); // not open yet
    playback.SetMsgCallback(&m_messages, RecordMsg);
    playback.SetRecordCallback(&records, Records::Add);
    m_sim.DataServer().SetPlaybackIntervalMs(5);
    ASSERT_EQ(0, playback.StartPlayback("10001", 1, 0, 2024, 5, 1, 28800, 30600));
    ASSERT_TRUE(records.numbers.WaitFor(3));
    ASSERT_EQ(0, playback.Control(1, 1)); // hold
    // Waits until the server has the hold. Counting before that would still include records sent
    // in the normal course.
    ASSERT_TRUE(WaitUntil([&] { return m_sim.DataServer().PlaybackControls().size() == 1; }));
    // Records already on their way arrive; then nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The count is also the index of the first record that arrives after the hold, which is how
    // the seek is checked below.
    const size_t held = records.numbers.Values().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(held, records.numbers.Values().size());
    // Sent while still on hold, so no record from the old position can come between the seek and
    // the restart.
    ASSERT_EQ(0, playback.Control(0, 28802)); // seek to 08:00:02
    ASSERT_EQ(0, playback.Control(1, 0));     // go on
    ASSERT_TRUE(records.numbers.WaitFor(held + 2));
    // The target is 28802 - 28800 = 2 seconds into the playback, and 2 x 25 = 50.
    EXPECT_EQ(50u, records.numbers.At(held)); // 25 records a second
    playback.Stop();
    EXPECT_EQ(1, playback.Control(1, 1));
    const auto controls = m_sim.DataServer().PlaybackControls();
    // Hold, seek and restart. The calls before the start and after the stop were refused and never
    // reached the server.
    ASSERT_EQ(3u, controls.size());
    EXPECT_EQ(std::make_pair(0u, 28802u), controls[1]);
    EXPECT_EQ(7u, GetU32(m_sim.DataServer().Opens().at(0).block.data(), 0));
}

// ---- Uploads -------------------------------------------------------------------------

TEST_F(SessionTest, UploadSendsPiecesWithProgressAndEmptyFileSendsEndOnly)
{
    std::vector<uint8_t> content(16384);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i * 3);
    std::ofstream(Local("p.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    {
        CULFile upload(Local("p.bin"), MakeParamFileBlock(16384));
        upload.SetMsgCallback(&m_messages, RecordMsg);
        ASSERT_EQ(0, upload.StartUpload());
        EXPECT_EQ(1, upload.StartUpload()); // already open
        EXPECT_EQ(Msg(2, 0), UploadOutcome(m_messages));
        // Four pieces of 4096 bytes, with the progress reported at the start of each: 0, 25, 50
        // and 75 percent. There is no 100, as {2, 0} takes its place.
        const std::vector<Msg> expected = {{3, 0}, {3, 25}, {3, 50}, {3, 75}, {2, 0}};
        EXPECT_EQ(expected, m_messages.Values());
        uint32_t value = 0;
        char name[260];
        upload.GetDestFileName(&value, name);
        EXPECT_EQ(7u, value);
        EXPECT_STREQ("/upload/param", name);
        EXPECT_TRUE(SameBytes(content, m_sim.DataServer().Uploads().at("/upload/param")));
        // The first stop answers 0 although the upload is already done, because the session is
        // still open. The second finds nothing.
        EXPECT_EQ(0, upload.StopUpload());
        EXPECT_EQ(1, upload.StopUpload());
    }
    // Opening the stream is enough to create the file, and nothing is written to it.
    std::ofstream(Local("empty.bin"), std::ios::binary).flush();
    CMsgRecorder messages;
    CULFile empty(Local("empty.bin"), MakeParamFileBlock(0));
    empty.SetMsgCallback(&messages, RecordMsg);
    ASSERT_EQ(0, empty.StartUpload());
    EXPECT_EQ(Msg(2, 0), UploadOutcome(messages));
    EXPECT_EQ(1u, messages.Values().size()); // no piece, no progress
    // Every upload gets a destination of its own.
    EXPECT_TRUE(m_sim.DataServer().Uploads().at("/upload/param-1").empty());

    CULFile missing(Local("none.bin"), MakeParamFileBlock(0));
    // A local file that cannot be opened is refused by the start itself, with no message and no
    // connection needed.
    EXPECT_EQ(1, missing.StartUpload());

    // A file past 4 GiB cannot be named by the 32-bit piece offsets.
    std::ofstream(Local("huge.bin"), std::ios::binary).flush();
    // Cut to 32 bits, this size would be 10, and the file would pass for a tiny one. The start has
    // to compare the full size.
    ASSERT_EQ(0, truncate(Local("huge.bin").c_str(), (off_t{1} << 32) + 10)); // sparse
    CULFile huge(Local("huge.bin"), MakeParamFileBlock(0));
    EXPECT_EQ(1, huge.StartUpload());
}

TEST_F(SessionTest, UploadResultBehindAFullFrameArrives)
{
    SimDataFaults faults;
    faults.fullFrameBeforeResult = true;
    m_sim.DataServer().SetFaults(faults);
    std::ofstream(Local("f.bin"), std::ios::binary).write("0123456789", 10);
    CULFile upload(Local("f.bin"), MakeParamFileBlock(10));
    upload.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, upload.StartUpload());
    // The result comes directly behind a frame that fills the buffer, so the session must go on to
    // what follows instead of waiting for more data.
    EXPECT_EQ(Msg(2, 0), UploadOutcome(m_messages));
    upload.StopUpload();
}

TEST_F(SessionTest, ResumeOffsetBeyondTheFileFailsTheUpload)
{
    SimDataFaults faults;
    faults.resumeOffset = 11; // the file has 10 bytes
    m_sim.DataServer().SetFaults(faults);
    std::ofstream(Local("r.bin"), std::ios::binary).write("0123456789", 10);
    CULFile upload(Local("r.bin"), MakeParamFileBlock(10));
    upload.SetMsgCallback(&m_messages, RecordMsg);
    ASSERT_EQ(0, upload.StartUpload());
    EXPECT_EQ(Msg(1, VADERID_ERR_UNKNOWN_RESULT), UploadOutcome(m_messages));
    upload.StopUpload();
    // Sending nothing and calling it done would hide the bad offset, so the failure must not be
    // followed by a success.
    EXPECT_EQ(0u, CountType(m_messages, 2));
    EXPECT_EQ(1u, m_sim.DataServer().Opens().size()); // not opened again

    // An offset at the very end is the whole file held already.
    faults.resumeOffset = 10;
    m_sim.DataServer().SetFaults(faults);
    CMsgRecorder messages;
    // An offset equal to the size is the last valid one: no bytes are left to send, and the upload
    // still has to finish with the done message.
    CULFile whole(Local("r.bin"), MakeParamFileBlock(10));
    whole.SetMsgCallback(&messages, RecordMsg);
    ASSERT_EQ(0, whole.StartUpload());
    EXPECT_EQ(Msg(2, 0), UploadOutcome(messages));
    whole.StopUpload();
}

TEST_F(SessionTest, UpgradeOrderAndConfigurationSet)
{
    _IDNUpgradeFileInfo info{};
    strcpy(info.name, "V1");
    {
        CULUpgradeDevice order(MakeUpgradeOrderBlock("10001", info, 1, "a", "b"));
        order.SetMsgCallback(&m_messages, RecordMsg);
        // Orders answer 1 for a successful start, unlike StartUpload, which answers 0.
        EXPECT_EQ(1, order.Start());
        EXPECT_EQ(Msg(2, 0), UploadOutcome(m_messages));
        // An order sends no file, so its progress has two fixed steps, 50 and 100, before the done
        // message.
        const std::vector<Msg> expected = {{3, 50}, {3, 100}, {2, 0}};
        EXPECT_EQ(expected, m_messages.Values());
    }
    SimDataFaults faults;
    faults.resultValue = 2; // maps to 3
    m_sim.DataServer().SetFaults(faults);
    CMsgRecorder messages;
    CISetDevCfg set(MakeSetConfigBlock("10001", 0, "x"));
    set.SetMsgCallback(&messages, RecordMsg);
    EXPECT_EQ(1, set.Start());
    // Two progress messages come before the failure, so it is the third one, at index 2.
    ASSERT_TRUE(messages.WaitFor(3));
    EXPECT_EQ(Msg(1, 3), messages.At(2));
    set.Stop();
    const auto opens = m_sim.DataServer().Opens();
    // The simulator counts both orders, so index 1 is the configuration set.
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ(7, opens[1].command);
    EXPECT_EQ(4u, GetU32(opens[1].block.data(), 0));
}

// The server refuses every order for an offline device: the file it holds
// is not passed on, the firmware is not changed and no configuration is
// set; each order fails with the device-offline code and shows no progress.
// Back online, the same orders go through.
TEST_F(SessionTest, OrdersToAnOfflineDeviceAreRefusedWithoutProgress)
{
    // The server holds a file for the device and a firmware image.
    auto upload = [&](const char* name, const std::vector<uint8_t>& bytes, _IDNUpgradeFileInfo* info, char* server) {
        std::ofstream(Local(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Written back to the caller's record, as the order blocks built later from it need the
        // size too.
        info->fileSize = static_cast<uint32_t>(bytes.size());
        CMsgRecorder messages;
        CULFile session(Local(name), MakeUpgradeFileBlock(*info));
        session.SetMsgCallback(&messages, RecordMsg);
        ASSERT_EQ(0, session.StartUpload());
        ASSERT_EQ(Msg(2, 0), UploadOutcome(messages));
        uint32_t value = 0;
        // Hands back the name the server chose. The orders below refer to the stored file by it
        // and not by the local name.
        session.GetDestFileName(&value, server);
    };
    _IDNUpgradeFileInfo file{};
    strcpy(file.name, "note.txt");
    file.kindCode = 0x6504;
    char fileOnServer[260] = {};
    upload("note.txt", std::vector<uint8_t>(21, 'n'), &file, fileOnServer);
    _IDNUpgradeFileInfo firmware{};
    strcpy(firmware.name, "V9.9");
    firmware.kindCode = 0x6001;
    char firmwareOnServer[260] = {};
    upload("dvr-V12.crc", BuildUpgradeImage("V9.9", std::vector<uint8_t>(300, 0x42)), &firmware, firmwareOnServer);
    // The state of the device before the orders, compared again after the refusals.
    const std::string before = m_sim.ExecuteControl("devfiles 10001");
    struct Order {
        const char* what;
        std::function<UploadBlock()> block;
    };
    // Each entry builds its block anew when called, so the offline and the online pass send the
    // same orders. The captured records and names must stay unchanged in between.
    const Order orders[] = {
        {"file", [&] { return MakeUpgradeOrderBlock("10001", file, 0, fileOnServer, "/random/note.txt"); }},
        {"firmware", [&] { return MakeUpgradeOrderBlock("10001", firmware, 0, firmwareOnServer, ""); }},
        {"configuration", [&] { return MakeSetConfigBlock("10001", 0, "/upload/param"); }},
    };
    // Taken from the simulator's own result through the library's mapping, so the test holds no
    // copy of the code.
    const int offlineCode = MapServerResult(CSimDevices::kOfflineResult);
    m_sim.Vehicles().SetOnline("10001", false);
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        CMsgRecorder messages;
        // One session class carries all three orders, as the block alone says what is asked for.
        CISetDevCfg session(order.block());
        session.SetMsgCallback(&messages, RecordMsg);
        // The start still answers 1 for an offline device. The refusal arrives afterwards as a
        // message.
        EXPECT_EQ(1, session.Start());
        EXPECT_EQ(Msg(1, offlineCode), UploadOutcome(messages));
        EXPECT_EQ(0u, CountType(messages, 3)); // nothing reached the device
        session.Stop();
    }
    EXPECT_EQ(before, m_sim.ExecuteControl("devfiles 10001"));
    m_sim.Vehicles().SetOnline("10001", true);
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        CMsgRecorder messages;
        CISetDevCfg session(order.block());
        session.SetMsgCallback(&messages, RecordMsg);
        EXPECT_EQ(1, session.Start());
        EXPECT_EQ(Msg(2, 0), UploadOutcome(messages));
        session.Stop();
    }
    // Shows that the firmware order changed the version and that the file order passed on the
    // 21-byte note under its path on the device. The configuration order leaves no trace in this
    // listing, so only its done message proves it.
    EXPECT_EQ(m_sim.ExecuteControl("devfiles 10001"), "ok version=V9.9 files=/random/note.txt:21");
}

} // namespace
