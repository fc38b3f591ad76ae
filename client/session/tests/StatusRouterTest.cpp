// The status road without a window: the poll's batches and the service
// records applied to the device model, and each online change handled once
// whichever road (the poll or a pushed record) reports it first.
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/IMonitorListModel.h"
#include "client/session/CStatusRouter.h"
#include "testsupport/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The fakes have names of their own: the test program is built as one unit.
namespace {
namespace status {

// Every call of the panes and the views, in order, as one line each.
using Calls = std::vector<std::string>;

std::string Id(CVDvsDevice* device)
{
    return std::to_string(device->GetId());
}

// The alarm and monitoring lists the road feeds.
class FakeEventPane : public IAlarmListModel, public IMonitorListModel {
public:
    explicit FakeEventPane(Calls& calls) : m_calls(calls) {}
    std::vector<std::unique_ptr<_IDNAlarmInfo>> kept;
    std::vector<std::string> running; // identity numbers of the running records
    // The next refuseNext records are refused (a shielded type), each
    // address noted; the caller frees or keeps them.
    int refuseNext = 0;
    std::vector<const _IDNAlarmInfo*> refused;
    bool AddAlarm(_IDNAlarmInfo* record) override
    {
        m_calls.push_back("AddAlarm " + std::to_string(record->alarmType) + " " + record->idNo);
        if (refuseNext > 0) {
            --refuseNext;
            refused.push_back(record);
            return false;
        }
        kept.emplace_back(record);
        return true;
    }
    void RemoveAlarm(const void*) override {}
    bool HasPendingAlarms() override { return false; }
    void UpdateVehicleMarker(const _IDNAlarmExtInfo*, int, CVDvsDevice*) override {}
    void OnVehicleRunning(_IDNVehicleRunning* record) override
    {
        running.emplace_back(record->idNo);
        PutVehicleRunningObj(record);
    }
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool) override
    {
        m_calls.push_back("AddMonitorVehicle " + Id(device) + (ask ? " asking" : ""));
        return 1;
    }
    int AddMonitorVehicleById(int) override { return 1; }
    void AddOnlineToMonitor() override {}
    void SelectMonitorVehicle(int, bool) override {}
    void RefreshMonitorVehicle(CVDvsDevice* device, int value) override
    {
        m_calls.push_back("RefreshMonitorVehicle " + Id(device) + " " + std::to_string(value));
    }
    void DropMonitorVehicle(CVDvsDevice* device, bool) override
    {
        m_calls.push_back("DropMonitorVehicle " + Id(device));
    }
    int GetMonitorRowCount() override { return 0; }
    int GetMonitorRowDeviceId(int) override { return 0; }
    void RemoveMonitorRow(int) override {}
    void AddGroupToMonitor(int, bool) override {}
    void AddAllToMonitor(bool) override {}
    void RemoveGroupFromMonitor(int, bool) override {}
    void RemoveAllFromMonitor(bool) override {}

private:
    Calls& m_calls;
};

class FakeAlarmPane : public IAlarmPane {
public:
    explicit FakeAlarmPane(Calls& calls) : m_calls(calls) {}
    void OnAlarmRecord(int type, CVDvsDevice* device) override
    {
        m_calls.push_back("AlarmPane " + std::to_string(type) + " " + Id(device));
    }
    void AddDeviceNode(CVDvsDevice* device, bool add) override
    {
        m_calls.push_back("AlarmNode " + Id(device) + (add ? " add" : ""));
    }

private:
    Calls& m_calls;
};

// A view of the devices: what it heard, and the device's online state when
// it heard an online change (the model is written before a view hears).
class FakeView : public IDeviceStatusObserver {
public:
    explicit FakeView(Calls& calls) : m_calls(calls) {}
    int begins = 0;
    int ends = 0;
    int pauses = 0;
    int resumes = 0;
    void OnStatusBatchBegin() override { ++begins; }
    void OnStatusBatchEnd() override { ++ends; }
    void OnStatusBatchPause() override { ++pauses; }
    void OnStatusBatchResume() override { ++resumes; }
    void OnDeviceStatus(CVDvsDevice* device, const _IDNGpsStatus&) override
    {
        m_calls.push_back("Status " + Id(device));
    }
    void OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus*) override
    {
        m_calls.push_back("View " + Id(device) + (online ? " online" : " offline") +
                          (device->GetOnline() == (online ? 1 : 0) ? "" : " (model not written)"));
    }
    void OnDeviceState(CVDvsDevice* device) override { m_calls.push_back("State " + Id(device)); }
    void OnDeviceText(CVDvsDevice* device) override { m_calls.push_back("Text " + Id(device)); }

private:
    Calls& m_calls;
};

class StatusRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        for (int i = 1; i <= 3; ++i) {
            _tagDeviceInfo info{};
            info.deviceId = 1000 + i;
            std::snprintf(info.name, sizeof(info.name), "Bus %d", i);
            std::snprintf(info.idNo, sizeof(info.idNo), "1000%d", i);
            info.channelCount = 4;
            info.groupId = -1;
            info.online = i != 3; // 10003 starts offline
            model->AddDevice(info);
        }
        CSessionSettings settings;
        settings.onlineJoinsMonitoring = true;
        m_router.SetSettings(settings);
        m_router.AddObserver(&m_view);
        m_router.AddObserver(&m_view); // told once all the same
    }
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }

    CVDvsDevice* Device(int id) const { return CVMgrDevice::GetInstance()->FindDevice(id); }
    // A record newer than any before it (minute by minute).
    _IDNVehicleRunning Record(const char* idno)
    {
        _IDNVehicleRunning record{};
        std::strncpy(record.idNo, idno, sizeof(record.idNo) - 1);
        ++m_minute;
        record.gps.dateTime = 24 | (6u << 6) | (3u << 10) | ((m_minute / 60 % 24) << 15) | ((m_minute % 60) << 20);
        record.gps.status1 = 1;
        return record;
    }
    _tagStatusBatch Batch(const std::vector<std::pair<const char*, int>>& rows)
    {
        _tagStatusBatch batch;
        for (const auto& [idno, online] : rows) {
            batch.records.push_back(Record(idno));
            batch.flags.push_back(static_cast<uint8_t>(online));
        }
        return batch;
    }
    static std::unique_ptr<_IDNAlarmInfo> Pushed(const char* idno, uint16_t type, uint32_t time)
    {
        auto record = std::make_unique<_IDNAlarmInfo>();
        std::memset(record.get(), 0, sizeof(_IDNAlarmInfo));
        std::strncpy(record->idNo, idno, sizeof(record->idNo) - 1);
        record->alarmType = type;
        record->alarmTime = time;
        return record;
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : m_calls)
            n += c == call;
        return n;
    }

    uint32_t m_minute = 0;
    Calls m_calls;
    FakeEventPane m_events{m_calls};
    FakeAlarmPane m_alarmPane{m_calls};
    FakeView m_view{m_calls};
    CStatusRouter m_router{CClientModel::Process(), m_events, m_events, m_alarmPane};
};

