// The main window and the device tree pane against the simulator on
// loopback: login, tree, status batches, what the window shows of the
// alarm road and the session, the lost link and the shut-down (the rules
// of the alarm road and of the server's messages are the session's tests,
// client/session/tests/SessionAlarmsSimTest.cpp). Later subsystems are
// recording fakes (client/tests/ServiceFakes.h).
#include "base/TickClock.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CMainStatusBar.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/CommandIcons.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/MainCommandIds.h"
#include "client/tests/ServiceFakes.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"
#include "platform/ui/PostedEvent.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/SimStatusBatch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kDevices = 24;
constexpr const char* kOfflineIdno = "10024"; // device 1024 starts offline

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}, {2, "Line 1 night", 1}, {3, "Depot", -1}};
    for (int d = 0; d < kDevices; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1 + d % 3;
        device.channels = 4;
        device.online = d != kDevices - 1;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        company.devices.push_back(device);
    }
    return company;
}

// The language texts the checks read: each id reads "T<id>", and the texts
// used as formats carry their conversions.
std::string Texts()
{
    return SimSessionSuite::TextsNamedByTheirIds(
               {11003, 31044, 31046, 31051, 31052, 31059, 39629, 39704, 39705, 39706, 39707, 39708, 39709, 39710,
                39784, 10004, 16084, 16090, 33036, 33042, 61017, 61018, 61020, 64004, 64005, 64006, 64007, 64008,
                80096, 80105, 80106, 80107, 80108, 80109, 80133, 80137, 80358, 80364, 80365, 80414}) +
           "31058=Device %s changed\n" + "20091=%s %s%d %s\n";
}

class MainWindowTest : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        UseTexts(Texts());
        StartSimulator(Fleet());
        CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });
    }
    static void TearDownTestSuite()
    {
        StopSimulator();
        CVideoRecord::ReleaseInstance();
        ReleaseSession();
    }

    void SetUp() override
    {
        // Each test starts as in a process of its own: every vehicle online
        // or offline as the fleet starts, whatever the test before told the
        // simulator; logged in (the main window logs out when it closes);
        // the device list loaded into an empty model as the client's start
        // does (else the wait for the tree below ends on the list of the
        // test before while the server's is still on its way).
        for (const SimDevice& device : Fleet().devices)
            ASSERT_EQ("ok", s_sim->ExecuteControl("online " + device.idNo + (device.online ? " on" : " off")));
        ASSERT_TRUE(LogIn("zuq"));
        CVMgrDevice::GetInstance()->ClearAll();
        m_services.eventPane = &m_events;
        m_services.alarmList = &m_events;
        m_services.monitorList = &m_events;
        m_services.alarmPane = &m_alarmPane;
        m_services.preview = &m_preview;
        m_services.map = &m_map;
        m_services.alarmVideo = &m_video;
        m_services.sound = &m_sound;
        m_services.armActions = &m_actions;
        m_services.deviceDialogs = &m_dialogs;
        m_loginDialogs.relogin = [this] { return m_relogin(); };
        m_loginDialogs.loginAgain = [] { return LogIn("zuq"); };
        m_services.loginDialogs = &m_loginDialogs;
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
        m_dlg->resize(1200, 800);
        m_dlg->show();
        Reload();
    }
    void TearDown() override
    {
        m_dlg.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "popupNotice")
                delete widget;
        }
    }

    void Reload()
    {
        const int before = Pane()->GetReloadGeneration();
        Pane()->StartReload();
        ASSERT_EQ(before + 1, Pane()->GetReloadGeneration());
        ASSERT_TRUE(PumpUntil([&] { return Pane()->FindDeviceItem(1000 + kDevices) != nullptr; }));
    }
    CDlgPaneDev* Pane() const { return m_dlg->GetPaneDev(); }
    CStatusRouter& Router() const { return m_dlg->StatusRouter(); }
    CVDvsDevice* Device(int id) const { return CVMgrDevice::GetInstance()->FindDevice(id); }
    int Image(QTreeWidgetItem* item) const { return Pane()->TreeView()->GetItemImage(item); }
    QString Text(QTreeWidgetItem* item) const { return item->text(0); }
    QTreeWidgetItem* Root() const { return Pane()->Tree()->topLevelItem(0); }
    QTreeWidgetItem* GroupItem(const QString& prefix) const
    {
        std::vector<QTreeWidgetItem*> stack{Root()};
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            if (Image(item) == 1 && Text(item).startsWith(prefix + "("))
                return item;
            for (int i = 0; i < item->childCount(); ++i)
                stack.push_back(item->child(i));
        }
        return nullptr;
    }
    // A record built by the simulator for a device.
    std::unique_ptr<_IDNAlarmInfo> Alarm(const std::string& idno, uint16_t type, uint16_t sub = 0)
    {
        const std::vector<uint8_t> bytes = s_sim->Vehicles().AlarmRecord(idno, type);
        auto record = std::make_unique<_IDNAlarmInfo>();
        std::memcpy(record.get(), bytes.data(), sizeof(_IDNAlarmInfo));
        record->subValue = sub;
        return record;
    }
    void Dispatch(const std::string& idno, uint16_t type, uint16_t sub = 0)
    {
        m_dlg->OnAlarmInfo(Alarm(idno, type, sub).release());
    }
    int Popups() const
    {
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            n += widget->objectName() == "popupNotice" && widget->isVisible();
        return n;
    }

    FakeEventPane m_events;
    FakeAlarmPane m_alarmPane;
    FakePreview m_preview;
    FakeMap m_map;
    FakeAlarmVideo m_video;
    FakeSound m_sound;
    FakeArmActions m_actions;
    FakeDeviceDialogs m_dialogs;
    std::function<ReloginOutcome()> m_relogin = [] { return ReloginOutcome::Cancelled; };
    FakeLoginDialogs m_loginDialogs;
    CMainServices m_services;
    CMainWindowOwner m_dlg;
};

TEST_F(MainWindowTest, TheTreeShowsEveryGroupAndDeviceWithCounts)
{
    EXPECT_EQ("T11003(23/24)", Text(Root()));
    QTreeWidgetItem* line1 = GroupItem("Line 1");
    QTreeWidgetItem* night = GroupItem("Line 1 night");
    QTreeWidgetItem* depot = GroupItem("Depot");
    ASSERT_TRUE(line1 && night && depot);
    EXPECT_EQ("Line 1(16/16)", Text(line1)); // its own 8 and the 8 of its subgroup
    EXPECT_EQ("Line 1 night(8/8)", Text(night));
    EXPECT_EQ("Depot(7/8)", Text(depot));
    QTreeWidgetItem* bus1 = Pane()->FindDeviceItem(1001);
    ASSERT_TRUE(bus1);
    EXPECT_EQ("Bus 1", Text(bus1));
    EXPECT_EQ(2, Image(bus1));
    ASSERT_EQ(4, bus1->childCount());
    EXPECT_EQ(7, Image(bus1->child(0)));
    EXPECT_EQ(3, Image(Pane()->FindDeviceItem(1024)));
    // Online devices sort first in their group.
    EXPECT_EQ(1024, Pane()->TreeView()->GetItemData(depot->child(depot->childCount() - 1)));
    // Reloading again rewrites the counts without repeating them.
    Reload();
    EXPECT_EQ("Line 1(16/16)", Text(GroupItem("Line 1")));

    const QString shots = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(m_dlg->grab().save(shots + "/main_window_tree.png"));
}

