// The event pane offscreen over the fake of the server client functions:
// the alarm list (limits, shield, tab colour, acknowledgements), the
// monitoring list (map limit, subscription limit, positions, speed order,
// drops, the device information block), the system events and messages,
// as the window shows them. The rules themselves are the models' and are
// tested without a window in AlarmListTest.cpp and MonitorListTest.cpp.
#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/StartSettings.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/CVideoRecord.h"
#include "client/model/tests/TestRecords.h"
#include "client/session/EventRowTexts.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/FakeBrevant.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// A map that hands out markers and records what the pane asks of it.
class FakeMap : public IMonitorMap {
public:
    std::vector<std::unique_ptr<int>> markers; // device id per marker
    int updates = 0;
    int deleted = 0;
    std::vector<std::string> centres;
    std::vector<std::string> menus; // the channel names of SetMarkerMenu
    int alarmsOn = 0;
    int kind = 0;

    int GetMapKind() override { return kind; }
    bool IsMapReady() override { return true; }
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int) override
    {
        if (existing)
            return existing;
        markers.push_back(std::make_unique<int>(device->GetId()));
        return reinterpret_cast<_tagVehicleMarker*>(markers.back().get());
    }
    void DeleteVehicleMarker(_tagVehicleMarker* marker) override
    {
        for (auto it = markers.begin(); it != markers.end(); ++it)
            if (reinterpret_cast<_tagVehicleMarker*>(it->get()) == marker) {
                markers.erase(it);
                ++deleted;
                return;
            }
        ADD_FAILURE() << "a marker the map never gave";
    }
    VehicleMarkerTexts last; // the texts of the last update
    void UpdateVehicleMarker(_tagVehicleMarker*, const VehicleMarkerTexts& texts) override
    {
        ++updates;
        last = texts;
    }
    void SelectVehicleMarker(_tagVehicleMarker*, int) override {}
    void SetVehicleAlarm(_tagVehicleMarker*, int alarm) override { alarmsOn += alarm; }
    void CenterOnGpsPosition(const std::string& longitude, const std::string& latitude) override
    {
        centres.push_back(longitude + "," + latitude);
    }
    void SetMarkerMenu(_tagVehicleMarker*, const std::string&, const std::vector<std::string>& names) override
    {
        menus = names;
    }
    void ClearAlarmMarking() override {}
};

std::string Idno(int id)
{
    return "ID" + std::to_string(id);
}

_IDNAlarmInfo* NewAlarm(int deviceId, uint16_t type, uint32_t status1 = 1)
{
    auto* record = new _IDNAlarmInfo{};
    SetText(record->idNo, 0, Idno(deviceId));
    record->alarmType = type;
    record->alarmTime = PackTime(2026, 3, 4, 5, 6, 7);
    record->gps.status1 = status1;
    record->gps.longitude = 114100000;
    record->gps.latitude = 22500000;
    return record;
}

class EventPaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/zuq_eventpane_XXXXXX";
        s_folder = mkdtemp(tmpl);
        std::ofstream out(s_folder + "/texts.txt");
        for (int id = 10000; id <= 99999; ++id)
            out << id << "=T" << id << "\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

    void SetUp() override
    {
        theApp.LoadLanguage(s_folder);
        theUIConfig = CUIConfig();
        theUIConfig.alarmlist_show_rowcount_max = 200;
        theUIConfig.alarmlist_show_status = 1;
        theUIConfig.reallist_show_status = 1;
        theUIConfig.UI_JiaXiao_BListInfoCount = 1000;
        theUIConfig.UI_ParseAddress_VEHIListTimer = 30;
        theApp.SetVehiCount(3);
        theApp.SetDevOnlineAddGps(0);
        FakeBrevant::Get().Reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        model->AddGroup(MakeGroup(2, "Line 2", 1));
        for (int id = 1; id <= 1025; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), Idno(id), id <= 4 ? 1 : 2, 1, 4));
    }
    void TearDown() override
    {
        DropPane();
        CVehicleRunning::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
    }

    CDlgPaneEvent& Pane()
    {
        if (!m_pane) {
            m_models = std::make_unique<CEventModels>(CClientModel::Process(), ReadSessionSettings());
            m_pane = std::make_unique<CDlgPaneEvent>(CClientModel::Process(), *m_models);
            m_models->Monitors().SetMap(&m_map);
            m_pane->Init();
            // As the login session at its start: the subscription's records
            // come to the lists.
            m_models->StartRunning();
            m_pane->resize(900, 300);
        }
        return *m_pane;
    }
    // The pane and its lists go (the next Pane() makes both anew).
    void DropPane()
    {
        m_pane.reset();
        m_models.reset();
    }
    static CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    // The operator changed a setting: the lists follow it at once, as the
    // login session hands it on.
    void SettingsChanged()
    {
        if (m_models)
            m_models->SetSettings(ReadSessionSettings());
    }
    QString AlarmState(int row)
    {
        return Pane().AlarmList()->GetItemText(row, Pane().AlarmList()->GetColumnCount() - 1);
    }
    // The operator's mouse click on the title of a list's column (the pane
    // shown on the list's page).
    void ClickTitle(int page, CXListCtrl* list, const QString& title)
    {
        Pane().SetCurrentPage(page);
        Pane().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Pane()));
        int column = 0;
        while (column < list->GetColumnCount() && list->headerItem()->text(column) != title)
            ++column;
        ASSERT_LT(column, list->GetColumnCount()) << title.toStdString();
        CSortHeaderCtrl* header = list->GetSortHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        ASSERT_TRUE(header->viewport()->rect().contains(at)) << title.toStdString();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void Running(int id, uint32_t status1, int speed, int lng = 114200000)
    {
        _IDNVehicleRunning* record = GetVehicleRunningObj();
        *record = MakeStatus(Idno(id), PackTime(2026, 3, 4, 5, 6, 7), status1);
        record->gps.speedOil = static_cast<uint32_t>(speed);
        record->gps.longitude = lng;
        record->gps.latitude = 22600000;
        Pane().Models().OnVehicleRunning(record);
    }

    static inline std::string s_folder;
    FakeMap m_map;
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_scopedBoxes{&m_boxes};
    std::unique_ptr<CEventModels> m_models;
    std::unique_ptr<CDlgPaneEvent> m_pane;
};

// ---- Alarm list -----------------------------------------------------------------

TEST_F(EventPaneTest, TheRowLimitDropsTheOldestAlarm)
{
    struct Case {
        int limit;
        int added;
        int rows;
    } cases[] = {{200, 201, 200}, {0, 250, 250}, {1001, 201, 200}, {1, 3, 1}};
    for (const auto& c : cases) {
        theUIConfig.alarmlist_show_rowcount_max = c.limit;
        DropPane();
        for (int i = 0; i < c.added; ++i)
            ASSERT_TRUE(Pane().Models().AddAlarm(NewAlarm(1 + i % 5, 2)));
        EXPECT_EQ(c.rows, Pane().AlarmList()->GetItemCount()) << c.limit;
        // The newest on top; the bottom row is the oldest kept.
        EXPECT_EQ(QString::number(c.added), Pane().AlarmList()->GetItemText(0, 0));
        EXPECT_EQ(QString::number(c.added - c.rows + 1), Pane().AlarmList()->GetItemText(c.rows - 1, 0));
    }
    // Every device's pending list lost what left with the rows.
    Pane().Models().ClearAlarmList();
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(Device(id)->IsAlarmListEmpty()) << id;
}

