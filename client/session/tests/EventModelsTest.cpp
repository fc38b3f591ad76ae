// The login's alarm and monitoring lists together, without a window: what
// the roads and the windows' commands ask of them (a shielded alarm stays
// its caller's, a device the model does not hold joins no list, an
// acknowledgement's reply), the bracket a view gets around each change of
// the alarm rows, the device's alarms reaching the monitoring list's map,
// and the windows forgotten before they go; a change of the settings
// reaching the session's lists at once.
#include "client/core/CUIConfig.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/tests/TestRecords.h"
#include "client/session/CEventModels.h"
#include "client/session/CLoginSession.h"
#include "client/session/SessionSettings.h"
#include "testsupport/FakeBrevant.h"

#include <gtest/gtest.h>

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
};

class EventModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theUIConfig = CUIConfig();
        FakeBrevant::Get().Reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        for (int id = 1; id <= 3; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), ModelsIdno(id), 1, 1, 4));
        m_models = std::make_unique<CEventModels>(CClientModel::Process(), ReadSessionSettings());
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
    CSessionSettings settings = ReadSessionSettings();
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
    CSessionSettings settings = ReadSessionSettings();
    settings.mapVehiclesMax = 3;
    settings.alarmRowsMax = 0;
    settings.alarmFlash = false;
    CLoginSession session(CClientModel::Process(), settings);
    CEventModels& models = session.EventModels();
    FlashMap map;
    models.Monitors().SetMap(&map);
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(1, models.AddMonitorVehicleById(id));
    ASSERT_EQ(3, models.CountVehiclesOnMap());
    EXPECT_EQ(0, models.FitMapToLimit());

    settings.mapVehiclesMax = 1;
    settings.alarmRowsMax = 1;
    settings.alarmFlash = true;
    session.SetSettings(settings);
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
}

} // namespace
