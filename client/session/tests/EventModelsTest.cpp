// The login's alarm and monitoring lists together, without a window: what
// the roads and the windows' commands ask of them (a shielded alarm stays
// its caller's, a device the model does not hold joins no list, an
// acknowledgement's reply), the bracket a view gets around each change of
// the alarm rows, the device's alarms reaching the monitoring list's map,
// and the windows forgotten before they go; a change of the settings
// reaching the session's lists and the address manager's source at once; the running subscription's records
// reaching the monitoring list in their order, by the models' own wake or
// on their view's frames, and back in their pool when they leave.
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/tests/TestRecords.h"
#include "client/session/CEventModels.h"
#include "client/session/CLoginSession.h"
#include "client/session/SessionSettings.h"
#include "testsupport/FakeBrevant.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ModelsIdno(int id)
{
    return "ID" + std::to_string(id);
}

_IDNAlarmInfo* NewModelsAlarm(int deviceId, uint16_t type)
{
    auto* record = new _IDNAlarmInfo{};
    SetText(record->idNo, 0, ModelsIdno(deviceId));
    record->alarmType = type;
    record->alarmTime = PackTime(2026, 3, 4, 5, 6, 7);
    return record;
}

// A view that writes down each call of the alarm list, in order.
class BracketView : public IAlarmListView {
public:
    std::vector<std::string> calls;
    void AlarmRowInserted(int, int number, int deviceId, const AlarmRowTexts&) override
    {
        calls.push_back("inserted " + std::to_string(number) + " " + std::to_string(deviceId));
    }
    void AlarmRowRemoved(int index) override { calls.push_back("removed " + std::to_string(index)); }
    void AlarmRowConfirmed(int index) override { calls.push_back("confirmed " + std::to_string(index)); }
    void AlarmRowAddress(int, const std::string&) override {}
    void AlarmAckFailed(int errorCode) override { calls.push_back("failed " + std::to_string(errorCode)); }
    void AlarmPendingChanged() override { calls.push_back("pending"); }
    void AlarmRowsChanging(const _IDNAlarmInfo* adding) override
    {
        calls.push_back(adding ? "changing " + std::to_string(adding->alarmType) : std::string("changing"));
    }
    void AlarmRowsChanged(bool cleared) override { calls.push_back(cleared ? "changed cleared" : "changed"); }
};

// A map whose markers are the device ids; it records the alarm flashes.
class FlashMap : public IMonitorMap {
public:
    std::vector<std::unique_ptr<int>> markers;
    std::vector<std::pair<int, int>> alarms; // (device id, alarm)
    int deleted = 0;
    int GetMapKind() override { return 0; }
    bool IsMapReady() override { return true; }
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int) override
    {
        if (existing)
            return existing;
        markers.push_back(std::make_unique<int>(device->GetId()));
        return reinterpret_cast<_tagVehicleMarker*>(markers.back().get());
    }
    void DeleteVehicleMarker(_tagVehicleMarker*) override { ++deleted; }
    void UpdateVehicleMarker(_tagVehicleMarker*, const VehicleMarkerTexts&) override {}
    void SelectVehicleMarker(_tagVehicleMarker*, int) override {}
    void SetVehicleAlarm(_tagVehicleMarker* marker, int alarm) override
    {
        alarms.emplace_back(*reinterpret_cast<int*>(marker), alarm);
    }
    void CenterOnGpsPosition(const std::string&, const std::string&) override {}
    void SetMarkerMenu(_tagVehicleMarker*, const std::string&, const std::vector<std::string>&) override {}
    void ClearAlarmMarking() override {}
};

// A monitoring view that only says whether it takes the running records on
// its frames, and counts the bursts the models took for it.
class FramesView : public IMonitorListView {
public:
    bool frames = false;
    int taken = 0;
    void MonitorRowInserted(int, const MonitorRow&) override {}
    void MonitorRowRemoved(int) override {}
    void MonitorRowChecked(int, bool) override {}
    void MonitorCellsChanged(int, const MonitorRow&, unsigned) override {}
    void MonitorRowMapTip(int, const std::string&) override {}
    void MapNoticeChanged(const std::string&) override {}
    bool CanAskNow() override { return true; }
    Answer AskToReplaceOnMap(QObject*, std::function<void(bool)>) override { return Answer::Yes; }
    void SubscriptionFull() override {}
    int CurrentMonitorRow() override { return -1; }
    void SetCurrentMonitorRow(int) override {}
    bool TakesRunningOnFrames() override { return frames; }
    void MonitorRunningTaken() override { ++taken; }
};