TEST_F(EventPaneTest, AShieldedTypeStaysTheCallers)
{
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({5, 9});
    std::unique_ptr<_IDNAlarmInfo> record(NewAlarm(1, 9));
    EXPECT_FALSE(Pane().Models().AddAlarm(record.get()));
    EXPECT_EQ(0, Pane().AlarmList()->GetItemCount());
    EXPECT_TRUE(Pane().Models().AddAlarm(NewAlarm(1, 2)));
}

// A pane works on the model it is handed, not on the process's: a model
// of the test's own knows a vehicle and shields a type the process's does
// not.
TEST_F(EventPaneTest, APaneWorksOnTheModelItIsHanded)
{
    struct {
        CVMgrDevice devices;
        CVideoRecord records{devices}; // the recordings of the model beside it
        CVMgrMyMapInfomation marks;
        CMgrChannelGroup groups;
        CVMgrDeviceUserAlarmShield shields;
        CMgrParseAddress addresses;
        CVehicleRunning running;
        CDevUserInfo users;
        CMgrStudentInfo students;
    } own;
    own.devices.AddGroup(MakeGroup(1, "Own line", -1));
    own.devices.AddDevice(MakeDevice(5000, "Own bus", Idno(5000), 1, 1, 4));
    own.shields.SetShieldList({2});
    const CClientModel model{own.devices,   own.records, own.marks, own.groups,  own.shields,
                             own.addresses, own.running, own.users, own.students};
    {
        CEventModels models(model, ReadSessionSettings());
        CDlgPaneEvent pane(model, models);
        models.Monitors().SetMap(&m_map);
        pane.Init();
        ASSERT_EQ(nullptr, Device(5000));
        EXPECT_EQ(1, pane.Models().AddMonitorVehicleById(5000));
        EXPECT_EQ(1, pane.Models().GetMonitorRowCount());
        EXPECT_TRUE(own.running.HasDevice(5000));
        EXPECT_FALSE(CVehicleRunning::GetInstance()->HasDevice(5000));
        // Type 2 is shielded in the pane's model only.
        std::unique_ptr<_IDNAlarmInfo> shielded(NewAlarm(5000, 2));
        EXPECT_FALSE(pane.Models().AddAlarm(shielded.get()));
        EXPECT_TRUE(pane.Models().AddAlarm(NewAlarm(5000, 3)));
        EXPECT_EQ(1, pane.AlarmList()->GetItemCount());
        while (pane.Models().GetMonitorRowCount() > 0)
            pane.Models().RemoveMonitorRow(0);
    }
    EXPECT_TRUE(Pane().Models().AddAlarm(NewAlarm(1, 2)));
}

TEST_F(EventPaneTest, TheAlarmTabTurnsRedForAnAlarmNotSeen)
{
    ASSERT_EQ(CDlgPaneEvent::kPageEvents, Pane().GetCurrentPage());
    Pane().Models().AddAlarm(NewAlarm(1, 17)); // online: no colour
    EXPECT_EQ(0u, Pane().AlarmTabColor());
    Pane().Models().AddAlarm(NewAlarm(1, 2));
    EXPECT_EQ(CDlgPaneEvent::kAlarmTabColor, Pane().AlarmTabColor());
    Pane().SetCurrentPage(CDlgPaneEvent::kPageAlarm);
    EXPECT_EQ(0u, Pane().AlarmTabColor());
    Pane().Models().AddAlarm(NewAlarm(1, 3)); // seen as it comes
    EXPECT_EQ(0u, Pane().AlarmTabColor());
    Pane().SetCurrentPage(CDlgPaneEvent::kPageMonitor);
    Pane().Models().AddAlarm(NewAlarm(2, 52)); // an end type is an alarm of its own
    EXPECT_EQ(CDlgPaneEvent::kAlarmTabColor, Pane().AlarmTabColor());
    EXPECT_EQ(4, Pane().AlarmList()->GetItemCount());
    // Every pending alarm confirmed: the normal colour again.
    while (const void* first = Pane().Models().GetFirstAlarm())
        Pane().Models().RemoveAlarm(first);
    EXPECT_FALSE(Pane().Models().HasPendingAlarms());
    EXPECT_EQ(0u, Pane().AlarmTabColor());
}

TEST_F(EventPaneTest, OnlyAReplyWithoutErrorConfirmsAnAcknowledgement)
{
    theUIConfig.UI_StatisticControl_AckAlarm = 1;
    Pane().Models().AddAlarm(NewAlarm(3, 2));
    CXListCtrl* list = Pane().AlarmList();
    list->setCurrentItem(list->topLevelItem(0));
    const void* record = Pane().Models().GetFirstAlarm();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(CDlgPaneEvent::kCmdAckAlarm, Pane().MenuItems(CDlgPaneEvent::kPageAlarm).front().first);

    Pane().OnCommand(CDlgPaneEvent::kCmdAckAlarm);
    Pane().OnCommand(CDlgPaneEvent::kCmdAckAlarm); // not sent twice while its reply is due
    EXPECT_EQ(1, FakeBrevant::Get().Count("MCAckAlarmInfo:ID3"));
    EXPECT_TRUE(Pane().IsAckInFlight(record));

    // A time-out (23): the alarm stays, a warning line says why, a retry goes.
    Pane().Models().OnAlarmAckReply(record, 23);
    EXPECT_EQ("Warning", AlarmState(0));
    EXPECT_TRUE(Pane().Models().HasPendingAlarms());
    EXPECT_FALSE(Pane().IsAckInFlight(record));
    ASSERT_EQ(1, Pane().EventList()->GetItemCount());
    EXPECT_TRUE(Pane().EventList()->GetItemText(0, 1).startsWith("T35060"));
    EXPECT_EQ("Warning", Pane().EventList()->GetItemText(0, 3));
    Pane().OnCommand(CDlgPaneEvent::kCmdAckAlarm);
    EXPECT_EQ(2, FakeBrevant::Get().Count("MCAckAlarmInfo:ID3"));

    Pane().Models().OnAlarmAckReply(record, 0);
    EXPECT_EQ("ConfirmedWarning", AlarmState(0));
    EXPECT_EQ(0, list->GetRowData(0));
    EXPECT_FALSE(Pane().Models().HasPendingAlarms());
    EXPECT_TRUE(Device(3)->IsAlarmListEmpty());
    // A late second reply changes nothing.
    Pane().Models().OnAlarmAckReply(record, 0);
    EXPECT_EQ(1, list->GetItemCount());

    // With confirmed rows deleted, the row goes.
    theUIConfig.alarmlist_confirm_delete_item = 1;
    SettingsChanged();
    Pane().Models().AddAlarm(NewAlarm(3, 4));
    Pane().Models().RemoveAlarm(Pane().Models().GetFirstAlarm());
    EXPECT_EQ(1, list->GetItemCount());
    EXPECT_TRUE(Pane().Models().HasPendingAlarms()); // a row is left
}

