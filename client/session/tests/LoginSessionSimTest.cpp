// A whole login without a window: the session against the simulator on
// loopback, over the real server client library. Log in, the status poll's
// batches and an online change into the model and to the views, a pushed
// alarm into the alarm model with its linkage, its acknowledgement and the
// server's reply, a link cut and the re-login with the alarms held
// meanwhile, and the session's close (every channel closed, every thread
// the login started ended); the running subscription's records into the
// monitoring list from the session's start to its end.
#include "client/core/CObjPool.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmSound.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IArmActionStore.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/IEventPane.h"
#include "client/services/ILoginDialogs.h"
#include "client/services/IMonitorListModel.h"
#include "client/session/CAlarmList.h"
#include "client/session/CLoginSession.h"
#include "client/session/IMonitorMap.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"
#include "testsupport/SimLoginSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 6;

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}};
    for (int d = 0; d < kDevices; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1;
        device.channels = 4;
        device.online = true;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        company.devices.push_back(device);
    }
    return company;
}

// The threads of this process now.
int ThreadCount()
{
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Logs in as admin to the simulator; true once the server accepted.
bool LogIn(int port)
{
    return LoginToSimulator(port, "zuq");
}

// The event pane's own lines (the system events) as the session's roads
// hand them over.
class LinesPane : public IEventPane {
public:
    std::vector<int> lines; // kinds of the system event lines
    void AddSystemEvent(_tagEventInfo* line) override
    {
        lines.push_back(line->kind);
        EventInfoPool().PutObj(line);
    }
    void AddMessageRow(const _IDNAlarmInfo*) override {}
};

// The session's monitoring list, with the vehicles the roads add to it.
class MonitorSpy : public IMonitorListModel {
public:
    explicit MonitorSpy(IMonitorListModel& list) : m_list(list) {}
    std::vector<int> monitored;
    void UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int old, CVDvsDevice* device) override
    {
        m_list.UpdateVehicleMarker(block, old, device);
    }
    void OnVehicleRunning(_IDNVehicleRunning* record) override { m_list.OnVehicleRunning(record); }
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool checkOnly) override
    {
        monitored.push_back(device->GetId());
        return m_list.AddMonitorVehicle(device, ask, checkOnly);
    }
    int AddMonitorVehicleById(int id) override { return m_list.AddMonitorVehicleById(id); }
    void AddOnlineToMonitor() override { m_list.AddOnlineToMonitor(); }
    void SelectMonitorVehicle(int id, bool centre) override { m_list.SelectMonitorVehicle(id, centre); }
    void SelectMonitorVehicleAt(int id, const _IDNGpsStatus& status) override
    {
        m_list.SelectMonitorVehicleAt(id, status);
    }
    void RefreshMonitorVehicle(CVDvsDevice* device, int value) override { m_list.RefreshMonitorVehicle(device, value); }
    void DropMonitorVehicle(CVDvsDevice* device, bool uncheckOnly) override
    {
        m_list.DropMonitorVehicle(device, uncheckOnly);
    }
    int GetMonitorRowCount() override { return m_list.GetMonitorRowCount(); }
    int GetMonitorRowDeviceId(int row) override { return m_list.GetMonitorRowDeviceId(row); }
    void RemoveMonitorRow(int row) override { m_list.RemoveMonitorRow(row); }
    void AddGroupToMonitor(int id, bool onlineOnly) override { m_list.AddGroupToMonitor(id, onlineOnly); }
    void AddAllToMonitor(bool onlineOnly) override { m_list.AddAllToMonitor(onlineOnly); }
    void RemoveGroupFromMonitor(int id, bool uncheckOnly) override { m_list.RemoveGroupFromMonitor(id, uncheckOnly); }
    void RemoveAllFromMonitor(bool uncheckOnly) override { m_list.RemoveAllFromMonitor(uncheckOnly); }

private:
    IMonitorListModel& m_list;
};

class NoAlarmPane : public IAlarmPane {
public:
    void OnAlarmRecord(int, CVDvsDevice*) override {}
    void AddDeviceNode(CVDvsDevice*, bool) override {}
};