// The navigation column's tab captions are shown whole or not at all: a
// narrow column drops the channel groups' caption (then the tree's) and
// keeps the icons; a wide one shows both.
TEST_F(MainWindowTest, TheTabCaptionsAreNeverCut)
{
    CDlgPaneNav* nav = m_dlg->GetPaneNav();
    for (const int width : {600, 230, 160, 60}) {
        nav->resize(width, nav->height());
        nav->RecalcLayout();
        int captions = 0;
        for (QToolButton* button : nav->GetToolBar()->findChildren<QToolButton*>())
            captions += !button->isHidden() && button->toolButtonStyle() != Qt::ToolButtonIconOnly;
        // Every button gets its whole size while a caption shows.
        if (captions > 0) {
            EXPECT_LE(nav->GetToolBar()->sizeHint().width(), width) << width;
        }
        if (width == 600) {
            EXPECT_EQ(2, captions);
        }
        if (width == 60) {
            EXPECT_EQ(0, captions);
        }
    }
}

// The live tree stays in tab 0 of the navigation column through every
// view, layout, full screen and the camera pane's collapse.
TEST_F(MainWindowTest, TheLiveTreeStaysThroughEveryViewAndLayout)
{
    const QString shots = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    auto treeShown = [this] {
        QApplication::processEvents();
        return Pane()->isVisible() && Pane()->width() > 0 && Pane()->height() > 0 && Root() &&
               Text(Root()) == "T11003(23/24)";
    };
    const struct {
        int command;
        const char* name;
        bool treeVisible;
    } steps[] = {
        {cmd::kViewMapOnly, "map", true},          {cmd::kViewVideoOnly, "video", true},
        {cmd::kViewMapVideo, "map_video", true},   {cmd::kViewVideoMap, "video_map", true},
        {cmd::kLayoutFirst + 1, "layout1", true},  {cmd::kLayoutFirst + 2, "layout2", false},
        {cmd::kLayoutFirst + 3, "layout3", false}, {cmd::kLayoutFirst, "layout0", true},
        {cmd::kFullScreen, "full_screen", false},  {cmd::kFullScreen, "restored", true},
    };
    for (const auto& step : steps) {
        m_dlg->OnCommand(step.command);
        EXPECT_EQ(step.treeVisible, treeShown()) << step.name;
        EXPECT_TRUE(m_dlg->grab().save(shots + "/live_" + step.name + ".png"));
    }
    m_dlg->GetPaneNav()->ToggleCamPane();
    EXPECT_TRUE(treeShown());
    EXPECT_EQ(26, m_dlg->GetPaneNav()->GetCameraPane()->height());
    EXPECT_TRUE(m_dlg->grab().save(shots + "/live_camera_collapsed.png"));
    m_dlg->GetPaneNav()->ToggleCamPane();
}

TEST_F(MainWindowTest, AStatusBatchChangesTheTreesImagesAndCounts)
{
    // The simulator's state agrees with the batch, so a poll of its own
    // cannot undo it.
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 10005 off"));
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 10024 on"));
    s_sim->Vehicles().Advance(20000); // newer status times
    SimStatusBatch batch;
    ASSERT_TRUE(MakeSimStatusBatch(*s_sim, kDevices, &batch));
    m_events.Clear();
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), static_cast<int>(batch.records.size()),
                                  Router().LiveUser());
    ASSERT_TRUE(PumpUntil([&] { return m_events.running >= kDevices; }));

    // What the session's lists are told of the batch is the session's test
    // (SessionAlarmsSimTest.AStatusBatchReachesTheListsOnce).
    EXPECT_EQ(3, Image(Pane()->FindDeviceItem(1005)));
    EXPECT_NE(3, Image(Pane()->FindDeviceItem(1024)));
    EXPECT_EQ("T11003(23/24)", Text(Root()));
    EXPECT_EQ("Line 1 night(7/8)", Text(GroupItem("Line 1 night"))); // 1005 is in group 2
    EXPECT_EQ("Depot(8/8)", Text(GroupItem("Depot")));

    // The widget hears only of rows whose picture changes: a refresh of an
    // unchanged device tells it nothing, an online change its row and the
    // counts of the groups above it.
    std::vector<QModelIndex> changed;
    const QMetaObject::Connection listening = QObject::connect(
        Pane()->Tree()->model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
            changed.push_back(from);
            changed.push_back(to);
        });
    Pane()->RefreshDevice(Device(1006), 0, 1);
    EXPECT_TRUE(changed.empty());

    m_events.keep = false;
    Router().ApplyOnlineChange(Device(1006), false, nullptr);
    EXPECT_EQ(3, Image(Pane()->FindDeviceItem(1006)));
    QObject::disconnect(listening);
    QTreeWidgetItem* row = Pane()->FindDeviceItem(1006);
    EXPECT_NE(std::find_if(changed.begin(), changed.end(),
                           [&](const QModelIndex& index) { return Pane()->Tree()->itemFromIndex(index) == row; }),
              changed.end());
    for (const QModelIndex& index : changed) {
        QTreeWidgetItem* item = Pane()->Tree()->itemFromIndex(index);
        bool rowOrAbove = false;
        for (QTreeWidgetItem* at = row; at && !rowOrAbove; at = at->parent())
            rowOrAbove = at == item;
        EXPECT_TRUE(rowOrAbove) << item->text(0).toStdString();
    }
}

TEST_F(MainWindowTest, OnlineChangesOneAtATimeAreSortedAndCountedOnceAtTheFramesEnd)
{
    m_events.keep = false;
    // The tree may be built anew meanwhile (a new device list): the group
    // is looked up each time.
    const auto depot = [&] { return GroupItem("Depot"); };
    const auto depotText = [&] { return depot() ? Text(depot()) : QString(); };
    const auto onlineInDepot = [&] {
        std::vector<int> ids;
        for (int i = 0; depot() && i < depot()->childCount(); ++i) {
            const int id = static_cast<int>(Pane()->TreeView()->GetItemData(depot()->child(i)));
            if (Device(id) && Device(id)->GetOnline())
                ids.push_back(id);
        }
        return ids;
    };
    const std::vector<int> before = onlineInDepot();
    ASSERT_GE(before.size(), 3u);
    const int total = depot()->childCount();
    const auto counted = [&](size_t online) { return QString("Depot(%1/%2)").arg(online).arg(total); };
    ASSERT_EQ(counted(before.size()), depotText());
    const std::vector<int> going(before.begin(), before.begin() + 3);
    // The simulator agrees, so a poll of its own cannot undo the changes.
    const auto tell = [&](int id, const char* state) {
        return s_sim->ExecuteControl("online " + std::to_string(id + 9000) + " " + state);
    };
    for (int id : going)
        ASSERT_EQ("ok", tell(id, "off"));
    // Three of the depot's vehicles go offline, record after record, as the
    // alarm channel brings them: each row shows it at once.
    for (int id : going) {
        Router().ApplyOnlineChange(Device(id), false, nullptr);
        EXPECT_EQ(3, Image(Pane()->FindDeviceItem(id))) << id;
    }
    EXPECT_EQ(counted(before.size()), depotText()); // the frame has not ended yet
    // The counts agree with the devices once the frame has ended (a poll of
    // the simulator may change other vehicles meanwhile).
    const auto settled = [&](bool online) {
        for (int id : going)
            if ((Device(id)->GetOnline() != 0) != online)
                return false;
        return depotText() == counted(onlineInDepot().size());
    };
    ASSERT_TRUE(PumpUntil([&] { return settled(false); })) << depotText().toStdString();
    // Online devices first: the offline ones end the group.
    const int online = static_cast<int>(onlineInDepot().size());
    for (int i = 0; i < depot()->childCount(); ++i) {
        const int id = static_cast<int>(Pane()->TreeView()->GetItemData(depot()->child(i)));
        EXPECT_EQ(i < online, Device(id)->GetOnline() != 0) << i << " " << id;
    }
    // A status batch meanwhile takes the frame's changes with its own.
    for (int id : going)
        ASSERT_EQ("ok", tell(id, "on"));
    Router().ApplyOnlineChange(Device(going[0]), true, nullptr);
    Router().OnStatusBatch(_tagStatusBatch{});
    EXPECT_EQ(counted(onlineInDepot().size()), depotText());
    for (int id : {going[1], going[2]})
        Router().ApplyOnlineChange(Device(id), true, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return settled(true); })) << depotText().toStdString();

    // The counts kept from change to change are those a count of the whole
    // tree makes: the root's and every group's.
    const auto groupTexts = [&] {
        QStringList texts;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            if (Image(item) != 0 && Image(item) != 1)
                return;
            texts << Text(item);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < Pane()->Tree()->topLevelItemCount(); ++i)
            walk(Pane()->Tree()->topLevelItem(i));
        texts.sort();
        return texts;
    };
    const QStringList kept = groupTexts();
    EXPECT_GE(kept.size(), 3);
    Pane()->Refresh();
    EXPECT_EQ(kept, groupTexts());
}