TEST_F(EventPaneTest, ARecordWhoseReplyIsDueOutlivesItsRow)
{
    theUIConfig.alarmlist_show_rowcount_max = 2;
    Pane().Models().AddAlarm(NewAlarm(1, 2));
    CXListCtrl* list = Pane().AlarmList();
    list->setCurrentItem(list->topLevelItem(0));
    const void* record = Pane().Models().GetFirstAlarm();
    Pane().OnCommand(CDlgPaneEvent::kCmdAckAlarm);
    // The row leaves through the limit, then through a clear.
    Pane().Models().AddAlarm(NewAlarm(2, 2));
    Pane().Models().AddAlarm(NewAlarm(2, 3));
    EXPECT_EQ(2, list->GetItemCount());
    EXPECT_TRUE(Pane().IsAckInFlight(record)); // kept (ASan: not freed)
    Pane().Models().ClearAlarmList();
    EXPECT_TRUE(Pane().IsAckInFlight(record));
    // Its one reply frees it and touches no row.
    Pane().Models().AddAlarm(NewAlarm(4, 2));
    Pane().Models().OnAlarmAckReply(record, 0);
    EXPECT_FALSE(Pane().IsAckInFlight(record));
    EXPECT_EQ("Warning", AlarmState(0));
    EXPECT_TRUE(Pane().Models().HasPendingAlarms());
}

TEST_F(EventPaneTest, ColumnsFollowTheSettings)
{
    theUIConfig.show_company = 1;
    EXPECT_EQ(3, Pane().AlarmTimeColumn());
    Pane().Models().AddAlarm(NewAlarm(1, 2));
    EXPECT_EQ("2026-03-04 05:06:07", Pane().AlarmList()->GetItemText(0, 3));
    EXPECT_EQ("Bus 1", Pane().AlarmList()->GetItemText(0, 1));
    // An unknown device shows its identity number.
    Pane().Models().AddAlarm(NewAlarm(5000, 2));
    EXPECT_EQ("ID5000", Pane().AlarmList()->GetItemText(0, 1));
    DropPane();
    theUIConfig.show_company = 0;
    theUIConfig.show_line = 1;
    EXPECT_EQ(3, Pane().AlarmTimeColumn());
    DropPane();
    theUIConfig.show_line = 0;
    EXPECT_EQ(2, Pane().AlarmTimeColumn());
}

// The type column shows every title of an alarm row whole in both
// languages, measured in the font the list shows: the theme's larger font
// widens it too.
TEST_F(EventPaneTest, TheTypeColumnShowsEveryAlarmTitleWhole)
{
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        const std::vector<std::string> titles = AlarmTypeTitles();
        ASSERT_GT(titles.size(), 50u) << language;
        for (const int points : {0, 14}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(points) + " pt");
            m_pane.reset();
            CXListCtrl* list = Pane().AlarmList();
            if (points) {
                QFont font = list->font();
                font.setPointSize(points);
                list->setFont(font);
                Pane().show();
                Pane().resize(1000, 300);
                QCoreApplication::processEvents();
            }
            const int column = Pane().AlarmTypeColumn();
            // A cell draws its text inside the focus frame's margin and one
            // pixel more on each side.
            const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            const QFontMetrics metrics(list->font());
            for (const std::string& title : titles)
                EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(title)) + margin, list->columnWidth(column))
                    << title;
            // An alarm of a long title shows it in the column.
            Pane().Models().AddAlarm(NewAlarm(1, 9));
            EXPECT_FALSE(list->GetItemText(0, column).isEmpty());
        }
    }
}

TEST_F(EventPaneTest, ADoubleClickCentresOnTheCorrectedPosition)
{
    Pane().Models().AddMonitorVehicle(Device(2), true, false);
    Running(2, 1, 300);
    Pane().Models().AddAlarm(NewAlarm(2, 2));
    m_map.centres.clear();
    Pane().OnAlarmRowDoubleClicked(0);
    ASSERT_FALSE(m_map.centres.empty());
    EXPECT_EQ("114.200000,22.600000", m_map.centres.back());
}

// ---- Monitoring list --------------------------------------------------------------

TEST_F(EventPaneTest, TheMapTakesVehiCountVehiclesAndAsksForMore)
{
    CFakeClock clock(0xFFFFFFF0ull); // past the 32-bit counter's wrap meanwhile
    CScopedClock scoped(&clock);
    for (int id = 1; id <= 3; ++id) {
        Pane().Models().AddMonitorVehicle(Device(id), true, false);
        clock.Advance(10);
    }
    EXPECT_EQ(3, Pane().Models().CountVehiclesOnMap());
    EXPECT_TRUE(m_boxes.texts.empty());
    // A fourth, asked: OK takes the marker of the row made first.
    m_boxes.answer = IDOK;
    Pane().Models().AddMonitorVehicle(Device(4), true, false);
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ("T20071", m_boxes.texts[0]);
    EXPECT_EQ(m_boxes.texts, m_boxes.notWaited); // nothing waits on the question
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(1));
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(4));
    EXPECT_EQ(3, Pane().Models().CountVehiclesOnMap());
    // Cancel leaves the new row without a tick.
    m_boxes.answer = IDCANCEL;
    Pane().Models().AddMonitorVehicle(Device(5), true, false);
    EXPECT_EQ(5, Pane().Models().GetMonitorRowCount());
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(5));
    // Ticking it as the operator does asks again; Cancel unticks it.
    const int row = 0; // asked rows go on top
    ASSERT_EQ(5, Pane().Models().GetMonitorRowDeviceId(row));
    Pane().SetMonitorRowChecked(row, true);
    EXPECT_EQ(3u, m_boxes.texts.size());
    EXPECT_FALSE(Pane().IsMonitorRowChecked(row));
    // Without asking (a vehicle come online), a full map leaves the row
    // unticked without a question; the notice says why.
    Pane().Models().AddMonitorVehicle(Device(6), false, false);
    EXPECT_EQ(3u, m_boxes.texts.size());
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(6));
    EXPECT_TRUE(Pane().MapLimitNotice().contains("Bus 6"));
    EXPECT_EQ(5, Pane().Models().GetMonitorRowDeviceId(0));
    EXPECT_EQ(6, Pane().Models().GetMonitorRowDeviceId(5)); // unasked rows go last
}

TEST_F(EventPaneTest, TheVehicleShownLongestLeavesNotTheRowListedFirst)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    for (int id = 1; id <= 3; ++id) {
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
        clock.Advance(10);
    }
    // Bus 1, listed first, leaves the map and comes back: now shown shortest.
    const auto rowOf = [&](int id) {
        for (int row = 0; row < Pane().Models().GetMonitorRowCount(); ++row)
            if (Pane().Models().GetMonitorRowDeviceId(row) == id)
                return row;
        return -1;
    };
    Pane().SetMonitorRowChecked(rowOf(1), false);
    Pane().SetMonitorRowChecked(rowOf(1), true);
    ASSERT_TRUE(Pane().Models().IsMonitorChecked(1));
    EXPECT_TRUE(m_boxes.texts.empty());
    m_boxes.answer = IDOK;
    Pane().Models().AddMonitorVehicle(Device(4), true, false);
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(4));
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(2)) << "the vehicle shown longest";
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(1));
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(3));

    // The limit lowered to 1: Bus 3 and Bus 1 leave (shown longest first),
    // Bus 4 stays; the notice says how many left.
    theApp.SetVehiCount(1);
    SettingsChanged();
    EXPECT_EQ(2, Pane().Models().FitMapToLimit());
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(4));
    EXPECT_EQ(1, Pane().Models().CountVehiclesOnMap());
    EXPECT_FALSE(Pane().MapLimitNotice().isEmpty());
    EXPECT_EQ(0, Pane().Models().FitMapToLimit());
    EXPECT_EQ(1u, m_boxes.texts.size());
}

