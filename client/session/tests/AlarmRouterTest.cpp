// The road of a pushed alarm record without a window: the linkage rules,
// the linked recordings' deadlines, and CAlarmRouter over recording fakes
// of the panes and the main window.
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmSound.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IArmActionStore.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/IEventPane.h"
#include "client/services/IMonitorListModel.h"
#include "client/services/IPreviewPane.h"
#include "client/session/CAlarmLinkage.h"
#include "client/session/CAlarmRouter.h"
#include "client/session/CLinkedRecordings.h"
#include "client/session/CStatusRouter.h"
#include "client/session/IAlarmRouterHost.h"
#include "platform/ui/CClockTimers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(CAlarmLinkage, ItemTable)
{
    // Pairs of alarm type and the index of its entry in the arm action's item array; -1 means the
    // type has no entry and so links to nothing. The indexes do not follow the order of the types:
    // 102 has 29 while 103 has 28, so a new type needs its own row here rather than a computed
    // offset.
    const std::pair<int, int> table[] = {
        {19, 0},   {26, 7},  {2, 16},  {4, 17},   {6, 18},   {10, 19},  {11, 20},  {14, 21},  {15, 22},  {18, 23},
        {9, 24},   {16, 25}, {66, 26}, {101, 27}, {103, 28}, {102, 29}, {111, 30}, {200, 31}, {104, 32}, {105, 33},
        {106, 34}, {3, -1},  {1, -1},  {27, -1},  {55, -1},  {17, -1},  {67, -1},  {112, -1}, {128, -1},
    };
    for (auto [type, item] : table)
        EXPECT_EQ(item, CAlarmLinkage::ItemOfAlarmType(type)) << "type " << type;
    // Types 51 to 78 start no linkage. Both ends of that range are checked, one type inside it,
    // and the nearest types outside, 50 and 79.
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(51));
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(55));
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(78));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(50));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(79));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(101));
}

// Builds an enabled arm action whose active hours are given in seconds of the day. The zero fill
// leaves every item switched off, so a test turns on just the effects it wants to see, and text
// fields start out terminated.
_tagArmAction ActiveAction(uint32_t from, uint32_t to)
{
    _tagArmAction action;
    std::memset(&action, 0, sizeof(action));
    action.enabled = 1;
    action.activeFrom = from;
    action.activeTo = to;
    return action;
}