// A batch applied in slices may see the tree built anew between two of
// them: the parents its first slice marked are no longer items of the tree,
// and its end sorts and counts the tree as it is.
TEST_F(MainWindowTest, ABatchPausedOverANewBuildOfTheTreeEndsOnTheNewTree)
{
    m_events.keep = false;
    const auto depot = [&] { return GroupItem("Depot"); };
    const auto deviceAt = [&](int i) { return static_cast<int>(Pane()->TreeView()->GetItemData(depot()->child(i))); };
    std::vector<int> going;
    for (int i = 0; i < depot()->childCount() && going.size() < 2; ++i)
        if (Device(deviceAt(i))->GetOnline())
            going.push_back(deviceAt(i));
    ASSERT_EQ(2u, going.size());
    // The simulator agrees, so a poll of its own cannot undo the changes.
    const auto tell = [&](int id, const char* state) {
        return s_sim->ExecuteControl("online " + std::to_string(id + 9000) + " " + state);
    };
    for (int id : going)
        ASSERT_EQ("ok", tell(id, "off"));

    Pane()->OnStatusBatchBegin();
    Router().ApplyOnlineChange(Device(going[0]), false, nullptr);
    Pane()->OnStatusBatchPause();
    Pane()->Refresh(); // a new device list between two slices
    Pane()->OnStatusBatchResume();
    Router().ApplyOnlineChange(Device(going[1]), false, nullptr);
    Pane()->OnStatusBatchEnd();

    int online = 0;
    bool offlineSeen = false;
    for (int i = 0; i < depot()->childCount(); ++i) {
        const bool on = Device(deviceAt(i))->GetOnline() != 0;
        EXPECT_FALSE(on && offlineSeen) << "online vehicle " << deviceAt(i) << " below an offline one";
        offlineSeen = offlineSeen || !on;
        online += on ? 1 : 0;
    }
    EXPECT_EQ(QString("Depot(%1/%2)").arg(online).arg(depot()->childCount()), Text(depot()));
    EXPECT_EQ(3, Image(Pane()->FindDeviceItem(going[1])));

    for (int id : going) {
        ASSERT_EQ("ok", tell(id, "on"));
        Router().ApplyOnlineChange(Device(id), true, nullptr);
    }
    ASSERT_TRUE(PumpUntil([&] { return Device(going[0])->GetOnline() && Device(going[1])->GetOnline(); }));
}

// What the session's lists are told of an online change from the alarm
// channel is the session's test
// (SessionAlarmsSimTest.AnOnlineChangeFromTheAlarmChannelReachesTheLists).
TEST_F(MainWindowTest, AnOnlineChangeFromTheAlarmChannelShowsInTheTree)
{
    ASSERT_TRUE(s_sim->Data().WaitForSubscribers(1, 60000));
    // The device set follows the subscription once the tree is loaded.
    ASSERT_TRUE(s_sim->Data().WaitForSubscribedDevice("10007", 60000, CSimDataService::kAlarmSubscription));
    m_events.Clear();
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("alarm 10007 67"));
    ASSERT_TRUE(PumpUntil([&] { return !m_events.alarmTypes.empty(); }));
    EXPECT_EQ(3, Image(Pane()->FindDeviceItem(1007)));
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("alarm 10007 17"));
    ASSERT_TRUE(PumpUntil([&] { return m_events.alarmTypes.size() == 2; }));
    EXPECT_NE(3, Image(Pane()->FindDeviceItem(1007)));
}

// The session's pop-ups (a linked recording's start and end) show as the
// window's pop-up notices, its notices (the limit of recordings) as a
// message box that never waits.
TEST_F(MainWindowTest, TheSessionsPopupsAndNoticesShowInTheWindow)
{
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scoped(&boxes);
    ILoginSessionHost& host = *m_dlg;
    const int before = Popups();
    host.ShowPopupMessage("Bus 4 T100041 T39705", "T39707");
    host.ShowPopupMessage("Bus 4 T100041 T39706", "T39709");
    EXPECT_EQ(before + 2, Popups());
    host.ShowNoticeAsync("T39704 64");
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ("T39704 64", boxes.texts[0]);
}

TEST_F(MainWindowTest, TextMessagesAndDeviceInformation)
{
    Dispatch("10002", 112, 1);
    EXPECT_EQ(1, m_events.CountCalls("AddMessageRow 10002"));
    ASSERT_FALSE(m_preview.calls.empty());
    EXPECT_NE(std::string::npos, m_preview.calls.back().find("SetDeviceCellTitle 1002"));
    EXPECT_FALSE(Device(1002)->GetLastMsgText().empty());
    // Upload progress goes to the open upload dialog only.
    m_dialogs.uploadOpen = true;
    Dispatch("10002", 112, 56);
    EXPECT_EQ(1, m_dialogs.uploadRecords);
    EXPECT_EQ(1, m_events.CountCalls("AddMessageRow"));

    // A device information block renames the device and its channels and
    // cuts its channel count.
    std::vector<uint8_t> ext = s_sim->Vehicles().AlarmRecord("10002", 128);
    auto* block = reinterpret_cast<_IDNAlarmExtInfo*>(ext.data() + kAlarmInfoBytes);
    std::memset(block->deviceName, 0, sizeof(block->deviceName));
    std::memcpy(block->deviceName, "Bus Two", 7);
    block->channelCount = 2;
    std::memcpy(block->channelNames[1], "Rear", 5);
    CVideoRecord::GetInstance()->StartRecord(1002, 3, 0);
    m_dlg->OnAlarmExtInfo(*block);
    QTreeWidgetItem* item = Pane()->FindDeviceItem(1002);
    ASSERT_TRUE(item);
    EXPECT_EQ("Bus Two", Text(item));
    ASSERT_EQ(2, item->childCount());
    EXPECT_EQ("Rear", Text(item->child(1)));
    EXPECT_FALSE(CVideoRecord::GetInstance()->IsRecording(1002, 3, 0)); // the surplus channel stopped
    EXPECT_EQ(1, m_events.CountCalls("UpdateVehicleMarker 1002 4"));
    // More channels again: appended with image 7.
    block->channelCount = 3;
    m_dlg->OnAlarmExtInfo(*block);
    ASSERT_EQ(3, item->childCount());
    EXPECT_EQ(7, Image(item->child(2)));
}