TEST_F(StatusRouterTest, ABatchIsAppliedToTheModelAndToldOnce)
{
    // 10001 stays online, 10002 goes offline, 10003 comes online; 99999 is
    // no device of the model; a record as old as the stored one is not stored.
    _tagStatusBatch batch = Batch({{"10001", 1}, {"10002", 0}, {"99999", 1}, {"10003", 1}});
    const uint32_t time1 = batch.records[0].gps.dateTime;
    m_router.OnStatusBatch(batch);

    EXPECT_EQ(1, m_view.begins);
    EXPECT_EQ(1, m_view.ends);
    EXPECT_EQ(time1, Device(1001)->GetStatus().gps.dateTime);
    EXPECT_EQ(1, Device(1001)->GetOnline());
    EXPECT_EQ(0, Device(1002)->GetOnline());
    EXPECT_EQ(1, Device(1003)->GetOnline());
    EXPECT_EQ((std::vector<std::string>{"10001", "10002", "10003"}), m_events.running);
    EXPECT_EQ((Calls{"Status 1001",
                     // 10002 goes offline
                     "AlarmPane 67 1002", "AddAlarm 67 10002", "RefreshMonitorVehicle 1002 0", "View 1002 offline",
                     "DropMonitorVehicle 1002",
                     // 10003 comes online and joins the monitoring list, unasked
                     "AlarmNode 1003", "AddAlarm 17 10003", "RefreshMonitorVehicle 1003 0", "View 1003 online",
                     "AddMonitorVehicle 1003"}),
              m_calls);
    // The rows of one batch carry one time, and the status of the change.
    ASSERT_EQ(2u, m_events.kept.size());
    EXPECT_EQ(m_events.kept[0]->alarmTime, m_events.kept[1]->alarmTime);
    EXPECT_EQ(batch.records[3].gps.dateTime, m_events.kept[1]->gps.dateTime);

    // The same batch again: nothing newer, no online change, only the
    // batch's frame.
    m_calls.clear();
    m_events.running.clear();
    m_router.OnStatusBatch(batch);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_events.running.empty());
    EXPECT_EQ(2, m_view.ends);
    // An empty batch and a batch of unknown devices change nothing either.
    m_router.OnStatusBatch(_tagStatusBatch{});
    m_router.OnStatusBatch(Batch({{"99999", 0}, {"", 1}}));
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(2u, m_events.kept.size());
}

// A row the event pane refuses is filled again for the next change (no
// allocation per change when rows are not kept); a row it keeps is its own
// and no later change writes into it.
TEST_F(StatusRouterTest, ARefusedOnlineRowIsReusedAndAKeptOneStaysAsItWas)
{
    struct Round {
        std::vector<std::pair<const char*, int>> rows;
        int refuse;
        std::vector<std::string> kept; // type and number of each row kept so far
    };
    const Round rounds[] = {
        {{{"10001", 0}, {"10002", 0}, {"10003", 1}}, 2, {"17 10003"}},
        {{{"10001", 1}, {"10002", 1}, {"10003", 0}}, 0, {"17 10003", "17 10001", "17 10002", "67 10003"}},
        {{{"10001", 0}, {"10003", 1}}, 1, {"17 10003", "17 10001", "17 10002", "67 10003", "17 10003"}},
    };
    for (const Round& round : rounds) {
        m_events.refuseNext = round.refuse;
        m_router.OnStatusBatch(Batch(round.rows));
        std::vector<std::string> kept;
        for (const auto& row : m_events.kept)
            kept.push_back(std::to_string(row->alarmType) + " " + row->idNo);
        EXPECT_EQ(round.kept, kept);
    }
    // The two refused in the first batch were one record, which the third
    // change of that batch filled and the pane kept; the one refused in the
    // last batch was made anew and is filled by the next change.
    ASSERT_EQ(3u, m_events.refused.size());
    EXPECT_EQ(m_events.refused[0], m_events.refused[1]);
    EXPECT_EQ(m_events.refused[1], m_events.kept[0].get());
    EXPECT_EQ(m_events.refused[2], m_events.kept[4].get());
}

// A change reported by the poll and by a pushed record, in either order,
// is one change: one alarm row, one view notice, one monitoring join or
// drop. The pushed record is the row when it comes first.
TEST_F(StatusRouterTest, BothRoadsOfOneChangeMakeOneNotice)
{
    struct Case {
        const char* name;
        const char* idno;
        int id;
        bool online;
        bool pushedFirst;
    };
    const Case cases[] = {
        {"online, pushed first", "10003", 1003, true, true},
        {"online, polled first", "10003", 1003, true, false},
        {"offline, pushed first", "10002", 1002, false, true},
        {"offline, polled first", "10002", 1002, false, false},
    };
    constexpr uint32_t kServerTime = 0x12345678;
    for (const Case& c : cases) {
        Device(c.id)->SetOnline(c.online ? 0 : 1);
        m_calls.clear();
        m_events.kept.clear();
        const auto push = [&] {
            m_router.OnOnlineRecord(Pushed(c.idno, c.online ? kAlarmTypeOnline : kAlarmTypeOffline, kServerTime),
                                    Device(c.id));
        };
        const auto poll = [&] { m_router.OnStatusBatch(Batch({{c.idno, c.online ? 1 : 0}})); };
        if (c.pushedFirst) {
            push();
            poll();
        } else {
            poll();
            push();
        }
        const std::string id = std::to_string(c.id);
        EXPECT_EQ(c.online ? 1 : 0, Device(c.id)->GetOnline()) << c.name;
        ASSERT_EQ(1u, m_events.kept.size()) << c.name;
        EXPECT_EQ(c.online ? kAlarmTypeOnline : kAlarmTypeOffline, m_events.kept[0]->alarmType) << c.name;
        EXPECT_EQ(c.pushedFirst, m_events.kept[0]->alarmTime == kServerTime) << c.name;
        EXPECT_EQ(1, Count("View " + id + (c.online ? " online" : " offline"))) << c.name;
        EXPECT_EQ(c.online ? 1 : 0, Count("AddMonitorVehicle " + id)) << c.name;
        EXPECT_EQ(c.online ? 0 : 1, Count("DropMonitorVehicle " + id)) << c.name;
        EXPECT_EQ(c.online ? 0 : 1, Count("AlarmPane 67 " + id)) << c.name;
        EXPECT_EQ(1, Count("RefreshMonitorVehicle " + id + " 0")) << c.name;
    }
}