// The seconds of every running record a vehicle's follower heard, by device.
class SecondsFollower : public IVehicleFollower {
public:
    std::map<int, std::vector<int>> seconds;
    void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) override
    {
        seconds[device->GetId()].push_back(static_cast<int>((record.gps.dateTime >> 26) & 63u));
    }
};

class EventModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBrevant::Get().Reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        for (int id = 1; id <= 3; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), ModelsIdno(id), 1, 1, 4));
        m_models = std::make_unique<CEventModels>(CClientModel::Process(), CSessionSettings());
        m_models->SetAlarmView(&m_view);
    }
    void TearDown() override
    {
        m_models.reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        CVMgrDevice::ReleaseInstance();
    }
    static CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }

    BracketView m_view;
    std::unique_ptr<CEventModels> m_models;
};

// What the roads offer: a shielded type and a null record stay the
// caller's and the view hears nothing; a kept alarm comes bracketed, the
// new record named before it goes in.
TEST_F(EventModelsTest, AnAlarmIsKeptUnlessShieldedAndItsRowComesBracketed)
{
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({2});
    std::unique_ptr<_IDNAlarmInfo> shielded(NewModelsAlarm(1, 2));
    EXPECT_FALSE(m_models->AddAlarm(shielded.get()));
    EXPECT_FALSE(m_models->AddAlarm(nullptr));
    EXPECT_TRUE(m_view.calls.empty());
    EXPECT_FALSE(m_models->HasPendingAlarms());
    EXPECT_EQ(nullptr, m_models->GetFirstAlarm());

    _IDNAlarmInfo* kept = NewModelsAlarm(2, 6);
    ASSERT_TRUE(m_models->AddAlarm(kept));
    EXPECT_EQ((std::vector<std::string>{"changing 6", "inserted 1 2", "changed"}), m_view.calls);
    EXPECT_TRUE(m_models->HasPendingAlarms());
    EXPECT_EQ(kept, m_models->GetFirstAlarm());
    EXPECT_NE(0, m_models->PendingAlarmKey(kept));
}

// An acknowledgement goes through the list: sent once while its reply is
// due; a refused reply keeps the alarm pending (and tells the view), a
// reply without error confirms it; each reply comes bracketed; a clear
// says every row went.
TEST_F(EventModelsTest, AnAcknowledgementsReplyConfirmsOnlyWithoutError)
{
    int sent = 0;
    m_models->SetAckSender([&sent](const _IDNAlarmInfo*) {
        ++sent;
        return 0;
    });
    _IDNAlarmInfo* record = NewModelsAlarm(1, 6);
    ASSERT_TRUE(m_models->AddAlarm(record));
    const int key = m_models->PendingAlarmKey(record);
    EXPECT_EQ(0, m_models->SendAlarmAck(record));
    EXPECT_EQ(0, m_models->SendAlarmAck(record)); // on its way: not sent again
    EXPECT_EQ(1, sent);
    EXPECT_EQ(-1, m_models->SendAlarmAck(nullptr));

    m_view.calls.clear();
    m_models->OnAlarmAckReply(record, 7);
    EXPECT_EQ((std::vector<std::string>{"changing", "failed 7", "pending", "changed"}), m_view.calls);
    EXPECT_EQ(key, m_models->PendingAlarmKey(record));
    EXPECT_TRUE(m_models->HasPendingAlarms());

    EXPECT_EQ(0, m_models->SendAlarmAck(record)); // sent again after the refusal
    EXPECT_EQ(2, sent);
    m_view.calls.clear();
    m_models->OnAlarmAckReply(record, 0);
    EXPECT_EQ((std::vector<std::string>{"changing", "confirmed 0", "pending", "changed"}), m_view.calls);
    EXPECT_EQ(0, m_models->PendingAlarmKey(record));
    EXPECT_FALSE(m_models->HasPendingAlarms());

    // The server's removal is a reply without error; a record the list
    // never held changes nothing.
    _IDNAlarmInfo* second = NewModelsAlarm(2, 6);
    ASSERT_TRUE(m_models->AddAlarm(second));
    m_models->RemoveAlarm(second);
    EXPECT_FALSE(m_models->HasPendingAlarms());
    _IDNAlarmInfo stranger{};
    m_models->RemoveAlarm(&stranger);

    m_view.calls.clear();
    m_models->ClearAlarmList();
    ASSERT_FALSE(m_view.calls.empty());
    EXPECT_EQ("changing", m_view.calls.front());
    EXPECT_EQ("changed cleared", m_view.calls.back());
    EXPECT_EQ(0, m_models->Alarms().Count());
}