class RecordedVideo : public IAlarmVideo {
public:
    std::vector<std::pair<int, int>> shown; // device id, channel
    void ShowAlarmVideo(CVDvsDevice* device, int channel, int) override
    {
        shown.emplace_back(device->GetId(), channel);
    }
};

class SilentSound : public IAlarmSound {
public:
    bool Play(const std::string&, NotifyFn) override { return true; }
    void Stop() override {}
    void CloseDevice() override {}
};

class OneAction : public IArmActionStore {
public:
    _tagArmAction action{};
    void Load() override {}
    void GetAction(int, _tagArmAction* out) override { *out = action; }
};

class Relogin : public ILoginDialogs {
public:
    std::function<ReloginOutcome()> relogin;
    ReloginOutcome RunRelogin() override { return relogin(); }
    bool RunLoginAgain() override { return false; }
};

class Tree : public IDeviceStatusObserver {
public:
    int batches = 0;
    int statuses = 0;
    std::vector<std::pair<int, bool>> onlineChanges;
    void OnStatusBatchEnd() override { ++batches; }
    void OnDeviceStatus(CVDvsDevice*, const _IDNGpsStatus&) override { ++statuses; }
    void OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus*) override
    {
        onlineChanges.emplace_back(device->GetId(), online);
    }
};

class Host : public ILoginSessionHost {
public:
    int lost = 0, again = 0, closed = 0, ackReplies = 0;
    void ShowPopupMessage(const std::string&, const std::string&) override {}
    void ShowNoticeAsync(const std::string&) override {}
    void OnLinkLost() override { ++lost; }
    void OnLoggedInAgain() override { ++again; }
    void CloseClient() override { ++closed; }
    void OnAlarmAckReplied() override { ++ackReplies; }
};

class LoginSessionSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sim = std::make_unique<CSimServer>([] {
            CSimFleet fleet;
            fleet.AddCompany(Fleet());
            return fleet;
        }());
        ASSERT_TRUE(m_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        ASSERT_TRUE(LogIn(m_sim->LoginPort()));
        // The device list as the loader hands it over.
        CVMgrDevice* devices = CVMgrDevice::GetInstance();
        devices->ClearAll();
        uint32_t count = 0;
        const std::vector<uint8_t> records = m_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            std::memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            info.online = 0; // the poll reports each vehicle's state
            devices->AddDevice(info);
            m_idnos.append(info.idNo, sizeof(info.idNo));
        }
    }
    void TearDown() override
    {
        VADERID_UnInitialize();
        m_sim.reset();
        CVMgrDevice::ReleaseInstance();
    }
    void Subscribe(CLoginSession& session)
    {
        session.SetSubscribedDevices(m_idnos.data(), static_cast<int>(m_idnos.size() / 32));
    }

    std::unique_ptr<CSimServer> m_sim;
    std::string m_idnos;
};

