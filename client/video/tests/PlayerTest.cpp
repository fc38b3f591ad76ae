// The cell players against fake live-media and decoder libraries.
#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/video/CPVLivrane.h"
#include "client/video/ViewCommandIds.h"
#include "client/video/tests/FakeDexalon.h"
#include "client/video/tests/FakeLivrane.h"
#include "client/video/tests/VideoTestSupport.h"
#include "client/voice/CVoiceSessions.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QAction>
#include <QMenu>

#include <fstream>
#include <iterator>

// Drives one CPVLivrane player from its cell at one end to the decoder at the other, with both
// libraries replaced by process-wide fakes. A test opens the player, which gives a fake live
// session; Feed or a status call then plays the library's part on that session, and the fake
// decoder's recorded frames, the cell's posted messages and the registry show what the player made
// of it. Later tests cover the state file that remembers a cell's channel, the data-flow question,
// restarting and the menu. Tests that touch global settings or the voice singletons put them back
// at their end.
class PlayerTest : public VideoTestBase {
protected:
    // The fakes outlive a test, so they are emptied before the player opens anything; otherwise
    // counts such as one session or one created decoder would include what an earlier test left
    // behind.
    void SetUp() override
    {
        VideoTestBase::SetUp();
        FakeLivrane::Get().Reset();
        FakeDexalon::Get().Reset();
        m_player.SetCell(&m_cell);
    }
    // The player is a member and is destroyed after this method, so it has to leave its stream
    // here, while the base fixture and the fake library's sessions still exist.
    void TearDown() override
    {
        m_player.Stop();
        VideoTestBase::TearDown();
        FakeLivrane::Get().Reset();
    }
    // The newest session. Taking back() of an empty list is undefined, so a test has to open the
    // player successfully before it calls this or Feed.
    FakeLiveSession* Session() { return FakeLivrane::Get().Sessions().back(); }
    void Feed(uint32_t tag) { FakeLivrane::Get().Frame(Session(), "abcd", 4, tag); }
    std::vector<uint32_t> DecodedTypes()
    {
        std::vector<uint32_t> types;
        for (const FakeDecoderFrame& f : FakeDexalon::Get().frames)
            types.push_back(f.type);
        return types;
    }
    // A file that is missing or can't be opened yields an empty vector, so a comparison with
    // expected bytes fails instead of reading garbage.
    std::vector<uint8_t> ReadState(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Declared before the player that keeps its address, so it is destroyed after it. The second
    // number counts from 0: {2, 4} leads to the state file real_2_5.
    FakeCell m_cell{2, 4};
    CPVLivrane m_player{CClientModel::Process(), CLiveMedia::Process()};
};

TEST_F(PlayerTest, NothingReachesTheDecoderBeforeTheFirstKeyFrame)
{
    ASSERT_EQ(m_player.Start(1, 0, 0), 1);
    Feed(0x63643100); // other video
    Feed(0x63643200); // audio
    Feed(0x63643001); // key video with a low byte: not the key tag exactly
    EXPECT_TRUE(FakeDexalon::Get().frames.empty());
    Feed(0x63643000);
    Feed(0x63643100);
    // Five frames went in and two came out: the three that arrived before the exact key tag
    // 0x63643000 are dropped, not queued for later.
    EXPECT_EQ(DecodedTypes(), (std::vector<uint32_t>{DXL_FRAME_VIDEO_KEY, DXL_FRAME_VIDEO}));
}

TEST_F(PlayerTest, AFullDecoderResetsAndWaitsForTheNextKeyFrame)
{
    ASSERT_EQ(m_player.Start(1, 0, 0), 1);
    Feed(0x63643000);
    FakeDexalon::Get().inputResult = -3;
    Feed(0x63643100); // refused: reset, wait again
    // The decoder accepts input again from here, so the missing frames below come from the
    // player's own waiting and not from a second refusal.
    FakeDexalon::Get().inputResult = 0;
    EXPECT_EQ(FakeDexalon::Get().calls.back(), "ResetBuffer");
    Feed(0x63643100);
    Feed(0x63643100);
    // The two are the key frame and the refused one, which the fake records even though it answers
    // -3. The two ordinary frames fed afterwards did not get this far.
    EXPECT_EQ(FakeDexalon::Get().frames.size(), 2u) << "frames after -3 wait for a key frame";
    Feed(0x63643000);
    EXPECT_EQ(FakeDexalon::Get().frames.size(), 3u);
    EXPECT_EQ(FakeDexalon::Get().frames.back().type, static_cast<uint32_t>(DXL_FRAME_VIDEO_KEY));
}

TEST_F(PlayerTest, ThePlayerLeavesTheStreamItJoined)
{
    // Open's last argument is the registry's stream number, as the lookup with the same three
    // values shows. Start takes a main-stream flag there instead, where 1 ends up as the library's
    // stream 0.
    ASSERT_EQ(m_player.Open(1, 2, 1), 1);
    ASSERT_NE(CVideoDataRecv::GetInstance()->FindStream(1, 2, 1), nullptr);
    // A caller changes the fields of a playing player before it stops it.
    m_player.SetStream(7, 3, 1);
    // Leaving must use the device, channel and stream the player joined with, 1/2/1. Using the
    // fields as they stand now, 7/3/1, would leave the registry a consumer pointer to a player
    // that may be gone.
    m_player.DestroyDecoder();
    EXPECT_EQ(CVideoDataRecv::GetInstance()->FindStream(1, 2, 1), nullptr) << "no dangling consumer";
    EXPECT_TRUE(Session()->closed);
}

TEST_F(PlayerTest, OpeningAPlayingPlayerChangesNothing)
{
    ASSERT_EQ(m_player.Start(1, 0, 1), 1);
    // The answer is 1 although device 2 is not opened: a playing player reports success and keeps
    // its session and decoder, so a caller that wants another channel here has to stop it first.
    EXPECT_EQ(m_player.Open(2, 1, 1), 1);
    EXPECT_EQ(FakeLivrane::Get().Sessions().size(), 1u);
    EXPECT_EQ(FakeDexalon::Get().created, 1);
    EXPECT_EQ(m_player.Start(1, 0, 0), 1) << "the same channel, other stream: already open";
    EXPECT_EQ(FakeLivrane::Get().Sessions().size(), 1u);
    // The unknown device is refused even while the player plays, so the device is looked up before
    // the already-open answer is given.
    EXPECT_EQ(m_player.Open(99, 0, 1), 0) << "an unknown device";
}

TEST_F(PlayerTest, StatusTextsAndFailures)
{
    const std::string connecting = GetLangText(16001);
    // Without this check a missing language file would make both sides of the comparisons below
    // empty, and they would pass without proving anything.
    ASSERT_FALSE(connecting.empty());
    ASSERT_EQ(m_player.Start(1, 0, 0), 1);
    EXPECT_EQ(m_player.GetStatusText(), connecting);
    EXPECT_EQ(m_cell.videoText, connecting) << "no picture yet: the cell paints it";

    // For each library status: whether the status text remains, and whether the cell is told of a
    // failure. -5 and -1 keep the text without a failure, -2 and -9 also post one, and 0 clears
    // the text. The 0 case has to stay last because the check after the loop expects the cell's
    // text to be cleared.
    struct Case {
        int status;
        bool textStays;
        bool failurePosted;
    } cases[] = {{-5, true, false}, {-1, true, false}, {-2, true, true}, {-9, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Emptied for each case, so a failure posted for -2 can't be taken for one belonging to
        // the next status.
        m_cell.sink.messages.clear();
        FakeLivrane::Get().Status(Session(), c.status);
        Pump();
        EXPECT_EQ(m_player.GetStatusText().empty(), !c.textStays);
        bool failed = false;
        // A post is a pair of kind and value; for StreamFailed the value is the library's status
        // code, so the code must match as well as the kind.
        for (auto& m : m_cell.sink.messages)
            failed |= m.first == CellPost::StreamFailed && m.second == c.status;
        EXPECT_EQ(failed, c.failurePosted);
    }
    EXPECT_TRUE(m_cell.videoText.empty()) << "cleared through the posted text";
}

TEST_F(PlayerTest, CellStateFileRoundTrip)
{
    ASSERT_EQ(m_player.Start(7, 3, 1), 1);
    const std::string path = theApp.GetUserDataPath() + "Preview/real_2_5";
    EXPECT_EQ(m_player.GetCellStatePath(), path);
    // Twelve bytes: device, channel and main-stream flag as little-endian 32-bit integers, here 7,
    // 3 and 1.
    EXPECT_EQ(ReadState(path), (std::vector<uint8_t>{7, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));

    // A second player on the same cell works out the same path and so reads what m_player has just
    // written. Loading fills in its fields; the test does not start it.
    CPVLivrane reopened{CClientModel::Process(), CLiveMedia::Process()};
    reopened.SetCell(&m_cell);
    reopened.LoadCellState();
    int device = 0, channel = 0;
    EXPECT_EQ(reopened.GetChannel(&device, &channel), 1);
    EXPECT_EQ(device, 7);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(reopened.IsMainStream(), 1);

    m_player.Forget();
    // Forgetting zeroes the device and channel but keeps the stream choice, so the last integer is
    // still 1.
    EXPECT_EQ(ReadState(path), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    // Files that name nothing to reopen change nothing.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{7, 0, 0, 0, 3}, // short
                                              std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                                              std::vector<uint8_t>{42, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before LoadCellState reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        CPVLivrane other{CClientModel::Process(), CLiveMedia::Process()};
        other.SetCell(&m_cell);
        // Values that occur in none of the files, so a load that wrongly took over some bytes
        // would show in the two checks below.
        other.SetStream(2, 1, 0);
        other.LoadCellState();
        other.GetChannel(&device, &channel);
        EXPECT_EQ(device, 2);
        EXPECT_EQ(channel, 1);
    }

    // A player in an embedded cell plays without writing a state file. For cell {9, 0} that file
    // would have been real_9_1.
    FakeCell alarmCell(9, 0);
    alarmCell.embedded = true;
    CPVLivrane alarmPlayer{CClientModel::Process(), CLiveMedia::Process()};
    alarmPlayer.SetCell(&alarmCell);
    alarmPlayer.Start(1, 0, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(theApp.GetUserDataPath() + "Preview/real_9_1")));
    alarmPlayer.Stop();
}

namespace {
// Answers each question with a preset reply, IDNO unless a test changes it, and keeps the texts,
// so a test can check both that a question was asked and what followed from the reply.
class AnsweringService : public IMessageBoxService {
public:
    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        asked.push_back(text.toStdString());
        return answer;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
    int answer = IDNO;
    std::vector<std::string> asked;
};
} // namespace

TEST_F(PlayerTest, ADeviceOverItsDataFlowAsksFirst)
{
    _tagVehicleOnline service{};
    // The limit is in megabytes and the use in kilobytes: 4096 KB is 4 MB against a limit of 1 MB,
    // so device 2 is over it.
    rec::Put<uint32_t>(&service, rec::kSvcFlowLimitMb, 1);
    rec::Put<uint32_t>(&service, rec::kSvcFlowUsedKb, 4096);
    CVMgrDevice::GetInstance()->FindDevice(2)->SetServiceRecord(service);
    theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain = 1;
    theUIConfig.UI_Video_DevOverNetFlow_ShowTip = 1;
    // Declared before the scoped registration that takes its address, so it is still alive when
    // that registration ends.
    AnsweringService answers;
    CScopedMessageBoxService scoped(&answers);

    ASSERT_EQ(m_player.Start(1, 0, 1), 1);
    EXPECT_TRUE(answers.asked.empty()) << "device 1 is within its limit";
    EXPECT_EQ(m_player.Start(2, 0, 1), 0) << "declined";
    EXPECT_EQ(answers.asked, std::vector<std::string>{GetLangText(80092)});
    // The question comes before the old stream is given up, so declining leaves device 1 playing
    // in the cell.
    EXPECT_TRUE(m_player.IsPlaying(1, 0, 1)) << "nothing was stopped";
    answers.answer = IDYES;
    EXPECT_EQ(m_player.Start(2, 0, 1), 1);
    EXPECT_TRUE(m_player.IsPlaying(2, 0, 1));
    // These settings are global and would make later tests ask the question too.
    theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain = 0;
    theUIConfig.UI_Video_DevOverNetFlow_ShowTip = 0;
}

TEST_F(PlayerTest, RestartReopensTheRememberedChannel)
{
    ASSERT_EQ(m_player.Start(7, 3, 1), 1);
    // Stopping closes the stream but keeps device, channel and stream choice, which is what
    // Restart reopens.
    m_player.StopLive();
    EXPECT_EQ(m_player.IsOpened(), 0);
    EXPECT_EQ(m_player.Restart(), 1);
    EXPECT_TRUE(m_player.IsPlaying(7, 3, 1));
    EXPECT_EQ(FakeLivrane::Get().Sessions().back()->channel, 3);
    EXPECT_EQ(FakeLivrane::Get().Sessions().back()->stream, 0) << "the main stream";
}

TEST_F(PlayerTest, MenuItemsOfALiveChannel)
{
    // Builds the menu with the sound option on or off and returns its command ids in order, with 0
    // for a separator. The position passed in has to advance by one for each item added,
    // separators included, because the caller inserts its next items there.
    auto ids = [&](bool sound) {
        theUIConfig.UI_OpenLiveViewSound = sound ? 1 : 0;
        QMenu menu;
        int position = 0;
        m_player.AddMenuItems(&menu, &position);
        std::vector<int> out;
        for (QAction* a : menu.actions())
            out.push_back(a->isSeparator() ? 0 : a->data().toInt());
        EXPECT_EQ(position, static_cast<int>(out.size()));
        return out;
    };
    EXPECT_TRUE(ids(true).empty()) << "nothing while no channel is open";
    ASSERT_EQ(m_player.Start(1, 0, 1), 1);
    // No broadcast item while no broadcast runs; start talk-back and listening.
    EXPECT_EQ(ids(false), (std::vector<int>{viewcmd::kCloseCell, devcmd::kTalk, devcmd::kListen, devcmd::kRecordStart,
                                            0, devcmd::kSnapshot, 0}));
    EXPECT_EQ(ids(true), (std::vector<int>{viewcmd::kCloseCell, viewcmd::kSoundOn, devcmd::kTalk, devcmd::kListen,
                                           devcmd::kRecordStart, 0, devcmd::kSnapshot, 0}));
    m_player.SoundOn(100);
    EXPECT_EQ(ids(true)[1], viewcmd::kSoundOff) << "sound off once it is on";
    theUIConfig.UI_OpenLiveViewSound = 0;

    // Talking with this device and listening to this channel offer the stops;
    // listening to another channel of it does not.
    struct Case {
        int listenChannel;
        bool talk;
        std::vector<int> expected;
    } cases[] = {
        {0,
         true,
         {viewcmd::kCloseCell, devcmd::kStopTalk, devcmd::kStopListen, devcmd::kRecordStart, 0, devcmd::kSnapshot, 0}},
        {1,
         false,
         {viewcmd::kCloseCell, devcmd::kTalk, devcmd::kListen, devcmd::kRecordStart, 0, devcmd::kSnapshot, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listenChannel);
        ASSERT_EQ(CVoiceMonitor::GetInstance()->Start(1, c.listenChannel), 0);
        if (c.talk) {
            // Talk-back is addressed by the device's id number, while listening above takes the
            // device id; "20001" and 1 are the same bus.
            ASSERT_EQ(CVoiceTalkback::GetInstance()->Start("20001", 0), 0);
        }
        EXPECT_EQ(ids(false), c.expected);
        // Both voice sessions end before the next case, or its menu would still offer the stops of
        // this one.
        CVoiceMonitor::GetInstance()->Stop();
        CVoiceTalkback::GetInstance()->Stop();
    }
    CVoiceMonitor::ReleaseInstance();
    CVoiceTalkback::ReleaseInstance();
}
