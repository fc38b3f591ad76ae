// The event pane in the main window against the simulator: alarms pushed
// by the server reach the alarm list, an acknowledgement goes out and its
// reply confirms the row (or, refused, keeps it pending with a warning
// line), a text message reaches the message list, and a vehicle that goes
// offline raises its alarm row. A storm of alarms at the map's limit asks
// one question and never one inside another; the alarm list's selection
// stays on the chosen alarm, its menu acknowledges the alarm it was
// opened on and the rows in view stay while alarms arrive; the device tree
// keeps what the operator sees across status changes; shielded alarms leave
// no end rows; the time columns fit their texts.
#include "base/TickClock.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/StartSettings.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/MainCommandTable.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/services/IMapPane.h"
#include "client/services/IPreviewPane.h"
#include "client/services/ISystemSetHost.h"
#include "client/session/IMonitorMap.h"
#include "client/settings/widgets/CDlgSystemSet.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"
#include "mapcanvas/MapLayers.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/web/CWebGeocoder.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/PostClose.h"
#include "serverclient/include/VaderId.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/GeocodeTestLayers.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A box as the operator's desktop shows it: modal, its event loop turns
// (handing on whatever arrives) until the test answers.
class ModalBoxes : public IMessageBoxService {
public:
    std::function<bool()> answerWhen; // the loop turns until it holds
    int answer = IDOK;
    int depth = 0;
    int deepest = 0;
    std::vector<QString> texts;

    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        texts.push_back(text);
        deepest = std::max(deepest, ++depth);
        PumpUntil([this] { return !answerWhen || answerWhen(); }, 240000);
        --depth;
        return answer;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

// Boxes as the desktop shows a box opened without waiting: the question
// stays open, its answer given when the test says; a box that would wait
// (run its own event loop) is counted.
class OpenBoxes : public IMessageBoxService {
public:
    std::vector<QString> texts;
    std::vector<std::function<void(int)>> open; // the answers not given yet
    int waitingBoxes = 0;