TEST(CAlarmLinkage, EdgeCases)
{
    // 28800 is 8 * 3600 and 64800 is 18 * 3600, so the action is active from 08:00:00 to 18:00:00.
    _tagArmAction action = ActiveAction(28800, 64800);
    // Named after alarm type 4, whose index in the table above is 17, not 4.
    _tagArmActionItem& item4 = action.item[17];
    item4.videoPopup = 1;
    item4.record = 1;
    item4.recordSeconds = 30;
    // Differs on purpose from the channels the plan must give: the expected {0, 2} below comes
    // from the record's sub value 0x0005, not from this field.
    item4.channel = 3;
    // Copies the 10 characters without a terminator; the zero fill in ActiveAction supplies it.
    std::memcpy(item4.soundFile, "alarm4.wav", 10);
    item4.sound = 1;
    item4.soundRepeat = 3;
    action.item[16].mapFocus = 1;   // type 2
    action.item[27].videoPopup = 1; // type 101

    struct Case {
        const char* name;
        int type;
        uint16_t sub;
        uint32_t second;
        std::vector<int32_t> shielded;
        int item; // -1: no linkage
    };
    // Second 36000 is 10:00:00, well within the hours. The four cases around 28800 and 64800 pin
    // both ends of the range as inclusive: 28799 and 64801 give no plan, the ends themselves do.
    const Case cases[] = {
        {"type 3 has no item", 3, 0, 36000, {}, -1},
        {"type 4 within the hours", 4, 0x0005, 36000, {}, 17},
        {"07:59:59 is before the active hours", 4, 0x0005, 28799, {}, -1},
        {"08:00:00 is the first active second", 4, 0x0005, 28800, {}, 17},
        {"18:00:00 is the last active second", 2, 0, 64800, {}, 16},
        {"18:00:01 is after them", 2, 0, 64801, {}, -1},
        {"a shielded type starts nothing", 4, 1, 36000, {7, 4}, -1},
        {"an event kind above 78 has its item", 101, 0, 36000, {}, 27},
    };
    for (const Case& c : cases) {
        // PlanFor gives an empty result when nothing is to start, whichever reason applies: no
        // item, outside the hours or shielded. The -1 in the table stands for that empty result.
        auto plan = CAlarmLinkage::PlanFor(action, c.type, c.sub, c.second, c.shielded);
        EXPECT_EQ(c.item, plan ? plan->item : -1) << c.name;
    }
    auto plan = CAlarmLinkage::PlanFor(action, 4, 0x0005, 36000, {});
    ASSERT_TRUE(plan);
    // The sub value is a bit mask of channels: 0x0005 has bits 0 and 2 set, which gives channels 0
    // and 2, counted from zero.
    EXPECT_EQ((std::vector<int>{0, 2}), plan->channels);
    EXPECT_TRUE(plan->videoPopup);
    EXPECT_TRUE(plan->record);
    EXPECT_EQ(30, plan->recordSeconds);
    EXPECT_EQ("alarm4.wav", plan->soundFile);
    EXPECT_EQ(3, plan->soundRepeat);

    // The master switch wins over a set-up item: 36000 is within the hours and type 4 has its
    // item, yet no plan comes back.
    action.enabled = 0;
    EXPECT_FALSE(CAlarmLinkage::PlanFor(action, 4, 1, 36000, {}));
    // Whether the sub value is read as a mask depends on the type. With all 16 bits set, type 2
    // still yields no channel, while type 4 yields one for each bit.
    EXPECT_TRUE(CAlarmLinkage::ChannelsOf(2, 0xFFFF).empty());
    EXPECT_EQ(16u, CAlarmLinkage::ChannelsOf(4, 0xFFFF).size());
}

