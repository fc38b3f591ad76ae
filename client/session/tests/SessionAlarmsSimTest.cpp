// The rules of the status and alarm roads and of the server's messages in
// a login without a window: the session against the simulator on loopback,
// over the real server client library, with recording fakes of the windows
// it feeds. A status batch and an online change from the alarm channel
// reach the lists once; each dispatch class of a pushed alarm takes its
// road (linkage: video, sound, map focus, recordings; the panes), the
// linkage's active hours, its recordings' ends and limit, the alarm
// sound's repeats and folder, the server's command results and the
// superior platform's messages.
#include "base/TickClock.h"
#include "client/core/tests/TestLanguage.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/session/CAlarmRouter.h"
#include "client/session/CLoginSession.h"
#include "client/tests/ServiceFakes.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/SimLoginSupport.h"
#include "testsupport/SimStatusBatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kVehicles = 24;

SimCompany AlarmFleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}, {2, "Line 1 night", 1}, {3, "Depot", -1}};
    for (int d = 0; d < kVehicles; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1 + d % 3;
        device.channels = 4;
        device.online = d != kVehicles - 1;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        company.devices.push_back(device);
    }
    return company;
}

// The language texts the checks read: each id reads "T<id>", and the texts
// used as formats carry their conversions.
std::string AlarmTexts()
{
    std::string lines;
    for (int id : {11003, 31044, 31046, 31051, 31052, 31059, 39629, 39704, 39705, 39706, 39707, 39708, 39709, 39710,
                   39784, 10004, 16084, 16090, 33036, 33042, 61017, 61018, 61020, 64004, 64005, 64006, 64007, 64008,
                   80096, 80105, 80106, 80107, 80108, 80109, 80133, 80137, 80358, 80364, 80365, 80414})
        lines += std::to_string(id) + "=T" + std::to_string(id) + "\n";
    return lines + "31058=Device %s changed\n" + "20091=%s %s%d %s\n";
}

// The window the session would show its pop-ups and notices in.
class RecordingHost : public ILoginSessionHost {
public:
    int popups = 0;
    std::vector<std::string> notices;
    void ShowPopupMessage(const std::string&, const std::string&) override { ++popups; }
    void ShowNoticeAsync(const std::string& text) override { notices.push_back(text); }
};

class SessionAlarmsSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        const QString folder = s_dir->path() + "/lang";
        QDir().mkpath(folder);
        QFile file(folder + "/texts.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string texts = AlarmTexts();
        ASSERT_EQ(static_cast<qint64>(texts.size()), file.write(texts.data(), static_cast<qint64>(texts.size())));
        file.close();
        s_language = new CTestLanguage(folder.toStdString());
        CSimFleet fleet;
        fleet.AddCompany(AlarmFleet());
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVideoRecord::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
        delete s_language;
        s_language = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // Each test logs in afresh, with the device list as the loader
        // hands it over (online flags as the server reports them).
        // Every vehicle online or offline as the fleet starts, whatever the
        // test before told the simulator.
        for (const SimDevice& device : AlarmFleet().devices)
            ASSERT_EQ("ok", s_sim->ExecuteControl("online " + device.idNo + (device.online ? " on" : " off")));
        ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort(), "zuq"));
        CVMgrDevice* devices = CVMgrDevice::GetInstance();
        devices->ClearAll();
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            std::memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            devices->AddDevice(info);
            m_idnos.append(info.idNo, sizeof(info.idNo));
        }
        m_services.eventPane = &m_events;
        m_services.alarmList = &m_events;
        m_services.monitorList = &m_events;
        m_services.alarmPane = &m_alarmPane;
        m_services.preview = &m_preview;
        m_services.alarmVideo = &m_video;
        m_services.sound = &m_sound;
        m_services.armActions = &m_actions;
        m_services.deviceDialogs = &m_dialogs;
        m_services.loginDialogs = &m_loginDialogs;
        m_settings.soundFolder = "/sounds/";
        m_session = std::make_unique<CLoginSession>(CClientModel::Process(), m_settings);
        m_session->SetServices(m_services);
        m_session->SetHost(&m_host);
        m_session->Start();
        ASSERT_TRUE(m_session->IsLoggedIn());
    }
    void TearDown() override
    {
        m_session->StopDelivery();
        m_session->CloseChannels();
        m_session->LogOut();
        m_session.reset();
    }

    CStatusRouter& Router() const { return m_session->StatusRouter(); }
    // The subscriptions of the loaded list, as the device tree hands them
    // over.
    void Subscribe() { m_session->SetSubscribedDevices(m_idnos.data(), static_cast<int>(m_idnos.size() / 32)); }
    CVDvsDevice* Device(int id) const { return CVMgrDevice::GetInstance()->FindDevice(id); }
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
        m_session->OnAlarmInfo(Alarm(idno, type, sub).release());
    }

    static inline CSimServer* s_sim = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
    // The alarm texts, a language of the suite's own.
    static inline CTestLanguage* s_language = nullptr;
    FakeEventPane m_events;
    FakeAlarmPane m_alarmPane;
    FakePreview m_preview;
    FakeAlarmVideo m_video;
    FakeSound m_sound;
    FakeArmActions m_actions;
    FakeDeviceDialogs m_dialogs;
    FakeLoginDialogs m_loginDialogs;
    RecordingHost m_host;
    CMainServices m_services;
    CSessionSettings m_settings;
    std::unique_ptr<CLoginSession> m_session;
    std::string m_idnos;
};