    int MessageBox(QWidget*, const QString& text, MessageButtons) override
    {
        texts.push_back(text);
        ++waitingBoxes;
        return IDCANCEL;
    }
    void OpenMessageBox(QWidget*, const QString& text, MessageButtons, std::function<void(int)> done) override
    {
        texts.push_back(text);
        open.push_back(std::move(done));
    }
    void Answer(int answer)
    {
        auto done = std::move(open.front());
        open.erase(open.begin());
        done(answer);
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

// The map as the event pane counts it: markers come and go.
class CountingMap : public IMonitorMap {
public:
    std::set<_tagVehicleMarker*> markers;
    ~CountingMap() override
    {
        for (_tagVehicleMarker* marker : markers)
            delete marker;
    }
    int GetMapKind() override { return 0; }
    bool IsMapReady() override { return true; }
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int) override
    {
        if (existing)
            return existing;
        auto* marker = new _tagVehicleMarker;
        marker->deviceId = device ? device->GetId() : 0;
        markers.insert(marker);
        return marker;
    }
    void DeleteVehicleMarker(_tagVehicleMarker* marker) override
    {
        markers.erase(marker);
        delete marker;
    }
    void UpdateVehicleMarker(_tagVehicleMarker*, const VehicleMarkerTexts&) override {}
    void SelectVehicleMarker(_tagVehicleMarker*, int) override {}
    void SetVehicleAlarm(_tagVehicleMarker*, int) override {}
    void CenterOnGpsPosition(const std::string&, const std::string&) override {}
    void SetMarkerMenu(_tagVehicleMarker*, const std::string&, const std::vector<std::string>&) override {}
    void ClearAlarmMarking() override {}
};

// The live video area as the device tree asks it: which channels play,
// a page without a free cell, and how often it asks to replace a cell.
class FakePreview : public IPreviewPane {
public:
    std::set<std::pair<int, int>> playing; // (device, channel) on the main stream
    int asks = 0;
    bool coverAnswer = true;
    std::vector<std::pair<int, int>> covered;
    IPreviewPage* GetPage(int) override { return nullptr; }
    std::string GetSelectedCellTitle() override { return {}; }
    void UpdateSplitButtonsAll() override {}
    void SetDeviceCellTitle(CVDvsDevice*, const std::string&) override {}
    void RevalidateCells() override { ++revalidated; } // once per reload of the tree
    int revalidated = 0;
    bool PlayInFreeCell(int, int, bool) override { return false; }
    void StopChannelAll(int, int) override {}
    bool IsChannelPlaying(int deviceId, int channel, int stream) override
    {
        return stream == 0 && playing.count({deviceId, channel}) != 0;
    }
    bool AskVideoCover() override
    {
        ++asks;
        return coverAnswer;
    }
    void PlayInSelectedCell(int deviceId, int channel, bool) override { covered.push_back({deviceId, channel}); }
};

class EventPaneSim : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        LoadLanguage("english");
        StartDemoFleet(20);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LogIn());
    }
    static void TearDownTestSuite() { StopSession(); }

    void SetUp() override
    {
        // The window of the test before logged out as it closed.
        if (s_loggedOut) {
            ASSERT_TRUE(LogIn());
        }
        s_loggedOut = false;
        theUIConfig.UI_StatisticControl_AckAlarm = 1;
        theUIConfig.UI_JiaXiao_Open = 1;
        theUIConfig.alarmlist_show_rowcount_max = 200;
        MakeWindows();
    }
    // The pane in the main window, with the settings as they are.
    void MakeWindows()
    {
        m_dlg.reset();
        m_events.reset();
        m_models.reset();
        // The lists the login's roads feed and the pane shows.
        m_models = std::make_unique<CEventModels>(CClientModel::Process(), ReadSessionSettings());
        m_events = std::make_unique<CDlgPaneEvent>(CClientModel::Process(), *m_models);
        m_events->Init();
        // As the login session at its start: the subscription's records come
        // to the lists.
        m_models->StartRunning();
        m_services.eventPane = m_events.get();
        m_services.alarmList = m_models.get();
        m_services.monitorList = m_models.get();
        m_services.preview = &m_preview;
        m_services.loginDialogs = &m_loginDialogs;
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
        m_dlg->resize(1100, 760);
        m_dlg->show();
        m_dlg->GetPaneDev()->StartReload();
        ASSERT_TRUE(PumpUntil([&] { return CVMgrDevice::GetInstance()->FindDevice(1020) != nullptr; }));
        // Pushed alarms reach the window once its subscription is open.
        ASSERT_TRUE(s_sim->Data().WaitForSubscribedDevice("20020", 30000, CSimDataService::kAlarmSubscription));
    }
    // The operator changed a setting: the window's session and the lists the
    // pane shows follow it at once.
    void SettingsChanged()
    {
        if (m_models)
            m_models->SetSettings(ReadSessionSettings());
        if (m_dlg)
            m_dlg->SettingsChanged();
    }
    void TearDown() override
    {
        if (m_restore)
            m_restore();
        s_sim->ExecuteControl("cmdresult 21 off");
        if (CVMgrDeviceUserAlarmShield* shields = CVMgrDeviceUserAlarmShield::GetInstance())
            shields->SetShieldList({});
        m_dlg.reset();
        s_loggedOut = true;
        m_events.reset();
        m_models.reset();
        theUIConfig = CUIConfig();
    }

    CXListCtrl* Alarms() { return m_events->AlarmList(); }
    QString State(int row) { return Alarms()->GetItemText(row, Alarms()->GetColumnCount() - 1); }
    int RowOf(const QString& vehicle, const QString& type = {})
    {
        for (int row = 0; row < Alarms()->GetItemCount(); ++row)
            if (Alarms()->GetItemText(row, 1) == vehicle &&
                (type.isEmpty() || Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1) == type))
                return row;
        return -1;
    }
    bool Acknowledge(int row)
    {
        Alarms()->setCurrentItem(Alarms()->topLevelItem(row));
        m_events->OnCommand(CDlgPaneEvent::kCmdAckAlarm);
        return true;
    }

    // The row count of an alarm type's text (the type column) for the
    // vehicles named.
    int CountRows(const QString& type, const std::set<QString>& vehicles = {})
    {
        int n = 0;
        for (int row = 0; row < Alarms()->GetItemCount(); ++row)
            if (Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1) == type &&
                (vehicles.empty() || vehicles.count(Alarms()->GetItemText(row, 1))))
                ++n;
        return n;
    }
    // The type text of an alarm of this type pushed for a vehicle.
    QString TypeTextOf(const std::string& idNo, const QString& vehicle, int type)
    {
        const int before = Alarms()->GetItemCount();
        EXPECT_TRUE(
            PumpUntil([&] { return s_sim->ExecuteControl("alarm " + idNo + " " + std::to_string(type)) != "ok 0"; }));
        QString text;
        EXPECT_TRUE(PumpUntil([&] {
            for (int row = 0; row < Alarms()->GetItemCount() - before; ++row)
                if (Alarms()->GetItemText(row, 1) == vehicle) {
                    text = Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1);
                    return true;
                }
            return false;
        }));
        return text;
    }
    CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    // The monitoring row of a vehicle, or -1.
    int MonitorRow(int id)
    {
        for (int row = 0; row < m_events->Models().GetMonitorRowCount(); ++row)
            if (m_events->Models().GetMonitorRowDeviceId(row) == id)
                return row;
        return -1;
    }
    static void PumpFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Sets the simulator's online state and waits for the client's.
    bool SetOnline(int id, bool online)
    {
        s_sim->ExecuteControl("online " + std::to_string(19000 + id) + (online ? " on" : " off"));
        return PumpUntil([&] { return Device(id) && (Device(id)->GetOnline() != 0) == online; });
    }
    // The map at its limit: three vehicles of the fleet placed on it (after
    // the status channel's first pass, so none came online before the map
    // was set), online vehicles joining the monitoring list, every alarm row
    // kept. Returns whether the three were placed; the settings it changes
    // are set back when the test ends.
    bool FillTheMapToItsLimit(CountingMap* map)
    {
        theUIConfig.alarmlist_show_rowcount_max = 0;
        SettingsChanged();
        for (int id : {1001, 1002, 1003})
            if (!PumpUntil([&] { return Device(id)->HasStatusTime(); }))
                return false;
        const int vehicleCount = theApp.GetVehiCount(), onlineAdd = theApp.GetDevOnlineAddGps();
        m_restore = [this, vehicleCount, onlineAdd] {
            // The test's map may have gone before the rows (a failed
            // assertion): the rows forget their markers without it.
            m_models->Monitors().SetMap(nullptr);
            m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
            theApp.SetVehiCount(vehicleCount);
            theApp.SetDevOnlineAddGps(onlineAdd);
            SettingsChanged();
        };
        theApp.SetVehiCount(3);
        SettingsChanged();
        m_models->Monitors().SetMap(map);
        m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
        theApp.SetDevOnlineAddGps(1);
        SettingsChanged();
        for (int id : {1001, 1002, 1003})
            m_events->Models().AddMonitorVehicle(Device(id), false, false);
        return m_events->Models().CountVehiclesOnMap() == 3;
    }

    static inline bool s_loggedOut = false;
    FakePreview m_preview;
    std::function<ReloginOutcome()> m_relogin; // the re-login window's part (none: cancelled)
    // The login windows of a lost link: the re-login as m_relogin says, no
    // login again.
    class LoginDialogs : public ILoginDialogs {
    public:
        explicit LoginDialogs(EventPaneSim* test) : m_test(test) {}
        ReloginOutcome RunRelogin() override
        {
            return m_test->m_relogin ? m_test->m_relogin() : ReloginOutcome::Cancelled;
        }
        bool RunLoginAgain() override { return false; }

    private:
        EventPaneSim* m_test;
    } m_loginDialogs{this};
    std::function<void()> m_restore; // sets back the settings a test changed
    std::unique_ptr<CEventModels> m_models;
    std::unique_ptr<CDlgPaneEvent> m_events;
    CMainServices m_services;
    CMainWindowOwner m_dlg;
};