TEST(CAlarmLinkage, SoundFileNameNeverRunsPastItsField)
{
    _tagArmAction action = ActiveAction(0, 86399);
    // Fills the whole 32-byte field, so a reader that looks for a terminating zero would not find
    // one inside it.
    std::memset(action.item[16].soundFile, 'a', 32); // no terminator
    // The bytes of this value are 0x41, the letter A. Were the name read on into this field,
    // capitals would follow the 32 small letters and the comparison below would fail.
    action.item[16].soundRepeat = 0x41414141;
    auto plan = CAlarmLinkage::PlanFor(action, 2, 0, 10, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(std::string(32, 'a'), plan->soundFile);
}

TEST(CLinkedRecordings, EveryRecordingEndsAfterItsOwnSeconds)
{
    CLinkedRecordings linked;
    // The tick count is 32 bits wide, so t0 + 6000 wraps round to 999 and t0 + 10000 to 4999. A
    // plain "now >= deadline" comparison would give wrong answers here; the time has to be
    // compared by difference.
    const DWORD t0 = 0xFFFFFFFFu - 5000; // deadlines cross the wrap
    linked.Add(1, 0, 0, 10, t0);
    linked.Add(1, 2, 0, 10, t0); // a second channel of the same alarm
    // Due at t0 + 2000 + 4000 = t0 + 6000, before the two recordings that were added earlier and
    // end at t0 + 10000. The wait for the next deadline must therefore be the smallest one, not
    // that of the oldest entry.
    linked.Add(2, 1, 0, 4, t0 + 2000);
    EXPECT_EQ(3, linked.Count());
    EXPECT_EQ(4000u, linked.MsUntilNext(t0 + 2000));

    // One millisecond early takes nothing; the call at exactly t0 + 6000 takes the entry. Taken
    // entries leave the list, which is why the next wait is then 10000 - 6000 = 4000.
    EXPECT_TRUE(linked.TakeExpired(t0 + 5999).empty());
    auto first = linked.TakeExpired(t0 + 6000);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(2, first[0].deviceId);
    EXPECT_EQ(4000u, linked.MsUntilNext(t0 + 6000));
    // Two entries with the same deadline come out in one call, in the order they were added.
    auto both = linked.TakeExpired(t0 + 10000);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(0, both[0].channel);
    EXPECT_EQ(2, both[1].channel);
    // With nothing linked the wait is INFINITE, which is distinct from 0, the answer for an entry
    // that is already due.
    EXPECT_EQ(INFINITE, linked.MsUntilNext(t0 + 10000));

    // The same recording linked again counts its seconds from then.
    linked.Add(3, 0, 1, 5, 100);
    // The same key updates its entry instead of adding a second one, so the count stays 1. The
    // deadline moves from 100 + 5000 = 5100 to 4100 + 5000 = 9100.
    linked.Add(3, 0, 1, 5, 4100);
    EXPECT_EQ(1, linked.Count());
    EXPECT_TRUE(linked.TakeExpired(5100).empty());
    const auto extended = linked.TakeExpired(9100);
    ASSERT_EQ(1u, extended.size());
    // It ran 9 s, from its first alarm on.
    EXPECT_EQ(9, CLinkedRecordings::SecondsRun(extended[0], 9100));
    linked.Add(4, 0, 0, 0, 100); // no seconds: due at once
    EXPECT_EQ(0u, linked.MsUntilNext(100));
}

// ---- CAlarmRouter ------------------------------------------------------------------------------

// Every call of the panes and the host, in order, as one line each.
using Calls = std::vector<std::string>;

std::string Id(CVDvsDevice* device)
{
    return std::to_string(device->GetId());
}

// The event pane with the alarm and monitoring lists the road feeds.
class FakeEventPane : public IEventPane, public IAlarmListModel, public IMonitorListModel {
public:
    explicit FakeEventPane(Calls& calls) : m_calls(calls) {}
    // Owns the records the pane accepted, so they live until the fixture goes and a test can still
    // read them.
    std::vector<std::unique_ptr<_IDNAlarmInfo>> kept;
    // Set to false to play a pane that refuses a record.
    bool keep = true;
    void AddSystemEvent(_tagEventInfo* line) override
    {
        m_calls.push_back("line " + std::to_string(line->kind) + (line->warning ? " warning " : " ") + line->text);
        // The line belongs to the pane once it is handed over, and goes back to the pool it came
        // from. The text has to be copied into the call log first, because the line may not be
        // read after this.
        EventInfoPool().PutObj(line);
    }
    // The return value decides who owns the record: true means the pane has taken it, false leaves
    // it with the caller. Storing it and still returning false would free it twice.
    bool AddAlarm(_IDNAlarmInfo* record) override
    {
        m_calls.push_back("AddAlarm " + std::to_string(record->alarmType));
        if (keep)
            kept.emplace_back(record);
        return keep;
    }
    void RemoveAlarm(const void*) override {}
    bool HasPendingAlarms() override { return false; }
    void AddMessageRow(const _IDNAlarmInfo* record) override
    {
        m_calls.push_back("AddMessageRow " + std::string(record->idNo));
    }
    void UpdateVehicleMarker(const _IDNAlarmExtInfo*, int, CVDvsDevice*) override {}
    void OnVehicleRunning(_IDNVehicleRunning*) override {}
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool) override
    {
        // The " asking" suffix makes the flag visible in the log, so a test that expects the plain
        // text also proves that no question was requested.
        m_calls.push_back("AddMonitorVehicle " + Id(device) + (ask ? " asking" : ""));
        return 1;
    }
    int AddMonitorVehicleById(int id) override
    {
        m_calls.push_back("AddMonitorVehicleById " + std::to_string(id));
        return 1;
    }
    void AddOnlineToMonitor() override {}
    void SelectMonitorVehicle(int id, bool) override
    {
        m_calls.push_back("SelectMonitorVehicle " + std::to_string(id));
    }
    void SelectMonitorVehicleAt(int id, const _IDNGpsStatus&) override
    {
        m_calls.push_back("SelectMonitorVehicleAt " + std::to_string(id));
    }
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
    void AddDeviceNode(CVDvsDevice*, bool) override {}

private:
    Calls& m_calls;
};