TEST_F(EventPaneTest, AQuestionAnsweredLaterPlacesCentresAndSelectsAsAnAnswerAtOnce)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    for (int id = 1; id <= 3; ++id) {
        Pane().Models().AddMonitorVehicle(Device(id), true, false);
        clock.Advance(10);
    }
    const auto rowOf = [&](int id) {
        for (int row = 0; row < Pane().Models().GetMonitorRowCount(); ++row)
            if (Pane().Models().GetMonitorRowDeviceId(row) == id)
                return row;
        return -1;
    };
    m_boxes.answerLater = true;
    // The tree's "add to monitoring": listed, chosen, off the map until
    // the answer; a vehicle that asks meanwhile waits with it.
    Pane().Models().AddMonitorVehicle(Device(4), true, true);
    Pane().Models().SelectMonitorVehicle(4, true);
    ASSERT_EQ(1u, m_boxes.open.size());
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(4));
    Pane().Models().AddMonitorVehicle(Device(5), true, false);
    EXPECT_EQ(1u, m_boxes.texts.size()); // asked once
    m_map.centres.clear();
    Running(4, 1, 300);
    m_boxes.AnswerOpen(IDOK);
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(4));
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(5));
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(1));
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(2));
    EXPECT_EQ(3, Pane().Models().CountVehiclesOnMap());
    EXPECT_EQ(1u, m_map.centres.size()); // on the chosen vehicle, once placed

    // The operator's tick, answered later with Cancel: the row unticks.
    Pane().SetMonitorRowChecked(rowOf(1), true);
    ASSERT_EQ(1u, m_boxes.open.size());
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(1));
    m_boxes.AnswerOpen(IDCANCEL);
    EXPECT_FALSE(Pane().Models().IsMonitorChecked(1));
    EXPECT_EQ(3, Pane().Models().CountVehiclesOnMap());
    // ... and with OK: ticked, on the map.
    Pane().SetMonitorRowChecked(rowOf(1), true);
    m_boxes.AnswerOpen(IDOK);
    EXPECT_TRUE(Pane().Models().IsMonitorChecked(1));
    EXPECT_EQ(3, Pane().Models().CountVehiclesOnMap());
    EXPECT_EQ(3u, m_boxes.texts.size());
    EXPECT_FALSE(IsMessageBoxOpen());
}

TEST_F(EventPaneTest, TheSubscriptionTakes1024Vehicles)
{
    theApp.SetVehiCount(0);
    for (int id = 1; id <= 1024; ++id)
        ASSERT_EQ(1, Pane().Models().AddMonitorVehicle(Device(id), false, false));
    EXPECT_TRUE(CVehicleRunning::GetInstance()->IsFull());
    EXPECT_EQ(0, Pane().Models().AddMonitorVehicle(Device(1025), true, false));
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ("T20075", m_boxes.texts[0]);
    EXPECT_EQ(m_boxes.texts, m_boxes.notWaited); // a pushed alarm's road never waits on it
    EXPECT_EQ(1024, Pane().Models().GetMonitorRowCount());
    // One leaves: the next one comes in.
    Pane().Models().DropMonitorVehicle(Device(7), false);
    EXPECT_EQ(1, Pane().Models().AddMonitorVehicle(Device(1025), false, false));
    // All leave: the subscription stops.
    Pane().OnCommand(CDlgPaneEvent::kCmdClearMonitor);
    EXPECT_EQ(0, Pane().Models().GetMonitorRowCount());
    EXPECT_TRUE(CVehicleRunning::GetInstance()->IsEmpty());
    EXPECT_FALSE(CVehicleRunning::GetInstance()->IsOpen());
}

TEST_F(EventPaneTest, AnInvalidPositionKeepsOrClearsThePositionCells)
{
    for (int keep : {1, 0}) {
        theUIConfig.position_display_lastvaliddata = keep;
        DropPane();
        Pane().Models().AddMonitorVehicle(Device(1), true, false);
        Running(1, 1, 456);
        CXListCtrl* list = Pane().MonitorList();
        const int lng = Pane().MonitorLongitudeColumn(), speed = Pane().MonitorSpeedColumn();
        EXPECT_EQ("114.200000", list->GetItemText(0, lng));
        EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(456)), list->GetItemText(0, speed));
        const int updates = m_map.updates;
        Running(1, 0, 0, 0); // no valid position
        EXPECT_EQ(keep ? "114.200000" : "", list->GetItemText(0, lng)) << keep;
        EXPECT_EQ(keep ? QString::fromStdString(theApp.FormatSpeedValue(456)) : QString(), list->GetItemText(0, speed));
        EXPECT_EQ(updates, m_map.updates); // the marker stays where it was
    }
}

// The operator sorts the monitoring list by a click on a title: its model
// takes the new order, so a vehicle's record reaches its own row. The alarm
// list keeps the newest alarm on top: a click on its titles sorts nothing,
// and the row the alarm limit drops is the oldest, from the list and its
// model alike.
TEST_F(EventPaneTest, ClicksOnTitlesSortTheListsAndTheirModelsFollow)
{
    for (int id = 1; id <= 3; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    CXListCtrl* monitor = Pane().MonitorList();
    auto vehicles = [](CXListCtrl* list) {
        QStringList names;
        for (int row = 0; row < list->GetItemCount(); ++row)
            names << list->GetItemText(row, 1);
        return names;
    };
    ASSERT_EQ(QStringList({"Bus 1", "Bus 2", "Bus 3"}), vehicles(monitor));
    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, "T20006");
    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, "T20006");
    ASSERT_EQ(QStringList({"Bus 3", "Bus 2", "Bus 1"}), vehicles(monitor));
    EXPECT_EQ(3, Pane().Models().GetMonitorRowDeviceId(0));
    EXPECT_EQ(1, Pane().Models().GetMonitorRowDeviceId(2));
    Running(1, 1, 456);
    const int speed = Pane().MonitorSpeedColumn();
    EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(456)), monitor->GetItemText(2, speed));
    EXPECT_EQ("", monitor->GetItemText(0, speed));

    theUIConfig.alarmlist_show_rowcount_max = 3;
    SettingsChanged();
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(Pane().Models().AddAlarm(NewAlarm(id, 2)));
    CXListCtrl* alarms = Pane().AlarmList();
    ASSERT_EQ(QStringList({"Bus 3", "Bus 2", "Bus 1"}), vehicles(alarms)); // the newest on top
    ClickTitle(CDlgPaneEvent::kPageAlarm, alarms, "T20006");
    ASSERT_EQ(QStringList({"Bus 3", "Bus 2", "Bus 1"}), vehicles(alarms));
    // At the limit the oldest row goes, in the list and in its model alike.
    ASSERT_TRUE(Pane().Models().AddAlarm(NewAlarm(4, 2)));
    EXPECT_EQ(QStringList({"Bus 4", "Bus 3", "Bus 2"}), vehicles(alarms));
    const CAlarmList& rows = Pane().Models().Alarms();
    ASSERT_EQ(3, rows.Count());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(alarms->GetItemText(row, 1), QString("Bus %1").arg(rows.At(row).deviceId)) << row;
}

