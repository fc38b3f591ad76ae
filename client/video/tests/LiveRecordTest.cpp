// Local recordings of live streams against the simulator on loopback: the
// real live-media library and the real recording library.
#include "base/TickClock.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/model/CVideoRecord.h"
#include "client/video/CLiveCellWindow.h"
#include "client/video/CPVDataRecord.h"
#include "client/video/tests/LiveTestSupport.h"
#include "client/video/tests/VideoTestSupport.h"
#include "common/FrameTags.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "platform/livrane/LivraneMedia.h"
#include "platform/ui/PostedEvent.h"
#include "recording/include/Ostrana.h"
#include "simserver/CSimServer.h"

#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <functional>

namespace {

// What the device tree pane would get from a recording.
class PaneSink : public QObject {
public:
    // DeliverPosted passes a posted struct to the OnPosted overload for its type, and Qt runs this
    // on the sink's own thread, so the vectors need no lock. Other events go on to QObject.
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }
    void OnPosted(_tagRecordFailure failure) { failures.push_back(failure.status); }
    void OnPosted(_tagRecordEventLine line) { lines.push_back(std::move(line)); }
    void OnPosted(DeviceVideoState) { ++videoStates; }
    std::vector<int> failures;
    std::vector<_tagRecordEventLine> lines;
    int videoStates = 0;
};

// Every frame of a stream, copied.
class FrameCapture : public CPVDataProc {
public:
    struct Frame {
        uint32_t tag;
        uint64_t timeUs;
        std::vector<uint8_t> bytes;
    };
    // Copies the bytes, as the buffer is the caller's. The two time halves make one 64-bit count
    // of microseconds; high is widened before the shift, or its bits would be lost. With high 1
    // and low 500 the time is 4294967796.
    void OnData(const char* data, int length, uint32_t tag, uint32_t low, uint32_t high) override
    {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back({tag, uint64_t(high) << 32 | low, std::vector<uint8_t>(data, data + length)});
    }
    // Guards frames while the capture is a consumer, since the stream adds to it from another
    // thread.
    std::mutex lock;
    std::vector<Frame> frames;
};

// Collects one search's answers. The library's callbacks are plain functions, so the object itself
// travels as the user pointer and must outlive the search handle. A code of -1 means that the
// search has not ended yet.
struct SearchResult {
    std::mutex lock;
    std::vector<_tagRecFileInfo> records;
    int code = -1;
    static void OnData(const _tagRecFileInfo* record, void* user)
    {
        auto* self = static_cast<SearchResult*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->records.push_back(*record);
    }
    static void OnMsg(int code, int, void* user)
    {
        auto* self = static_cast<SearchResult*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->code = code;
    }
};

} // namespace

// Runs each test with its own simulator and a temporary recording root, which is deleted with the
// fixture, after TearDown has shut the recording library down.
class LiveRecordTest : public VideoTestBase {
protected:
    void SetUp() override
    {
        VideoTestBase::SetUp();
        ASSERT_TRUE(StartLiveServer(m_server, "record-test"));
        ASSERT_TRUE(m_roots.isValid());
        ASSERT_EQ(IREC_InitializeEx(nullptr, 30, 1, 0, 0, 0, 0, m_roots.path().toUtf8().constData()), 0);
        // From here on recordings post their failures and event lines to the sink instead of a
        // device tree pane.
        CPVDataRecord::SetTargets(&m_pane);
    }
    void TearDown() override
    {
        // The targets go first, so nothing more is posted to m_pane while the library and the
        // streams shut down.
        CPVDataRecord::SetTargets({});
        IREC_UnInitialize();
        VideoTestBase::TearDown();
        m_server.Stop();
    }

    CSimServer m_server{OneBusLiveFleet()};
    QTemporaryDir m_roots;
    PaneSink m_pane;
};