TEST_F(EventPaneSim, AnAcknowledgementReplyConfirmsTheRowOrKeepsItPending)
{
    // Bus 1-1 is 20001; the alarm goes once the window's subscription is open.
    ASSERT_TRUE(PumpUntil([] { return s_sim->ExecuteControl("alarm 20001 2") != "ok 0"; }));
    ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-1") >= 0; }));
    int row = RowOf("Bus 1-1");
    EXPECT_EQ("Warning", State(row));
    EXPECT_TRUE(m_events->Models().HasPendingAlarms());
    // Alarm type 2 is the emergency button.
    EXPECT_EQ("Emergency button started", Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1));

    // Refused (result 5): still pending, a warning line, a retry allowed.
    ASSERT_EQ("ok", s_sim->ExecuteControl("cmdresult 21 5"));
    const void* record = m_events->Models().GetFirstAlarm();
    Acknowledge(row);
    EXPECT_TRUE(m_events->IsAckInFlight(record));
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(record); }));
    row = RowOf("Bus 1-1");
    EXPECT_EQ("Warning", State(row));
    EXPECT_TRUE(PumpUntil([&] {
        CXListCtrl* lines = m_events->EventList();
        for (int i = 0; i < lines->GetItemCount(); ++i)
            if (lines->GetItemText(i, 1).startsWith(QString::fromStdString(GetLangText(35060))))
                return true;
        return false;
    }));

    // Accepted: confirmed, nothing pending, the tab's normal colour.
    ASSERT_EQ("ok", s_sim->ExecuteControl("cmdresult 21 off"));
    Acknowledge(row);
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(record); }));
    row = RowOf("Bus 1-1");
    EXPECT_EQ("ConfirmedWarning", State(row));
    EXPECT_EQ(0, Alarms()->GetRowData(row));
    EXPECT_EQ(0u, m_events->AlarmTabColor());
}

TEST_F(EventPaneSim, MessagesAndOnlineChangesReachRowsLinesAndTab)
{
    ASSERT_EQ(4, m_events->Tabs()->count());
    ASSERT_TRUE(PumpUntil([] {
        return s_sim->ExecuteControl("alarm 20002 112 sub=1 p1=5 p2=6 v3=7 v4=8 state=1 t1=Student t2=Coach") != "ok 0";
    }));
    ASSERT_TRUE(PumpUntil([&] { return m_events->MessageList()->GetItemCount() == 1; }));
    CXListCtrl* messages = m_events->MessageList();
    EXPECT_EQ("Bus 1-2", messages->GetItemText(0, 0));
    EXPECT_EQ("Student", messages->GetItemText(0, 2));
    EXPECT_EQ("Coach", messages->GetItemText(0, 3));
    EXPECT_EQ("7", messages->GetItemText(0, 4));

    // Bus 1-3 (20003) goes offline: its alarm row and the red tab.
    m_events->SetCurrentPage(CDlgPaneEvent::kPageEvents);
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 20003 off"));
    ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-3") >= 0; }));
    EXPECT_EQ(CDlgPaneEvent::kAlarmTabColor, m_events->AlarmTabColor());
    s_sim->ExecuteControl("online 20003 on");
}

TEST_F(EventPaneSim, AnAlarmStormWhileTheOperatorsMapQuestionIsOpenAsksNothingMore)
{
    CountingMap map;
    ASSERT_TRUE(FillTheMapToItsLimit(&map));
    // Three vehicles of the fleet that are offline come online in the storm;
    // the first is listed off the full map before it, without a question.
    const std::vector<int> coming = {1010, 1013, 1020};
    std::set<QString> comingNames;
    for (int id : coming) {
        ASSERT_TRUE(SetOnline(id, false)) << id;
        comingNames.insert(QString::fromStdString(Device(id)->GetName()));
    }
    ModalBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    ASSERT_TRUE(SetOnline(coming.front(), true));
    ASSERT_TRUE(PumpUntil([&] { return MonitorRow(coming.front()) >= 0; }));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(coming.front()));
    EXPECT_TRUE(boxes.texts.empty());
    const QString type3 = TypeTextOf("20015", "Bus 3-3", 3);
    const int type3Rows = CountRows(type3);
    auto rowsOfComing = [&] {
        int n = 0;
        for (int row = 0; row < Alarms()->GetItemCount(); ++row)
            n += comingNames.count(Alarms()->GetItemText(row, 1)) ? 1 : 0;
        return n;
    };
    const int comingBefore = rowsOfComing();

    // The operator ticks it: the question is asked, and while it is open
    // 999 pushes arrive (two vehicles coming online, 997 alarms of type 3).
    std::vector<std::string> rest;
    for (size_t i = 1; i < coming.size(); ++i)
        rest.push_back("online " + std::to_string(19000 + coming[i]) + " on");
    const int type3InStorm = 999 - static_cast<int>(rest.size());
    for (int i = 0; i < type3InStorm; ++i)
        rest.push_back("alarm " + std::to_string(20015 + i % 4) + " 3");
    size_t sent = 0;
    boxes.answerWhen = [&] {
        for (int i = 0; i < 40 && sent < rest.size(); ++i)
            s_sim->ExecuteControl(rest[sent++]);
        return sent == rest.size() && CountRows(type3) == type3Rows + type3InStorm &&
               rowsOfComing() >= comingBefore + static_cast<int>(coming.size()) - 1;
    };
    m_events->SetMonitorRowChecked(MonitorRow(coming.front()), true);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty() && boxes.depth == 0; }, 240000))
        << "on the map " << m_events->Models().CountVehiclesOnMap();
    // OK: the ticked vehicle takes the place of the one shown longest; the
    // two that came online meanwhile wait off the map, unasked.
    EXPECT_TRUE(PumpUntil([&] { return MonitorRow(coming.back()) >= 0; }));
    EXPECT_TRUE(m_events->Models().IsMonitorChecked(coming.front()));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1001));
    for (size_t i = 1; i < coming.size(); ++i)
        EXPECT_FALSE(m_events->Models().IsMonitorChecked(coming[i])) << coming[i];
    EXPECT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(20071)), boxes.texts.front());
    EXPECT_EQ(1, boxes.deepest);
    EXPECT_EQ(type3Rows + type3InStorm, CountRows(type3));
    EXPECT_GE(rowsOfComing(), comingBefore + static_cast<int>(coming.size()) - 1);
    EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap());
    EXPECT_EQ(3u, map.markers.size());

    // The client goes on: the next alarm reaches its row.
    const int after = CountRows(type3);
    s_sim->ExecuteControl("alarm 20016 3");
    EXPECT_TRUE(PumpUntil([&] { return CountRows(type3) == after + 1; }));
    EXPECT_TRUE(m_dlg->isVisible());

    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    m_models->Monitors().SetMap(nullptr);
    for (int id : coming)
        EXPECT_TRUE(SetOnline(id, false)) << id;
}