// A status batch from the poll: every stored status reaches the monitoring
// list, the online changes make the alarm list's rows and the alarm pane's;
// the same batch again changes nothing.
TEST_F(SessionAlarmsSimTest, AStatusBatchReachesTheListsOnce)
{
    // The simulator's state agrees with the batch, so a poll of its own
    // cannot undo it.
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 10005 off"));
    ASSERT_EQ("ok", s_sim->ExecuteControl("online 10024 on"));
    s_sim->Vehicles().Advance(20000); // newer status times
    SimStatusBatch batch;
    ASSERT_TRUE(MakeSimStatusBatch(*s_sim, kVehicles, &batch));
    m_events.Clear();
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), static_cast<int>(batch.records.size()),
                                  Router().LiveUser());
    ASSERT_TRUE(PumpUntil([&] { return m_events.running >= kVehicles; }));

    EXPECT_EQ(kVehicles, m_events.running); // every stored status, the unknown one skipped
    // The online and offline rows made from the poll, each owned by the event pane.
    EXPECT_EQ((std::vector<int>{67, 17}), m_events.alarmTypes);
    EXPECT_EQ(1, m_events.CountCalls("RefreshMonitorVehicle 1005"));
    EXPECT_EQ(1u, std::count(m_alarmPane.calls.begin(), m_alarmPane.calls.end(), "OnAlarmRecord 67 1005"));

    // The same batch again: nothing newer, no online change.
    m_events.Clear();
    CStatusRouter::OnVehiStatusCB(batch.records.data(), batch.flags.data(), static_cast<int>(batch.records.size()),
                                  Router().LiveUser());
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(0, m_events.running);
    EXPECT_TRUE(m_events.alarmTypes.empty());

    // A row the event pane does not keep is freed (the leak checker
    // watches).
    m_events.keep = false;
    Router().ApplyOnlineChange(Device(1006), false, nullptr);
    EXPECT_EQ(0, Device(1006)->GetOnline());
}