TEST_F(MainWindowTest, TheLinkCutLeadsThroughReloginToAReloadedTree)
{
    int relogins = 0;
    size_t listedDuringRelogin = 99;
    const auto revalidated = std::count(m_preview.calls.begin(), m_preview.calls.end(), "RevalidateCells");
    m_relogin = [&] {
        ++relogins;
        // Alarms keep coming over the open alarm channel while logging in
        // again: they wait for the new device list.
        m_events.alarmTypes.clear();
        Dispatch("10001", 3);
        Dispatch("10002", 5);
        listedDuringRelogin = m_events.alarmTypes.size();
        // The re-login dialog logs in again with the saved parameters.
        return LogIn("zuq") ? ReloginOutcome::LoggedIn : ReloginOutcome::Cancelled;
    };
    m_events.Clear();
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("drop"));
    // The held records are handed on from the turn after the log-in.
    ASSERT_TRUE(PumpUntil([&] { return relogins == 1 && m_dlg->IsLoggedIn() && m_dlg->HeldAlarmCount() == 0; }));
    EXPECT_EQ(0u, listedDuringRelogin);
    EXPECT_EQ((std::vector<int>{3, 5}), m_events.alarmTypes);
    ASSERT_GE(m_events.lines.size(), 2u);
    EXPECT_EQ(101, m_events.lines[0].kind);
    EXPECT_EQ(1, m_events.lines[0].warning);
    EXPECT_EQ(102, m_events.lines[1].kind);
    EXPECT_EQ(revalidated + 1, std::count(m_preview.calls.begin(), m_preview.calls.end(), "RevalidateCells"));
    EXPECT_EQ("T11003(23/24)", Text(Root()));
    // Alarm records are handled as before after the re-login.
    ASSERT_TRUE(s_sim->Data().WaitForSubscribers(1, 60000));
    m_events.alarmTypes.clear();
    Dispatch("10001", 3);
    EXPECT_EQ(1u, m_events.alarmTypes.size());

    // A second cut, and the operator leaves: the main window closes, and
    // what arrived meanwhile is dropped with it.
    m_relogin = [&] {
        Dispatch("10001", 3);
        return ReloginOutcome::Cancelled;
    };
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("drop"));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->isVisible(); }));
    EXPECT_FALSE(m_dlg->IsLoggedIn());
    Dispatch("10001", 3);
    EXPECT_EQ(1u, m_events.alarmTypes.size());
}

// What a tree shows, item by item in its order: depth, text, image, data
// (every vehicle's channel items built first).
QStringList TreeLines(CDlgPaneDev* pane)
{
    for (int id = 1001; id <= 1000 + kDevices + 10; ++id)
        pane->FindDeviceItem(id);
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines << QString("%1 %2 %3 %4")
                     .arg(depth)
                     .arg(item->text(0))
                     .arg(pane->TreeView()->GetItemImage(item))
                     .arg(pane->TreeView()->GetItemData(item));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < pane->Tree()->topLevelItemCount(); ++i)
        walk(pane->Tree()->topLevelItem(i), 0);
    return lines;
}

// The list the loader hands over after a re-login: the model's records
// (online flags as the server reports them), each changed by edit; a
// device for which edit returns false is left out.
std::unique_ptr<CVMgrDevice> LoadedList(const std::function<bool(_tagDeviceInfo&)>& edit = {})
{
    auto loaded = std::make_unique<CVMgrDevice>();
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVMgrDevice::DeviceMap devices;
    model->CopyDeviceMap(&devices);
    for (auto& [id, device] : devices) {
        _tagDeviceInfo record = device->GetInfo();
        if (!edit || edit(record))
            loaded->AddDevice(record);
    }
    for (int id = 1; id <= 3; ++id)
        loaded->AddGroup(model->FindGroup(id)->GetInfo());
    return loaded;
}

TEST_F(MainWindowTest, AReloginWithTheSameListKeepsTheTreeAndShowsTheOnlineFlags)
{
    CDGTreeCtrl* tree = Pane()->Tree();
    QTreeWidgetItem* depot = GroupItem("Depot");
    QTreeWidgetItem* bus5 = Pane()->FindDeviceItem(1005);
    ASSERT_TRUE(depot && bus5);
    tree->collapseItem(depot);
    tree->expandItem(bus5);
    tree->setCurrentItem(bus5->child(2));
    std::map<int, QTreeWidgetItem*> items;
    for (int id = 1001; id <= 1000 + kDevices; ++id)
        items[id] = Pane()->FindDeviceItem(id);
    const QStringList before = TreeLines(Pane());
    const uint64_t revision = CVMgrDevice::GetInstance()->GetListRevision();

    // The same list: nothing of the tree changes.
    Pane()->OnDevListLoaded(LoadedList().get());
    EXPECT_EQ(revision, CVMgrDevice::GetInstance()->GetListRevision());
    EXPECT_EQ(before, TreeLines(Pane()));

    // The server reports vehicle 1024 online (it went online while the
    // link was down): its item shows it, sorted and counted, as a new
    // tree would show it.
    Pane()->OnDevListLoaded(LoadedList([](_tagDeviceInfo& record) {
                                if (record.deviceId == 1024)
                                    record.online = 1;
                                return true;
                            }).get());
    for (auto& [id, item] : items)
        EXPECT_EQ(item, Pane()->FindDeviceItem(id)) << id;
    EXPECT_EQ(Device(1024)->GetOnline(), 1);
    EXPECT_EQ(2, Image(items[1024]));
    EXPECT_EQ("T11003(24/24)", Text(Root()));
    EXPECT_EQ(tree->currentItem(), bus5->child(2));
    EXPECT_TRUE(bus5->isExpanded());
    EXPECT_FALSE(depot->isExpanded());
    const QStringList kept = TreeLines(Pane());
    EXPECT_NE(before, kept);
    Pane()->Refresh();
    EXPECT_EQ(kept, TreeLines(Pane())) << "the tree a rebuild gives";
}

TEST_F(MainWindowTest, AReloginWithAChangedListEndsWithTheTreeAFreshLoginBuilds)
{
    CDGTreeCtrl* tree = Pane()->Tree();
    QTreeWidgetItem* bus5 = Pane()->FindDeviceItem(1005);
    ASSERT_TRUE(bus5);
    tree->collapseItem(GroupItem("Depot"));
    tree->expandItem(bus5);
    tree->setCurrentItem(bus5->child(2));
    // Vehicle 1003 gone, 1002 renamed, 1030 new in the depot.
    std::unique_ptr<CVMgrDevice> loaded = LoadedList([](_tagDeviceInfo& record) {
        if (record.deviceId == 1002)
            std::snprintf(record.name, sizeof(record.name), "Bus two");
        return record.deviceId != 1003;
    });
    _tagDeviceInfo added = Device(1004)->GetInfo();
    added.deviceId = 1030;
    std::snprintf(added.name, sizeof(added.name), "Bus 30");
    std::snprintf(added.idNo, sizeof(added.idNo), "10030");
    added.groupId = 3;
    loaded->AddDevice(added);
    Pane()->OnDevListLoaded(loaded.get());

    EXPECT_EQ(nullptr, Pane()->FindDeviceItem(1003));
    ASSERT_TRUE(Pane()->FindDeviceItem(1002));
    EXPECT_EQ("Bus two", Text(Pane()->FindDeviceItem(1002)));
    ASSERT_TRUE(Pane()->FindDeviceItem(1030));
    int id = 0, channel = 0;
    ASSERT_EQ(1, Pane()->GetSelectedChannel(&id, &channel));
    EXPECT_EQ(1005, id);
    EXPECT_EQ(2, channel);
    EXPECT_TRUE(Pane()->FindDeviceItem(1005)->isExpanded());
    EXPECT_FALSE(GroupItem("Depot")->isExpanded());
    const QStringList merged = TreeLines(Pane());

    // A fresh login: the model empty, then the same list, the tree built.
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    model->MergeFrom(*loaded);
    Pane()->Refresh();
    EXPECT_EQ(merged, TreeLines(Pane()));
}