TEST_F(EventPaneSim, TheLinkCutWhileTheMapQuestionIsOpenLogsInAgainWithoutWaitingForIt)
{
    CountingMap map;
    ASSERT_TRUE(FillTheMapToItsLimit(&map));
    for (int id : {1010, 1013})
        ASSERT_TRUE(SetOnline(id, false)) << id;
    const QString type3 = TypeTextOf("20015", "Bus 3-3", 3);
    const int type3Rows = CountRows(type3);

    OpenBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    // Bus 1-10 comes online at the map's limit: listed off the map. The
    // operator ticks it: the question opens and the client goes on.
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 20010 on"));
    ASSERT_TRUE(PumpUntil([&] { return MonitorRow(1010) >= 0; }));
    EXPECT_TRUE(boxes.texts.empty());
    m_events->SetMonitorRowChecked(MonitorRow(1010), true);
    ASSERT_EQ(1u, boxes.open.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(20071)), boxes.texts.front());
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1010));
    // Meanwhile another vehicle comes online and alarms arrive.
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 20013 on"));
    for (int i = 0; i < 20; ++i)
        s_sim->ExecuteControl("alarm 20015 3");
    ASSERT_TRUE(PumpUntil([&] { return CountRows(type3) == type3Rows + 20 && Device(1013)->GetOnline(); }));

    // The link is cut with the question open: the client logs in again and
    // reloads the tree without waiting for the answer.
    int relogins = 0;
    bool questionOpenDuringRelogin = false;
    m_relogin = [&] {
        ++relogins;
        questionOpenDuringRelogin = boxes.open.size() == 1 && IsMessageBoxOpen();
        return LogIn() ? ReloginOutcome::LoggedIn : ReloginOutcome::Cancelled;
    };
    const int reloads = m_preview.revalidated;
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("drop"));
    ASSERT_TRUE(PumpUntil([&] { return relogins == 1 && m_dlg->IsLoggedIn(); }));
    EXPECT_TRUE(questionOpenDuringRelogin);
    EXPECT_EQ(reloads + 1, m_preview.revalidated);
    EXPECT_EQ(1u, boxes.open.size());
    EXPECT_TRUE(m_dlg->isVisible());
    // Alarms are handled as usual while the question stays open.
    ASSERT_TRUE(s_sim->Data().WaitForSubscribers(1, 60000));
    for (int i = 0; i < 20; ++i)
        s_sim->ExecuteControl("alarm 20015 3");
    ASSERT_TRUE(PumpUntil([&] { return CountRows(type3) == type3Rows + 40; }));
    EXPECT_EQ(1u, boxes.open.size());
    EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap());

    // OK: the ticked vehicle takes the place of the one shown longest; the
    // one that came online meanwhile never asked and waits off the map.
    boxes.Answer(IDOK);
    EXPECT_FALSE(IsMessageBoxOpen());
    EXPECT_TRUE(m_events->Models().IsMonitorChecked(1010));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1013));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1001));
    EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap());
    EXPECT_EQ(3u, map.markers.size());
    // One question, and no box ever waited inside a handler.
    EXPECT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(0, boxes.waitingBoxes);
    EXPECT_EQ(type3Rows + 40, CountRows(type3));

    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    m_models->Monitors().SetMap(nullptr);
    for (int id : {1010, 1013})
        EXPECT_TRUE(SetOnline(id, false)) << id;
}

TEST_F(EventPaneSim, AVehicleComingOnlineAtAFullMapWaitsOffItWithoutAQuestion)
{
    CountingMap map;
    ASSERT_TRUE(FillTheMapToItsLimit(&map));
    ASSERT_TRUE(SetOnline(1010, false));
    OpenBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    // The operator works on another page; the vehicle comes online.
    m_events->SetCurrentPage(CDlgPaneEvent::kPageEvents);
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 20010 on"));
    ASSERT_TRUE(PumpUntil([&] { return MonitorRow(1010) >= 0 && Device(1010)->GetOnline(); }))
        << "online " << Device(1010)->GetOnline() << ", row " << MonitorRow(1010);
    PumpFor(300);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();
    EXPECT_FALSE(IsMessageBoxOpen());
    EXPECT_EQ(CDlgPaneEvent::kPageEvents, m_events->GetCurrentPage());
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1010));
    EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap());
    // The status bar and the vehicle's row say the map is full.
    const QString notice = QString::fromStdString(FormatLangText(91100, "%d%s", 3, Device(1010)->GetName().c_str()));
    EXPECT_EQ(notice, m_dlg->statusBar()->currentMessage());
    EXPECT_EQ(notice, m_events->MonitorList()->topLevelItem(MonitorRow(1010))->toolTip(0));

    // The operator ticks it: now the question; OK places it in the place of
    // the vehicle shown longest, and the row's word goes.
    m_events->SetMonitorRowChecked(MonitorRow(1010), true);
    ASSERT_EQ(1u, boxes.open.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(20071)), boxes.texts.front());
    boxes.Answer(IDOK);
    EXPECT_TRUE(m_events->Models().IsMonitorChecked(1010));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1001));
    EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap());
    EXPECT_TRUE(m_events->MonitorList()->topLevelItem(MonitorRow(1010))->toolTip(0).isEmpty());

    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    m_models->Monitors().SetMap(nullptr);
    EXPECT_TRUE(SetOnline(1010, false));
}

TEST_F(EventPaneSim, LoweringTheMapLimitWhileFullTakesTheVehiclesShownLongestOff)
{
    CountingMap map;
    ASSERT_TRUE(FillTheMapToItsLimit(&map));
    // Bus 1-1 (listed first) leaves the map and comes back: now it is the
    // vehicle shown shortest.
    m_events->SetMonitorRowChecked(MonitorRow(1001), false);
    m_events->SetMonitorRowChecked(MonitorRow(1001), true);
    ASSERT_TRUE(m_events->Models().IsMonitorChecked(1001));
    ASSERT_EQ(3, m_events->Models().CountVehiclesOnMap());

    // The settings sheet lowers the limit to 1: taken, no refusal.
    class Host : public ISystemSetHost {
    public:
        explicit Host(CDlgPaneEvent* events) : m_events(events) {}
        void ResetIdleTimers() override {}
        int CountVehiclesOnMap() override { return m_events->Models().CountVehiclesOnMap(); }
        int FitMapToLimit() override { return m_events->Models().FitMapToLimit(); }
        // As the main window hands the settings to its session.
        void SettingsChanged() override { m_events->Models().SetSettings(ReadSessionSettings()); }
        void SetMileageUnit(int) override {}
        void ReapplyCells() override {}
        void CloseMainWindow() override {}

    private:
        CDlgPaneEvent* m_events;
    } host(m_events.get());
    OpenBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    CDlgSystemSet sheet(m_dlg.get(), &host);
    auto* vehicles = sheet.findChild<QLineEdit*>("1002");
    ASSERT_NE(nullptr, vehicles);
    vehicles->setText("1");
    sheet.OnOK();
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front().toStdString();
    EXPECT_EQ(QDialog::Accepted, sheet.result());
    EXPECT_EQ(1, theApp.GetVehiCount());
    // The two shown longest left the map; the status bar says so.
    EXPECT_TRUE(m_events->Models().IsMonitorChecked(1001));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1002));
    EXPECT_FALSE(m_events->Models().IsMonitorChecked(1003));
    EXPECT_EQ(1, m_events->Models().CountVehiclesOnMap());
    EXPECT_EQ(1u, map.markers.size());
    EXPECT_EQ(QString::fromStdString(FormatLangText(91101, "%d%d", 1, 2)), m_dlg->statusBar()->currentMessage());

    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    m_models->Monitors().SetMap(nullptr);
}