TEST_F(StatusRouterTest, TheSettingsDecideTheMonitoringListAndTheLinkageSeesEveryChange)
{
    std::vector<std::string> linkage;
    m_router.SetOnlineLinkage(
        [&](CVDvsDevice* device, bool online) { linkage.push_back(Id(device) + (online ? " on" : " off")); });
    CSessionSettings settings = m_router.Settings();
    settings.onlineJoinsMonitoring = false;
    m_router.SetSettings(settings);
    m_router.ApplyOnlineChange(Device(1003), true, nullptr);
    EXPECT_EQ(0, Count("AddMonitorVehicle 1003"));
    // Every vehicle's position shown: one going offline keeps its row.
    settings.everyVehicleShown = true;
    m_router.SetSettings(settings);
    m_router.ApplyOnlineChange(Device(1003), false, nullptr);
    EXPECT_EQ(0, Count("DropMonitorVehicle 1003"));
    EXPECT_EQ(2, Count("RefreshMonitorVehicle 1003 0"));
    // An unchanged state, a null device: nothing.
    m_router.ApplyOnlineChange(Device(1003), false, nullptr);
    m_router.ApplyOnlineChange(nullptr, true, nullptr);
    m_router.OnOnlineRecord(nullptr, Device(1003));
    EXPECT_EQ((std::vector<std::string>{"1003 on", "1003 off"}), linkage);
    // A view taken out hears nothing more.
    m_router.RemoveObserver(&m_view);
    m_calls.clear();
    m_router.ApplyOnlineChange(Device(1003), true, nullptr);
    EXPECT_EQ(0, Count("View 1003 online"));
    EXPECT_EQ(1, Device(1003)->GetOnline());
}

TEST_F(StatusRouterTest, ServiceRecordsSetMaintenanceAndDamage)
{
    const auto service = [](const char* idno, uint8_t maintenance, uint8_t damage) {
        _tagVehicleOnline record{};
        std::strncpy(record.idNo, idno, sizeof(record.idNo) - 1);
        record.maintenance = maintenance;
        record.damageState = damage;
        return record;
    };
    _tagServiceBatch batch;
    batch.records = {service("10001", 1, 0), service("10003", 0, 2), service("99999", 1, 2)};
    m_router.OnServiceBatch(batch);
    EXPECT_TRUE(Device(1001)->IsInMaintenance());
    EXPECT_TRUE(Device(1003)->IsOfflineDamaged());
    EXPECT_EQ((Calls{"State 1001", "State 1003", "AlarmNode 1003 add"}), m_calls);
    // The same again changes nothing; an online vehicle's damage is not read.
    m_calls.clear();
    batch.records.push_back(service("10002", 0, 2));
    m_router.OnServiceBatch(batch);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(Device(1002)->IsOfflineDamaged());
}