TEST_F(LoginSessionSimTest, AWholeLoginWithoutAWindow)
{
    const CClientModel model = CClientModel::Process();
    LinesPane events;
    NoAlarmPane alarmPane;
    RecordedVideo video;
    SilentSound sound;
    OneAction actions;
    // Alarm type 6 pops up channel 1's video and focuses the map.
    actions.action.enabled = 1;
    actions.action.activeTo = 24 * 3600;
    actions.action.item[18].videoPopup = 1;
    actions.action.item[18].channel = 1;
    actions.action.item[18].mapFocus = 1;
    Relogin dialogs;
    Host host;
    Tree tree;
    CMainServices services;
    // No alarm list is handed: the roads feed the session's own.
    services.eventPane = &events;
    services.alarmPane = &alarmPane;
    services.alarmVideo = &video;
    services.sound = &sound;
    services.armActions = &actions;
    services.loginDialogs = &dialogs;

    const int threadsBefore = ThreadCount();
    CSessionSettings settings;
    settings.onlineJoinsMonitoring = true;
    auto session = std::make_unique<CLoginSession>(model, settings);
    // The session's lists, for the whole login; the roads' additions to the
    // monitoring list are seen on their way to it.
    CEventModels& models = session->EventModels();
    const CAlarmList& alarms = models.Alarms();
    MonitorSpy monitors(models);
    services.monitorList = &monitors;
    session->SetServices(services);
    EXPECT_EQ(&models, &session->AlarmList());
    EXPECT_EQ(&monitors, &session->MonitorList());
    session->SetHost(&host);
    session->StatusRouter().AddObserver(&tree);

    // ---- Log in: the channels open, the session line is written.
    session->Start();
    ASSERT_NE(nullptr, session->Channels());
    EXPECT_TRUE(session->Channels()->IsStatusPollOpen());
    EXPECT_TRUE(session->Channels()->IsAlarmChannelOpen());
    EXPECT_TRUE(session->Channels()->IsTakingMessages());
    EXPECT_TRUE(session->IsLoggedIn());
    EXPECT_EQ(std::vector<int>{102}, events.lines);
    Subscribe(*session);

    // ---- A status batch: every vehicle online, stored in the model; the
    // tree hears of each change, each joins the monitoring list.
    ASSERT_TRUE(WaitFor([&] { return tree.onlineChanges.size() >= size_t(kDevices); }, 60000));
    EXPECT_GE(tree.batches, 1);
    for (int id = 1001; id <= 1000 + kDevices; ++id) {
        CVDvsDevice* device = model.devices.FindDevice(id);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(1, device->GetOnline()) << id;
    }
    EXPECT_EQ(size_t(kDevices), monitors.monitored.size());
    EXPECT_EQ(kDevices, models.GetMonitorRowCount());
    EXPECT_EQ(kDevices, alarms.Count()); // the online rows

    // ---- An online change: vehicle 1005 goes offline, once, whichever
    // road (the poll, the alarm channel) reports it first.
    // The offline alarm reaches only a subscriber that has the vehicle in
    // its device set; the set follows the channel's opening.
    ASSERT_TRUE(m_sim->Data().WaitForSubscribedDevice("10005", 60000, CSimDataService::kAlarmSubscription));
    tree.onlineChanges.clear();
    ASSERT_EQ("ok", m_sim->ExecuteControl("online 10005 off"));
    m_sim->Vehicles().Advance(20000); // newer status times
    ASSERT_TRUE(WaitFor([&] { return !tree.onlineChanges.empty(); }, 60000));
    EXPECT_EQ((std::pair<int, bool>(1005, false)), tree.onlineChanges[0]);
    EXPECT_EQ(0, model.devices.FindDevice(1005)->GetOnline());
    WaitFor([] { return false; }, 1500); // a later poll and record change nothing
    EXPECT_EQ(1u, tree.onlineChanges.size());

    // ---- A pushed alarm: into the alarm model, its linkage decided (the
    // video of channel 1, the vehicle on the map).
    const int rowsBefore = alarms.Count();
    monitors.monitored.clear();
    ASSERT_EQ("ok 1", m_sim->ExecuteControl("alarm 10003 6"));
    ASSERT_TRUE(WaitFor([&] { return alarms.Count() == rowsBefore + 1; }, 60000));
    const CAlarmList::Row& row = alarms.At(0);
    ASSERT_TRUE(row.Pending());
    EXPECT_EQ(6, row.record->alarmType);
    EXPECT_EQ(1003, row.deviceId);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1003, 1}}), video.shown);
    EXPECT_EQ(std::vector<int>{1003}, monitors.monitored);
    EXPECT_TRUE(models.HasPendingAlarms());
    EXPECT_EQ(row.record.get(), models.GetFirstAlarm()); // what the acknowledgement dialog shows

    // ---- Its acknowledgement, as the operator's dialog sends it through
    // the list: sent once, on its way until the server's reply confirms it.
    const int key = row.key;
    const void* record = row.record.get();
    EXPECT_EQ(key, models.PendingAlarmKey(record));
    ASSERT_EQ(0, models.SendAlarmAck(row.record.get()));
    EXPECT_TRUE(alarms.Acks().IsInFlight(record));
    EXPECT_EQ(0, models.SendAlarmAck(row.record.get())); // already on its way: not sent again
    ASSERT_TRUE(WaitFor([&] { return alarms.IndexOfKey(key, true) < 0; }, 60000));
    EXPECT_EQ(0, models.PendingAlarmKey(record));
    EXPECT_FALSE(alarms.Acks().IsInFlight(record));
    EXPECT_EQ(1, host.ackReplies);
    EXPECT_EQ(1u, m_sim->Data().ReceivedAcks().size());

    // ---- The link is cut: the session logs in again; alarms that come
    // meanwhile wait for the new login and are handled in their order.
    int relogins = 0;
    size_t rowsDuringRelogin = 0;
    dialogs.relogin = [&] {
        ++relogins;
        EXPECT_FALSE(session->IsLoggedIn());
        session->OnAlarmInfo([] {
            auto record = new _IDNAlarmInfo{};
            std::strncpy(record->idNo, "10002", sizeof(record->idNo) - 1);
            record->alarmType = 6;
            return record;
        }());
        rowsDuringRelogin = static_cast<size_t>(alarms.Count());
        return LogIn(m_sim->LoginPort()) ? ReloginOutcome::LoggedIn : ReloginOutcome::Cancelled;
    };
    const int rowsBeforeCut = alarms.Count();
    events.lines.clear();
    ASSERT_EQ("ok 1", m_sim->ExecuteControl("drop"));
    ASSERT_TRUE(
        WaitFor([&] { return relogins == 1 && session->IsLoggedIn() && session->HeldAlarmCount() == 0; }, 60000));
    EXPECT_EQ(size_t(rowsBeforeCut), rowsDuringRelogin);
    EXPECT_EQ(rowsBeforeCut + 1, alarms.Count());
    EXPECT_EQ(1002, alarms.At(0).deviceId);
    EXPECT_EQ(1, host.lost);
    EXPECT_EQ(1, host.again);
    EXPECT_EQ(0, host.closed);
    EXPECT_EQ((std::vector<int>{101, 102}), events.lines);

    // ---- The close: every channel closed, logged out, every thread the
    // login started ended.
    session->StopDelivery();
    session->CloseChannels();
    EXPECT_EQ(nullptr, session->Channels());
    session->LogOut();
    session->StatusRouter().RemoveObserver(&tree);
    session.reset();
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 10000))
        << ThreadCount() << " threads, " << threadsBefore << " before the login";
}