TEST_F(EventPaneSim, ClosingTheClientWithTheMapQuestionOpenClosesItAndEndsTheLoop)
{
    CountingMap map;
    ASSERT_TRUE(FillTheMapToItsLimit(&map));
    m_events->Models().AddMonitorVehicle(Device(1004), false, false);
    ASSERT_GE(MonitorRow(1004), 0);
    // The desktop's own boxes (no test service): each way the client closes.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the window's close", [&] { m_dlg->close(); }},
        {"System > Exit", [&] { m_dlg->OnCommand(cmd::kExit); }},
        {"the session's end", [&] { PostClose(m_dlg.get()); }},
    };
    for (const auto& [way, close] : ways) {
        m_dlg->show();
        // The operator ticks a vehicle at the full map: the question.
        m_events->SetMonitorRowChecked(MonitorRow(1004), true);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(top); found && found->isVisible())
                    box = found;
            return box != nullptr;
        })) << way;
        EXPECT_EQ(QString::fromStdString(GetLangText(20071)), box->text()) << way;
        // The question leaves the main window free: the window system's
        // close reaches it.
        EXPECT_EQ(Qt::NonModal, box->windowModality()) << way;
        EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << way;

        // The main window's loop, as the client runs it, ends once the
        // window has closed.
        QEventLoop loop;
        QTimer pump;
        pump.callOnTimeout(&loop, [&] {
            if (!m_dlg->isVisible())
                loop.quit();
        });
        pump.start(20);
        bool late = false;
        QTimer::singleShot(60000, &loop, [&] {
            late = true;
            loop.quit();
        });
        QTimer::singleShot(0, m_dlg.get(), close);
        loop.exec();
        EXPECT_FALSE(late) << way;
        EXPECT_FALSE(m_dlg->isVisible()) << way;
        // Closed as if cancelled: the map as it was, nothing left open.
        EXPECT_FALSE(IsMessageBoxOpen()) << way;
        EXPECT_FALSE(m_events->Models().IsMonitorChecked(1004)) << way;
        EXPECT_EQ(3, m_events->Models().CountVehiclesOnMap()) << way;
        PumpFor(100);
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->isVisible())
                << way << ": " << top->metaObject()->className() << " " << top->objectName().toStdString();
    }
    m_dlg->show();
    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    m_models->Monitors().SetMap(nullptr);
}

TEST_F(EventPaneSim, TheChosenAlarmStaysSelectedWhateverArrivesOrLeaves)
{
    theUIConfig.alarmlist_show_rowcount_max = 200;
    SettingsChanged();
    m_events->SetCurrentPage(CDlgPaneEvent::kPageAlarm);
    const QString type3 = TypeTextOf("20016", "Bus 3-4", 3);
    // Pushes n alarms and waits for their rows (numbered above the top
    // row's number before them).
    const auto push = [&](int n) {
        const int before = Alarms()->GetItemText(0, 0).toInt();
        for (int i = 0; i < n; ++i)
            s_sim->ExecuteControl("alarm 20016 3");
        return PumpUntil([&] {
            int arrived = 0;
            for (int row = 0; row < Alarms()->GetItemCount(); ++row)
                arrived += Alarms()->GetItemText(row, 0).toInt() > before &&
                                   Alarms()->GetItemText(row, 1) == "Bus 3-4" &&
                                   Alarms()->GetItemText(row, m_events->AlarmTimeColumn() + 1) == type3
                               ? 1
                               : 0;
            return arrived >= n;
        });
    };
    ASSERT_TRUE(push(6));
    const auto rowOfNumber = [&](const QString& number) {
        for (int row = 0; row < Alarms()->GetItemCount(); ++row)
            if (Alarms()->GetItemText(row, 0) == number)
                return row;
        return -1;
    };
    const auto selectedNumber = [&] {
        const QList<QTreeWidgetItem*> selected = Alarms()->selectedItems();
        return selected.size() == 1 ? selected.front()->text(0) : QString();
    };
    // The operator chooses the third row.
    Alarms()->setCurrentItem(Alarms()->topLevelItem(2));
    const QString chosen = Alarms()->GetItemText(2, 0);

    // New rows arrive, another alarm is acknowledged and confirmed: the
    // selection stays on the chosen alarm.
    ASSERT_TRUE(push(10));
    EXPECT_EQ(chosen, selectedNumber());
    const void* newest = m_events->Models().GetFirstAlarm();
    ASSERT_EQ(0, m_events->Models().SendAlarmAck(static_cast<const _IDNAlarmInfo*>(newest)));
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(newest); }));
    EXPECT_EQ(chosen, selectedNumber());
    EXPECT_EQ(rowOfNumber(chosen), m_events->ChosenAlarmRow());
    // The rows moved by a sort (the list's titles take no click; the list
    // is sorted directly): the selection stays too.
    Alarms()->SortByColumn(0, TRUE);
    EXPECT_EQ(chosen, selectedNumber());
    Alarms()->SortByColumn(0, FALSE);

    // Acknowledge confirms the chosen alarm, no other: one acknowledgement
    // reaches the server, and the chosen row is confirmed.
    const auto acks = [] {
        const std::string text = s_sim->ExecuteControl("acks");
        return static_cast<int>(std::count(text.begin(), text.end(), ' '));
    };
    const int acksBefore = acks();
    m_events->OnCommand(CDlgPaneEvent::kCmdAckAlarm);
    ASSERT_TRUE(PumpUntil([&] { return State(rowOfNumber(chosen)) == "ConfirmedWarning"; }));
    EXPECT_EQ(acksBefore + 1, acks());

    // The operator chooses the oldest pending row; rows arrive at the limit
    // until it has left the list: nothing is selected then, and Acknowledge
    // confirms nothing.
    int oldest = -1;
    for (int row = Alarms()->GetItemCount() - 1; row >= 0 && oldest < 0; --row)
        if (State(row) == "Warning")
            oldest = row;
    ASSERT_GE(oldest, 1);
    Alarms()->setCurrentItem(Alarms()->topLevelItem(oldest));
    const QString gone = Alarms()->GetItemText(oldest, 0);
    theUIConfig.alarmlist_show_rowcount_max = Alarms()->GetItemCount();
    SettingsChanged();
    ASSERT_TRUE(push(Alarms()->GetItemCount() - oldest + 1));
    EXPECT_EQ(-1, rowOfNumber(gone));
    EXPECT_TRUE(Alarms()->selectedItems().isEmpty());
    EXPECT_EQ(-1, m_events->ChosenAlarmRow());
    const int acksThen = acks();
    m_events->OnCommand(CDlgPaneEvent::kCmdAckAlarm);
    // An acknowledgement sent after it reaches the server after anything
    // it sent.
    const void* probe = m_events->Models().GetFirstAlarm();
    ASSERT_EQ(0, m_events->Models().SendAlarmAck(static_cast<const _IDNAlarmInfo*>(probe)));
    ASSERT_TRUE(PumpUntil([&] { return !m_events->IsAckInFlight(probe); }));
    EXPECT_EQ(acksThen + 1, acks());
}

