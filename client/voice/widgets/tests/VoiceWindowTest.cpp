// The voice window and its panes offscreen against the simulator through
// the real live-media library (silent output, tone in place of the
// microphone), with the questions answered by the test and the main
// window's part recorded by a preview host of the test's own.
#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/services/IPreviewHost.h"
#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/CDlgPaneBcast.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"
#include "client/voice/widgets/CDlgVoIP.h"
#include "client/voice/widgets/CDlgVolume.h"
#include "client/voice/widgets/CVoiceService.h"
#include "platform/livrane/LivraneVoice.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/WidgetTextCheck.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Keeps the event loop turning for the whole time given, whatever happens. It serves to show that
// nothing more arrives, which a wait for a condition cannot do. The short sleep keeps the loop
// from using a full processor core.
void Settle(int ms = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The widget is drawn into a pixmap by grab, so no real screen is needed. The folder is created
// first because save does not create it.
void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

// Builds a drag payload of two 32-bit integers in the machine's byte order, 8 bytes in all. With
// V_DEV_CHN_DRAG they are device and channel; with V_DEV_NODE_DRAG they are the level of the tree
// node and its id, so (3, 7) is device 7 and (2, 3) is group 3.
QByteArray Pair(int32_t a, int32_t b)
{
    QByteArray bytes(8, 0);
    std::memcpy(bytes.data(), &a, 4);
    std::memcpy(bytes.data() + 4, &b, 4);
    return bytes;
}

// What the panes ask of the main window.
class RecordingHost : public IPreviewHost {
public:
    int mutes = 0;
    std::vector<_tagEventInfo> lines;
    std::vector<std::pair<std::string, std::string>> popups;
    void MuteAllCells() override { ++mutes; }
    // The line comes from the event pool and the receiver gives it back. It is copied first,
    // because a returned object may be reused.
    void AddSystemEvent(_tagEventInfo* line) override
    {
        lines.push_back(*line);
        EventInfoPool().PutObj(line);
    }
    void ShowPopupMessage(const std::string& text, const std::string& title) override
    {
        popups.emplace_back(text, title);
    }
};

// What the voice window asks of the rest of the client, answered by the
// test: unset, the volume is 75 and nothing is marked or dropped.
class RecordingVoiceHost : public IVoiceWindowHost {
public:
    std::function<int()> volume;
    std::function<void(int deviceId, int channel, int flag)> setMonitorMark;
    std::function<void(const QPoint&)> showVolume;
    // Calling an empty std::function throws, so each hook is tested before use.
    int Volume() const override { return volume ? volume() : 75; }
    void SetMonitorMark(int deviceId, int channel, int flag) override
    {
        if (setMonitorMark)
            setMonitorMark(deviceId, channel, flag);
    }
    void ShowVolume(const QPoint& at) override
    {
        if (showVolume)
            showVolume(at);
    }
};

} // namespace