class FakeAlarmVideo : public IAlarmVideo {
public:
    explicit FakeAlarmVideo(Calls& calls) : m_calls(calls) {}
    void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) override
    {
        m_calls.push_back("AlarmVideo " + Id(device) + " " + std::to_string(channel) + " " + std::to_string(stream));
    }

private:
    Calls& m_calls;
};

class FakeSound : public IAlarmSound {
public:
    std::vector<std::string> played;
    NotifyFn notify;
    bool fail = false;
    // Plays nothing: it logs the file and keeps the callback, so the test decides with Finish when
    // the sound ends. A failing attempt is logged as well, since the file is noted before the
    // result is chosen.
    bool Play(const std::string& file, NotifyFn fn) override
    {
        played.push_back(file);
        notify = std::move(fn);
        return !fail;
    }
    void Stop() override {}
    void CloseDevice() override {}
    std::string LastError() const override { return "no device"; }
    void Finish() { notify(1); }
};

class FakeArmActions : public IArmActionStore {
public:
    // Active from second 0 to 86399, the whole day, so the router tests give the same result at
    // whatever time they run. Items start switched off.
    FakeArmActions()
    {
        std::memset(&action, 0, sizeof(action));
        action.enabled = 1;
        action.activeFrom = 0;
        action.activeTo = 86399;
    }
    _tagArmAction action;
    void Load() override {}
    // Hands out a copy of the current action for whatever device is asked. A test may therefore
    // change the action between two records and the next request sees the change.
    void GetAction(int, _tagArmAction* out) override { *out = action; }
};

class FakeDeviceDialogs : public IDeviceDialogs {
public:
    explicit FakeDeviceDialogs(Calls& calls) : m_calls(calls) {}
    bool uploadOpen = false;
    void AddJT809Message(_tagJT809Message*) override {}
    bool IsUploadDialogOpen() override { return uploadOpen; }
    void OnUploadAlarmInfo(const _IDNAlarmInfo* record) override
    {
        m_calls.push_back("UploadAlarmInfo " + std::to_string(record->subValue));
    }

private:
    Calls& m_calls;
};

class FakePreview : public IPreviewPane {
public:
    explicit FakePreview(Calls& calls) : m_calls(calls) {}
    IPreviewPage* GetPage(int) override { return nullptr; }
    std::string GetSelectedCellTitle() override { return {}; }
    void UpdateSplitButtonsAll() override {}
    void SetDeviceCellTitle(CVDvsDevice* device, const std::string& text) override
    {
        m_calls.push_back("CellTitle " + Id(device) + " " + text);
    }
    void RevalidateCells() override {}
    bool PlayInFreeCell(int, int, bool) override { return false; }
    void StopChannelAll(int, int) override {}
    bool IsChannelPlaying(int, int, int) override { return false; }

private:
    Calls& m_calls;
};

// The device tree as the status road tells it.
class FakeTree : public IDeviceStatusObserver {
public:
    explicit FakeTree(Calls& calls) : m_calls(calls) {}
    void OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus*) override
    {
        m_calls.push_back("Tree " + Id(device) + (online ? " online" : " offline"));
    }

private:
    Calls& m_calls;
};

class FakeHost : public IAlarmRouterHost {
public:
    explicit FakeHost(Calls& calls) : m_calls(calls) {}
    void ShowPopupMessage(const std::string& text, const std::string& title) override
    {
        // The log holds just the title, which keeps the expected call lists short; the text goes
        // to m_lastPopupText, where a later pop-up overwrites it.
        m_calls.push_back("Popup " + title);
        m_lastPopupText = text;
    }
    std::string m_lastPopupText;
    void ShowNoticeAsync(const std::string& text) override { m_calls.push_back("Notice " + text); }

private:
    Calls& m_calls;
};