// The monitoring list as the roads and menus reach it: a device the model
// does not hold joins nothing; a vehicle's pending alarms flash its marker
// until the last is confirmed; before the windows go, every row gives its
// marker back and the map is forgotten.
TEST_F(EventModelsTest, TheDevicesAlarmsReachTheMapAndTheWindowsAreReleased)
{
    CSessionSettings settings;
    settings.alarmFlash = true;
    m_models->SetSettings(settings);
    FlashMap map;
    m_models->Monitors().SetMap(&map);
    EXPECT_EQ(0, m_models->AddMonitorVehicleById(99));
    EXPECT_EQ(0, m_models->AddMonitorVehicleById(0));
    EXPECT_EQ(1, m_models->AddMonitorVehicleById(1));
    EXPECT_EQ(1, m_models->AddMonitorVehicle(nullptr, true, false)); // nothing to add
    ASSERT_EQ(1, m_models->GetMonitorRowCount());
    EXPECT_EQ(1, m_models->GetMonitorRowDeviceId(0));
    EXPECT_TRUE(m_models->IsMonitorChecked(1));
    EXPECT_EQ(1, m_models->CountVehiclesOnMap());

    _IDNAlarmInfo* record = NewModelsAlarm(1, 6);
    ASSERT_TRUE(m_models->AddAlarm(record));
    m_models->RefreshMonitorVehicle(Device(1), 1);
    map.alarms.clear();
    m_models->OnAlarmAckReply(record, 0); // the last pending alarm of the vehicle
    ASSERT_FALSE(map.alarms.empty());
    EXPECT_EQ((std::pair<int, int>(1, 0)), map.alarms.back());

    m_models->ReleaseWindows();
    EXPECT_EQ(0, m_models->GetMonitorRowCount());
    EXPECT_EQ(1, map.deleted);
    EXPECT_EQ(nullptr, m_models->Monitors().Map());
}

// The operator changes the settings: the session hands them to its lists at
// once. A lowered map limit takes the vehicles shown longest off when the
// map is fitted to it (as the settings sheet does right after); a lowered
// row limit and the markers' alarm flash reach the alarm rows and markers
// that come next.
TEST_F(EventModelsTest, ASettingsChangeReachesTheSessionsListsAtOnce)
{
    CSessionSettings settings;
    settings.mapVehiclesMax = 3;
    settings.alarmRowsMax = 0;
    settings.alarmFlash = false;
    settings.addressSource = 3;
    settings.gpsFix = 0;
    CLoginSession session(CClientModel::Process(), settings);
    CEventModels& models = session.EventModels();
    CMgrParseAddress& addresses = CClientModel::Process().addresses;
    EXPECT_EQ(3, addresses.GetSource().type);
    EXPECT_EQ(0, addresses.GetSource().gpsFix);
    FlashMap map;
    models.Monitors().SetMap(&map);
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(1, models.AddMonitorVehicleById(id));
    ASSERT_EQ(3, models.CountVehiclesOnMap());
    EXPECT_EQ(0, models.FitMapToLimit());

    settings.mapVehiclesMax = 1;
    settings.alarmRowsMax = 1;
    settings.alarmFlash = true;
    settings.addressSource = 2;
    settings.gpsFix = 1;
    session.SetSettings(settings);
    EXPECT_EQ(2, addresses.GetSource().type) << "the address manager asks the new source";
    EXPECT_EQ(1, addresses.GetSource().gpsFix);
    EXPECT_EQ(2, models.FitMapToLimit());
    EXPECT_EQ(1, models.CountVehiclesOnMap());
    EXPECT_EQ(2, map.deleted);
    EXPECT_FALSE(models.Monitors().MapNotice().empty()) << "the notice says how many left";

    const int onMap = [&] {
        for (int id = 1; id <= 3; ++id)
            if (models.IsMonitorChecked(id))
                return id;
        return 0;
    }();
    ASSERT_NE(0, onMap);
    ASSERT_TRUE(models.AddAlarm(NewModelsAlarm(onMap, 6)));
    ASSERT_TRUE(models.AddAlarm(NewModelsAlarm(onMap, 6)));
    EXPECT_EQ(1, models.Alarms().Count()) << "the lowered row limit";
    map.alarms.clear();
    models.OnAlarmAckReply(models.GetFirstAlarm(), 0); // the vehicle's last pending alarm
    EXPECT_EQ((std::vector<std::pair<int, int>>{{onMap, 0}}), map.alarms) << "the marker's flash ends";
    models.ReleaseWindows();
    addresses.SetSource({});
}

} // namespace