// Each test gets its own simulator, a model with buses 7 and 8 in group 3, and a fresh window. The
// session objects are process-wide, so TearDown releases them to keep one test's sessions out of
// the next.
class VoiceWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
    // with a window that was not created.
    void SetUp() override
    {
        setenv("ZUQ_AUDIO", "null", 1);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.Live().LoadMedia());
        IRP_Initialize(0);
        // The port is known only once the simulator has started.
        IRP_SetServerAddr("127.0.0.1", m_server.LoginPort());
        IRP_SetSessionID("session-1");
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->AddGroup(MakeGroup(3, "Fleet A", -1));
        _tagDeviceInfo bus = MakeDevice(7, "Bus 7", "20001", 3, 1, 2);
        // The channel names are written straight into the record at their offset, before the model
        // receives it. This names channel 0 of bus 7, which the monitoring test reads back as
        // "Front".
        strcpy(reinterpret_cast<char*>(&bus) + rec::kDevChnNames, "Front");
        model->AddDevice(bus);
        model->AddDevice(MakeDevice(8, "Bus 8", "20002", 3, 1, 1));
        SetPreviewHost(&m_host);
        // The hooks are in place before the window is built on this host. The volume hook reads
        // the member at each call, so a test can change it later.
        m_voiceHost.volume = [this] { return m_volume; };
        m_voiceHost.setMonitorMark = [this](int d, int c, int f) { m_marks.push_back({d, c, f}); };
        m_window = std::make_unique<CDlgVoIP>(CClientModel::Process(), CVoiceSessions::Process(), m_voiceHost);
    }
    // The window goes first, as it works on the sessions, the model and the hosts released after
    // it. The simulator stops last, so sessions end while their server still answers.
    void TearDown() override
    {
        m_window.reset();
        SetPreviewHost(nullptr);
        CVoiceMonitor::ReleaseInstance();
        CVoiceTalkback::ReleaseInstance();
        CVoiceBroadcast::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
        m_server.Stop();
    }
    // The fleet's names the window shows as they are.
    static QStringList VoiceData() { return {"Bus 7", "Bus 8", "Fleet A", "Front"}; }
    CXListCtrl* MonitorList() { return m_window->GetPaneMonitor()->List(); }
    CXListCtrl* TalkList() { return m_window->GetPaneTalkback()->List(); }
    CXListCtrl* BcastList() { return m_window->GetPaneBcast()->List(); }
    // The text ids of the questions and notices asked so far.
    std::vector<QString> Asked() const { return m_boxes.texts; }

    // The simulated device shares the name and the number 20001 with bus 7 of the model.
    CSimServer m_server{CSimFleet::OneDevice(1, "Bus 7", "20001", 2)};
    RecordingHost m_host;
    CRecordingMessageBoxes m_boxes;
    // Declared after the boxes it points to, so it is destroyed before them.
    CScopedMessageBoxService m_boxService{&m_boxes};
    RecordingVoiceHost m_voiceHost;
    std::unique_ptr<CDlgVoIP> m_window;
    // Differs from the host's default of 75.
    int m_volume = 60;
    // Device, channel and flag of each mark call, in the order of the calls.
    std::vector<std::array<int, 3>> m_marks;
};

TEST_F(VoiceWindowTest, DropsStartMonitoringAndShowItsStatus)
{
    CDlgPaneMonitor* pane = m_window->GetPaneMonitor();
    // The row, the muting and the session are there as soon as Drop returns; only the status text
    // has to be waited for.
    pane->Drop("V_DEV_CHN_DRAG", Pair(7, 0));
    ASSERT_EQ(MonitorList()->GetItemCount(), 1);
    EXPECT_EQ(MonitorList()->GetItemText(0, 0), "Bus 7");
    EXPECT_EQ(MonitorList()->GetItemText(0, 1), "Front");
    EXPECT_EQ(MonitorList()->GetItemText(0, 3), "Fleet A");
    EXPECT_EQ(m_host.mutes, 1);
    EXPECT_TRUE(CVoiceMonitor::GetInstance()->IsChannel(7, 0));
    ASSERT_TRUE(
        WaitFor([&] { return MonitorList()->GetItemText(0, 2) == QString::fromStdString(GetLangText(25041)); }));

    pane->Drop("V_DEV_CHN_DRAG", Pair(7, 0)); // the same channel: nothing happens
    // Still 1, so the repeated drop did not run the start steps again.
    EXPECT_EQ(m_host.mutes, 1);
    pane->Drop("V_DEV_NODE_DRAG", Pair(3, 7)); // the whole device: its microphone
    ASSERT_EQ(MonitorList()->GetItemCount(), 1);
    EXPECT_EQ(MonitorList()->GetItemText(0, 1).toStdString(), GetLangText(25051));
    // A whole device is monitored under channel number 98, and its row shows a fixed text in place
    // of a channel name.
    EXPECT_TRUE(CVoiceMonitor::GetInstance()->IsChannel(7, 98));
    // The order matters: channel 0 is marked, then unmarked when the device's microphone replaces
    // it, and only then is 98 marked. The repeated drop adds no entry.
    EXPECT_EQ(m_marks, (std::vector<std::array<int, 3>>{{7, 0, 1}, {7, 0, 0}, {7, 98, 1}}));
    CVoiceService service(m_window.get());
    EXPECT_TRUE(service.IsMonitorChannel(7, 98));
    EXPECT_FALSE(service.IsMonitorChannel(7, 0));
    EXPECT_EQ(service.MonitorPane(), pane);

    // The session is cut: the row shows the loss as a warning.
    ASSERT_EQ(m_server.ExecuteControl("live voicecut"), "ok");
    ASSERT_TRUE(
        WaitFor([&] { return MonitorList()->GetItemText(0, 2) == QString::fromStdString(GetLangText(10081)); }));
    // Neither the switch between channels nor the loss of the session asks the operator anything.
    EXPECT_TRUE(Asked().empty());

    // A device the model lacks: the start is refused, no row.
    pane->StopAll();
    // Device 99 is in neither group nor model, so the only trace of the attempt is one notice.
    m_window->AddTarget(VoiceKind::Monitor, 99, 0);
    EXPECT_EQ(MonitorList()->GetItemCount(), 0);
    EXPECT_EQ(Asked(), std::vector<QString>{QString::fromStdString(GetLangText(25049))});
    EXPECT_FALSE(CVoiceMonitor::GetInstance()->IsRunning());
}