// The record type of each recording started, in order.
std::vector<int>& StartedTypes()
{
    // The recordings are created by the factory inside CVideoRecord, out of a test's reach, so
    // they report here. The list outlives a single test, which is why SetUp clears it.
    static std::vector<int> types;
    return types;
}

// A local recording that only remembers its key (and its type above).
class FakeRecording : public IVideoRecording {
public:
    void Start(int deviceId, int channel, int stream, int recordType) override
    {
        m_device = deviceId;
        m_channel = channel;
        m_stream = stream;
        StartedTypes().push_back(recordType);
    }
    void Stop() override {}
    bool IsStreamRunning() const override { return true; }
    bool IsWriteOk() const override { return true; }
    std::string GetFileName() const override { return "f.avi"; }
    int GetDeviceId() const override { return m_device; }
    int GetChannel() const override { return m_channel; }
    int GetStream() const override { return m_stream; }

private:
    int m_device = 0, m_channel = 0, m_stream = 0;
};

class AlarmRouterTest : public ::testing::Test {
protected:
    static constexpr UINT kTimer = 255;

    void SetUp() override
    {
        // Must be in place before a recording is started, so that none of them touches a real
        // stream or file.
        CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });
        StartedTypes().clear();
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        for (int i = 1; i <= 2; ++i) {
            _tagDeviceInfo info{};
            // Each device has two identities: records name it by idNo ("10001"), while the logged
            // calls show the device id (1001). The pairs are 10001 and 1001 for Bus 1, 10002 and
            // 1002 for Bus 2.
            info.deviceId = 1000 + i;
            std::snprintf(info.name, sizeof(info.name), "Bus %d", i);
            std::snprintf(info.idNo, sizeof(info.idNo), "1000%d", i);
            info.channelCount = 4;
            info.groupId = -1;
            info.online = 1;
            model->AddDevice(info);
        }
        m_router.SetSoundFolder("/alarms/");
        m_status.AddObserver(&m_tree);
    }
    void TearDown() override
    {
        // These registries are process-wide, so recordings and devices left in them would leak
        // into the next test.
        CVideoRecord::ReleaseInstance();
        CVideoRecord::SetFactory({});
        CVMgrDevice::ReleaseInstance();
    }
    static std::unique_ptr<_IDNAlarmInfo> Alarm(const char* idno, uint16_t type, uint16_t sub = 0)
    {
        auto record = std::make_unique<_IDNAlarmInfo>();
        std::memset(record.get(), 0, sizeof(_IDNAlarmInfo));
        std::strncpy(record->idNo, idno, sizeof(record->idNo) - 1);
        record->alarmType = type;
        record->subValue = sub;
        return record;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const std::string& call : m_calls)
            if (call.rfind("line ", 0) == 0)
                lines.push_back(call);
        return lines;
    }

    CFakeClock m_clock{0xFFFFFFFFull - 4000}; // deadlines across the tick wrap
    // Declared ahead of the timers and the routers so that the fake clock is already in force when
    // they are constructed, and is still there when they are destroyed, as members go in reverse
    // order.
    CScopedClock m_scoped{&m_clock};
    Calls m_calls;
    FakeEventPane m_events{m_calls};
    FakeAlarmPane m_alarmPane{m_calls};
    FakeAlarmVideo m_video{m_calls};
    FakeSound m_sound;
    FakeArmActions m_actions;
    FakeDeviceDialogs m_dialogs{m_calls};
    FakePreview m_preview{m_calls};
    FakeHost m_host{m_calls};
    FakeTree m_tree{m_calls};
    std::vector<UINT> m_fired;
    // Firing merely notes the id; it does not call the router. A test has to call
    // OnLinkedRecordTimer itself, as the window would on a timer message.
    CClockTimers m_timers{[this](UINT id) { m_fired.push_back(id); }};
    CStatusRouter m_status{CClientModel::Process(), m_events, m_events, m_alarmPane};
    CAlarmRouter m_router{
        CClientModel::Process(),
        {&m_events, &m_events, &m_events, &m_alarmPane, &m_video, &m_sound, &m_actions, &m_dialogs, &m_preview},
        m_status,
        m_host,
        m_timers,
        kTimer};
};