// Each list of the pane sorts on a title's click exactly as its arrow
// shows, also as rows come and change later, or offers no sort: the
// monitoring list sorts (speeds as numbers, vehicles) and keeps that order
// as records and vehicles come, its model following; the alarm list, the
// system events and the messages keep the newest first, take no click and
// show no arrow.
TEST_F(EventPaneTest, EachListSortsAsItsArrowShowsOrOffersNoSort)
{
    theUIConfig.UI_JiaXiao_Open = 1; // the messages' page
    for (int id = 1; id <= 4; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    const int speeds[] = {251, 1, 1, 173};
    for (int id = 1; id <= 4; ++id)
        Running(id, 1, speeds[id - 1]);
    CXListCtrl* monitor = Pane().MonitorList();
    const int speed = Pane().MonitorSpeedColumn();
    auto cells = [](CXListCtrl* list, int column) {
        QStringList texts;
        for (int row = 0; row < list->GetItemCount(); ++row)
            texts << list->GetItemText(row, column);
        return texts;
    };
    auto speedsInOrder = [&](bool ascending) {
        std::vector<double> values;
        for (const QString& text : cells(monitor, speed))
            values.push_back(text.toDouble());
        return ascending ? std::is_sorted(values.begin(), values.end())
                         : std::is_sorted(values.rbegin(), values.rend());
    };
    // The model's rows are the list's: a record reaches its own row.
    auto modelFollows = [&] {
        for (int row = 0; row < monitor->GetItemCount(); ++row)
            if (Pane().Models().GetMonitorRowDeviceId(row) != monitor->GetRowData(row))
                return false;
        return monitor->GetItemCount() == Pane().Models().GetMonitorRowCount();
    };
    auto arrow = [](CXListCtrl* list, int column, Qt::SortOrder order) {
        CSortHeaderCtrl* header = list->GetSortHeader();
        return header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
               header->sortIndicatorOrder() == order;
    };

    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, monitor->headerItem()->text(speed));
    EXPECT_TRUE(speedsInOrder(true)) << cells(monitor, speed).join(' ').toStdString();
    EXPECT_TRUE(arrow(monitor, speed, Qt::AscendingOrder));
    EXPECT_TRUE(modelFollows());
    // Records change the speeds; a vehicle asked for joins on top.
    Running(2, 1, 900);
    Running(4, 1, 5);
    Pane().Models().AddMonitorVehicle(Device(5), true, false);
    Running(5, 1, 300);
    const QString fastest = QString::fromStdString(theApp.FormatSpeedValue(900));
    EXPECT_TRUE(WaitFor([&] {
        return monitor->GetItemCount() == 5 && speedsInOrder(true) && cells(monitor, speed).last() == fastest &&
               modelFollows();
    })) << cells(monitor, speed).join(' ').toStdString();
    EXPECT_EQ("Bus 2", monitor->GetItemText(4, 1));

    // By vehicle, the other way at the second click; it holds as records
    // and vehicles come.
    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, "T20006");
    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, "T20006");
    EXPECT_EQ(QStringList({"Bus 5", "Bus 4", "Bus 3", "Bus 2", "Bus 1"}), cells(monitor, 1));
    EXPECT_TRUE(arrow(monitor, 1, Qt::DescendingOrder));
    Running(3, 1, 999);
    Pane().Models().AddMonitorVehicle(Device(6), true, false);
    EXPECT_TRUE(WaitFor([&] { return cells(monitor, 1).first() == "Bus 6" && modelFollows(); }));
    EXPECT_EQ(QStringList({"Bus 6", "Bus 5", "Bus 4", "Bus 3", "Bus 2", "Bus 1"}), cells(monitor, 1));
    EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(999)), monitor->GetItemText(3, speed));
    // The tick boxes' column sorts nothing.
    ClickTitle(CDlgPaneEvent::kPageMonitor, monitor, monitor->headerItem()->text(0));
    EXPECT_TRUE(arrow(monitor, 1, Qt::DescendingOrder));
    EXPECT_EQ("Bus 6", monitor->GetItemText(0, 1));

    // The lists that keep the newest first.
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(Pane().Models().AddAlarm(NewAlarm(id, 2)));
    CXListCtrl* alarms = Pane().AlarmList();
    ClickTitle(CDlgPaneEvent::kPageAlarm, alarms, "T20006");
    ASSERT_TRUE(Pane().Models().AddAlarm(NewAlarm(4, 2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringList({"Bus 4", "Bus 3", "Bus 2", "Bus 1"}), cells(alarms, 1));
    const struct {
        const char* name;
        CXListCtrl* list;
    } kept[] = {{"alarms", alarms}, {"events", Pane().EventList()}};
    for (const auto& list : kept) {
        EXPECT_FALSE(list.list->IsSortable()) << list.name;
        EXPECT_FALSE(list.list->GetSortHeader()->sectionsClickable()) << list.name;
        EXPECT_FALSE(list.list->GetSortHeader()->isSortIndicatorShown()) << list.name;
    }

    // The messages sort, and a message that comes later goes to its place.
    auto message = [this](int n) {
        std::unique_ptr<_IDNAlarmInfo> record(NewAlarm(1 + n % 3, 112));
        record->subValue = 1;
        rec::Put<int32_t>(record.get(), 140, n);
        rec::Put<int32_t>(record.get(), 148, n); // shown in the fifth column
        Pane().AddMessageRow(record.get());
    };
    CXListCtrl* messages = Pane().MessageList();
    for (int n : {30, 4, 12})
        message(n);
    ClickTitle(CDlgPaneEvent::kPageMessages, messages, "T80242");
    EXPECT_EQ(QStringList({"4", "12", "30"}), cells(messages, 4));
    message(7);
    EXPECT_TRUE(WaitFor([&] {
        return cells(messages, 4) == QStringList({"4", "7", "12", "30"});
    })) << cells(messages, 4).join(' ').toStdString();
    EXPECT_TRUE(arrow(messages, 4, Qt::AscendingOrder));
}

TEST_F(EventPaneTest, SpeedsChangeOnlyOnTheSortTimer)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    theUIConfig.UI_VehiRealListSortBySpeed = 1000;
    for (int id = 1; id <= 3; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    Running(1, 1, 100);
    Running(2, 1, 900);
    Running(3, 1, 500);
    CXListCtrl* list = Pane().MonitorList();
    const int speed = Pane().MonitorSpeedColumn();
    EXPECT_EQ("", list->GetItemText(0, speed));
    clock.Advance(999);
    Pane().Timers().Poll();
    EXPECT_EQ("", list->GetItemText(0, speed));
    clock.Advance(1);
    Pane().Timers().Poll();
    EXPECT_EQ(2, Pane().Models().GetMonitorRowDeviceId(0));
    EXPECT_EQ(3, Pane().Models().GetMonitorRowDeviceId(1));
    EXPECT_EQ(1, Pane().Models().GetMonitorRowDeviceId(2));
    EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(900)), list->GetItemText(0, speed));
}