TEST_F(EventPaneSim, ShieldedAlarmsLeaveNeitherTheirRowsNorTheirEndRows)
{
    const QString type3 = TypeTextOf("20015", "Bus 3-3", 3);
    const QString end3 = TypeTextOf("20015", "Bus 3-3", 53);
    const QString type4 = TypeTextOf("20015", "Bus 3-3", 4);
    // A list stored on the server names the alarm alone, without its end.
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({3});
    const int rows3 = CountRows(type3), rows53 = CountRows(end3), rows4 = CountRows(type4);
    s_sim->ExecuteControl("alarm 20015 3");
    s_sim->ExecuteControl("alarm 20015 53");
    s_sim->ExecuteControl("alarm 20015 4"); // comes after them on the same link
    ASSERT_TRUE(PumpUntil([&] { return CountRows(type4) == rows4 + 1; }));
    EXPECT_EQ(rows3, CountRows(type3));
    EXPECT_EQ(rows53, CountRows(end3));
}

TEST_F(EventPaneSim, TimeColumnsFitTheirTexts)
{
    m_events->Models().AddMonitorVehicle(Device(1002), false, false);
    CXListCtrl* monitor = m_events->MonitorList();
    const int monitorTime = m_events->MonitorLongitudeColumn() - 1;
    ASSERT_TRUE(PumpUntil([&] { return !monitor->GetItemText(0, monitorTime).isEmpty(); }));
    TypeTextOf("20015", "Bus 3-3", 3);
    _tagEventInfo* line = EventInfoPool().GetObj();
    ASSERT_NE(nullptr, line);
    GetLocalTime(&line->time);
    line->kind = 104;
    line->text = "a line";
    m_events->AddSystemEvent(line);
    const auto check = [&](const char* when) {
        const std::pair<CXListCtrl*, int> columns[] = {
            {monitor, monitorTime}, {Alarms(), m_events->AlarmTimeColumn()}, {m_events->EventList(), 0}};
        for (const auto& [list, column] : columns) {
            EXPECT_EQ(19, list->GetItemText(0, column).size()) << when << " " << list->objectName().toStdString();
            // What the list's delegate needs for the cell, in the list's font.
            QStyleOptionViewItem option;
            option.font = list->font();
            option.fontMetrics = QFontMetrics(list->font());
            const QModelIndex cell = list->model()->index(0, column);
            EXPECT_GE(list->columnWidth(column), list->itemDelegate()->sizeHint(option, cell).width())
                << when << " " << list->objectName().toStdString();
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column))
                << when << " " << list->objectName().toStdString();
        }
        // A longitude shows whole too.
        for (const auto& [list, column] : {std::pair<CXListCtrl*, int>{monitor, m_events->MonitorLongitudeColumn()},
                                           {Alarms(), m_events->AlarmLongitudeColumn()}})
            EXPECT_GT(list->columnWidth(column), list->fontMetrics().horizontalAdvance(QStringLiteral("113.983245")))
                << when << " " << list->objectName().toStdString();
    };
    check("the default font");
    // A theme with a larger font: the columns follow at the next layout.
    for (CXListCtrl* list : {monitor, Alarms(), m_events->EventList()}) {
        QFont font = list->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        list->setFont(font);
    }
    m_events->resize(m_events->width() + 1, m_events->height());
    QApplication::sendPostedEvents();
    check("a larger font");
    m_events->OnCommand(CDlgPaneEvent::kCmdClearMonitor);
}