// A changed list brought into the tree a few devices per turn of the event
// loop: every change of the structure (a vehicle added, removed, moved to
// another group, renamed; a group renamed, moved, removed) ends with the
// tree a fresh login builds from the model as it is then, the items that
// stay are kept with what the operator opened and selected, and the
// online changes the status road brings between the slices are shown.
TEST_F(MainWindowTest, AChangedListIsBroughtIntoTheTreeInSlicesAndEndsAsAFreshLoginBuildsIt)
{
    // The status poll's first batch (the window's subscription starts it)
    // is in before the cases: coming between a case's slices and its fresh
    // build, it would change the images and counts of one and not the other.
    ASSERT_TRUE(PumpUntil([&] { return Device(1001)->HasStatusTime() && Router().PendingBatches() == 0; }));
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVMgrDevice original;
    model->CopyTo(&original);
    const auto listOf = [model](const std::function<bool(_tagDeviceInfo&)>& device,
                                const std::function<bool(_tagDeviceGroup&)>& group) {
        auto loaded = std::make_unique<CVMgrDevice>();
        CVMgrDevice::DeviceMap devices;
        model->CopyDeviceMap(&devices);
        for (auto& [id, held] : devices) {
            _tagDeviceInfo record = held->GetInfo();
            if (!device || device(record))
                loaded->AddDevice(record);
        }
        for (int id = 1; id <= 3; ++id) {
            _tagDeviceGroup record = model->FindGroup(id)->GetInfo();
            if (!group || group(record))
                loaded->AddGroup(record);
        }
        return loaded;
    };
    struct Case {
        const char* name;
        std::function<bool(_tagDeviceInfo&)> device;
        std::function<bool(_tagDeviceGroup&)> group;
        bool addVehicle;
    } cases[] = {
        {"a vehicle added", {}, {}, true},
        {"a vehicle removed", [](_tagDeviceInfo& r) { return r.deviceId != 1003; }, {}, false},
        {"a vehicle moved to another group",
         [](_tagDeviceInfo& r) {
             if (r.deviceId == 1004)
                 r.groupId = 3;
             return true;
         },
         {},
         false},
        {"a vehicle renamed",
         [](_tagDeviceInfo& r) {
             if (r.deviceId == 1002)
                 std::snprintf(r.name, sizeof(r.name), "Bus two");
             return true;
         },
         {},
         false},
        {"a group renamed",
         {},
         [](_tagDeviceGroup& g) {
             if (g.groupId == 2)
                 std::snprintf(g.name, sizeof(g.name), "Line 1 late");
             return true;
         },
         false},
        {"a group moved to the top",
         {},
         [](_tagDeviceGroup& g) {
             if (g.groupId == 2)
                 g.parentId = -1;
             return true;
         },
         false},
        {"a group removed (its vehicles with it)", {}, [](_tagDeviceGroup& g) { return g.groupId != 1; }, false},
    };
    Pane()->SetTreeUpdateSlice(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the list the login had, the tree built from it.
        model->ClearAll();
        model->MergeFrom(original);
        Pane()->Refresh();
        CDGTreeCtrl* tree = Pane()->Tree();
        QTreeWidgetItem* bus5 = Pane()->FindDeviceItem(1005);
        QTreeWidgetItem* bus6 = Pane()->FindDeviceItem(1006);
        ASSERT_TRUE(bus5 && bus6);
        tree->expandItem(bus6);
        tree->setCurrentItem(bus6->child(2));
        tree->collapseItem(GroupItem("Depot")); // its opened vehicle with the channel selected in it

        // The same list: nothing to bring in, the tree stays as it is.
        const QStringList before = TreeLines(Pane());
        Pane()->OnDevListLoaded(listOf({}, {}).get());
        EXPECT_FALSE(Pane()->IsTreeUpdating());
        EXPECT_EQ(before, TreeLines(Pane()));

        std::unique_ptr<CVMgrDevice> loaded = listOf(c.device, c.group);
        if (c.addVehicle) {
            _tagDeviceInfo record = Device(1004)->GetInfo();
            record.deviceId = 1030;
            std::snprintf(record.name, sizeof(record.name), "Bus 30");
            std::snprintf(record.idNo, sizeof(record.idNo), "10030");
            record.groupId = 2;
            record.online = 0;
            loaded->AddDevice(record);
        }
        Pane()->OnDevListLoaded(loaded.get());
        ASSERT_TRUE(Pane()->IsTreeUpdating()) << "24 vehicles, 2 a slice";
        // Between the slices the status road goes on: a batch over two
        // slices and online changes one at a time, of kept, moved and new
        // vehicles.
        Pane()->OnStatusBatchBegin();
        for (int id : {1005, 1004, 1030}) {
            if (CVDvsDevice* device = Device(id)) {
                device->SetOnline(device->GetOnline() ? 0 : 1);
                Pane()->OnDeviceOnline(device, device->GetOnline() != 0, nullptr);
            }
        }
        PumpUntil([] { return false; }, 1);
        Pane()->OnStatusBatchEnd();
        for (int id : {1024, 1001}) {
            CVDvsDevice* device = Device(id);
            device->SetOnline(device->GetOnline() ? 0 : 1);
            Pane()->OnDeviceOnline(device, device->GetOnline() != 0, nullptr);
        }
        ASSERT_TRUE(PumpUntil([this] { return !Pane()->IsTreeUpdating(); }));
        // The online changes' frame ends (an empty batch takes its place).
        Pane()->OnStatusBatchBegin();
        Pane()->OnStatusBatchEnd();

        // The items that stay are the same, with what the operator had.
        if (Device(1005) && Pane()->FindDeviceItem(1005)) {
            EXPECT_EQ(bus5, Pane()->FindDeviceItem(1005));
        }
        if (Pane()->FindDeviceItem(1006)) {
            EXPECT_EQ(bus6, Pane()->FindDeviceItem(1006));
            EXPECT_TRUE(bus6->isExpanded());
            EXPECT_EQ(tree->currentItem(), bus6->child(2));
        } else {
            EXPECT_EQ(tree->currentItem(), Root()) << "the selected vehicle left: the root is selected";
        }
        // Which items are open: as a build from the list opens them (the
        // selected channel's groups open to show it).
        const auto opened = [this] {
            QStringList lines;
            std::vector<QTreeWidgetItem*> stack{Root()};
            while (!stack.empty()) {
                QTreeWidgetItem* item = stack.back();
                stack.pop_back();
                if (item->isExpanded())
                    lines << Text(item);
                for (int i = 0; i < item->childCount(); ++i)
                    stack.push_back(item->child(i));
            }
            lines.sort();
            return lines;
        };
        const QStringList open = opened();
        const QStringList updated = TreeLines(Pane());
        EXPECT_NE(before, updated);

        // A fresh login: the model empty, then the same list (with the
        // online flags the statuses left), the tree built.
        CVMgrDevice now;
        model->CopyTo(&now);
        model->ClearAll();
        model->MergeFrom(now);
        Pane()->Refresh();
        EXPECT_EQ(open, opened());
        EXPECT_EQ(updated, TreeLines(Pane()));
    }
    model->ClearAll();
    model->MergeFrom(original);
    Pane()->Refresh();
}

// The identity numbers of each list a pane hands to the server's
// subscriptions.
struct CSubscriptionRecorder : IDevPaneOwner {
    std::vector<std::set<std::string>> lists;
    void SetSubscribedDevices(const char* idnos, int count) override
    {
        std::set<std::string> list;
        for (int i = 0; i < count; ++i)
            list.emplace(idnos + 32 * i, strnlen(idnos + 32 * i, 32));
        lists.push_back(std::move(list));
    }
    void ShowPopupMessage(const std::string&, const std::string&) override {}
};

// The subscriptions keep their devices through a lost link: a re-login's
// list that kept them (100,000 numbers at a large fleet) is not sent again;
// one that changed them is sent whole.
TEST_F(MainWindowTest, AReloginSubscribesAgainOnlyWhenTheListChangedItsDevices)
{
    CSubscriptionRecorder owner;
    CDlgPaneDev pane(&owner, CClientModel::Process(), &m_services);
    pane.Init();
    ASSERT_EQ(1u, owner.lists.size());
    EXPECT_EQ(static_cast<size_t>(kDevices), owner.lists[0].size());
    EXPECT_EQ(1u, owner.lists[0].count("10024"));

    // The same list, then one that changes an online flag and a name: the
    // devices are the subscribed ones.
    pane.OnDevListLoaded(LoadedList());
    pane.OnDevListLoaded(LoadedList([](_tagDeviceInfo& record) {
        if (record.deviceId == 1024)
            record.online = 1;
        if (record.deviceId == 1002)
            std::snprintf(record.name, sizeof(record.name), "Bus two");
        return true;
    }));
    pane.RefreshAfterLoad(); // as the window does once logged in again
    EXPECT_EQ(1u, owner.lists.size());

    // A vehicle more, then one less: each list is sent with every device.
    std::unique_ptr<CVMgrDevice> loaded = LoadedList();
    _tagDeviceInfo added = Device(1004)->GetInfo();
    added.deviceId = 1030;
    std::snprintf(added.idNo, sizeof(added.idNo), "10030");
    loaded->AddDevice(added);
    pane.OnDevListLoaded(std::move(loaded));
    ASSERT_EQ(2u, owner.lists.size());
    EXPECT_EQ(static_cast<size_t>(kDevices + 1), owner.lists[1].size());
    EXPECT_EQ(1u, owner.lists[1].count("10030"));
    pane.OnDevListLoaded(LoadedList([](_tagDeviceInfo& record) { return record.deviceId != 1030; }));
    ASSERT_EQ(3u, owner.lists.size());
    EXPECT_EQ(owner.lists[0], owner.lists[2]);
}