namespace {
// A live-media library whose monitoring start sees the device list
// reloaded without the device meanwhile.
struct VanishingDevice {
    // The replacement calls capture nothing, so the counts are static. They are not reset, and a
    // second test using them would start from the earlier totals.
    static int opened, stopped, closed;
    static VoiceLivraneCalls Calls()
    {
        // Starts from the real table, so calls not replaced below keep their usual behaviour.
        VoiceLivraneCalls calls = LivraneVoiceCalls();
        // The address of a static integer serves as a non-null handle; the replaced calls never
        // look behind it.
        calls.openMonitor = [](const char*, int, int, int, int, LVR_HANDLE* s) {
            static int handle;
            *s = &handle;
            ++opened;
            return 0;
        };
        calls.setMonitorMsgCB = [](LVR_HANDLE, void*, LVR_VoiceMsgCallback) { return 0; };
        // Empties the model and still reports success, so the caller holds a started session for a
        // device it can no longer find.
        calls.startMonitor = [](LVR_HANDLE) {
            CVMgrDevice::GetInstance()->ClearAll();
            return 0;
        };
        // The comma expression counts the call and then returns 0 for success.
        calls.stopMonitor = [](LVR_HANDLE) { return ++stopped, 0; };
        calls.closeMonitor = [](LVR_HANDLE) { return ++closed, 0; };
        return calls;
    }
};
int VanishingDevice::opened = 0, VanishingDevice::stopped = 0, VanishingDevice::closed = 0;
} // namespace

TEST_F(VoiceWindowTest, MonitoringOfADeviceThatLeftTheModelIsStopped)
{
    // The table is installed by address, so this local must live until it is withdrawn after
    // AddTarget.
    const VoiceLivraneCalls calls = VanishingDevice::Calls();
    SetVoiceLivraneCalls(&calls);
    m_window->AddTarget(VoiceKind::Monitor, 7, 0);
    SetVoiceLivraneCalls(nullptr);
    EXPECT_EQ(VanishingDevice::opened, 1);
    EXPECT_EQ(MonitorList()->GetItemCount(), 0);
    EXPECT_FALSE(CVoiceMonitor::GetInstance()->IsRunning()) << "not left running unseen";
    // One open is matched by exactly one stop and one close, so the handle is neither leaked nor
    // closed twice.
    EXPECT_EQ(VanishingDevice::stopped, 1);
    EXPECT_EQ(VanishingDevice::closed, 1);
    // No cell was marked, so there is no mark to take back.
    EXPECT_TRUE(m_marks.empty());
}

TEST_F(VoiceWindowTest, WhatEachPaneTakesFromADrag)
{
    // A channel or a single device suits all three panes, while a group (2, 3) or the level above
    // it (1, 0) suits only the broadcast. Seven bytes are too short for a pair and are refused
    // even with a known format; a video drag is refused although its payload has the right size.
    struct Case {
        const char* format;
        QByteArray bytes;
        bool monitor, talk, bcast;
    } cases[] = {
        {"V_DEV_CHN_DRAG", Pair(7, 1), true, true, true},          {"V_DEV_NODE_DRAG", Pair(3, 7), true, true, true},
        {"V_DEV_NODE_DRAG", Pair(2, 3), false, false, true},       {"V_DEV_NODE_DRAG", Pair(1, 0), false, false, true},
        {"V_DEV_CHN_DRAG", QByteArray(7, 0), false, false, false}, {"V_VIDEO_DRAG", Pair(7, 1), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.bytes.size()));
        EXPECT_EQ(m_window->GetPaneMonitor()->AcceptsDrop(c.format, c.bytes), c.monitor);
        EXPECT_EQ(m_window->GetPaneTalkback()->AcceptsDrop(c.format, c.bytes), c.talk);
        EXPECT_EQ(m_window->GetPaneBcast()->AcceptsDrop(c.format, c.bytes), c.bcast);
    }
    // Group 3 holds buses 7 and 8, so one drop gives two rows.
    m_window->GetPaneBcast()->Drop("V_DEV_NODE_DRAG", Pair(2, 3));
    EXPECT_EQ(BcastList()->GetItemCount(), 2) << "the group's two buses";
    EXPECT_FALSE(CVoiceBroadcast::GetInstance()->Contains(7)) << "the broadcast object keeps no devices";
}