TEST_F(EventPaneSim, TheTreeKeepsSelectionExpansionAndScrollAcrossStatusChanges)
{
    CDlgPaneDev* pane = m_dlg->GetPaneDev();
    QTreeWidget* tree = pane->Tree();
    // Opened: every group but the first, and every vehicle of the last two,
    // so that the tree scrolls; chosen: bus 2-3 (1009), opened as well.
    const auto group = [&](int deviceId) { return pane->FindDeviceItem(deviceId)->parent(); };
    ASSERT_NE(nullptr, pane->FindDeviceItem(1020));
    group(1001)->setExpanded(false);
    for (int id = 1007; id <= 1020; ++id) {
        group(id)->setExpanded(true);
        if (id >= 1013 || id == 1009)
            pane->FindDeviceItem(id)->setExpanded(true);
    }
    tree->setCurrentItem(pane->FindDeviceItem(1009));
    QApplication::sendPostedEvents();
    QScrollBar* bar = tree->verticalScrollBar();
    tree->doItemsLayout();
    ASSERT_GT(bar->maximum(), 0);
    const int scroll = bar->maximum() / 2;
    bar->setValue(scroll);
    const auto unchanged = [&](const char* when) {
        QTreeWidgetItem* bus = pane->FindDeviceItem(1009);
        ASSERT_NE(nullptr, bus) << when;
        EXPECT_EQ(bus, tree->currentItem()) << when;
        EXPECT_EQ(QList<QTreeWidgetItem*>{bus}, tree->selectedItems()) << when;
        EXPECT_TRUE(bus->isExpanded()) << when;
        EXPECT_TRUE(bus->parent()->isExpanded()) << when;
        EXPECT_FALSE(group(1001)->isExpanded()) << when;
        for (int id = 1013; id <= 1020; ++id)
            EXPECT_TRUE(pane->FindDeviceItem(id)->isExpanded()) << when << " " << id;
        tree->doItemsLayout();
        EXPECT_EQ(scroll, bar->value()) << when;
    };
    // The online count changes: a vehicle of its group goes offline (its
    // group is sorted again), then the chosen one itself.
    // Counts and order follow at the end of the frame the change came in.
    const auto groupTextChanges = [&](const QString& before) {
        return PumpUntil([&] { return group(1009)->text(0) != before; });
    };
    QString groupText = group(1009)->text(0);
    ASSERT_TRUE(SetOnline(1008, false));
    EXPECT_TRUE(groupTextChanges(groupText));
    unchanged("another vehicle offline");
    groupText = group(1009)->text(0);
    ASSERT_TRUE(SetOnline(1009, false));
    EXPECT_TRUE(groupTextChanges(groupText));
    unchanged("the chosen vehicle offline");
    // A status batch brings it back online.
    _IDNVehicleRunning record = Device(1009)->GetStatus();
    std::memset(record.idNo, 0, sizeof(record.idNo));
    std::memcpy(record.idNo, "20009", 5);
    const uint8_t flag = 1;
    CStatusRouter::OnVehiStatusCB(&record, &flag, 1, m_dlg->StatusRouter().LiveUser());
    ASSERT_TRUE(PumpUntil([&] { return Device(1009)->GetOnline() != 0; }));
    unchanged("a status batch");
    // A new device list rebuilds the tree.
    pane->RefreshAfterLoad();
    unchanged("a reload");
    s_sim->ExecuteControl("online 20009 on");
    groupText = group(1009)->text(0);
    ASSERT_TRUE(SetOnline(1008, true));
    EXPECT_TRUE(groupTextChanges(groupText));
    unchanged("back online");
}

TEST_F(EventPaneSim, APlayingChannelShowsAsPlayingAndAFullPageAsksOncePerAction)
{
    CDlgPaneDev* pane = m_dlg->GetPaneDev();
    const auto image = [&](int deviceId, int channel) {
        return pane->FindDeviceItem(deviceId)->child(channel)->data(0, CQtDevTreeView::kImageRole).toInt();
    };
    ASSERT_EQ(devimg::kChannelIdle, image(1002, 1));
    m_preview.playing.insert({1002, 1});
    PostTo(pane, DeviceVideoState{1002});
    EXPECT_TRUE(PumpUntil([&] { return image(1002, 1) == devimg::kChannelPlaying; }));
    EXPECT_EQ(devimg::kChannelIdle, image(1002, 0));
    m_preview.playing.clear();
    PostTo(pane, DeviceVideoState{1002});
    EXPECT_TRUE(PumpUntil([&] { return image(1002, 1) == devimg::kChannelIdle; }));

    // All four channels of a vehicle onto a full page: one question.
    const int tip = theApp.GetPreVideoCoverTip();
    theApp.SetPreVideoCoverTip(1);
    for (bool answer : {true, false}) {
        m_preview.asks = 0;
        m_preview.covered.clear();
        m_preview.coverAnswer = answer;
        pane->PreviewAllChannels(Device(1002));
        EXPECT_EQ(1, m_preview.asks) << answer;
        EXPECT_EQ(answer ? 4u : 0u, m_preview.covered.size()) << answer;
    }
    // One channel alone asks as before, each time.
    m_preview.asks = 0;
    pane->PreviewChannel(1002, 0, 0, nullptr, nullptr);
    pane->PreviewChannel(1002, 1, 0, nullptr, nullptr);
    EXPECT_EQ(2, m_preview.asks);
    theApp.SetPreVideoCoverTip(tip);
}

} // namespace