// Device ids far apart (a server's ids need not lie close together): each
// vehicle's item is still found by its id, and an id the list no longer
// has finds none, once the list is close together again.
TEST_F(MainWindowTest, ItemsAreFoundByIdWhenTheIdsLieFarApart)
{
    const auto far = [this](int id) {
        _tagDeviceInfo added = Device(1004)->GetInfo();
        added.deviceId = id;
        std::snprintf(added.name, sizeof(added.name), "Bus %d", id);
        std::snprintf(added.idNo, sizeof(added.idNo), "%d", id);
        added.groupId = 3;
        return added;
    };
    std::unique_ptr<CVMgrDevice> loaded = LoadedList([](_tagDeviceInfo& record) { return record.deviceId != 1003; });
    loaded->AddDevice(far(2000000000));
    loaded->AddDevice(far(-2000000000));
    Pane()->OnDevListLoaded(loaded.get());
    for (int id : {2000000000, -2000000000, 1005, 1024}) {
        QTreeWidgetItem* item = Pane()->FindDeviceItem(id);
        ASSERT_TRUE(item) << id;
        EXPECT_EQ(id, Pane()->TreeView()->GetItemData(item));
    }
    EXPECT_EQ("Bus 2000000000", Text(Pane()->FindDeviceItem(2000000000)));
    for (int id : {1003, 1999999999, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(nullptr, Pane()->FindDeviceItem(id)) << id;

    Pane()->OnDevListLoaded(
        LoadedList([](_tagDeviceInfo& record) { return record.deviceId > 0 && record.deviceId < 1000000; }).get());
    EXPECT_EQ(nullptr, Pane()->FindDeviceItem(2000000000));
    EXPECT_EQ(nullptr, Pane()->FindDeviceItem(-2000000000));
    ASSERT_TRUE(Pane()->FindDeviceItem(1005));
    EXPECT_EQ(1005, Pane()->TreeView()->GetItemData(Pane()->FindDeviceItem(1005)));
}

TEST_F(MainWindowTest, SwitchUserRunsTheLoginDialog)
{
    m_relogin = [] { return ReloginOutcome::SwitchUser; };
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("drop"));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->IsLoggedIn() && m_events.lines.size() >= 3; }));
    EXPECT_TRUE(m_dlg->isVisible());
    // A status 0 (a good login) is never taken for a loss.
    m_dlg->OnLoginStatus(0);
    EXPECT_TRUE(m_dlg->IsLoggedIn());
}