// The running subscription's records, as its thread hands them over, come
// to the monitoring list only between the models' StartRunning and
// StopRunning (the session's start and end), whatever window there is.
// Without a view that has frames, the models take a burst on their own
// wake and tell the view once; a view with frames asks for the records on
// its frame. Each vehicle's records arrive in their order; every record
// goes back to its pool once, including those still queued when the
// models go.
TEST_F(EventModelsTest, TheSubscriptionsRecordsReachTheMonitoringListInOrderWithoutAWindow)
{
    const int runningFree = VehicleRunningPool().FreeCount();
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    SecondsFollower follower;
    m_models->Monitors().AddFollower(&follower);
    ASSERT_EQ(1, m_models->AddMonitorVehicle(Device(1), false, false));
    ASSERT_EQ(1, m_models->AddMonitorVehicle(Device(2), false, false));
    auto post = [&](int id, int second) {
        _IDNVehicleRunning record = MakeStatus(ModelsIdno(id), PackTime(2026, 3, 4, 5, 6, second), 1);
        record.gps.longitude = 114200000 + second;
        record.gps.latitude = 22600000;
        running->PostRunning(&record);
    };
    auto pump = [] { QCoreApplication::processEvents(); };

    // Before the start, nothing is taken from the pool nor queued.
    post(1, 1);
    pump();
    EXPECT_EQ(0u, m_models->QueuedRunning());
    EXPECT_TRUE(follower.seconds.empty());
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());

    // No view: the models take the burst when it wakes them, in order.
    m_models->StartRunning();
    m_models->StartRunning(); // once is enough
    for (int second = 1; second <= 20; ++second) {
        post(1, second);
        post(2, second);
    }
    EXPECT_EQ(40u, m_models->QueuedRunning());
    pump();
    EXPECT_EQ(0u, m_models->QueuedRunning());
    std::vector<int> inOrder;
    for (int second = 1; second <= 20; ++second)
        inOrder.push_back(second);
    EXPECT_EQ(inOrder, follower.seconds[1]);
    EXPECT_EQ(inOrder, follower.seconds[2]);
    EXPECT_EQ(20u, (Device(2)->GetStatus().gps.dateTime >> 26) & 63u);

    // A view without frames hears of each burst the models took.
    FramesView view;
    m_models->SetMonitorView(&view);
    post(1, 21);
    post(2, 21);
    pump();
    EXPECT_EQ(1, view.taken);
    EXPECT_EQ(0u, m_models->QueuedRunning());

    // A view with frames: the records wait for its frame.
    view.frames = true;
    post(1, 22);
    pump();
    EXPECT_EQ(1u, m_models->QueuedRunning());
    EXPECT_EQ(21, follower.seconds[1].back());
    EXPECT_TRUE(m_models->DrainRunning());
    EXPECT_EQ(0u, m_models->QueuedRunning());
    EXPECT_EQ(22, follower.seconds[1].back());
    EXPECT_EQ(1, view.taken) << "the view wrote its rows on its own frame";

    // Records still queued when the models go return to their pool once.
    post(1, 23);
    post(2, 23);
    pump();
    EXPECT_EQ(2u, m_models->QueuedRunning());
    m_models->SetMonitorView(nullptr);
    m_models->ReleaseWindows();
    m_models.reset();
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
    // The subscription posts nowhere now.
    post(1, 24);
    pump();
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
    EXPECT_EQ(22, follower.seconds[1].back()) << "the records still queued never reached the list";
}

// The end: after StopRunning no record is queued or taken from the pool,
// and the models' destruction after it changes nothing more.
TEST_F(EventModelsTest, AfterTheEndNoRunningRecordComes)
{
    const int runningFree = VehicleRunningPool().FreeCount();
    SecondsFollower follower;
    m_models->Monitors().AddFollower(&follower);
    ASSERT_EQ(1, m_models->AddMonitorVehicle(Device(3), false, false));
    m_models->StartRunning();
    _IDNVehicleRunning record = MakeStatus(ModelsIdno(3), PackTime(2026, 3, 4, 5, 6, 7), 1);
    CVehicleRunning::GetInstance()->PostRunning(&record);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<int>{7}, follower.seconds[3]);
    m_models->StopRunning();
    m_models->StopRunning(); // once is enough
    CVehicleRunning::GetInstance()->PostRunning(&record);
    QCoreApplication::processEvents();
    EXPECT_EQ(0u, m_models->QueuedRunning());
    EXPECT_EQ(1u, follower.seconds[3].size());
    m_models->ReleaseWindows();
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
}