TEST_F(VoiceWindowTest, TalkbackExcludesMonitoringAndTheBroadcast)
{
    // Scope 3 names a single device, hence one row. The monitoring started next runs beside the
    // broadcast without a question.
    m_window->AddBroadcastTargets(3, 8);
    m_window->AddTarget(VoiceKind::Monitor, 7, 1);
    ASSERT_EQ(BcastList()->GetItemCount(), 1);
    ASSERT_TRUE(CVoiceMonitor::GetInstance()->IsRunning());

    m_boxes.answer = IDCANCEL; // the operator keeps the broadcast
    m_window->AddTarget(VoiceKind::Talkback, 7, 0);
    // Monitoring runs too, but only the broadcast is asked about. After the refusal both go on
    // unchanged.
    EXPECT_EQ(Asked(), std::vector<QString>{QString::fromStdString(GetLangText(25028))});
    EXPECT_FALSE(CVoiceTalkback::GetInstance()->IsRunning());
    EXPECT_TRUE(CVoiceMonitor::GetInstance()->IsRunning());
    EXPECT_EQ(BcastList()->GetItemCount(), 1);

    m_boxes.answer = IDOK;
    m_window->AddTarget(VoiceKind::Talkback, 7, 0);
    // The second attempt adds one question, not two: monitoring gives way to the talk-back without
    // being asked about.
    EXPECT_EQ(Asked().size(), 2u);
    EXPECT_TRUE(CVoiceTalkback::GetInstance()->IsRunning());
    EXPECT_FALSE(CVoiceMonitor::GetInstance()->IsRunning());
    EXPECT_EQ(BcastList()->GetItemCount(), 0);
    EXPECT_EQ(MonitorList()->GetItemCount(), 0);
    ASSERT_EQ(TalkList()->GetItemCount(), 1);
    EXPECT_EQ(TalkList()->GetItemText(0, 2), "Fleet A");
    // The status comes later from the session, through the event loop.
    ASSERT_TRUE(WaitFor([&] { return TalkList()->GetItemText(0, 1) == QString::fromStdString(GetLangText(21008)); }));
    EXPECT_TRUE(CVoiceService(m_window.get()).IsTalkDevice("20001"));

    // Monitoring while the talk-back runs asks first.
    m_boxes.answer = IDCANCEL;
    m_window->AddTarget(VoiceKind::Monitor, 7, 1);
    // Only the last text is compared, as the two broadcast questions are still in the list.
    EXPECT_EQ(Asked().back().toStdString(), GetLangText(25027));
    EXPECT_TRUE(CVoiceTalkback::GetInstance()->IsRunning());
    EXPECT_FALSE(CVoiceMonitor::GetInstance()->IsRunning());
    m_boxes.answer = IDOK;
    m_window->AddTarget(VoiceKind::Monitor, 7, 1);
    // With OK the talk-back ends before the new monitoring takes over, so the two do not run
    // together.
    EXPECT_FALSE(CVoiceTalkback::GetInstance()->IsRunning());
    EXPECT_EQ(TalkList()->GetItemCount(), 0);
    EXPECT_TRUE(CVoiceMonitor::GetInstance()->IsChannel(7, 1));
}