TEST_F(LiveRecordTest, RecordsFiveSecondsFindsThemAndReadsThemBack)
{
    // A cell plays the sub-stream; the recording joins its session.
    auto cell = std::make_unique<CLiveCellWindow>(CClientModel::Process(), CLiveMedia::Process(), 0, 0);
    cell->resize(352, 320);
    cell->show();
    ASSERT_EQ(cell->Play(1, 0, false), 1);
    FrameCapture capture;
    // The capture joins before the recording starts and leaves after it stops, so every frame the
    // file can hold is also in the capture.
    CVideoDataRecv::GetInstance()->AddConsumer(1, 0, 1, &capture);
    auto recording = std::make_unique<CPVDataRecord>(*CVMgrDevice::GetInstance(), *CVideoDataRecv::GetInstance());
    recording->Start(1, 0, 1, 0);
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 1u) << "one session for the cell and the recording";
    ASSERT_TRUE(WaitFor([&] { return recording->IsStreamRunning(); }));
    QElapsedTimer timer;
    timer.start();
    size_t before = 0;
    {
        // Frames that came before this count cannot open the file, so the search for its first key
        // frame starts here.
        std::lock_guard<std::mutex> guard(capture.lock);
        before = capture.frames.size();
    }
    // Five seconds, and on a loaded machine until five seconds of frames
    // (125 at 25 a second) have come since the first key frame after the
    // recording joined: a file begins at a key frame, and frames can reach
    // the client late and in bursts there, so neither the clock nor the
    // cell's count from before the recording says what the file holds.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(capture.lock);
        // With before at 40 and the next key frame at 52, the wait needs 182 frames: the 125 of
        // five seconds and five to spare. While no key frame has come, key equals the size and the
        // condition stays false.
        size_t key = before;
        while (key < capture.frames.size() && capture.frames[key].tag != FrameTag::kLiveKeyVideo)
            ++key;
        return timer.elapsed() >= 5000 && capture.frames.size() >= key + 130;
    }));
    ASSERT_TRUE(WaitFor([&] { return !recording->GetFileName().empty(); }));
    const std::string path = recording->GetFileName();
    recording->Stop();
    // Must come before the comparison below, which reads capture.frames without the lock.
    CVideoDataRecv::GetInstance()->RemoveConsumer(1, 0, 1, &capture);
    cell.reset();

    // Found by the search once the manager closed it.
    SYSTEMTIME today{};
    GetLocalTime(&today);
    SearchResult found;
    // The file is closed some time after Stop, so the whole search is repeated until it finds
    // exactly one record with a duration; a duration of 0 counts as not ready.
    ASSERT_TRUE(WaitFor([&] {
        void* search = nullptr;
        IREC_OpenSearchHandle(&search);
        SearchResult round;
        IREC_SetSearchDataCB(search, &round, &SearchResult::OnData);
        IREC_SetSearchMsgCB(search, &round, &SearchResult::OnMsg);
        // Seconds 0 to 86399 cover the whole day.
        IREC_StartSearch(search, "20001", 0, -1, today.wYear, today.wMonth, today.wDay, 0, 86399);
        for (bool ended = false; !ended;) {
            // Sleeps before taking the lock, and the guard ends with each pass, so the callbacks
            // can get in between.
            QThread::msleep(5);
            std::lock_guard<std::mutex> guard(round.lock);
            ended = round.code != -1;
        }
        // Closed before round goes out of scope, because the callbacks write into round; the
        // records are copied out for the same reason.
        IREC_CloseSearchHandle(search);
        std::lock_guard<std::mutex> guard(round.lock);
        if (round.records.size() != 1 || round.records[0].durationMs == 0)
            return false;
        found.records = round.records;
        found.code = round.code;
        return true;
    }));
    EXPECT_EQ(found.code, 0);
    EXPECT_GE(found.records[0].durationMs, 4000);
    // Closed, the file was renamed from "CHcc_<start>_<start>_N.zrec" to
    // carry the end of its frames: the same folder, channel and start.
    const std::string closed = found.records[0].path;
    // Cuts the last 22 characters: the end time with its underscore (15), "_N" (2) and ".zrec"
    // (5). What is left ends with the start time and must survive the renaming.
    const size_t startEnd = path.size() - std::string("_yyyymmddhhmmss_N.zrec").size();
    EXPECT_EQ(closed.substr(0, startEnd), path.substr(0, startEnd));
    EXPECT_EQ(closed.size(), path.size());
    // The times are fixed-width digits, year first, so comparing them as text compares them as
    // times.
    EXPECT_GE(closed.substr(startEnd), path.substr(startEnd)) << "the end is not before the start";

    // Frame for frame: the recorded frames are a run of the stream's.
    CRecContainerReader reader;
    ASSERT_TRUE(reader.Open(closed));
    ASSERT_GT(reader.FrameCount(), 100u);
    RecFrame frame;
    ASSERT_TRUE(reader.ReadFrame(&frame));
    size_t at = 0;
    // Finds where the recording begins in the capture by content. The lengths are compared first,
    // so memcmp never reads past a shorter captured frame.
    while (at < capture.frames.size() && (capture.frames[at].bytes.size() != frame.length ||
                                          std::memcmp(capture.frames[at].bytes.data(), frame.data, frame.length) != 0))
        ++at;
    ASSERT_LT(at, capture.frames.size()) << "the first recorded frame came from the stream";
    const uint64_t firstUs = capture.frames[at].timeUs;
    size_t count = 0;
    // The first frame is already read, hence do-while. Both sides then advance together, so a
    // frame lost, added or out of order in the file shows up as a mismatch.
    do {
        ASSERT_LT(at, capture.frames.size());
        const FrameCapture::Frame& sent = capture.frames[at++];
        // Fatal, because the memcmp below reads frame.length bytes from both sides.
        ASSERT_EQ(frame.length, sent.bytes.size()) << count;
        EXPECT_EQ(std::memcmp(frame.data, sent.bytes.data(), frame.length), 0) << count;
        EXPECT_EQ(frame.key, sent.tag == FrameTag::kLiveKeyVideo) << count;
        // The file's times count from 10000 ms at its first frame: a frame sent 40000 microseconds
        // after that one must read 10040.
        EXPECT_EQ(frame.timeMs, 10000 + (sent.timeUs - firstUs) / 1000) << count;
        ++count;
    } while (reader.ReadFrame(&frame));
    EXPECT_EQ(count, reader.FrameCount());
}