TEST_F(AlarmRouterTest, ALinkedAlarmRunsEveryEffectThenThePanes)
{
    _tagArmActionItem& item = m_actions.action.item[CAlarmLinkage::ItemOfAlarmType(4)];
    item.videoPopup = 1;
    // Applies to the video pop-up, logged below with stream 1. The recordings are looked up under
    // stream 0, so this setting does not carry over to them.
    item.stream = 1;
    item.sound = 1;
    std::memcpy(item.soundFile, "../x.wav", 8); // one file of the folder, never a path out of it
    // Counts the plays in total, not the extra ones: after the first play one is left.
    item.soundRepeat = 2;
    item.mapFocus = 1;
    item.record = 1;
    item.recordSeconds = 10;
    m_router.OnAlarmRecord(Alarm("10001", 4, 0x0005)); // channels 0 and 2
    // The texts number channels from 1, so channel 0 appears as 1 here and channel 2 as 3 in the
    // next text.
    const std::string record0 = "line 104 " + FormatLangText(20091, "%s %s%d %s", "Bus 1", GetLangText(10004).c_str(),
                                                             1, GetLangText(39705).c_str());
    const std::string record2 = "line 104 " + FormatLangText(20091, "%s %s%d %s", "Bus 1", GetLangText(10004).c_str(),
                                                             3, GetLangText(39705).c_str());
    const std::string started = "Popup " + GetLangText(39707);
    // The order is part of the check. The linkage effects run first, and the panes get the record
    // last, because AddAlarm may take it over. Within the recordings each channel gives its event
    // line and then its pop-up. The final 1 in the refresh marks an alarm that starts; an ending
    // type such as 51 gives 0.
    EXPECT_EQ(
        (Calls{"AlarmVideo 1001 0 1", "AlarmVideo 1001 2 1", "AddMonitorVehicle 1001", "SelectMonitorVehicleAt 1001",
               record0, started, record2, started, "AlarmPane 4 1001", "AddAlarm 4", "RefreshMonitorVehicle 1001 1"}),
        m_calls);
    // The slash and the leading dot are replaced and a suffix is added, so the name stays a single
    // file directly in the sound folder.
    EXPECT_EQ((std::vector<std::string>{"/alarms/_._x.wav~d88b7e32"}), m_sound.played);
    EXPECT_EQ(1, m_router.SoundPlaysLeft());
    // The first end starts the second play; the second end starts none, so two files are logged in
    // total.
    m_sound.Finish();
    m_sound.Finish();
    EXPECT_EQ(2u, m_sound.played.size());
    EXPECT_EQ(0, m_router.SoundPlaysLeft());

    CVideoRecord* records = CVideoRecord::GetInstance();
    EXPECT_TRUE(records->IsRecording(1001, 0, 0) && records->IsRecording(1001, 2, 0));
    EXPECT_EQ(2, m_router.LinkedRecordings().Count());
    // The timer is armed for the wait until the earliest deadline: 10 s gives 10000 ms.
    EXPECT_EQ(10000u, m_timers.GetPeriod(kTimer));
    m_clock.Advance(10000);
    m_timers.Poll();
    ASSERT_EQ((std::vector<UINT>{kTimer}), m_fired);
    // Ends both recordings in one call, since they share a deadline, and disarms the timer because
    // no linked recording is left.
    m_router.OnLinkedRecordTimer();
    EXPECT_EQ(0, records->GetCount());
    EXPECT_EQ(0, m_router.LinkedRecordings().Count());
    EXPECT_FALSE(m_timers.IsArmed(kTimer));
    // Two lines for the starts and two for the ends, one of each per channel.
    EXPECT_EQ(4u, Lines().size());
    EXPECT_EQ("Popup " + GetLangText(39709), m_calls.back());
}