// An offline and an online record on the alarm channel: the alarm list's
// rows, the vehicle leaves the monitoring list and, when the settings ask,
// joins it again without a question.
TEST_F(SessionAlarmsSimTest, AnOnlineChangeFromTheAlarmChannelReachesTheLists)
{
    // The subscription starts the status poll, which reports the vehicle
    // online as the simulator has it: the test's records come after its
    // batch, or the batch would undo them.
    struct Batches : IDeviceStatusObserver {
        int ended = 0;
        void OnStatusBatchEnd() override { ++ended; }
    } batches;
    Router().AddObserver(&batches);
    Subscribe();
    ASSERT_TRUE(PumpUntil([&] { return batches.ended > 0; }));
    Router().RemoveObserver(&batches);
    ASSERT_TRUE(s_sim->Data().WaitForSubscribers(1, 60000));
    // The device set follows the subscription.
    ASSERT_TRUE(s_sim->Data().WaitForSubscribedDevice("10007", 60000, CSimDataService::kAlarmSubscription));
    m_events.Clear();
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("alarm 10007 67"));
    ASSERT_TRUE(PumpUntil([&] { return !m_events.alarmTypes.empty(); }));
    EXPECT_EQ(67, m_events.alarmTypes[0]);
    EXPECT_EQ(1, m_events.CountCalls("DropMonitorVehicle 1007"));
    EXPECT_EQ(0, Device(1007)->GetOnline());

    // Online again: with DEVONLINEADDGPS the vehicle joins the monitoring
    // list, without a question (nobody asked for it).
    m_settings.onlineJoinsMonitoring = true;
    m_session->SetSettings(m_settings);
    ASSERT_EQ("ok 1", s_sim->ExecuteControl("alarm 10007 17"));
    ASSERT_TRUE(PumpUntil([&] { return m_events.alarmTypes.size() == 2; }));
    EXPECT_EQ(1, m_events.CountCalls("AddMonitorVehicle 1007"));
    EXPECT_EQ(0, m_events.CountCalls("AddMonitorVehicle 1007 asking"));
    // 17 for a device already online changes no monitoring row.
    Dispatch("10007", 17);
    EXPECT_EQ(1, m_events.CountCalls("AddMonitorVehicle 1007"));
    EXPECT_EQ(2u, m_events.alarmTypes.size());
}

TEST_F(SessionAlarmsSimTest, EachDispatchClassTakesItsRoad)
{
    _tagArmActionItem& type2 = m_actions.action.item[16];
    type2.videoPopup = 1;
    type2.channel = 1;
    type2.stream = 1;
    type2.sound = 1;
    std::memcpy(type2.soundFile, "fire.wav", 8);
    type2.soundRepeat = 2;
    type2.mapFocus = 1;
    _tagArmActionItem& type4 = m_actions.action.item[17];
    type4.videoPopup = 1;
    type4.record = 1;
    type4.recordSeconds = 30;
    m_events.Clear();
    m_events.keep = false; // the caller frees what is not kept

    struct Case {
        const char* name;
        uint16_t type;
        uint16_t sub;
        size_t videos;  // pop-ups so far
        size_t sounds;  // plays so far
        int focus;      // AddMonitorVehicle calls so far
        int recordings; // local recordings running
    };
    const Case cases[] = {
        {"type 3 has no item: no linkage", 3, 0, 0, 0, 0, 0},
        {"type 55 ends an alarm: no linkage", 55, 0, 0, 0, 0, 0},
        {"type 2: pop-up, sound and map focus", 2, 0, 1, 1, 1, 0},
        {"type 4 with mask 0x0005: channels 0 and 2 pop up and record", 4, 0x0005, 3, 1, 1, 2},
    };
    size_t offered = 0;
    for (const Case& c : cases) {
        Dispatch("10003", c.type, c.sub);
        ++offered;
        EXPECT_EQ(c.videos, m_video.shown.size()) << c.name;
        EXPECT_EQ(c.sounds, m_sound.played.size()) << c.name;
        EXPECT_EQ(c.focus, m_events.CountCalls("AddMonitorVehicle 1003")) << c.name;
        EXPECT_EQ(c.recordings, CVideoRecord::GetInstance()->GetCount()) << c.name;
        EXPECT_EQ(offered, m_events.alarmTypes.size()) << c.name; // every record reaches the event pane
        EXPECT_EQ(static_cast<int>(offered), m_events.CountCalls("RefreshMonitorVehicle 1003 0")) << c.name;
    }
    EXPECT_EQ("1003/1/1", m_video.shown[0]);
    EXPECT_EQ("1003/0/0", m_video.shown[1]);
    EXPECT_EQ("1003/2/0", m_video.shown[2]);
    EXPECT_EQ(m_settings.soundFolder + "fire.wav", m_sound.played[0]);
    EXPECT_EQ(1, m_events.CountCalls("SelectMonitorVehicle 1003 1"));
    EXPECT_EQ(4u, m_alarmPane.calls.size());
    EXPECT_TRUE(CVideoRecord::GetInstance()->IsRecording(1003, 2, 0));

    // A shielded type starts nothing but still reaches the event pane.
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({2});
    Dispatch("10003", 2);
    EXPECT_EQ(3u, m_video.shown.size());
    EXPECT_EQ(5u, m_events.alarmTypes.size());
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});

    // Records of unknown devices and type 128 of an unknown device change nothing.
    Dispatch("99999", 2);
    std::vector<uint8_t> ext = s_sim->Vehicles().AlarmRecord("10003", 128);
    ASSERT_EQ(kAlarmInfoBytes + kAlarmExtInfoBytes, ext.size());
    auto* block = reinterpret_cast<_IDNAlarmExtInfo*>(ext.data() + kAlarmInfoBytes);
    std::memcpy(block->idNo, "88888", 6);
    m_session->OnAlarmExtInfo(*block);
    EXPECT_EQ(5u, m_events.alarmTypes.size());
    EXPECT_EQ(0, m_events.CountCalls("UpdateVehicleMarker"));
}