TEST_F(MainWindowTest, TheTreeDragsChannelsAndNodesInTheirFormats)
{
    QTreeWidgetItem* device = Pane()->FindDeviceItem(1003);
    std::unique_ptr<QMimeData> channel(Pane()->Tree()->PrepareDrag(device->child(2)));
    ASSERT_TRUE(channel);
    QByteArray bytes = channel->data("V_DEV_CHN_DRAG");
    ASSERT_EQ(8, bytes.size());
    int32_t values[2];
    std::memcpy(values, bytes.constData(), 8);
    EXPECT_EQ(1003, values[0]);
    EXPECT_EQ(2, values[1]);
    struct Case {
        QTreeWidgetItem* item;
        int kind, id;
    } cases[] = {{device, 3, 1003}, {GroupItem("Depot"), 2, 3}, {Root(), 1, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> node(Pane()->Tree()->PrepareDrag(c.item));
        ASSERT_TRUE(node);
        bytes = node->data("V_DEV_NODE_DRAG");
        ASSERT_EQ(8, bytes.size());
        std::memcpy(values, bytes.constData(), 8);
        EXPECT_EQ(c.kind, values[0]);
        EXPECT_EQ(c.id, values[1]);
    }
}

TEST_F(MainWindowTest, DoubleClickPlaysInFreeCellsAndHoverShowsTheRecordingFile)
{
    theApp.SetDevDblClkLiveVideo(1);
    Pane()->OnDoubleClick(Pane()->FindDeviceItem(1009)->child(1));
    Pane()->OnDoubleClick(Pane()->FindDeviceItem(1010)); // two free cells: one left
    EXPECT_EQ(1, std::count(m_preview.calls.begin(), m_preview.calls.end(), "Play 1009 1 sub"));
    EXPECT_EQ(1, std::count(m_preview.calls.begin(), m_preview.calls.end(), "Play 1010 0 sub"));
    EXPECT_EQ(0, std::count(m_preview.calls.begin(), m_preview.calls.end(), "Play 1010 1 sub"));
    theApp.SetDevDblClkLiveVideo(0);
    Pane()->OnDoubleClick(Pane()->FindDeviceItem(1009)->child(2));
    EXPECT_EQ(0, std::count(m_preview.calls.begin(), m_preview.calls.end(), "Play 1009 2 sub"));

    // A recorded channel shows its recording's file name at the cursor.
    CVideoRecord::GetInstance()->StartRecord(1009, 1, 0);
    QTreeWidgetItem* channel = Pane()->FindDeviceItem(1009)->child(1);
    EXPECT_EQ(9, Image(channel)); // recorded: the pane redrew the channel
    Pane()->Tree()->scrollToItem(channel);
    QMouseEvent move(QEvent::MouseMove, QPointF(Pane()->Tree()->visualItemRect(channel).center()),
                     QPointF(Pane()->Tree()->viewport()->mapToGlobal(Pane()->Tree()->visualItemRect(channel).center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Pane()->Tree()->viewport(), &move);
    EXPECT_EQ("/rec/1009_1", QToolTip::text().toStdString());
    CVideoRecord::GetInstance()->StopRecord(1009, 1, 0);
    EXPECT_EQ(7, Image(channel));
}

TEST_F(MainWindowTest, ChannelItemsAreBuiltWhenTheVehicleIsOpened)
{
    // The items as the tree holds them, without asking for channels.
    auto itemOf = [this](int deviceId) -> QTreeWidgetItem* {
        std::vector<QTreeWidgetItem*> stack{Root()};
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            if (Image(item) != 1 && Image(item) != 0 && Pane()->TreeView()->GetItemData(item) == deviceId)
                return item;
            for (int i = 0; i < item->childCount(); ++i)
                stack.push_back(item->child(i));
        }
        return nullptr;
    };
    CDGTreeCtrl* tree = Pane()->Tree();
    CVideoRecord* records = CVideoRecord::GetInstance();
    QTreeWidgetItem* bus = itemOf(1011);
    ASSERT_TRUE(bus);
    EXPECT_EQ(0, bus->childCount());
    EXPECT_TRUE(tree->model()->hasChildren(tree->indexFromItem(bus))) << "it shows it can be opened";

    // A channel recorded, and the vehicle redrawn, before it was opened:
    // its items show the state once it opens.
    ASSERT_TRUE(records->StartRecord(1011, 2, 0));
    Pane()->OnPreviewState(1011, 0);
    EXPECT_EQ(0, bus->childCount());
    tree->expandItem(bus);
    ASSERT_EQ(4, bus->childCount());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(c == 2 ? 9 : 7, Image(bus->child(c))) << c;
        EXPECT_EQ(Device(1011)->GetChannelName(c), Text(bus->child(c)).toStdString());
        EXPECT_EQ(c, Pane()->TreeView()->GetItemData(bus->child(c)));
    }
    // Opened and closed again: built once.
    tree->collapseItem(bus);
    tree->expandItem(bus);
    EXPECT_EQ(4, bus->childCount());

    // A channel of it is dragged, and stays selected through a new list
    // with its vehicle open.
    std::unique_ptr<QMimeData> drag(tree->PrepareDrag(bus->child(1)));
    ASSERT_TRUE(drag);
    const QByteArray bytes = drag->data("V_DEV_CHN_DRAG");
    ASSERT_EQ(8, bytes.size());
    int32_t values[2];
    std::memcpy(values, bytes.constData(), 8);
    EXPECT_EQ(1011, values[0]);
    EXPECT_EQ(1, values[1]);
    tree->setCurrentItem(bus->child(1));
    Pane()->Refresh();
    int id = 0, channel = 0;
    ASSERT_EQ(1, Pane()->GetSelectedChannel(&id, &channel));
    EXPECT_EQ(1011, id);
    EXPECT_EQ(1, channel);
    bus = itemOf(1011);
    ASSERT_TRUE(bus);
    EXPECT_TRUE(bus->isExpanded());
    ASSERT_EQ(4, bus->childCount());
    EXPECT_EQ(9, Image(bus->child(2)));
    EXPECT_EQ(0, itemOf(1012)->childCount()) << "the others stay unbuilt";
    records->StopRecord(1011, 2, 0);

    // A vehicle never opened loses channels: the surplus ones stop all the
    // same, and it opens with the new names and count.
    std::vector<uint8_t> ext = s_sim->Vehicles().AlarmRecord("10012", 128);
    auto* block = reinterpret_cast<_IDNAlarmExtInfo*>(ext.data() + kAlarmInfoBytes);
    block->channelCount = 2;
    std::memset(block->channelNames[1], 0, sizeof(block->channelNames[1]));
    std::memcpy(block->channelNames[1], "Rear", 5);
    ASSERT_TRUE(records->StartRecord(1012, 3, 0));
    m_preview.calls.clear();
    m_dlg->OnAlarmExtInfo(*block);
    EXPECT_FALSE(records->IsRecording(1012, 3, 0));
    EXPECT_EQ(1, std::count(m_preview.calls.begin(), m_preview.calls.end(), "StopChannelAll 1012 3"));
    EXPECT_EQ(1, std::count(m_preview.calls.begin(), m_preview.calls.end(), "StopChannelAll 1012 2"));
    QTreeWidgetItem* other = itemOf(1012);
    ASSERT_TRUE(other);
    EXPECT_EQ(0, other->childCount());
    tree->expandItem(other);
    ASSERT_EQ(2, other->childCount());
    EXPECT_EQ("Rear", Text(other->child(1)));
    // More channels again: the built vehicle appends them.
    block->channelCount = 3;
    m_dlg->OnAlarmExtInfo(*block);
    ASSERT_EQ(3, other->childCount());
    EXPECT_EQ(7, Image(other->child(2)));
}

TEST_F(MainWindowTest, SearchSelectionAndSelectionFollowers)
{
    Pane()->OnSearchTextChanged("  Bus 1 ");
    QComboBox* combo = Pane()->SearchCombo();
    // "Bus 1" and "Bus 10" to "Bus 19": eleven matches, in id order.
    ASSERT_EQ(11, combo->count());
    EXPECT_EQ("Bus 1(10001)", combo->itemText(0));
    EXPECT_EQ(1010, combo->itemData(1).toInt());
    Pane()->OnSearchTextChanged("   ");
    EXPECT_EQ(0, combo->count());

    Pane()->SelectDevice(1010);
    int id = 0, channel = 0;
    ASSERT_EQ(1, Pane()->GetSelectedChannel(&id, &channel));
    EXPECT_EQ(1010, id);
    EXPECT_EQ(-1, channel);
    EXPECT_EQ(1, m_events.CountCalls("SelectMonitorVehicle 1010 1"));
    Pane()->Tree()->setCurrentItem(Pane()->FindDeviceItem(1010)->child(3));
    ASSERT_EQ(1, Pane()->GetSelectedChannel(&id, &channel));
    EXPECT_EQ(3, channel);
    Pane()->Tree()->setCurrentItem(GroupItem("Depot"));
    EXPECT_EQ(0, Pane()->GetSelectedChannel(&id, &channel));
    ASSERT_TRUE(Pane()->GetSelectedGroup());
    EXPECT_EQ(3, Pane()->GetSelectedGroup()->GetId());
}

// Digits typed into the search box and Enter take the one match the list
// offers, as does a name typed whole among several matches; Enter with the
// list closed takes the device the text names.
TEST_F(MainWindowTest, EnterInTheSearchTakesTheMatchTheTextNames)
{
    QComboBox* combo = Pane()->SearchCombo();
    QLineEdit* edit = combo->lineEdit();
    QAbstractItemView* list = Pane()->SearchCompleter()->popup();
    struct Case {
        const char* typed;
        int device;
        bool listShown;
    };
    const Case cases[] = {{"10005", 1005, true}, {"Bus 1", 1001, true}, {"Bus 12", 1012, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Pane()->SelectDevice(1020);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, c.typed);
        ASSERT_TRUE(PumpUntil([&] { return list->isVisible(); }));
        if (!c.listShown) {
            QTest::keyClick(list, Qt::Key_Escape);
            ASSERT_TRUE(PumpUntil([&] { return !list->isVisible(); }));
        }
        // The keys go to the list while it shows.
        QTest::keyClick(c.listShown ? static_cast<QWidget*>(list) : edit, Qt::Key_Return);
        int id = 0, channel = 0;
        ASSERT_TRUE(PumpUntil([&] { return Pane()->GetSelectedChannel(&id, &channel) == 1 && id == c.device; })) << id;
        EXPECT_FALSE(list->isVisible());
    }
}

TEST_F(MainWindowTest, AReloadStoppedSinceIsDropped)
{
    // A finished download's result that arrives after a new download began
    // never merges the new, partial list.
    const int stale = Pane()->GetReloadGeneration();
    Pane()->StartReload();
    Pane()->OnReloadResult(3, stale);
    EXPECT_TRUE(PumpUntil([&] { return Pane()->FindDeviceItem(1024) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->IsReloadStarted() || Pane()->PendingReloadDevices() == kDevices; }));
    EXPECT_EQ(static_cast<size_t>(kDevices), CVMgrDevice::GetInstance()->GetDeviceCount());
    // A failed download leaves the model as it was.
    Pane()->OnReloadResult(2, Pane()->GetReloadGeneration());
    EXPECT_EQ(0u, Pane()->PendingReloadDevices());
    EXPECT_EQ(static_cast<size_t>(kDevices), CVMgrDevice::GetInstance()->GetDeviceCount());
}

TEST_F(MainWindowTest, ADeviceChangeReachesThePaneOnlyWhileItTakesPosts)
{
    // The library's callback starts a new download of the list.
    CDlgPaneDev pane(nullptr, CClientModel::Process(), &m_services);
    pane.Init();
    const int before = pane.GetReloadGeneration();
    CDlgPaneDev::OnDeviceChangeCB(0, pane.LiveUser());
    EXPECT_TRUE(PumpUntil([&] { return pane.GetReloadGeneration() == before + 1; }));

    // A callback that comes as a pane goes posts nothing to it.
    auto* gone = new CDlgPaneDev(nullptr, CClientModel::Process(), &m_services);
    gone->Init();
    void* user = gone->LiveUser();
    delete gone;
    CDlgPaneDev::OnDeviceChangeCB(0, user);
    QCoreApplication::sendPostedEvents();
}

TEST_F(MainWindowTest, AHandEditedMapLoadWaitIsBounded)
{
    // A wait of a million hours in the settings file neither overflows nor
    // fires at once.
    const int kept = theUIConfig.position_all_vehicle_mapload_waittime;
    theUIConfig.position_all_vehicle_mapload_waittime = 3600000;
    Pane()->OnMapLoaded();
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(0, m_events.CountCalls("AddOnlineToMonitor"));
    theUIConfig.position_all_vehicle_mapload_waittime = kept;
}

TEST_F(MainWindowTest, NoCallbackPostsToTheWindowOnceItShutsDown)
{
    // A library thread may still call back with the session's pointer
    // after the window's shut-down began; nothing reaches the session then,
    // and the copied record is freed (the leak checker watches).
    struct PostCounter : QObject {
        int posted = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            posted += event->type() == CPostedEvent::EventType();
            return false;
        }
    } counter;
    m_dlg->Session().installEventFilter(&counter);
    const std::unique_ptr<_IDNAlarmInfo> alarm = Alarm("10007", 2);
    void* user = m_dlg->Session().LiveUser(); // what the library holds
    ASSERT_NE(user, nullptr);
    CLoginSession::OnLoginMsgCB(VADERID_LOGIN_OK, user);
    QCoreApplication::sendPostedEvents(&m_dlg->Session());
    EXPECT_EQ(1, counter.posted);
    m_dlg.ShutDown();
    CLoginSession::OnLoginMsgCB(VADERID_LOGIN_OK, user);
    CLoginSession::OnAlarmInfoCB(alarm.get(), sizeof(_IDNAlarmInfo), user);
    QCoreApplication::sendPostedEvents(&m_dlg->Session());
    EXPECT_EQ(1, counter.posted);
}