TEST_F(EventPaneTest, DropsCountOnlyOnTheMonitoringPage)
{
    QByteArray group(8, 0);
    const int32_t kind = 2, id = 1;
    memcpy(group.data(), &kind, 4);
    memcpy(group.data() + 4, &id, 4);
    Pane().SetCurrentPage(CDlgPaneEvent::kPageAlarm);
    EXPECT_FALSE(Pane().DropData("V_DEV_NODE_DRAG", group));
    EXPECT_EQ(0, Pane().Models().GetMonitorRowCount());
    Pane().SetCurrentPage(CDlgPaneEvent::kPageMonitor);
    theApp.SetVehiCount(2000);
    SettingsChanged();
    EXPECT_TRUE(Pane().DropData("V_DEV_NODE_DRAG", group));
    EXPECT_EQ(1024, Pane().Models().GetMonitorRowCount()); // line 1 and line 2 below it, up to the full subscription
    EXPECT_FALSE(Pane().DropData("V_DEV_NODE_DRAG", QByteArray(3, 0))); // short data is refused
}

TEST_F(EventPaneTest, TheDeviceBlockNamesAtMostSixteenChannels)
{
    Pane().Models().AddMonitorVehicle(Device(1), true, false);
    auto block = std::make_unique<_IDNAlarmExtInfo>();
    memset(block.get(), 0, sizeof(*block));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block.get());
    const int32_t count = 200;
    memcpy(bytes + 68, &count, 4);
    for (int i = 0; i < 16; ++i)
        SetText(bytes, 364 + static_cast<size_t>(i) * 32, "CH" + std::to_string(i + 1));
    Pane().Models().UpdateVehicleMarker(block.get(), 4, Device(1));
    ASSERT_EQ(16u, m_map.menus.size());
    EXPECT_EQ("CH16", m_map.menus.back());
}

TEST_F(EventPaneTest, ABurstOfRunningRecordsReachesTheRowsInOrderAndTheTipShowsTheNewest)
{
    const int runningFree = VehicleRunningPool().FreeCount();
    Pane().Models().AddMonitorVehicle(Device(1), false, false);
    Pane().Models().AddMonitorVehicle(Device(2), false, false);
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    // The subscription's thread hands records over as they come: a burst of
    // both vehicles, interleaved, each a second newer than the one before.
    auto post = [&](int id, int second, int speed) {
        _IDNVehicleRunning record = MakeStatus(Idno(id), PackTime(2026, 3, 4, 5, 6, second), 1);
        record.gps.speedOil = static_cast<uint32_t>(speed);
        record.gps.longitude = 114200000 + second;
        record.gps.latitude = 22600000;
        running->PostRunning(&record);
    };
    const int updates = m_map.updates;
    for (int second = 1; second <= 20; ++second) {
        post(1, second, 100 + second);
        post(2, second, 300 + second);
    }
    EXPECT_EQ(40u, Pane().Models().QueuedRunning());
    Pane().DrainRunning();
    EXPECT_EQ(0u, Pane().Models().QueuedRunning());
    EXPECT_EQ(updates + 40, m_map.updates); // every record reached the map
    CXListCtrl* list = Pane().MonitorList();
    const int speed = Pane().MonitorSpeedColumn(), lng = Pane().MonitorLongitudeColumn();
    for (int row = 0; row < 2; ++row) {
        const int id = Pane().Models().GetMonitorRowDeviceId(row);
        // The last record of each vehicle is the one shown: none overtook it.
        EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(id == 1 ? 120 : 320)), list->GetItemText(row, speed));
        EXPECT_EQ("114.200020", list->GetItemText(row, lng));
        EXPECT_EQ(20u, (Device(id)->GetStatus().gps.dateTime >> 26) & 63u);
    }
    // The marker's tooltip is not built per record; hovered, it shows the
    // vehicle's newest state, and again after the next record.
    EXPECT_TRUE(m_map.last.textA.empty());
    ASSERT_TRUE(m_map.last.buildTip);
    const std::string speed320 = theApp.FormatSpeedValue(320);
    EXPECT_NE(std::string::npos, m_map.last.TextA().find(speed320));
    EXPECT_NE(std::string::npos, Pane().MonitorMarkerTip(Device(2)).find(speed320));
    post(2, 21, 333);
    Pane().DrainRunning();
    EXPECT_NE(std::string::npos, Pane().MonitorMarkerTip(Device(2)).find(theApp.FormatSpeedValue(333)));
    EXPECT_EQ("", Pane().MonitorMarkerTip(Device(3))); // no row

    // Records still queued when the pane goes return to their pool once.
    post(1, 22, 1);
    post(2, 22, 2);
    DropPane();
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
}