TEST_F(SessionAlarmsSimTest, LinkedRecordingsEndEachAfterItsOwnSeconds)
{
    CFakeClock clock(0xFFFFFFFFull - 4000); // deadlines across the tick wrap
    CScopedClock scoped(&clock);
    _tagArmActionItem& type2 = m_actions.action.item[16];
    type2.record = 1;
    type2.channel = 0;
    type2.recordSeconds = 10;
    Dispatch("10004", 2);
    clock.Advance(3000);
    type2.channel = 1;
    type2.recordSeconds = 20;
    Dispatch("10004", 2);
    CVideoRecord* records = CVideoRecord::GetInstance();
    EXPECT_TRUE(records->IsRecording(1004, 0, 0) && records->IsRecording(1004, 1, 0));
    clock.Advance(7000); // 10 s after the first
    m_session->Timers().Poll();
    EXPECT_FALSE(records->IsRecording(1004, 0, 0));
    EXPECT_TRUE(records->IsRecording(1004, 1, 0));
    clock.Advance(13000);
    m_session->Timers().Poll();
    EXPECT_FALSE(records->IsRecording(1004, 1, 0));
    EXPECT_EQ(0, m_session->AlarmRouter().LinkedRecordings().Count());
    EXPECT_FALSE(m_session->Timers().IsArmed(CLoginSession::kTimerLinkedRecord));
    // Start and end lines (kind 104) and notices.
    int lines = 0;
    for (const EventLine& line : m_events.lines)
        lines += line.kind == 104;
    EXPECT_EQ(4, lines);
    EXPECT_EQ("Bus 4 T100041 T39705", m_events.lines[1].text);
    EXPECT_GE(m_host.popups, 4);
}