TEST_F(MainWindowTest, TheShutDownRunsInOrder)
{
    std::vector<std::string> steps;
    m_dlg.Life().SetShutdownTrace([&](const char* step) { steps.push_back(step); });
    m_dlg.ShutDown();
    EXPECT_EQ((std::vector<std::string>{"map centre", "address lookup", "modal dialogs", "server channels",
                                        "child windows", "logout", "alarm sound", "timers"}),
              steps);
    EXPECT_EQ(nullptr, m_dlg->GetPaneDev());
    EXPECT_EQ(1, m_sound.closed);
    m_dlg.ShutDown(); // once only
    EXPECT_EQ(8u, steps.size());
}

} // namespace

namespace {

// Ends the process when a step does not finish in time: a deadlock fails
// the test instead of hanging the run.
class CWatchdog {
public:
    explicit CWatchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: the step did not finish (deadlock)\n");
                  std::_Exit(1);
              }
          })
    {
    }
    ~CWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

TEST_F(MainWindowTest, ANewReloadWhileTheLastDeliversItsRecordsDoesNotHang)
{
    // The download thread hands each record over under the pane's lock;
    // stopping that download must not hold the lock while it waits.
    // The second start of each round comes a little later than in the
    // round before, so some land while the records are being handed over.
    CWatchdog watchdog(60);
    for (int round = 0; round < 300; ++round) {
        Pane()->StartReload();
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(10 * round);
        while (std::chrono::steady_clock::now() < end) {
        }
        Pane()->StartReload();
    }
    Reload();
    EXPECT_EQ(static_cast<size_t>(kDevices), CVMgrDevice::GetInstance()->GetDeviceCount());
}

TEST_F(MainWindowTest, MenuItemsShowTheirOwnPictureOrNone)
{
    // No plain placeholder square: a command without a pictogram of its
    // own (exit, about, the layouts, the themes ...) shows no icon.
    EXPECT_TRUE(MakeCommandIcon(cmd::kExit).isNull());
    EXPECT_TRUE(MakeCommandIcon(cmd::kAbout).isNull());
    EXPECT_FALSE(MakeCommandIcon(cmd::kViewMapOnly).isNull());
    int withIcon = 0, without = 0;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                walk(action->menu());
                continue;
            }
            if (action->isSeparator())
                continue;
            bool isNumber = false;
            const int command = action->objectName().toInt(&isNumber);
            if (!isNumber)
                continue;
            const QImage icon = action->icon().pixmap(16, 15).toImage();
            const QImage expected = MakeCommandIcon(command).pixmap(16, 15).toImage();
            EXPECT_EQ(action->icon().isNull(), MakeCommandIcon(command).isNull()) << command;
            if (!action->icon().isNull()) {
                EXPECT_EQ(expected, icon) << command;
            }
            (action->icon().isNull() ? without : withIcon) += 1;
        }
    };
    for (QAction* top : m_dlg->menuBar()->actions())
        if (top->menu())
            walk(top->menu());
    EXPECT_GT(withIcon, 0);
    EXPECT_GT(without, 0);
    ASSERT_NE(nullptr, m_dlg->GetCommandAction(cmd::kExit));
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kExit)->icon().isNull());
}

// The map-limit notice the event pane writes into the status bar is read
// whole in both languages at the widths the client runs at (1280 headless,
// 1600 on the demo's screen): the panes shrink to their texts while it is
// shown, and where that is not enough they give way to it for a while
// (the counts first) and it stays the bar's tooltip after. Once it goes the
// panes take their usual widths again.
TEST_F(MainWindowTest, TheMapLimitNoticeInTheStatusBarIsReadWhole)
{
    const int keptCounts = theUIConfig.UI_DispStatusBarDevCounts;
    theUIConfig.UI_DispStatusBarDevCounts = 1; // the longest counts pane
    QStatusBar* bar = m_dlg->statusBar();
    auto pane = [&](int id) { return bar->findChild<QLabel*>(QString::number(id)); };
    // The bar draws its message from its left to 2 px before the first
    // pane shown.
    auto room = [&] {
        int right = bar->width();
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->isVisible())
                right = std::min(right, label->x());
        return right - 8;
    };
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        LoadLanguage(language);
        m_dlg->OnTimer(CZuqClientDlg::kTimerOnlineTime);
        m_dlg->OnTimer(CZuqClientDlg::kTimerDeviceCounts);
        const QString message = QString::fromStdString(FormatLangText(
            91101, "The map now shows at most %d vehicles: %d vehicles left it, those out of its view first.", 300,
            12));
        ASSERT_TRUE(message.contains("300") && message.contains("12"));
        const int text = QFontMetrics(bar->font()).horizontalAdvance(message);
        for (const int width : {1280, 1600}) {
            bar->clearMessage();
            m_dlg->resize(width, 800);
            settle();
            bar->showMessage(message);
            settle();
            EXPECT_LE(text, room()) << width;
            EXPECT_TRUE(bar->toolTip().isEmpty() || bar->toolTip() == message) << width;
        }
        if (std::string(language) == "english") {
            // The while is over: every pane with a text is back, the whole
            // message the tooltip where it is cut.
            bar->clearMessage();
            m_dlg->resize(1280, 800);
            settle();
            bar->showMessage(message);
            QTest::qWait(CMainStatusBar::kGiveWayMs + 200);
            settle();
            EXPECT_TRUE(pane(CZuqClientDlg::kPaneCounts)->isVisible());
            EXPECT_TRUE(pane(CZuqClientDlg::kPaneOnlineTime)->isVisible());
            if (room() < text) {
                EXPECT_EQ(message, bar->toolTip());
            }
        }
        // Once the message goes the panes take their usual widths again.
        bar->clearMessage();
        m_dlg->resize(1600, 800);
        settle();
        EXPECT_TRUE(pane(CZuqClientDlg::kPaneEmpty)->isVisible());
        EXPECT_GE(pane(CZuqClientDlg::kPaneCounts)->width(), 550);
        EXPECT_TRUE(bar->toolTip().isEmpty());
    }
    UseTexts(Texts());
    theUIConfig.UI_DispStatusBarDevCounts = keptCounts;
}