// Alarm rows take their addresses from each source: the address map (2)
// through the address manager, the two web sources (1, 3) through the
// simulator's reverse-geocoding endpoint. Steered to hold its answers, the
// endpoint never holds the window: the row shows at once, the event loop
// keeps turning while the answer is outstanding, and the cell fills once
// the answer comes.
TEST_F(EventPaneSim, AlarmRowsTakeAddressesFromEverySource)
{
    const std::string layers = WriteGeocodeTestLayers(s_dir->path().toStdString());
    if (s_sim->TilePort() == 0) {
        ASSERT_TRUE(s_sim->StartTiles(0));
    }
    std::string error;
    ASSERT_TRUE(s_sim->Tiles()->Geocoder().Load(layers, &error)) << error;
    CMapAddressLookup addressMap;
    ASSERT_TRUE(addressMap.Load(layers, {"roads", "districts"}, 1000, &error)) << error;
    CMgrParseAddress::GetInstance()->SetAddressMap(
        [&addressMap](double lng, double lat) { return "Map " + addressMap.Lookup(lng, lat); });
    CWebGeocoder::Settings settings;
    // A held answer stays outstanding however long the machine takes to
    // turn the loop below.
    settings.timeoutMs = 120000;
    settings.googleUrl = "http://127.0.0.1:" + std::to_string(s_sim->TilePort()) + "/reverse";
    settings.baiduUrl = settings.googleUrl + "?accept-language=en";
    auto web = std::make_shared<CWebGeocoder>(settings);
    MAP_SetGeoProvider(web);
    theUIConfig.UI_ParseAddress_RealAlarmListOpen = 1;
    auto addressOf = [&](int row) { return Alarms()->GetItemText(row, m_events->AlarmAddressColumn()).toStdString(); };
    const struct {
        int source;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {2, "Map ", "Test District"}, {1, "", "Test District, Simulator"}, {3, "", "Test District, Simulator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        theUIConfig.UI_ParseAddress_Type = c.source;
        MakeWindows();
        ASSERT_GE(m_events->AlarmAddressColumn(), 0);
        const int asked = web->RequestCount();
        ASSERT_TRUE(PumpUntil([] { return s_sim->ExecuteControl("alarm 20001 2") != "ok 0"; }));
        ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 1-1") >= 0 && !addressOf(RowOf("Bus 1-1")).empty(); }));
        const std::string address = addressOf(RowOf("Bus 1-1"));
        EXPECT_EQ(0u, address.rfind(c.prefix, 0)) << address;
        EXPECT_EQ(address.size() - strlen(c.suffix), address.rfind(c.suffix)) << address;
        EXPECT_EQ(c.source == 2 ? 0 : 1, web->RequestCount() - asked);
    }

    // Held answers: the alarm rows come at once, and the event loop turns
    // while an ask is outstanding (a look-up on this thread would stop it
    // until the answer came); the cells fill once the answers come.
    ASSERT_EQ("ok", s_sim->ExecuteControl("geocode hold on"));
    auto letGo = qScopeGuard([] { s_sim->ExecuteControl("geocode hold off"); });
    const int before = Alarms()->GetItemCount();
    const int asked = web->RequestCount();
    const int failed = web->FailureCount();
    ASSERT_NE("ok 0", s_sim->ExecuteControl("alarm 20001 2"));
    ASSERT_NE("ok 0", s_sim->ExecuteControl("alarm 20002 2"));
    ASSERT_TRUE(PumpUntil([&] { return Alarms()->GetItemCount() == before + 2; }));
    ASSERT_TRUE(PumpUntil([&] { return web->RequestCount() > asked; })) << "Bus 1-2 was never asked before";
    CEventLoopTurns meter;
    EXPECT_TRUE(PumpUntil([&] { return meter.Turns() > 20; }));
    meter.Stop();
    EXPECT_TRUE(addressOf(0).empty() || addressOf(1).empty()) << "an answer is held";
    ASSERT_EQ("ok", s_sim->ExecuteControl("geocode hold off"));
    ASSERT_TRUE(PumpUntil([&] { return !addressOf(0).empty() && !addressOf(1).empty(); }));
    EXPECT_EQ(failed, web->FailureCount()) << "no ask failed or timed out";
    MAP_SetGeoProvider(nullptr);
    web->Shutdown();
    CMgrParseAddress::GetInstance()->SetAddressMap(nullptr);
}

TEST_F(EventPaneSim, TheAlarmMenuAcknowledgesTheAlarmItWasOpenedOn)
{
    m_events->SetCurrentPage(CDlgPaneEvent::kPageAlarm);
    // One alarm of each of six buses (20011 ... 20016): the acknowledgement
    // names its bus.
    for (int bus = 11; bus <= 16; ++bus)
        s_sim->ExecuteControl("alarm 200" + std::to_string(bus) + " 3");
    ASSERT_TRUE(PumpUntil([&] { return RowOf("Bus 3-4") >= 0 && Alarms()->GetItemCount() >= 6; }));
    const auto lastAck = [] {
        const std::string text = s_sim->ExecuteControl("acks");
        const size_t blank = text.rfind(' ');
        return blank == std::string::npos ? std::string() : text.substr(blank + 1, 5);
    };
    // The operator right-clicks the fourth row, as on the desktop (the press
    // selects it and opens the menu). While the menu is open, alarms arrive
    // and the list's selection goes (as it did on the desktop); the menu's
    // Acknowledge still confirms the alarm it was opened on.
    const int row = 3;
    const QString vehicle = Alarms()->GetItemText(row, 1);
    ASSERT_NE("Bus 1-1", vehicle);
    CVDvsDevice* device = Device(Alarms()->topLevelItem(row)->data(0, Qt::UserRole).toInt());
    ASSERT_NE(nullptr, device);
    const std::string idNo = device->GetIdno();
    QWidget* viewport = Alarms()->viewport();
    const QPoint at =
        viewport->mapTo(viewport->window(), Alarms()->visualItemRect(Alarms()->topLevelItem(row)).center());
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 3; ++i)
            s_sim->ExecuteControl("alarm 20001 3");
        PumpUntil([&] { return RowOf("Bus 1-1") >= 0; });
        Alarms()->clearSelection();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(nullptr, menu);
        QAction* ack = menu->actions().value(0);
        ASSERT_EQ(QString::fromStdString(GetLangText(80407)), ack->text());
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(ack).center());
        clicked = true;
    });
    QTest::mouseClick(viewport->window()->windowHandle(), Qt::RightButton, {}, at);
    ASSERT_TRUE(PumpUntil([&] { return clicked; }, 30000));
    EXPECT_TRUE(PumpUntil([&] { return lastAck() == idNo; })) << vehicle.toStdString() << " " << lastAck();
}

TEST_F(EventPaneSim, TheAlarmRowsInViewStayWhileAlarmsArrive)
{
    m_events->SetCurrentPage(CDlgPaneEvent::kPageAlarm);
    const auto push = [&](int n) {
        const int before = Alarms()->GetItemText(0, 0).toInt();
        for (int i = 0; i < n; ++i)
            s_sim->ExecuteControl("alarm 20016 3");
        return PumpUntil([&] { return Alarms()->GetItemText(0, 0).toInt() >= before + n; });
    };
    const auto firstInView = [&] {
        QTreeWidgetItem* item = Alarms()->itemAt(QPoint(0, 0));
        return item ? item->text(0) : QString();
    };
    ASSERT_TRUE(push(60));
    QApplication::processEvents();
    // At the top with nothing chosen: each new row shows at the top.
    ASSERT_EQ(0, Alarms()->verticalScrollBar()->value());
    ASSERT_TRUE(push(2));
    EXPECT_EQ(Alarms()->GetItemText(0, 0), firstInView());

    // Scrolled down to older rows: those rows stay in view.
    Alarms()->scrollToItem(Alarms()->topLevelItem(30), QAbstractItemView::PositionAtTop);
    const QString shown = firstInView();
    ASSERT_NE(Alarms()->GetItemText(0, 0), shown);
    ASSERT_TRUE(push(5));
    EXPECT_EQ(shown, firstInView());

    // Back at the top, the operator chooses a row in view: it stays in view
    // (the new rows go above it) and stays selected.
    Alarms()->scrollToTop();
    Alarms()->setCurrentItem(Alarms()->topLevelItem(2));
    const QString chosen = Alarms()->GetItemText(2, 0);
    const QString top = firstInView();
    ASSERT_TRUE(push(5));
    EXPECT_EQ(top, firstInView());
    ASSERT_EQ(1, Alarms()->selectedItems().size());
    EXPECT_EQ(chosen, Alarms()->selectedItems().front()->text(0));

    // The rows in view reach the end of the list and leave it: the list
    // follows the newest rows again.
    Alarms()->clearSelection();
    Alarms()->scrollToBottom();
    ASSERT_GT(Alarms()->verticalScrollBar()->value(), 0);
    theUIConfig.alarmlist_show_rowcount_max = Alarms()->GetItemCount();
    SettingsChanged();
    ASSERT_TRUE(push(Alarms()->GetItemCount()));
    EXPECT_EQ(0, Alarms()->verticalScrollBar()->value());
    ASSERT_TRUE(push(1));
    EXPECT_EQ(Alarms()->GetItemText(0, 0), firstInView());
}