// A whole fleet's batch is applied over several turns of the event loop;
// the batches that come meanwhile, service or status, wait behind it and
// are applied in the order they came. The views hear one batch, paused
// between its slices.
TEST_F(StatusRouterTest, ALargeBatchIsAppliedInSlicesAndWhatComesMeanwhileWaitsItsTurn)
{
    m_router.SetSliceTime(0); // one piece of 1,024 records per turn
    auto large = std::make_unique<_tagStatusBatch>();
    const size_t count = CStatusRouter::kSliceRecords + 1000;
    for (size_t i = 0; i < count; ++i) {
        const char* idno = i == 0 ? "10002" : i == count - 1 ? "10003" : "99999";
        large->records.push_back(Record(idno));
        large->flags.push_back(i == count - 1 ? 1 : 0);
    }
    m_router.TakeStatusBatch(std::move(large));
    // The first slice went: 10002 is offline, 10003 not online yet.
    EXPECT_EQ(0, Device(1002)->GetOnline());
    EXPECT_EQ(0, Device(1003)->GetOnline());
    EXPECT_EQ(1u, m_router.PendingBatches());
    EXPECT_EQ(1, m_view.pauses);
    EXPECT_EQ(0, m_view.ends);

    _tagVehicleOnline service{};
    std::strncpy(service.idNo, "10001", sizeof(service.idNo) - 1);
    service.maintenance = 1;
    auto services = std::make_unique<_tagServiceBatch>();
    services->records.push_back(service);
    m_router.TakeServiceBatch(std::move(services));
    EXPECT_FALSE(Device(1001)->IsInMaintenance()); // waits its turn
    auto after = std::make_unique<_tagStatusBatch>(Batch({{"10003", 0}}));
    m_router.TakeStatusBatch(std::move(after));
    EXPECT_EQ(3u, m_router.PendingBatches());

    ASSERT_TRUE(WaitFor([&] { return m_router.PendingBatches() == 0; }, 60000));
    EXPECT_EQ(0, Device(1003)->GetOnline());
    EXPECT_TRUE(Device(1001)->IsInMaintenance());
    const auto at = [&](const std::string& call) {
        return std::find(m_calls.begin(), m_calls.end(), call) - m_calls.begin();
    };
    EXPECT_LT(at("View 1002 offline"), at("View 1003 online"));
    EXPECT_LT(at("View 1003 online"), at("State 1001"));
    EXPECT_LT(at("State 1001"), at("View 1003 offline"));
    EXPECT_LT(at("View 1003 offline"), static_cast<std::ptrdiff_t>(m_calls.size()));
    // One large batch of 9 slices and the small one: two batches, each once.
    const int slices = static_cast<int>((count + 1023) / 1024);
    EXPECT_EQ(2, m_view.begins);
    EXPECT_EQ(slices - 1, m_view.pauses);
    EXPECT_EQ(slices - 1, m_view.resumes);
    EXPECT_EQ(2, m_view.ends);
    EXPECT_EQ(3u, m_events.running.size());
}

// The poll's callback runs on the library's thread: it posts a copy to the
// router, which takes it on its thread; once the router is gone nothing is
// posted and the copy is freed (the leak checker watches).
TEST_F(StatusRouterTest, ThePollsCallbackPostsToALiveRouterOnly)
{
    const _tagStatusBatch batch = Batch({{"10001", 1}, {"10003", 1}});
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), 2, m_router.LiveUser());
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), 0, m_router.LiveUser()); // nothing to post
    _tagVehicleOnline service{};
    std::strncpy(service.idNo, "10002", sizeof(service.idNo) - 1);
    service.maintenance = 1;
    CStatusRouter::OnServiceStatusCB(&service, 1, m_router.LiveUser());
    ASSERT_TRUE(WaitFor([&] { return Device(1003)->GetOnline() == 1 && Device(1002)->IsInMaintenance(); }, 60000));
    EXPECT_EQ(1, m_view.ends);

    auto gone = std::make_unique<CStatusRouter>(CClientModel::Process(), m_events, m_events, m_alarmPane);
    void* stale = gone->LiveUser();
    gone.reset();
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), 2, stale);
    CStatusRouter::OnServiceStatusCB(&service, 1, stale);
    QCoreApplication::processEvents();
}

} // namespace status
} // namespace