TEST_F(VoiceWindowTest, ADeviceRefusingTheTalkbackEndsItWithOneWarningLine)
{
    // Set before the talk-back starts, so the simulator answers that start with the refusal.
    ASSERT_EQ(m_server.ExecuteControl("live talkrefuse -13"), "ok");
    m_window->AddTarget(VoiceKind::Talkback, 7, 0);
    // The row is there at first because the refusal arrives later, while WaitFor runs the event
    // loop.
    ASSERT_EQ(TalkList()->GetItemCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return TalkList()->GetItemCount() == 0; }));
    EXPECT_FALSE(CVoiceTalkback::GetInstance()->IsRunning());
    ASSERT_EQ(m_host.lines.size(), 1u);
    // Device name, colon and reason without a space; the event line and the pop-up must carry the
    // same text.
    const std::string text = "Bus 7:" + GetLangText(25029);
    EXPECT_EQ(m_host.lines[0].text, text);
    EXPECT_EQ(m_host.lines[0].kind, 104);
    EXPECT_EQ(m_host.lines[0].warning, 1);
    ASSERT_EQ(m_host.popups.size(), 1u);
    EXPECT_EQ(m_host.popups[0], std::make_pair(text, GetLangText(25023)));
    // Gives a late second report time to arrive, so the repeated count shows that the end is
    // reported once.
    Settle();
    EXPECT_EQ(m_host.lines.size(), 1u) << "nothing more after the end";
}

// Monitoring ends silently on closing. A talk-back or a broadcast brings one question, and Cancel
// leaves both the window and the session as they were.
TEST_F(VoiceWindowTest, ClosingAsksOnlyForATalkbackOrABroadcast)
{
    struct Case {
        const char* name;
        std::function<void(CDlgVoIP*)> start;
        int answer;
        int question; // 0: none
        bool stays;
    } cases[] = {
        {"only monitoring", [](CDlgVoIP* w) { w->AddTarget(VoiceKind::Monitor, 7, 0); }, IDOK, 0, false},
        {"talk-back, kept", [](CDlgVoIP* w) { w->AddTarget(VoiceKind::Talkback, 7, 0); }, IDCANCEL, 25025, true},
        {"talk-back, ended", [](CDlgVoIP* w) { w->AddTarget(VoiceKind::Talkback, 7, 0); }, IDOK, 25025, false},
        {"broadcast", [](CDlgVoIP* w) { w->AddBroadcastTargets(1, 0); }, IDOK, 25026, false},
    };
    // The cases share one window, so each must leave it closed and idle for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->ShowVoIP(VoiceKind::Broadcast);
        c.start(m_window.get());
        // Drops texts left from the previous case or the start, so only the question asked on
        // closing is compared.
        m_boxes.texts.clear();
        m_boxes.answer = c.answer;
        m_window->reject();
        const std::vector<QString> expected =
            c.question ? std::vector<QString>{QString::fromStdString(GetLangText(c.question))} : std::vector<QString>{};
        EXPECT_EQ(Asked(), expected);
        EXPECT_EQ(m_window->isVisible(), c.stays);
        // The broadcast is judged by its rows, because its targets are kept in the pane's list.
        const bool anyRunning = CVoiceMonitor::GetInstance()->IsRunning() ||
                                CVoiceTalkback::GetInstance()->IsRunning() || BcastList()->GetItemCount() > 0;
        EXPECT_EQ(anyRunning, c.stays);
        // Closes once more with OK, which ends the talk-back that the Cancel case kept.
        m_boxes.answer = IDOK;
        m_window->reject();
    }
}

TEST_F(VoiceWindowTest, TheToolbarShowsOnePaneAtATime)
{
    m_window->ShowVoIP(VoiceKind::Talkback);
    EXPECT_TRUE(m_window->isVisible());
    using enum VoiceKind;
    // The window opens on Talkback and the loop begins with Monitor, so each trigger has to change
    // the pane. Ending on Talkback shows that the way back works too.
    for (VoiceKind kind : {Monitor, Broadcast, Talkback}) {
        m_window->ToolAction(kind)->trigger();
        EXPECT_EQ(m_window->GetShownKind(), kind);
        EXPECT_EQ(m_window->GetPaneBcast()->isVisible(), kind == Broadcast);
        EXPECT_EQ(m_window->GetPaneTalkback()->isVisible(), kind == Talkback);
        EXPECT_EQ(m_window->GetPaneMonitor()->isVisible(), kind == Monitor);
        // Exactly one button is checked after each switch, the one for the visible pane.
        for (VoiceKind k : {Broadcast, Talkback, Monitor})
            EXPECT_EQ(m_window->ToolAction(k)->isChecked(), k == kind);
    }
}