// Unlike a cell, a recording whose stream fails reports the status to the pane and stays a
// consumer of the stream until Stop, which is why one stream is still counted after the failure.
TEST_F(LiveRecordTest, AFailedStreamIsReportedAndTheRecordingStaysOpen)
{
    struct Case {
        const char* control;
        const char* undo;
        int status;
    } cases[] = {{"live refuse on", "live refuse off", -2}, {"online 20001 off", "online 20001 on", -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // The sink is shared by the cases; without this the wait below would end on the previous
        // case's failure.
        m_pane.failures.clear();
        ASSERT_EQ(m_server.ExecuteControl(c.control), "ok");
        CPVDataRecord recording(*CVMgrDevice::GetInstance(), *CVideoDataRecv::GetInstance());
        recording.Start(1, 1, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !m_pane.failures.empty(); }));
        // Comparing the whole vector also proves that the failure was reported only once.
        EXPECT_EQ(m_pane.failures, std::vector<int>{c.status});
        EXPECT_FALSE(recording.IsStreamRunning());
        EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 1u) << "joined until stopped";
        recording.Stop();
        EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
        ASSERT_EQ(m_server.ExecuteControl(c.undo), "ok");
    }
}

// Calls OnRecMsg directly, in place of the recording library: 1 reports that no root can be
// written, 0 that writing works again, 2 that the root's path is too long. Each call changes
// IsWriteOk at once, while its line reaches the pane as a post and has to be waited for.
TEST_F(LiveRecordTest, NoRootAndBackGiveTheTwoEventLines)
{
    CPVDataRecord recording(*CVMgrDevice::GetInstance(), *CVideoDataRecv::GetInstance());
    recording.Start(1, 2, 1, 0);
    recording.OnRecMsg(1);
    recording.OnRecMsg(0);
    ASSERT_TRUE(WaitFor([&] { return m_pane.lines.size() == 2; }));
    EXPECT_EQ(m_pane.lines[0].failed, 1);
    // The line names the device and, in brackets, the channel, here index 2 as given to Start,
    // before the reason.
    EXPECT_EQ(m_pane.lines[0].text,
              "Bus 1(" + CVMgrDevice::GetInstance()->FindDevice(1)->GetChannelName(2) + "): " + GetLangText(39750));
    EXPECT_EQ(m_pane.lines[1].failed, 0);
    EXPECT_NE(m_pane.lines[1].text.find(GetLangText(39751)), std::string::npos);
    EXPECT_TRUE(recording.IsWriteOk());
    // A root too long for a record file's path: a line of its own that
    // says so, in both languages.
    recording.OnRecMsg(2);
    ASSERT_TRUE(WaitFor([&] { return m_pane.lines.size() == 3; }));
    EXPECT_EQ(m_pane.lines[2].failed, 1);
    EXPECT_NE(m_pane.lines[2].text.find(GetLangText(24050)), std::string::npos);
    EXPECT_NE(GetLangText(24050).find("255"), std::string::npos);
    EXPECT_FALSE(recording.IsWriteOk());
    recording.OnRecMsg(0);
    ASSERT_TRUE(WaitFor([&] { return m_pane.lines.size() == 4; }));
    // Without a pane the lines are freed, not lost in a queue.
    CPVDataRecord::SetTargets({});
    recording.OnRecMsg(1);
    // The write state follows the message even when there is no pane to tell.
    EXPECT_FALSE(recording.IsWriteOk());
    recording.Stop();
}

TEST_F(LiveRecordTest, TheSecondStreamOfAChannelIsRefused)
{
    // The manager creates its recordings through this factory, so it must be set before the first
    // StartRecord.
    CVideoRecord::SetFactory(
        [] { return std::make_unique<CPVDataRecord>(*CVMgrDevice::GetInstance(), *CVideoDataRecv::GetInstance()); });
    CVideoRecord* records = CVideoRecord::GetInstance();
    // The refusal goes by device and channel, not by stream: channel 3 on stream 1 is turned down
    // while stream 0 records, yet channel 2 may record stream 1. Two recordings remain.
    EXPECT_TRUE(records->StartRecord(1, 3, 0));
    EXPECT_FALSE(records->StartRecord(1, 3, 1)) << "one file per device and channel";
    EXPECT_TRUE(records->StartRecord(1, 2, 1));
    EXPECT_EQ(records->GetCount(), 2);
    // Releasing the manager has to end both running recordings; the stream count of 0 below checks
    // that they left the receiver.
    CVideoRecord::ReleaseInstance();
    // The factory is static and would otherwise carry over into later tests.
    CVideoRecord::SetFactory(nullptr);
    EXPECT_EQ(CVideoDataRecv::GetInstance()->StreamCount(), 0u);
}