// A linked recording's files are alarm recordings (an operator's own are
// normal ones); alarms while it records move its deadline on and say
// nothing more: one notice when it starts, one when it stops.
TEST_F(AlarmRouterTest, ALinkedRecordingIsAnAlarmRecordingAnnouncedOnce)
{
    _tagArmActionItem& item = m_actions.action.item[CAlarmLinkage::ItemOfAlarmType(4)];
    item.record = 1;
    item.recordSeconds = 10;
    CVideoRecord* records = CVideoRecord::GetInstance();
    ASSERT_TRUE(records->StartRecord(1002, 1, 0));     // the operator's own recording
    m_router.OnAlarmRecord(Alarm("10001", 4, 0x0001)); // channel 0
    // The two alarms that follow arrive 6 s into the recording, so its deadline moves from 10 s to
    // 16 s after the start.
    m_clock.Advance(6000);
    m_router.OnAlarmRecord(Alarm("10001", 4, 0x0001));
    m_router.OnAlarmRecord(Alarm("10001", 4, 0x0001));
    // Two starts for four requests: the operator's recording, then the linked one. The repeated
    // alarms opened no new file.
    EXPECT_EQ((std::vector<int>{CVideoRecord::kTypeNormal, CVideoRecord::kTypeAlarm}), StartedTypes());
    const auto count = [this](const std::string& call) { return std::count(m_calls.begin(), m_calls.end(), call); };
    const std::string startedLine =
        "line 104 " +
        FormatLangText(20091, "%s %s%d %s", "Bus 1", GetLangText(10004).c_str(), 1, GetLangText(39705).c_str());
    EXPECT_EQ(1, count(startedLine));
    EXPECT_EQ(1, count("Popup " + GetLangText(39707)));
    EXPECT_EQ(1, m_router.LinkedRecordings().Count());

    // The last alarm's 10 s count: 6 s on, the recording still runs.
    m_clock.Advance(6000);
    // Now 12 s after the start: past the first deadline of 10 s, but short of the extended one.
    m_router.OnLinkedRecordTimer();
    EXPECT_TRUE(records->IsRecording(1001, 0, 0));
    // Reaches 16 s, exactly the extended deadline, which counts as expired.
    m_clock.Advance(4000);
    m_router.OnLinkedRecordTimer();
    EXPECT_FALSE(records->IsRecording(1001, 0, 0));
    // The timer stops linked recordings; the one the operator started is not in that list and goes
    // on.
    EXPECT_TRUE(records->IsRecording(1002, 1, 0));
    // One pop-up when it started, one when it stopped.
    const auto popups = std::count_if(m_calls.begin(), m_calls.end(),
                                      [](const std::string& call) { return call.rfind("Popup ", 0) == 0; });
    EXPECT_EQ(2, popups);
    EXPECT_EQ("Popup " + GetLangText(39709), m_calls.back());
    // The ended notice counts the whole file, 16 s, not the last alarm's 10.
    EXPECT_NE(std::string::npos, m_host.m_lastPopupText.find(GetLangText(39710) + "16" + GetLangText(64008)))
        << m_host.m_lastPopupText;
}