TEST_F(VoiceWindowTest, TheVolumeButtonDropsThePopUp)
{
    std::vector<QPoint> asked;
    // The hook writes to a local list, so it is meant for this test body only.
    m_voiceHost.showVolume = [&](const QPoint& at) { asked.push_back(at); };
    m_window->ShowVoIP(VoiceKind::Broadcast);
    ASSERT_NE(m_window->VolumeAction(), nullptr);
    m_window->VolumeAction()->trigger();
    ASSERT_EQ(asked.size(), 1u);
    // The volume button is an action, not a fourth pane: it leaves the pane selection alone.
    EXPECT_EQ(m_window->GetShownKind(), VoiceKind::Broadcast) << "the panes stay as they were";
}

// Needs neither server nor window, so it runs without the fixture.
TEST(VolumePopup, StartsAtSeventyFiveAndReportsEveryMove)
{
    CDlgVolume volume;
    EXPECT_EQ(volume.GetVolume(), 75);
    EXPECT_EQ(volume.Slider()->minimum(), 0);
    EXPECT_EQ(volume.Slider()->maximum(), 100);
    std::vector<int> reported;
    // Set after construction, so the initial 75 is not among the reported values.
    volume.SetVolumeChanged([&](int v) { reported.push_back(v); });
    volume.Slider()->setValue(30);
    // 150 is limited to the slider's maximum, so 100 is both reported and stored. Setting the
    // volume from code reports just like moving the slider.
    volume.SetVolume(150);
    EXPECT_EQ(reported, (std::vector<int>{30, 100}));
    EXPECT_EQ(volume.GetVolume(), 100);
}

TEST_F(VoiceWindowTest, ScreenshotsInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        const std::string folder = theApp.GetProgramFolder() + "Language/" + language;
        // Loaded before the window of this round is built, so that its texts come from this
        // language. The check below reads its own set from the same folder.
        theApp.LoadLanguage(folder);
        const CLanguageTextSet texts(folder);
        SCOPED_TRACE(language);
        const QStringList data = VoiceData();
        // A separate host without hooks, so this window uses the default volume and adds nothing
        // to the fixture's marks.
        RecordingVoiceHost defaults;
        // Built anew for each language, on the same process-wide model and sessions as the
        // fixture's window.
        CDlgVoIP window(CClientModel::Process(), CVoiceSessions::Process(), defaults);
        window.resize(420, 260);
        window.ShowVoIP(VoiceKind::Monitor);
        window.AddTarget(VoiceKind::Monitor, 7, 0);
        // Waits for some status text, whatever it says, so the picture does not show an empty
        // cell.
        WaitFor([&] { return window.GetPaneMonitor()->List()->GetItemText(0, 2) != ""; });
        EXPECT_THAT_WINDOW_TEXTS(window, texts, data);
        SaveShot(&window, QString("voice_monitoring_%1").arg(language));
        window.AddBroadcastTargets(1, 0);
        window.ShowPane(VoiceKind::Broadcast);
        // Lets pending layout and paint events run before the texts are checked and the picture is
        // taken.
        QApplication::processEvents();
        EXPECT_THAT_WINDOW_TEXTS(window, texts, data);
        SaveShot(&window, QString("voice_broadcast_%1").arg(language));
        window.AddTarget(VoiceKind::Talkback, 7, 0);
        window.ShowPane(VoiceKind::Talkback);
        WaitFor([&] { return window.GetPaneTalkback()->List()->GetItemText(0, 1) != ""; });
        EXPECT_THAT_WINDOW_TEXTS(window, texts, data);
        SaveShot(&window, QString("voice_talkback_%1").arg(language));
        // Ends the talk-back, so the next language does not start with it still running.
        window.StopTalkback();
        CDlgVolume volume;
        volume.show();
        QApplication::processEvents();
        EXPECT_THAT_WINDOW_TEXTS(volume, texts, data);
        SaveShot(&volume, QString("volume_%1").arg(language));
    }
    // The language is process-wide, so it is released once both rounds are done.
    theApp.ReleaseLanguage();
}