// The stream's records reach every row's marker at once, but a row's cells
// are written only while it is in view: a row out of view keeps its cells
// until it is scrolled into view or the list is read, and then shows the
// last record of its burst.
TEST_F(EventPaneTest, RowsOutOfViewWriteTheirCellsWhenShownOrRead)
{
    theApp.SetVehiCount(100);
    for (int id = 1; id <= 60; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    Pane().SetCurrentPage(CDlgPaneEvent::kPageMonitor);
    Pane().show();
    auto* list = Pane().findChild<CXListCtrl*>(QStringLiteral("MonitorList")); // read without writing the cells
    ASSERT_NE(nullptr, list);
    list->scrollToTop();
    QCoreApplication::processEvents();
    const int lng = Pane().MonitorLongitudeColumn(), speed = Pane().MonitorSpeedColumn();
    auto rowOf = [&](int id) {
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (Pane().Models().GetMonitorRowDeviceId(row) == id)
                return row;
        return -1;
    };
    ASSERT_EQ(0, rowOf(1));
    ASSERT_FALSE(list->viewport()->rect().intersects(list->visualItemRect(list->topLevelItem(rowOf(50)))));
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    auto post = [&](int id, int second) {
        _IDNVehicleRunning record = MakeStatus(Idno(id), PackTime(2026, 3, 4, 5, 6, second), 1);
        record.gps.speedOil = static_cast<uint32_t>(100 + second);
        record.gps.longitude = 114200000 + second;
        record.gps.latitude = 22600000;
        running->PostRunning(&record);
    };
    const int updates = m_map.updates;
    for (int second = 1; second <= 5; ++second)
        for (int id : {1, 50, 55})
            post(id, second);
    Pane().DrainRunning();
    EXPECT_EQ(updates + 15, m_map.updates) << "every record moved its marker";
    EXPECT_EQ("114.200005", list->topLevelItem(rowOf(1))->text(lng)) << "a row in view shows its newest record";
    const QString unwritten = list->topLevelItem(rowOf(50))->text(lng);
    EXPECT_NE("114.200005", unwritten) << "a row out of view is not formatted for each record";

    // Scrolled into view, the row is painted with the last record of its burst.
    list->scrollToItem(list->topLevelItem(rowOf(50)));
    list->viewport()->grab();
    EXPECT_EQ("114.200005", list->topLevelItem(rowOf(50))->text(lng));
    EXPECT_EQ(QString::fromStdString(theApp.FormatSpeedValue(105)), list->topLevelItem(rowOf(50))->text(speed));

    // Out of view again, a newer record waits; reading the list writes it.
    list->scrollToTop();
    list->viewport()->grab();
    post(55, 9);
    Pane().DrainRunning();
    list->scrollToTop();
    ASSERT_FALSE(list->viewport()->rect().intersects(list->visualItemRect(list->topLevelItem(rowOf(55)))));
    EXPECT_NE("114.200009", list->topLevelItem(rowOf(55))->text(lng));
    EXPECT_EQ("114.200009", Pane().MonitorList()->GetItemText(rowOf(55), lng));
}

// The address column: the rows in view are asked first, top to bottom,
// whatever the cursor; a row at the position of one already answered (a few
// metres off) takes the kept address without an ask, in this list and in
// the alarm list; a vehicle that stays within a few metres of the position
// it was asked for is not asked again.
TEST_F(EventPaneTest, TheRowsInViewAreAskedFirstAndAPositionOnlyOnce)
{
    theUIConfig.UI_ParseAddress_VEHIListOpen = 1;
    theUIConfig.UI_ParseAddress_RealAlarmListOpen = 1;
    theUIConfig.UI_ParseAddress_Type = 2;
    std::mutex askedLock;
    std::vector<int> asked; // the positions asked, in 1e-6 degree of longitude
    CMgrParseAddress::GetInstance()->SetAddressMap([&](double lng, double) {
        const int at = static_cast<int>(std::lround(lng * 1e6));
        std::lock_guard<std::mutex> lock(askedLock);
        asked.push_back(at);
        return "Road " + std::to_string(at);
    });
    auto askedNow = [&] {
        std::lock_guard<std::mutex> lock(askedLock);
        return asked;
    };
    theApp.SetVehiCount(100);
    SettingsChanged();
    for (int id = 1; id <= 60; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    Pane().SetCurrentPage(CDlgPaneEvent::kPageMonitor);
    Pane().show();
    auto* list = Pane().findChild<CXListCtrl*>(QStringLiteral("MonitorList"));
    ASSERT_NE(nullptr, list);
    const int address = Pane().MonitorAddressColumn();
    ASSERT_GE(address, 0);
    // Every vehicle 100 m from the next; vehicle 43 stands 1 m from 42.
    auto lngOf = [](int id) { return 114200000 + id * 1000 - (id == 43 ? 990 : 0); };
    auto post = [&](int id, int lng) {
        _IDNVehicleRunning record = MakeStatus(Idno(id), PackTime(2026, 3, 4, 5, 6, 7), 1);
        record.gps.longitude = lng;
        record.gps.latitude = 22600000;
        CVehicleRunning::GetInstance()->PostRunning(&record);
    };
    for (int id = 1; id <= 60; ++id)
        post(id, lngOf(id));
    Pane().DrainRunning();
    ASSERT_EQ(39, Pane().Models().GetMonitorRowDeviceId(38));
    list->scrollToItem(list->topLevelItem(38), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QRect view = list->viewport()->rect();
    const int first = list->indexAt(view.topLeft()).row();
    const QModelIndex bottom = list->indexAt(QPoint(view.left(), view.bottom()));
    const int last = bottom.isValid() ? bottom.row() : list->GetItemCount() - 1;
    ASSERT_EQ(38, first);
    ASSERT_GE(last, 43) << "rows 42 and 43 are in view";
    ASSERT_LT(last, 59) << "some rows are out of view";

    auto viewFilled = [&] {
        for (int row = first; row <= last; ++row)
            if (list->GetItemText(row, address).isEmpty())
                return false;
        return true;
    };
    for (int tick = 0; tick < 100 && !viewFilled(); ++tick) {
        Pane().OnTimer(CDlgPaneEvent::kTimerAddress);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(viewFilled());
    std::vector<int> expected;
    for (int row = first; row <= last; ++row)
        if (Pane().Models().GetMonitorRowDeviceId(row) != 43)
            expected.push_back(lngOf(Pane().Models().GetMonitorRowDeviceId(row)));
    // The ticks that waited for the answers may have gone on to rows out of
    // view (on a loaded machine): those come after the rows in view.
    const std::vector<int> askedFirst = askedNow();
    ASSERT_GE(askedFirst.size(), expected.size());
    EXPECT_EQ(expected, std::vector<int>(askedFirst.begin(), askedFirst.begin() + expected.size()))
        << "the rows in view first, top to bottom, each position once";
    EXPECT_EQ("Road " + std::to_string(lngOf(42)), list->GetItemText(42, address).toStdString());
    EXPECT_EQ(list->GetItemText(41, address), list->GetItemText(42, address)) << "43 took 42's address";

    // The alarm list takes the kept address of the same place.
    _IDNAlarmInfo* alarm = NewAlarm(7, 3);
    alarm->gps.longitude = lngOf(42) + 20; // 2 m off
    alarm->gps.latitude = 22600000;
    ASSERT_TRUE(Pane().Models().AddAlarm(alarm));
    const int alarmAddress = Pane().AlarmAddressColumn();
    ASSERT_GE(alarmAddress, 0);
    ASSERT_TRUE(WaitFor([&] { return !Pane().AlarmList()->GetItemText(0, alarmAddress).isEmpty(); }));
    EXPECT_EQ(list->GetItemText(41, address), Pane().AlarmList()->GetItemText(0, alarmAddress));
    const std::vector<int> afterAlarm = askedNow();
    EXPECT_EQ(std::count(afterAlarm.begin(), afterAlarm.end(), lngOf(42) + 20), 0) << "no ask for the alarm";
    EXPECT_EQ(std::count(afterAlarm.begin(), afterAlarm.end(), lngOf(42)), 1);

    // Vehicle 40 moves 3 m: not asked again; 60 m more: asked.
    post(40, lngOf(40) + 30);
    Pane().DrainRunning();
    for (int tick = 0; tick < 5; ++tick)
        Pane().OnTimer(CDlgPaneEvent::kTimerAddress);
    QCoreApplication::processEvents();
    // The asks those ticks started are all made before the next move.
    int quietTurns = 0;
    for (size_t seen = askedNow().size(); quietTurns < 3;) {
        WaitFor([] { return false; }, 100);
        quietTurns = askedNow().size() == seen ? quietTurns + 1 : 0;
        seen = askedNow().size();
    }
    const std::vector<int> afterSmallMove = askedNow();
    EXPECT_EQ(std::count(afterSmallMove.begin(), afterSmallMove.end(), lngOf(40) + 30), 0);
    const size_t before = afterSmallMove.size();
    post(40, lngOf(40) + 630);
    Pane().DrainRunning();
    Pane().OnTimer(CDlgPaneEvent::kTimerAddress);
    QCoreApplication::processEvents();
    const std::vector<int> afterMove = askedNow();
    ASSERT_GT(afterMove.size(), before);
    EXPECT_EQ(lngOf(40) + 630, afterMove[before]) << "the row in view that moved is asked first";
    DropPane();
    CMgrParseAddress::GetInstance()->SetAddressMap(nullptr);
}

TEST_F(EventPaneTest, PoolsGetEveryRecordBack)
{
    const int runningFree = VehicleRunningPool().FreeCount(), runningTotal = VehicleRunningPool().TotalCount();
    const int linesFree = EventInfoPool().FreeCount(), linesTotal = EventInfoPool().TotalCount();
    for (int id = 1; id <= 3; ++id)
        Pane().Models().AddMonitorVehicle(Device(id), false, false);
    for (int i = 0; i < 50; ++i)
        Running(1 + i % 6, 1, i); // devices 4-6 have no row
    for (int i = 0; i < 130; ++i) {
        _tagEventInfo* line = EventInfoPool().GetObj();
        line->text = "line " + std::to_string(i);
        Pane().AddSystemEvent(line);
    }
    DropPane();
    EXPECT_EQ(runningTotal, VehicleRunningPool().TotalCount());
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
    EXPECT_EQ(linesTotal, EventInfoPool().TotalCount());
    EXPECT_EQ(linesFree, EventInfoPool().FreeCount());
}

// ---- System events and messages ---------------------------------------------------

TEST_F(EventPaneTest, The121stLineStartsANewList)
{
    const int free = EventInfoPool().FreeCount();
    for (int i = 0; i < 121; ++i) {
        _tagEventInfo* line = EventInfoPool().GetObj();
        line->time = SYSTEMTIME{2026, 3, 0, 4, 5, 6, 7, 0};
        line->text = "line " + std::to_string(i);
        line->warning = i % 2 == 0 ? 1 : 0;
        Pane().AddSystemEvent(line);
        if (i == 119) {
            EXPECT_EQ(120, Pane().EventList()->GetItemCount());
        }
    }
    CXListCtrl* list = Pane().EventList();
    ASSERT_EQ(1, list->GetItemCount());
    EXPECT_EQ("2026-03-04 05:06:07", list->GetItemText(0, 0));
    EXPECT_EQ("line 120", list->GetItemText(0, 1));
    EXPECT_EQ(list->GetRowTextColor(0), 0x0000FFu); // a warning line
    EXPECT_EQ(free - 1, EventInfoPool().FreeCount());
    Pane().OnCommand(CDlgPaneEvent::kCmdClearEvents);
    EXPECT_EQ(free, EventInfoPool().FreeCount());
}

TEST_F(EventPaneTest, MessagesRepeatAndTrim)
{
    theUIConfig.UI_JiaXiao_Open = 1;
    theUIConfig.UI_JiaXiao_BListInfoCount = 10;
    auto message = [](int device, uint16_t sub, int p1, int p2) {
        std::unique_ptr<_IDNAlarmInfo> record(NewAlarm(device, 112));
        record->subValue = sub;
        rec::Put<int32_t>(record.get(), 140, p1);
        rec::Put<int32_t>(record.get(), 144, p2);
        rec::Put<int32_t>(record.get(), 148, 33);
        rec::Put<int32_t>(record.get(), 152, -4);
        rec::Put<int32_t>(record.get(), 164, 2);
        SetText(record.get(), 172, "Student A");
        SetText(record.get(), 204, "Coach B");
        return record;
    };
    CXListCtrl* list = Pane().MessageList();
    ASSERT_EQ(4, Pane().Tabs()->count());
    Pane().AddMessageRow(message(1, 1, 7, 8).get());
    Pane().AddMessageRow(message(1, 1, 7, 8).get()); // a repeat
    EXPECT_EQ(1, list->GetItemCount());
    EXPECT_EQ(QStringList({"Bus 1", "2026-03-04 05:06:07", "Student A", "Coach B", "33", "-4", "T80250", "T80254"}),
              QStringList({list->GetItemText(0, 0), list->GetItemText(0, 1), list->GetItemText(0, 2),
                           list->GetItemText(0, 3), list->GetItemText(0, 4), list->GetItemText(0, 5),
                           list->GetItemText(0, 6), list->GetItemText(0, 7)}));
    // Sub value 2 only updates the stored block: the same sub-1 record is
    // then no repeat.
    Pane().AddMessageRow(message(1, 2, 7, 8).get());
    EXPECT_EQ(1, list->GetItemCount());
    EXPECT_EQ(204u, Device(1)->GetLastMessageBlock().size());
    Pane().AddMessageRow(message(1, 1, 7, 8).get());
    EXPECT_EQ(2, list->GetItemCount());
    for (int i = 0; list->GetItemCount() < 10; ++i)
        Pane().AddMessageRow(message(2, 1, 100 + i, 0).get());
    Pane().AddMessageRow(message(3, 1, 1, 1).get());
    EXPECT_EQ(6, list->GetItemCount()); // 10 trimmed to 5, then the new row
    EXPECT_EQ("Bus 3", list->GetItemText(0, 0));
    // Another device's or an unknown device's record changes nothing here.
    Pane().AddMessageRow(message(9999, 1, 1, 1).get());
    EXPECT_EQ(6, list->GetItemCount());
}

// The operator sorted the messages oldest first: the trim still keeps the
// newest half.
TEST_F(EventPaneTest, MessagesTrimTheOldestWhateverTheListsOrder)
{
    theUIConfig.UI_JiaXiao_Open = 1;
    theUIConfig.UI_JiaXiao_BListInfoCount = 10;
    auto add = [this](int n) {
        std::unique_ptr<_IDNAlarmInfo> record(NewAlarm(1 + n % 3, 112));
        record->subValue = 1;
        rec::Put<int32_t>(record.get(), 140, n);
        rec::Put<int32_t>(record.get(), 148, n); // shown in the fifth column
        Pane().AddMessageRow(record.get());
    };
    CXListCtrl* list = Pane().MessageList();
    for (int n = 1; n <= 10; ++n)
        add(n);
    ASSERT_EQ(10, list->GetItemCount());
    ClickTitle(CDlgPaneEvent::kPageMessages, list, "T80242");
    ASSERT_EQ("1", list->GetItemText(0, 4));
    add(11);
    QStringList left;
    for (int row = 0; row < list->GetItemCount(); ++row)
        left << list->GetItemText(row, 4);
    EXPECT_EQ(QStringList({"11", "6", "7", "8", "9", "10"}), left);
}

// ---- Pictures of every page in both languages ---------------------------------------

TEST_F(EventPaneTest, PicturesOfEveryPage)
{
    const QString folder = QStringLiteral(ZUQ_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(GetProgramFolder() + "Language/" + language);
        theUIConfig.UI_JiaXiao_Open = 1;
        DropPane();
        Pane().show();
        for (int id = 1; id <= 3; ++id)
            Pane().Models().AddMonitorVehicle(Device(id), true, false);
        Running(1, 1 | (1u << 7), 450);
        Running(2, 1 | (1u << 7), 300);
        Pane().Models().AddAlarm(NewAlarm(1, 2));
        Pane().Models().AddAlarm(NewAlarm(2, 17));
        _tagEventInfo* line = EventInfoPool().GetObj();
        GetLocalTime(&line->time);
        line->text = "Bus 1: the live stream failed";
        line->warning = 1;
        Pane().AddSystemEvent(line);
        std::unique_ptr<_IDNAlarmInfo> message(NewAlarm(2, 112));
        message->subValue = 1;
        SetText(message.get(), 172, "Student A");
        Pane().AddMessageRow(message.get());
        for (int page = 0; page < Pane().Tabs()->count(); ++page) {
            Pane().SetCurrentPage(page);
            QImage picture = Pane().grab().toImage();
            EXPECT_FALSE(picture.isNull());
            picture.save(folder + QStringLiteral("/event_pane_%1_%2.png").arg(language).arg(page));
        }
        EXPECT_FALSE(Pane().Tabs()->tabText(0).startsWith("T"));
    }
}

} // namespace