TEST_F(SessionAlarmsSimTest, SixtyFourRecordingsAtATimeSingleChannelsIncluded)
{
    CVideoRecord* records = CVideoRecord::GetInstance();
    for (int d = 0; d < 16; ++d)
        for (int c = 0; c < 4; ++c)
            records->StartRecord(1001 + d, c, 1);
    ASSERT_EQ(64, records->GetCount());
    _tagArmActionItem& type2 = m_actions.action.item[16];
    type2.record = 1;
    type2.recordSeconds = 5;
    Dispatch("10020", 2); // a single channel counts against the limit too
    ASSERT_EQ(1u, m_host.notices.size());
    EXPECT_EQ("T39704 64", m_host.notices[0]);
    _tagArmActionItem& type4 = m_actions.action.item[17];
    type4.record = 1;
    type4.recordSeconds = 5;
    Dispatch("10020", 4, 0x0003); // the first channel is refused, the rest not tried
    EXPECT_EQ(2u, m_host.notices.size());
    EXPECT_EQ(64, records->GetCount());
    records->StopRecord(1001, 0, 1);
    Dispatch("10020", 4, 0x0003);
    EXPECT_EQ(64, records->GetCount());
    EXPECT_EQ(3u, m_host.notices.size());
    for (int d = 0; d < 16; ++d)
        for (int c = 0; c < 4; ++c)
            records->StopRecord(1001 + d, c, 1);
}

TEST_F(SessionAlarmsSimTest, StoredSoundNameStaysInTheAlarmSoundFolder)
{
    _tagArmActionItem& type2 = m_actions.action.item[16];
    type2.sound = 1;
    std::memcpy(type2.soundFile, "../../etc/x.wav", 15);
    type2.soundRepeat = 1;
    m_events.Clear();
    m_events.keep = false;
    Dispatch("10003", 2);
    ASSERT_EQ(1u, m_sound.played.size());
    EXPECT_EQ(m_settings.soundFolder + "_._.._etc_x.wav~664149b4", m_sound.played[0]);
}

TEST_F(SessionAlarmsSimTest, SoundRepeatsAndANewSoundRestartsTheCount)
{
    m_session->AlarmRouter().PlayAlarmSound("/w/a.wav", 3);
    EXPECT_EQ(1u, m_sound.played.size());
    m_sound.Finish();
    m_sound.Finish();
    EXPECT_EQ(3u, m_sound.played.size());
    m_sound.Finish(); // the third play ended: nothing more
    EXPECT_EQ(3u, m_sound.played.size());
    m_session->AlarmRouter().PlayAlarmSound("/w/b.wav", 2);
    m_session->AlarmRouter().PlayAlarmSound("/w/c.wav", 2); // restarts during b
    m_sound.Finish();
    m_sound.Finish();
    EXPECT_EQ((std::vector<std::string>{"/w/a.wav", "/w/a.wav", "/w/a.wav", "/w/b.wav", "/w/c.wav", "/w/c.wav"}),
              m_sound.played);
    m_session->AlarmRouter().PlayAlarmSound("/w/d.wav", 0);
    EXPECT_EQ(6u, m_sound.played.size());
}