TEST_F(AlarmRouterTest, OnlineOfflineAndMessageRecordsTakeTheirOwnRoads)
{
    // Switched on so that the type 2 record of the unknown device further down would show up as a
    // video call if linkage ran for it.
    m_actions.action.item[CAlarmLinkage::ItemOfAlarmType(2)].videoPopup = 1;
    // Online and offline records take the status road: the pushed record is
    // the event pane's row; the setting adds a vehicle that comes online,
    // without a question.
    m_router.OnAlarmRecord(Alarm("10001", kAlarmTypeOffline));
    m_router.OnAlarmRecord(Alarm("10001", kAlarmTypeOnline));
    // The two directions differ: offline also reaches the alarm pane and drops the vehicle from
    // monitoring, online skips the pane and adds the vehicle. Both refresh the vehicle with 0, as
    // neither counts as a starting alarm.
    EXPECT_EQ((Calls{"AlarmPane 67 1001", "AddAlarm 67", "RefreshMonitorVehicle 1001 0", "Tree 1001 offline",
                     "DropMonitorVehicle 1001", "AddAlarm 17", "RefreshMonitorVehicle 1001 0", "Tree 1001 online",
                     "AddMonitorVehicle 1001"}),
              m_calls);
    ASSERT_EQ(2u, m_events.kept.size());
    EXPECT_EQ(std::string("10001"), m_events.kept[1]->idNo);

    m_calls.clear();
    m_router.OnAlarmRecord(Alarm("10002", kAlarmTypeMessage, 3));
    // While the dialog is open, 55 goes to it alone, without a cell title or a message row. 59
    // lies just past the dialog's range and takes the ordinary message road.
    m_dialogs.uploadOpen = true;
    m_router.OnAlarmRecord(Alarm("10002", kAlarmTypeMessage, 55)); // the upload dialog takes 55 to 58
    m_router.OnAlarmRecord(Alarm("10002", kAlarmTypeMessage, 59));
    EXPECT_EQ((Calls{"CellTitle 1002 ", "AddMessageRow 10002", "UploadAlarmInfo 55", "CellTitle 1002 ",
                     "AddMessageRow 10002"}),
              m_calls);

    m_calls.clear();
    // A record whose idNo finds no device is dropped before any pane hears of it, also on the
    // online road; a null record is ignored likewise.
    m_router.OnAlarmRecord(Alarm("99999", 2)); // a device the model does not know
    m_router.OnAlarmRecord(Alarm("99999", kAlarmTypeOnline));
    m_router.OnAlarmRecord(nullptr);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(2u, m_events.kept.size());
}

TEST_F(AlarmRouterTest, LinkageFollowsTheActiveHoursAndTheLimitOfRecordings)
{
    _tagArmActionItem& item = m_actions.action.item[CAlarmLinkage::ItemOfAlarmType(2)];
    item.record = 1;
    item.recordSeconds = 5;
    m_actions.action.enabled = 0; // not active: the panes only
    m_router.OnAlarmRecord(Alarm("10001", 2));
    EXPECT_EQ((Calls{"AlarmPane 2 1001", "AddAlarm 2", "RefreshMonitorVehicle 1001 1"}), m_calls);
    m_actions.action.enabled = 1;
    m_calls.clear();
    // The refusal does not cut the road short: the monitoring refresh still follows AddAlarm.
    m_events.keep = false;                      // a record the event pane does not keep
    m_router.OnAlarmRecord(Alarm("10001", 51)); // types 51 to 78 end alarms: no linkage
    EXPECT_EQ((Calls{"AlarmPane 51 1001", "AddAlarm 51", "RefreshMonitorVehicle 1001 0"}), m_calls);

    CVideoRecord* records = CVideoRecord::GetInstance();
    for (int c = 0; c < CLinkedRecordings::kMaxRecordings; ++c)
        records->StartRecord(1002, c, 1); // recordings of other keys fill the registry
    // Makes sure the registry is exactly full; otherwise the next alarm would start a recording
    // and the notice would not be tested.
    ASSERT_EQ(CLinkedRecordings::kMaxRecordings, records->GetCount());
    m_calls.clear();
    m_router.OnAlarmRecord(Alarm("10001", 2));
    // The notice comes ahead of the pane calls and names the limit. As nothing was started,
    // nothing is linked and the timer stays off.
    EXPECT_EQ("Notice " + GetLangText(39704) + " 64", m_calls.front());
    EXPECT_EQ(0, m_router.LinkedRecordings().Count());
    EXPECT_FALSE(m_timers.IsArmed(kTimer));

    // A sound that cannot play is one warning line, and no repeat.
    m_sound.fail = true;
    // Three plays are asked for, but a failed start cancels the rest: the count ends at 0, so no
    // repeat waits for an end notification that will not come.
    EXPECT_FALSE(m_router.PlayAlarmSound("/alarms/a.wav", 3));
    EXPECT_EQ("line 104 warning " + GetLangText(30013) + ": no device", Lines().back());
    EXPECT_EQ(0, m_router.SoundPlaysLeft());
}

} // namespace