// The running subscription of a monitored vehicle, with no window: the
// server's running record reaches the session's monitoring list (its
// follower hears it, the device takes its state) from the session's start;
// after the session's end (StopDelivery) no record is posted to it.
TEST_F(LoginSessionSimTest, RunningRecordsReachTheMonitoringListWithoutAWindow)
{
    const CClientModel model = CClientModel::Process();
    const int runningFree = VehicleRunningPool().FreeCount();
    // Records the follower heard, by the idno they name.
    class Follower : public IVehicleFollower {
    public:
        std::vector<std::string> heard;
        void UpdateStatus(CVDvsDevice*, const _IDNVehicleRunning& record) override
        {
            heard.emplace_back(record.idNo, strnlen(record.idNo, sizeof(record.idNo)));
        }
    } follower;
    {
        auto session = std::make_unique<CLoginSession>(model, CSessionSettings());
        CEventModels& models = session->EventModels();
        models.Monitors().AddFollower(&follower);
        // No device is polled: the status road hands the list nothing.
        session->Start();
        ASSERT_EQ(1, models.AddMonitorVehicle(model.devices.FindDevice(1003), false, false));
        ASSERT_TRUE(m_sim->Data().WaitForSubscribedDevice("10003", 60000, CSimDataService::kRunningSubscription));
        ASSERT_EQ("ok 1", m_sim->ExecuteControl("running 10003"));
        ASSERT_TRUE(WaitFor([&] { return !follower.heard.empty(); }, 60000)) << "no running record came";
        EXPECT_EQ(std::vector<std::string>{"10003"}, follower.heard);
        EXPECT_EQ(0u, models.QueuedRunning());

        // The end: the subscription posts nowhere, whatever the server sends.
        session->StopDelivery();
        ASSERT_EQ("ok 1", m_sim->ExecuteControl("running 10003"));
        WaitFor([] { return false; }, 1000);
        EXPECT_EQ(1u, follower.heard.size());
        EXPECT_EQ(0u, models.QueuedRunning());
        models.ReleaseWindows();
        session->CloseChannels();
        session->LogOut();
    }
    EXPECT_EQ(runningFree, VehicleRunningPool().FreeCount());
    CVehicleRunning::ReleaseInstance();
}

} // namespace