TEST_F(SessionAlarmsSimTest, ActiveHoursOfTheActionRecord)
{
    m_actions.action.activeFrom = 28800;
    m_actions.action.activeTo = 64800;
    m_actions.action.item[16].videoPopup = 1;
    struct tm local {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 3;
    local.tm_isdst = -1;
    struct Case {
        int h, m, s;
        size_t videos;
    } cases[] = {{7, 59, 59, 0}, {8, 0, 0, 1}, {18, 0, 0, 2}, {18, 0, 1, 2}};
    for (const Case& c : cases) {
        local.tm_hour = c.h;
        local.tm_min = c.m;
        local.tm_sec = c.s;
        struct tm copy = local;
        CFakeClock clock(1000, mktime(&copy));
        CScopedClock scoped(&clock);
        Dispatch("10005", 2);
        EXPECT_EQ(c.videos, m_video.shown.size()) << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST_F(SessionAlarmsSimTest, ServerMessageKinds)
{
    const char idno[32] = "10008";
    const char serial[64] = "SERIAL-NUMBER-LONGER-THAN-TWELVE";
    const char version[32] = "v1.2";
    const uint32_t jt808 = 0x8105;
    struct Case {
        const char* name;
        uint32_t kind;
        int error;
        uintptr_t word1;
        const char* line; // the event line written, null for none
        int warning;
    };
    const Case cases[] = {
        {"kind 1 success writes nothing", 1, 0, 0, nullptr, 0},
        {"kind 1 failure", 1, 5, 0, "T61020", 0},
        {"kind 3 failure", 3, 5, 0, "T31059", 0},
        {"kind 4 sub-kind 1 success", 4, 0, 1, "Bus 8,T16084", 0},
        {"kind 4 sub-kind 1 failure", 4, 5, 1, "Bus 8,T16090,T39629:", 1},
        {"kind 6 success", 6, 0, 0, "T33036", 0},
        {"kind 7 success", 7, 0, 0, "Bus 8,T64004:T64006", 1},
        {"kind 20 of message 0x8105", 20, 0, reinterpret_cast<uintptr_t>(&jt808), "Bus 8, T80414 T80364", 0},
    };
    for (const Case& c : cases) {
        m_events.Clear();
        _IDNMngCmdMsg message{};
        message.kind = c.kind;
        message.errorCode = c.error;
        message.result[0] = reinterpret_cast<uintptr_t>(idno);
        message.result[1] = c.word1;
        message.result[2] = reinterpret_cast<uintptr_t>(serial);
        message.result[3] = reinterpret_cast<uintptr_t>(version);
        m_session->OnServerMessage(&message); // not the library's: its release refuses it
        if (!c.line) {
            EXPECT_TRUE(m_events.lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(1u, m_events.lines.size()) << c.name;
        EXPECT_EQ(0u, m_events.lines[0].text.rfind(c.line, 0)) << c.name << ": " << m_events.lines[0].text;
        EXPECT_EQ(c.warning, m_events.lines[0].warning) << c.name;
    }
    // Kind 21: the acknowledged record leaves the event pane; an unknown
    // record changes nothing.
    m_events.keep = true;
    Dispatch("10008", 3);
    ASSERT_EQ(1u, m_events.kept.size());
    _IDNMngCmdMsg ack{};
    ack.kind = 21;
    ack.result[0] = reinterpret_cast<uintptr_t>(idno);
    int stranger = 0;
    ack.result[3] = reinterpret_cast<uintptr_t>(&stranger);
    m_session->OnServerMessage(&ack);
    EXPECT_EQ(1u, m_events.kept.size());
    ack.result[3] = reinterpret_cast<uintptr_t>(m_events.kept[0].get());
    m_session->OnServerMessage(&ack);
    EXPECT_TRUE(m_events.kept.empty());
}

TEST_F(SessionAlarmsSimTest, SuperiorPlatformMessagesAndReplies)
{
    // Only with UI_JT809 and only command 4097.
    const uint8_t data[3] = {9, 8, 7};
    CLoginSession::OnLoginDataCB(4097, data, 3, m_session->LiveUser());
    PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(m_dialogs.messages.empty());
    m_settings.superiorMessages = true;
    m_session->SetSettings(m_settings);
    CLoginSession::OnLoginDataCB(4096, data, 3, m_session->LiveUser());
    CLoginSession::OnLoginDataCB(4097, data, 3, m_session->LiveUser());
    ASSERT_TRUE(PumpUntil([&] { return m_dialogs.messages.size() == 1; }));
    EXPECT_EQ(4097, m_dialogs.messages[0]->command);
    EXPECT_EQ(7, m_dialogs.messages[0]->data[2]);
    EXPECT_EQ(0, m_dialogs.messages[0]->data[3]);
    EXPECT_EQ(1, m_session->SendJT809Reply(4097, data, 3)); // only 4098 goes out
    EXPECT_EQ(0, m_session->SendJT809Reply(4098, data, 3));
}

} // namespace
