/*
 * Drives the device and group model through its whole life: lists merged in, devices found by id
 * or identity number, statuses and service records applied, states counted and trees built. A list
 * is first filled into a temporary model through chained calls and then merged into the singleton,
 * which takes over the records and keeps the live state of devices it already holds. The fixture
 * releases the singleton after each test. The tree suite adds a view held in memory, whose items
 * are read back as texts. Clock, recording factory and playing query are process-wide, and the
 * tests using them put them back.
 */
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/tests/MemTreeView.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A loaded list as the loader hands it over: a temporary model.
struct Loaded {
    CVMgrDevice model;
    // Adding an id already in the list replaces its record, which is how the tests edit a list.
    // The device is offline and without channels unless told otherwise.
    Loaded& Device(int id, const std::string& name, const std::string& idno, int group, int online = 0,
                   int channels = 0)
    {
        model.AddDevice(MakeDevice(id, name, idno, group, online, channels));
        return *this;
    }
    // Parent -1 puts the group directly below the root.
    Loaded& Group(int id, const std::string& name, int parent)
    {
        model.AddGroup(MakeGroup(id, name, parent));
        return *this;
    }
};

// The settings of a model that orders its trees so.
CDevModelSettings SortedBy(int deviceSort, int groupSort)
{
    // The device order comes first, then the group order. All other settings stay at their
    // defaults.
    CDevModelSettings settings;
    settings.treeSort = {deviceSort, groupSort};
    return settings;
}

// Every test gets a new model, so settings, registered views and device pointers do not pass from
// one test to the next.
class DeviceModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model = CVMgrDevice::GetInstance();
        // The instance may have been created before this test and may still hold devices.
        m_model->ClearAll();
    }
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }
    CVMgrDevice* m_model = nullptr;
};

TEST_F(DeviceModelTest, MergeKeepsObjectsAndLiveStateAndDropsMissing)
{
    Loaded first;
    first.Device(1, "bus 1", "1001", -1, 1).Device(2, "bus 2", "1002", -1).Device(3, "bus 3", "1003", -1);
    first.Group(10, "north", -1).Group(11, "south", -1);
    m_model->MergeFrom(first.model);

    CVDvsDevice* kept = m_model->FindDevice(1);
    ASSERT_NE(kept, nullptr);
    _tagVehicleOnline service{};
    // The limit lies in the service record, not in the device record, so the merge below should
    // leave it alone. 2048 MB is shown later as 2.000G.
    rec::Put<uint32_t>(&service, rec::kSvcFlowLimitMb, 2048);
    kept->SetServiceRecord(service);
    // Status, message and map selection live in the object only. The next list knows nothing of
    // them, so they would be lost if the merge created the device anew.
    ASSERT_EQ(kept->ApplyStatus(MakeStatus("1001", PackTime(2014, 7, 21, 13, 5, 9)), true, false), 1);
    kept->SetLastMsgText("hello");
    kept->SetMapSelected(true);

    Loaded second;
    // Against the first list, device 1 is renamed and offline, 2 is gone and 4 is new. Group 10 is
    // gone as well, and group 11 is renamed.
    second.Device(1, "bus one", "1001", -1, 0).Device(3, "bus 3", "1003", -1).Device(4, "bus 4", "1004", -1);
    second.Group(11, "south 2", -1);
    m_model->MergeFrom(second.model);

    EXPECT_EQ(m_model->FindDevice(1), kept) << "a known device keeps its object";
    EXPECT_EQ(kept->GetName(), "bus one");
    EXPECT_EQ(kept->GetOnline(), 0) << "the record, online flag included, is overwritten";
    // The limit survived the merge: 2048 / 1024 = 2.000G, with nothing used.
    EXPECT_EQ(kept->GetNetFlowText(), " (0.000G/2.000G)");
    EXPECT_TRUE(kept->HasStatusTime());
    EXPECT_EQ(kept->GetLastMsgText(), "hello");
    EXPECT_TRUE(kept->IsMapSelected());
    EXPECT_EQ(m_model->FindDevice(2), nullptr);
    EXPECT_NE(m_model->FindDevice(4), nullptr);
    EXPECT_EQ(m_model->FindGroup(10), nullptr);
    EXPECT_EQ(m_model->FindGroup(11)->GetName(), "south 2");
    EXPECT_EQ(m_model->FindDeviceByIdno("1002"), nullptr) << "the index follows the merge";
    EXPECT_EQ(m_model->FindDeviceByIdno("1004"), m_model->FindDevice(4));
}

// A list equal to the model's (the usual one after a lost link) changes
// nothing; one differing in online flags alone names those devices; any
// other difference is a changed list. Objects stay in every case.
// Taking the records over: into an empty model the lists are emptied and
// the model holds what a merge would; into a filled model it is the merge
// (kept objects, dropped missing devices) and the lists stay.
TEST_F(DeviceModelTest, MergeTakingFillsAnEmptyModelAndMergesIntoAFilledOne)
{
    // The key of each entry has to equal the id inside its record, since the model is later asked
    // by id.
    CVMgrDevice::DeviceInfoMap devices = {{1, MakeDevice(1, "bus 1", "1001", 10, 1)},
                                          {2, MakeDevice(2, "bus 2", "1002", 10)}};
    CVMgrDevice::GroupInfoMap groups = {{10, MakeGroup(10, "north", -1)}};
    const uint64_t revision = m_model->GetListRevision();
    // Filling an empty model counts as a changed list and moves the revision, so views know they
    // must be rebuilt.
    EXPECT_TRUE(m_model->MergeTaking(devices, groups).listChanged);
    EXPECT_TRUE(devices.empty());
    EXPECT_TRUE(groups.empty());
    EXPECT_GT(m_model->GetListRevision(), revision);
    EXPECT_EQ(m_model->GetDeviceCount(), 2u);
    ASSERT_NE(m_model->FindDeviceByIdno("1002"), nullptr);
    EXPECT_EQ(m_model->FindDeviceByIdno("1002")->GetId(), 2);
    ASSERT_NE(m_model->FindDevice(1), nullptr);
    EXPECT_EQ(m_model->FindDevice(1)->GetOnline(), 1);

    // The second list has just device 1, so this call has an object to keep and a device to drop.
    CVDvsDevice* kept = m_model->FindDevice(1);
    CVMgrDevice::DeviceInfoMap next = {{1, MakeDevice(1, "bus 1", "1001", 10, 1)}};
    CVMgrDevice::GroupInfoMap nextGroups = {{10, MakeGroup(10, "north", -1)}};
    EXPECT_TRUE(m_model->MergeTaking(next, nextGroups).listChanged);
    // The entry is still there, unlike after the first call. A caller that wants empty maps has to
    // clear them itself.
    EXPECT_EQ(next.size(), 1u);
    EXPECT_EQ(m_model->GetDeviceCount(), 1u);
    EXPECT_EQ(m_model->FindDevice(1), kept);
    EXPECT_EQ(m_model->FindDeviceByIdno("1002"), nullptr);
}

// Each case merges a base list, edits a fresh copy of it and merges that. The result, both
// revisions and the model's content are then compared, so a shortcut for equal lists cannot skip a
// record.
TEST_F(DeviceModelTest, MergeTellsWhetherTheListChangedOrOnlyOnlineFlags)
{
    // Returns a new list on each call, as a case changes the one it gets. Devices 1 and 3 are
    // online and group 11 lies inside group 10.
    auto base = [] {
        auto list = std::make_unique<Loaded>();
        list->Device(1, "bus 1", "1001", 10, 1).Device(2, "bus 2", "1002", 10).Device(3, "bus 3", "1003", 11, 1);
        list->Group(10, "north", -1).Group(11, "south", 10);
        return list;
    };
    // idnosChanged: the devices the subscriptions name changed (the
    // identity-number revision moves).
    struct Case {
        const char* what;
        std::function<void(Loaded&)> edit;
        bool listChanged;
        // In ascending id. It is empty in every case with a changed list, even where an online
        // flag differs too, so a caller must look at listChanged first.
        std::vector<int> onlineChanged;
        bool idnosChanged;
    };
    const Case cases[] = {
        {"the same list", [](Loaded&) {}, false, {}, false},
        {"online flags",
         [](Loaded& l) { l.Device(2, "bus 2", "1002", 10, 1).Device(3, "bus 3", "1003", 11, 0); },
         false,
         {2, 3},
         false},
        {"a maintenance byte",
         [](Loaded& l) {
             // The byte alone is reported neither as a list change nor as an online change. The
             // record comparison further down still requires the model to have taken it over.
             _tagDeviceInfo info = MakeDevice(3, "bus 3", "1003", 11, 1);
             rec::Put<uint8_t>(&info, rec::kDevMaintenance, 1);
             l.model.AddDevice(info);
         },
         false,
         {},
         false},
        {"a renamed device", [](Loaded& l) { l.Device(2, "bus two", "1002", 10); }, true, {}, false},
        {"a device moved", [](Loaded& l) { l.Device(2, "bus 2", "1002", 11, 1); }, true, {}, false},
        {"a new identity number", [](Loaded& l) { l.Device(2, "bus 2", "2002", 10); }, true, {}, true},
        {"a new device", [](Loaded& l) { l.Device(4, "bus 4", "1004", 10); }, true, {}, true},
        {"a device below the others", [](Loaded& l) { l.Device(0, "bus 0", "1000", 10); }, true, {}, true},
        {"a renamed group", [](Loaded& l) { l.Group(11, "south 2", 10); }, true, {}, false},
        {"a new group", [](Loaded& l) { l.Group(12, "east", -1); }, true, {}, false},
        // As many devices as held, one of them another: the walk pairing
        // the devices by place meets the other id after an online change.
        {"an online flag, and another device in place of the last",
         [](Loaded& l) {
             // Device() can add or replace but not remove, so the list is emptied and filled again
             // to lose device 3. The count stays at three and "1003" only moves to device 4, which
             // means that sizes and numbers alone do not reveal the change.
             l.model.ClearAll();
             l.Device(1, "bus 1", "1001", 10, 0).Device(2, "bus 2", "1002", 10).Device(4, "bus 3", "1003", 11, 1);
             l.Group(10, "north", -1).Group(11, "south", 10);
         },
         true,
         {},
         true},
        {"an online flag, and another device in place of the first",
         [](Loaded& l) {
             // Ids 0, 2, 3 stand against 1, 2, 3, so the very first pair differs. Device 1 is gone
             // here, and the check for its kept object is skipped.
             l.model.ClearAll();
             l.Device(0, "bus 1", "1001", 10, 1).Device(2, "bus 2", "1002", 10, 1).Device(3, "bus 3", "1003", 11, 1);
             l.Group(10, "north", -1).Group(11, "south", 10);
         },
         true,
         {},
         true},
        {"an online flag, and a renamed device after it",
         [](Loaded& l) { l.Device(2, "bus 2", "1002", 10, 1).Device(3, "bus three", "1003", 11, 1); },
         true,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty model keeps the edit of the previous case out of this one.
        m_model->ClearAll();
        m_model->MergeFrom(base()->model);
        CVDvsDevice* kept = m_model->FindDevice(1);
        // Both revisions are read after the base merge, so a difference can come only from the
        // edited list.
        const uint64_t revision = m_model->GetListRevision();
        const uint64_t idnoRevision = m_model->GetIdnoRevision();
        std::unique_ptr<Loaded> list = base();
        c.edit(*list);
        const CVMgrDevice::MergeResult result = m_model->MergeFrom(list->model);
        EXPECT_EQ(c.listChanged, result.listChanged);
        // A renamed or moved device leaves this revision alone. Subscriptions go by identity
        // number and need no renewal then.
        EXPECT_EQ(c.idnosChanged, m_model->GetIdnoRevision() != idnoRevision);
        std::vector<int> online;
        for (CVDvsDevice* device : result.onlineChanged)
            online.push_back(device->GetId());
        EXPECT_EQ(c.onlineChanged, online);
        // Either kind of change moves the list revision. The maintenance byte is the case where
        // data changes and the revision stays.
        EXPECT_EQ(c.listChanged || !online.empty(), m_model->GetListRevision() != revision);
        // Device 1 is absent just in the case that puts device 0 in its place.
        if (list->model.FindDevice(1)) {
            EXPECT_EQ(kept, m_model->FindDevice(1));
        }
        // The model holds the list's devices and records, no other.
        EXPECT_EQ(list->model.GetDeviceCount(), m_model->GetDeviceCount());
        // Ids 0 to 4 cover every device used in the cases, so dropped devices are checked as well
        // as held ones.
        for (int id = 0; id <= 4; ++id) {
            const CVDvsDevice* want = list->model.FindDevice(id);
            const CVDvsDevice* have = m_model->FindDevice(id);
            ASSERT_EQ(want == nullptr, have == nullptr) << id;
            if (want) {
                // Compares whole records, so a field the merge did not copy shows up even if no
                // getter reads it.
                EXPECT_EQ(0, std::memcmp(&have->GetInfo(), &want->GetInfo(), sizeof(_tagDeviceInfo))) << id;
            }
        }
        // The index names the list's holder of a number.
        ASSERT_NE(nullptr, list->model.FindDeviceByIdno("1003"));
        // The two models hold different objects for the same device, so the list's answer is
        // turned into an id and looked up in the model.
        EXPECT_EQ(m_model->FindDevice(list->model.FindDeviceByIdno("1003")->GetId()),
                  m_model->FindDeviceByIdno("1003"));
    }
    // Fewer devices or groups: changed too.
    m_model->MergeFrom(base()->model);
    Loaded fewer;
    // Device 3 is left out while the groups stay as they were.
    fewer.Device(1, "bus 1", "1001", 10, 1).Device(2, "bus 2", "1002", 10);
    fewer.Group(10, "north", -1).Group(11, "south", 10);
    const uint64_t idnoRevision = m_model->GetIdnoRevision();
    EXPECT_TRUE(m_model->MergeFrom(fewer.model).listChanged);
    EXPECT_NE(idnoRevision, m_model->GetIdnoRevision());
    EXPECT_EQ(nullptr, m_model->FindDevice(3));
    // The model now holds devices 1 and 2, and the new list has the same two. Only the lost group
    // 11 can make this merge report a change.
    fewer.model.ClearAll();
    fewer.Device(1, "bus 1", "1001", 10, 1).Device(2, "bus 2", "1002", 10).Group(10, "north", -1);
    EXPECT_TRUE(m_model->MergeFrom(fewer.model).listChanged);
    EXPECT_EQ(nullptr, m_model->FindGroup(11));
}

TEST_F(DeviceModelTest, IdnoIndexAnswersAsTheLinearWalk)
{
    Loaded list;
    // Device 7 is added before device 3 with the same number. The lower id has to win, not the
    // first one added.
    list.Device(7, "a", "X1", -1).Device(3, "b", "X1", -1).Device(5, "c", "X2", -1);
    // A full 32-byte number without terminator.
    list.Device(9, "d", std::string(32, '9'), -1);
    m_model->MergeFrom(list.model);
    // The plain walk serves as the reference. The number of 31 nines is a prefix of the one
    // stored, so it would expose an index that cuts its keys.
    for (std::string idno :
         std::vector<std::string>{"X1", "X2", "X3", "", std::string(32, '9'), std::string(31, '9')}) {
        SCOPED_TRACE(idno);
        EXPECT_EQ(m_model->FindDeviceByIdno(idno), m_model->FindDeviceByIdnoLinear(idno));
    }
    EXPECT_EQ(m_model->FindDeviceByIdno("X1")->GetId(), 3) << "lowest id wins";
    EXPECT_EQ(list.model.FindDeviceByIdno("X1")->GetId(), 3) << "also while a list is filled";
    // Device 3 gives up X1. The index must then fall back to device 7, the next holder, and not
    // forget the number.
    list.Device(3, "b", "X3", -1);
    EXPECT_EQ(list.model.FindDeviceByIdno("X1")->GetId(), 7) << "a replaced record moves its number";
}

TEST_F(DeviceModelTest, CopyToIsDeepAndKeepsTargetObjects)
{
    Loaded list;
    list.Device(1, "a", "1", -1, 1).Device(2, "b", "2", 10).Group(10, "g", -1);
    m_model->MergeFrom(list.model);
    // Set after the merge on the live object, so it is not part of any record.
    m_model->FindDevice(1)->SetLastMsgText("live");

    CVMgrDevice copy;
    // The target already holds device 2 under an older name, to show what a copy does with an
    // object it finds there.
    copy.AddDevice(MakeDevice(2, "old b", "2", 10));
    CVDvsDevice* oldObject = copy.FindDevice(2);
    m_model->CopyTo(&copy);
    EXPECT_EQ(copy.GetDeviceCount(), 2u);
    EXPECT_NE(copy.FindDevice(1), m_model->FindDevice(1));
    EXPECT_EQ(copy.FindDevice(1)->GetLastMsgText(), "") << "live state is not copied";
    EXPECT_EQ(copy.FindDevice(2), oldObject);
    // The name stays, so CopyTo adds devices without updating those already held. MergeFrom, in
    // contrast, overwrites their records.
    EXPECT_EQ(copy.FindDevice(2)->GetName(), "old b");
    // The copy has an index of its own, which must return its own object.
    EXPECT_EQ(copy.FindDeviceByIdno("1"), copy.FindDevice(1));
    copy.ClearAll();
    EXPECT_EQ(copy.GetDeviceCount(), 0u);
    EXPECT_EQ(copy.FindDeviceByIdno("1"), nullptr);
}

TEST_F(DeviceModelTest, ApplyStatusTable)
{
    // With the time standing still, the arrival time stored by the device and the one read at the
    // end cannot fall into different minutes. The scope object is declared after the clock and is
    // therefore destroyed before it.
    CFakeClock clock(0, 1700000000);
    CScopedClock scoped(&clock);
    const uint32_t t1 = PackTime(2014, 7, 21, 13, 5, 9);
    // One second later than t1, the smallest step a packed time can show here.
    const uint32_t t2 = PackTime(2014, 7, 21, 13, 5, 10);
    struct Case {
        const char* name;
        uint32_t stored; // 0: nothing stored yet
        uint32_t incoming;
        // Bit 0 marks a valid position, so 0 is a status without one.
        uint32_t status1;
        bool onlyNewer;
        int lastValidOnly;
        // 1 when the status was stored, 0 when it was refused.
        int expect;
    };
    // Newer means strictly newer: an equal time is refused. A packed time of 0 is refused even by
    // an empty device, since 0 is not greater than the 0 it starts with.
    const Case cases[] = {
        {"newer stored", t1, t2, 1, true, 0, 1},
        {"equal refused", t1, t1, 1, true, 0, 0},
        {"older refused", t2, t1, 1, true, 0, 0},
        {"older taken without only-newer", t2, t1, 1, false, 0, 1},
        {"packed 0 always refused with only-newer", 0, 0, 1, true, 0, 0},
        {"invalid position refused", 0, t1, 0, false, 1, 0},
        {"invalid position taken when not filtered", 0, t1, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVDvsDevice device(MakeDevice(1, "a", "1", -1));
        // The first status is applied without the newer rule, so it is there whatever its time.
        if (c.stored)
            device.ApplyStatus(MakeStatus("1", c.stored), false, c.lastValidOnly != 0);
        EXPECT_EQ(device.ApplyStatus(MakeStatus("1", c.incoming, c.status1), c.onlyNewer, c.lastValidOnly != 0),
                  c.expect);
        SYSTEMTIME st = device.GetStatusTime();
        // The row "older refused" tells most: t2 with second 10 is stored, t1 is refused, and the
        // status time still reads second 9.
        if (c.incoming == t1) {
            EXPECT_EQ(st.wYear, 2014);
            EXPECT_EQ(st.wDay, 21);
            EXPECT_EQ(st.wSecond, 9) << "the status time moves even when refused";
        }
    }
    // Without day or hour the arrival time stands in.
    CVDvsDevice device(MakeDevice(1, "a", "1", -1));
    // Day 0 makes the packed time unusable. Had its year been taken, the status time would read
    // 2014.
    device.ApplyStatus(MakeStatus("1", PackTime(2014, 7, 0, 0, 5, 9)), false, false);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(device.GetStatusTime().wYear, now.wYear);
    EXPECT_EQ(device.GetStatusTime().wMinute, now.wMinute);
}

TEST_F(DeviceModelTest, HasShownAlarmTable)
{
    const uint32_t t = PackTime(2014, 7, 21, 13, 5, 9);
    // Classes 1 and 3 raise an alarm when their bit is clear, classes 2 and 4 when it is set. A
    // word without alarms is therefore 0x40000100 and not 0.
    const uint32_t quiet = (1u << 8) | (1u << 30); // classes 1 and 3 quiet
    struct Case {
        uint32_t time;
        uint32_t word;
        // The character at index n hides class n when it is '1'. "001" hides class 2, and "00001"
        // hides class 4. Characters not given hide nothing.
        const char* hidden;
        bool expect;
    };
    // In the first two rows word 0 would mean alarms of classes 1 and 3, but without a usable time
    // the word is not looked at.
    const Case cases[] = {
        {0, 0, "", false},                              // no status
        {PackTime(2014, 0, 21, 1, 0, 0), 0, "", false}, // no month
        {t, quiet, "", false},
        {t, quiet & ~(1u << 8), "", true},    // class 1: bit 8 clear
        {t, quiet & ~(1u << 8), "01", false}, // class 1 hidden
        {t, quiet | (1u << 24), "", true},    // class 2
        {t, quiet | (1u << 24), "01", true},  // character 1 hides class 1 only
        {t, quiet | (1u << 24), "001", false},
        {t, quiet & ~(1u << 30), "", true}, // class 3: bit 30 clear
        {t, quiet | (1u << 26), "", true},  // class 4
        {t, quiet | (1u << 26), "00001", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.hidden);
        CDevModelSettings settings;
        settings.hiddenAlarmImages = c.hidden;
        CVDvsDevice device(MakeDevice(1, "a", "1", -1));
        // Both filters are off, so that even the row with time 0 reaches the device.
        device.ApplyStatus(MakeStatus("1", c.time, c.word), false, false);
        EXPECT_EQ(device.HasShownAlarm(settings), c.expect);
    }
}

TEST_F(DeviceModelTest, StatusBatchFindsDevicesThroughTheIndex)
{
    Loaded list;
    list.Device(1, "a", "1001", -1).Device(2, "b", "1002", -1);
    m_model->MergeFrom(list.model);
    // The second number belongs to no device. The first and third records are for the same device
    // and time.
    const _IDNVehicleRunning batch[] = {
        MakeStatus("1002", PackTime(2020, 1, 2, 3, 4, 5)), MakeStatus("9999", PackTime(2020, 1, 2, 3, 4, 5)),
        MakeStatus("1002", PackTime(2020, 1, 2, 3, 4, 5)), // not newer than the first
    };
    std::vector<CVMgrDevice::StatusResult> results;
    m_model->ApplyStatusBatch(batch, 3, &results);
    // One result per record, in the order of the batch, including the record whose device is not
    // found.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].device, m_model->FindDevice(2));
    EXPECT_EQ(results[0].stored, 1);
    EXPECT_EQ(results[1].device, nullptr);
    // Batches follow the newer rule, so the repeated time is not stored.
    EXPECT_EQ(results[2].stored, 0);
}

// Batches after batches: the same order, another order, and the list
// changed between them (a device gone, a number moved to another device, a
// lower id taking a number over). Every record names the device the index
// names, and none a device the list dropped.
TEST_F(DeviceModelTest, RepeatedStatusBatchesFollowTheListAsItChanges)
{
    Loaded list;
    list.Device(1, "a", "1001", -1).Device(2, "b", "1002", -1).Device(3, "c", "1003", -1);
    m_model->MergeFrom(list.model);
    uint32_t second = 0;
    const auto batchOf = [&](const std::vector<std::string>& idnos) {
        // Moves the time on with each batch, so no record is refused as old. Second 61 would be
        // packed as minute 1, second 1.
        ++second;
        std::vector<_IDNVehicleRunning> batch;
        for (const std::string& idno : idnos)
            batch.push_back(MakeStatus(idno, PackTime(2020, 1, 2, 3, second / 60, second % 60)));
        std::vector<CVMgrDevice::StatusResult> results;
        m_model->ApplyStatusBatch(batch.data(), static_cast<int>(batch.size()), &results);
        std::vector<int> ids;
        // Results are read right after the batch and reduced to ids, because a later merge can
        // drop the devices they point to.
        for (const CVMgrDevice::StatusResult& r : results)
            ids.push_back(r.device ? r.device->GetId() : -1); // -1: no device
        return ids;
    };
    const std::vector<std::string> order{"1001", "1002", "1003"};
    EXPECT_EQ(batchOf(order), (std::vector<int>{1, 2, 3}));
    // The same order again, then a shuffled one with an unknown number in the middle. A place
    // remembered from the last batch must be checked before it is used.
    EXPECT_EQ(batchOf(order), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(batchOf({"1003", "1001", "9999", "1002"}), (std::vector<int>{3, 1, -1, 2}));
    EXPECT_EQ(batchOf({"1001"}), (std::vector<int>{1}));

    // Device 2 leaves, device 3 takes number 1002, device 4 comes with 1003.
    Loaded changed;
    changed.Device(1, "a", "1001", -1).Device(3, "c", "1002", -1).Device(4, "d", "1003", -1);
    m_model->MergeFrom(changed.model);
    // The order is the one used before the merge, but 1003 now belongs to device 4 and 1002 to
    // device 3.
    EXPECT_EQ(batchOf({"1003", "1001", "9999", "1002"}), (std::vector<int>{4, 1, -1, 3}));
    EXPECT_EQ(batchOf(order), (std::vector<int>{1, 3, 4}));

    // A device added with a lower id takes the number over, as a walk in
    // ascending ids finds it; a device added with a higher id does not.
    _tagDeviceInfo higher = MakeDevice(9, "h", "1001", -1);
    m_model->AddDevice(higher);
    EXPECT_EQ(batchOf(order), (std::vector<int>{1, 3, 4}));
    // Id 0 is below 4, the holder of 1003 so far, so the number changes hands without a merge.
    _tagDeviceInfo lower = MakeDevice(0, "l", "1003", -1);
    m_model->AddDevice(lower);
    EXPECT_EQ(batchOf(order), (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(batchOf(order)[2], m_model->FindDeviceByIdno("1003")->GetId());

    m_model->ClearAll();
    // After clearing, no record may name a device, although the same numbers were found a moment
    // ago.
    EXPECT_EQ(batchOf(order), (std::vector<int>{-1, -1, -1}));
}

// The online ids the tree counts from: ids close together and ids far
// apart (a flag per id, a set) answer the same. Every other device is
// online; the ids never listed are not.
TEST_F(DeviceModelTest, OnlineIdsAnswerForCloseAndFarIds)
{
    struct Case {
        // Devices at even positions are online: of 5 to 10 these are 5, 7 and 9.
        std::vector<int> ids;
        std::vector<int> absent;
    };
    // The absent ids sit right beside listed ones to catch a range that is off by one. The ids in
    // the third row are 4000000000 apart, more than a 32-bit int holds.
    const Case cases[] = {
        {{5, 6, 7, 8, 9, 10}, {4, 11, 0}},
        {{-3, 0, 4, 2000000000}, {-4, 1, 5, 1999999999, 2000000001}},
        {{-2000000000, 2000000000}, {0, -1999999999}},
        {{42}, {41, 43}},
    };
    for (const Case& c : cases) {
        Loaded list;
        for (size_t i = 0; i < c.ids.size(); ++i)
            list.Device(c.ids[i], "v", std::to_string(i), -1, i % 2 == 0 ? 1 : 0);
        m_model->ClearAll();
        m_model->MergeFrom(list.model);
        COnlineIds online;
        m_model->CollectOnlineIds(&online);
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(online.Contains(c.ids[i]), i % 2 == 0) << c.ids[i];
        for (int id : c.absent)
            EXPECT_FALSE(online.Contains(id)) << id;
        // The extremes are awkward for a flag per id: the distance from a lowest id of 5 to the
        // smallest int does not fit an int.
        EXPECT_FALSE(online.Contains(std::numeric_limits<int>::min()));
        EXPECT_FALSE(online.Contains(std::numeric_limits<int>::max()));
    }
    m_model->ClearAll();
    // With no device at all there is no lowest id, and the question must still be answered with
    // no.
    COnlineIds none;
    m_model->CollectOnlineIds(&none);
    EXPECT_FALSE(none.Contains(0));
}

TEST_F(DeviceModelTest, ServiceRecordMaintenanceAndDataFlow)
{
    CVDvsDevice device(MakeDevice(1, "a", "1", -1));
    _tagVehicleOnline service{};
    // The limit is in MB and the use in KB. A limit of 1 MB is 1024 KB, so 1025 KB is over it by
    // one.
    rec::Put<int32_t>(&service, rec::kSvcDamage, 2);
    rec::Put<uint32_t>(&service, rec::kSvcFlowLimitMb, 1);
    rec::Put<uint32_t>(&service, rec::kSvcFlowUsedKb, 1025);
    rec::Put<uint8_t>(&service, rec::kSvcMaintenance, 1);
    device.SetServiceRecord(service);
    EXPECT_TRUE(device.IsInMaintenance());
    // The service record also sets the maintenance byte in the device record, so both places
    // agree.
    EXPECT_EQ(rec::Get<uint8_t>(&device.GetInfo(), rec::kDevMaintenance), 1);
    EXPECT_TRUE(device.IsOfflineDamaged());
    EXPECT_TRUE(device.IsNetFlowOverLimit());
    // Both amounts round to 0.001G. The text cannot show that the limit is passed, only
    // IsNetFlowOverLimit can.
    EXPECT_EQ(device.GetNetFlowText(), " (0.001G/0.001G)");
    device.SetMaintenance(false);
    EXPECT_FALSE(device.IsInMaintenance());
    // Clearing the state reaches the device record too.
    EXPECT_EQ(rec::Get<uint8_t>(&device.GetInfo(), rec::kDevMaintenance), 0);
    device.SetOnline(1);
    // The damage state is still 2. Being online is enough to take the device out of the offline
    // damaged ones.
    EXPECT_FALSE(device.IsOfflineDamaged());
}

TEST_F(DeviceModelTest, AlarmListKeepsOrder)
{
    CVDvsDevice device;
    // The three records are equal in content, so the list has to tell them apart by address.
    _IDNAlarmInfo a{}, b{}, c{};
    EXPECT_EQ(device.GetLastAlarm(), nullptr);
    device.AddAlarm(&a);
    device.AddAlarm(&b);
    device.AddAlarm(&c);
    device.AddAlarm(&a);
    // From a, b, c, a the first a is taken, which leaves b, c, a. Removing the last one instead
    // would leave c at the end.
    device.RemoveAlarm(&a);
    EXPECT_EQ(device.GetLastAlarm(), &a) << "only the first equal pointer goes";
    device.RemoveAlarm(&a);
    EXPECT_EQ(device.GetLastAlarm(), &c);
    device.RemoveAlarm(&b);
    device.RemoveAlarm(&c);
    EXPECT_TRUE(device.IsAlarmListEmpty());
}

TEST_F(DeviceModelTest, CountersAndCopies)
{
    Loaded list;
    list.Group(10, "g", -1).Group(11, "h", 10);
    // Device 4 names group 99, which does not exist, and has the online flag 2. Both oddities
    // matter for the counts below.
    list.Device(1, "a", "1", 10, 1).Device(2, "b", "2", 10, 0).Device(3, "c", "3", 11, 1).Device(4, "d", "4", 99, 2);
    m_model->MergeFrom(list.model);
    _tagVehicleOnline damaged{};
    rec::Put<int32_t>(&damaged, rec::kSvcDamage, 3);
    // Device 2 is offline with damage state 3, and device 3 is online but in maintenance.
    m_model->FindDevice(2)->SetServiceRecord(damaged);
    m_model->FindDevice(3)->SetMaintenance(true);

    EXPECT_EQ(m_model->CountOnlineInService(), 2); // 1 and 4 (flag 2 counts as online)
    // The one walk the status bar takes counts the same.
    const CVMgrDevice::StateCounts counts = m_model->CountStates();
    // The single walk and the separate count must agree, or the status bar would contradict the
    // other displays.
    EXPECT_EQ(counts.onlineInService, m_model->CountOnlineInService());
    EXPECT_EQ(counts.offlineDamaged, 1);
    EXPECT_EQ(counts.inMaintenance, 1);
    EXPECT_EQ(counts.alarming, 0);
    EXPECT_EQ(m_model->CountGroupDevices(10), 2) << "only the group itself, not its subgroups";
    // Group -1 stands for all devices, so device 4 with its unknown group is included.
    EXPECT_EQ(m_model->CountGroupDevices(-1), 4);
    // The result equals the count in service only by chance: here it is devices 1 and 3, there
    // devices 1 and 4. This count ignores maintenance and does not accept flag 2.
    EXPECT_EQ(m_model->CountGroupOnline(-1), 2) << "online flag exactly 1";
    {
        // A device added below the others' ids after the counts above is
        // counted too (the walk's ordered copy of the list is made again).
        _tagDeviceInfo info = m_model->FindDevice(1)->GetInfo();
        // A copy of device 1 under id 0, hence also online and in group 10. Both counts rise by
        // one, to devices 0, 1 and 4 in service and 0, 1 and 2 in the group.
        rec::Put<int32_t>(&info, rec::kDevId, 0);
        m_model->AddDevice(info);
        EXPECT_EQ(m_model->CountStates().onlineInService, 3);
        EXPECT_EQ(m_model->CountGroupDevices(10), 3);
        m_model->MergeFrom(list.model); // back to the four
        EXPECT_EQ(m_model->CountStates().onlineInService, 2);
        EXPECT_EQ(m_model->CountGroupDevices(-1), 4);
        m_model->FindDevice(2)->SetServiceRecord(damaged);
        m_model->FindDevice(3)->SetMaintenance(true);
    }

    CVMgrDevice::DeviceInfoMap online;
    m_model->GetOnlineDevices(&online);
    EXPECT_EQ(online.size(), 2u);
    CVMgrDevice::DeviceInfoMap upTo;
    // The map starts with one entry, and the limit of 2 is for its total size. There is room for
    // one device, and device 1 comes first.
    upTo.emplace(100, _tagDeviceInfo{});
    m_model->GetOnlineDevicesUpTo(&upTo, 2);
    EXPECT_EQ(upTo.size(), 2u);
    EXPECT_TRUE(upTo.count(1));
    m_model->GetOnlineDevicesUpTo(&upTo, 2);
    EXPECT_EQ(upTo.size(), 2u) << "a full map gets nothing";

    _tagDeviceGroup record{};
    CVMgrDevice::GroupInfoMap ancestors, descendants;
    ASSERT_EQ(m_model->GetGroupWithChildren(10, &record, &ancestors, &descendants), 1);
    CVMgrDevice::DeviceInfoMap ofGroups;
    // The group is passed beside its descendants because that map does not contain it. Devices 1
    // and 2 come from group 10, device 3 from group 11.
    m_model->GetDevicesOfGroups(10, descendants, &ofGroups);
    EXPECT_EQ(ofGroups.size(), 3u);
    CVMgrDevice::DeviceInfoMap searched;
    m_model->Search("d", &searched);
    EXPECT_EQ(searched.size(), 1u) << "a device in no known group is still searched";
}

TEST_F(DeviceModelTest, GroupAncestryAndCycles)
{
    Loaded list;
    // A chain 1, 2, 3, 4 with group 5 as a sibling of group 2, which must appear neither above nor
    // below it.
    list.Group(1, "root", -1).Group(2, "a", 1).Group(3, "b", 2).Group(4, "c", 3).Group(5, "side", 1);
    list.Group(6, "x", 7).Group(7, "y", 6); // a cycle detached from the tree
    m_model->MergeFrom(list.model);
    _tagDeviceGroup record{};
    CVMgrDevice::GroupInfoMap ancestors, descendants;
    // Upwards from group 2 there is only group 1, downwards groups 3 and 4 at two levels.
    ASSERT_EQ(m_model->GetGroupWithChildren(2, &record, &ancestors, &descendants), 1);
    EXPECT_EQ(rec::Get<int32_t>(&record, rec::kGroupId), 2);
    EXPECT_EQ(ancestors.size(), 1u);
    EXPECT_TRUE(ancestors.count(1));
    EXPECT_EQ(descendants.size(), 2u);
    EXPECT_TRUE(descendants.count(3) && descendants.count(4));

    // Emptied so that nothing from group 2 takes part in the next question.
    ancestors.clear();
    descendants.clear();
    // Group 6 lies in 7 and 7 lies in 6. Both the walk up and the walk down have to stop at a
    // group already seen.
    EXPECT_EQ(m_model->GetGroupWithChildren(6, &record, &ancestors, &descendants), 1) << "a cycle ends";
    EXPECT_EQ(m_model->GetGroupWithChildren(42, &record, &ancestors, &descendants), 0);
}

TEST_F(DeviceModelTest, IdnoListAndEmptyModel)
{
    // Both outputs start with impossible values, so an empty model has to write them and cannot
    // just return.
    char* list = reinterpret_cast<char*>(1);
    int count = -1;
    m_model->GetIdnoList(&list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);

    Loaded loaded;
    // Device 2 is added first, but the list is expected in ascending id, with device 1 in the
    // first slot.
    loaded.Device(2, "b", "B2", -1).Device(1, "a", std::string(32, '7'), -1);
    m_model->MergeFrom(loaded.model);
    m_model->GetIdnoList(&list, &count);
    ASSERT_EQ(count, 2);
    // Each number takes a slot of 32 bytes, the last one for the terminator. A number filling all
    // 32 loses its last character.
    EXPECT_EQ(std::string(list, 32), std::string(31, '7') + '\0') << "cut to 31 bytes, zero-padded";
    EXPECT_EQ(std::string(list + 32), "B2");
    EXPECT_EQ(list[32 + 31], 0);
    // The array belongs to the caller and was allocated with new[].
    delete[] list;
}

TEST_F(DeviceModelTest, DeviceInfoBlockOverwritesTheTableFields)
{
    Loaded list;
    // Online flag 1, group 7 and two channels. The first two must outlast the block, the channel
    // count must not.
    list.Device(5, "old", "IDX", 7, 1, 2);
    m_model->MergeFrom(list.model);
    _IDNAlarmExtInfo block{};
    SetText(&block, 0, "new name");
    // The identity number at offset 32 selects the device that receives the block.
    SetText(&block, 32, "IDX");
    rec::Put<int32_t>(&block, 64, 0x6201);
    rec::Put<uint8_t>(&block, 68, 4);
    SetText(&block, 72, "text148");
    rec::Put<uint16_t>(&block, 104, 0xBEEF);
    SetText(&block, 108, "13800000000");
    SetText(&block, 140, std::string(32, 'Z')); // no terminator: cut to 31
    // Six texts of 32 bytes from 172 end at 364, where the sixteen channel names start. Those end
    // at 876, where the eight input names follow.
    for (int i = 0; i < 6; ++i)
        SetText(&block, 172 + 32 * i, "plate" + std::to_string(i));
    for (int i = 0; i < 16; ++i)
        SetText(&block, 364 + 32 * i, "ch" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        SetText(&block, 876 + 32 * i, "in" + std::to_string(i));
    m_model->ApplyDeviceInfoBlock(block);

    CVDvsDevice* d = m_model->FindDevice(5);
    const _tagDeviceInfo& info = d->GetInfo();
    EXPECT_EQ(d->GetName(), "new name");
    EXPECT_EQ(d->GetDevType(), 0x6201);
    EXPECT_EQ(d->GetChannelCount(), 4);
    // The offsets in block and record differ: 72 goes to 148, 104 to 144, 108 to 220, 140 to 252
    // and 172 to 284.
    EXPECT_EQ(rec::Text(&info, 148), "text148");
    EXPECT_EQ(rec::Get<uint16_t>(&info, 144), 0xBEEF);
    EXPECT_EQ(rec::Text(&info, 220), "13800000000");
    EXPECT_EQ(rec::Text(&info, 252), std::string(31, 'Z'));
    // The terminator has to be written at the last byte, because the source had none.
    EXPECT_EQ(rec::Get<char>(&info, 252 + 31), 0);
    EXPECT_EQ(rec::Text(&info, 284), "plate0");
    // Driver and phone are the fifth and sixth of the six texts.
    EXPECT_EQ(d->GetDriver(), "plate4");
    EXPECT_EQ(d->GetPhone(), "plate5");
    // All sixteen names are taken over, although the block gives a channel count of 4.
    EXPECT_EQ(d->GetChannelName(15), "ch15");
    EXPECT_EQ(d->GetInputName(7), "in7");
    // The block carries no online flag or group, so both keep the values from the list.
    EXPECT_EQ(d->GetOnline(), 1);
    EXPECT_EQ(d->GetGroupId(), 7);

    // The same block, now for a number no device has.
    SetText(&block, 32, "OTHER");
    SetText(&block, 0, "changed");
    m_model->ApplyDeviceInfoBlock(block);
    EXPECT_EQ(d->GetName(), "new name") << "an unknown number changes nothing";
}

TEST_F(DeviceModelTest, TextFieldsAreBounded)
{
    _tagDeviceInfo info = MakeDevice(1, "", "", -1);
    // Both texts fill their 32 bytes with no terminator, so a getter reading up to a NUL would run
    // on into the next field.
    memset(reinterpret_cast<char*>(&info) + rec::kDevName, 'N', 32);
    memset(reinterpret_cast<char*>(&info) + rec::kDevIdno, 'I', 32);
    CVDvsDevice device(info);
    EXPECT_EQ(device.GetName(), std::string(32, 'N'));
    EXPECT_EQ(device.GetIdno(), std::string(32, 'I'));
    // Valid channels are 0 to 15. One past either end gives an empty name, not memory beside the
    // table.
    EXPECT_EQ(device.GetChannelName(16), "");
    EXPECT_EQ(device.GetChannelName(-1), "");
    // The count is a single byte and can say 200. It is limited to the sixteen names a record has,
    // so loops over the channels stay inside it.
    rec::Put<uint8_t>(&info, rec::kDevChnCount, 200);
    EXPECT_EQ(CVDvsDevice(info).GetChannelCount(), 16);
}

// ---- Trees -------------------------------------------------------------------

class DeviceTreeTest : public DeviceModelTest {
protected:
    std::vector<std::string> RootChildren() { return m_tree.ChildTexts(m_tree.GetRootItem()); }
    // Every item below item, depth first: text and id, indented by depth.
    std::string Layout(DevTreeItem item, int depth = 0)
    {
        // The id is printed beside the text so that two items with equal names still give
        // different layouts when swapped.
        std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + m_tree.GetItemText(item) + " #" +
                           std::to_string(m_tree.GetItemData(item)) + "\n";
        for (DevTreeItem child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            line += Layout(child, depth + 1);
        return line;
    }
    // Still alive when TearDown releases the model, since members are destroyed after it. A
    // registered view therefore outlasts its model.
    CMemTreeView m_tree;
};

TEST_F(DeviceTreeTest, BuildsGroupsDevicesAndChannels)
{
    Loaded list;
    // Group 12 names a parent that does not exist.
    list.Group(10, "g10", -1).Group(11, "g11", 10).Group(12, "orphan", 99);
    list.Device(1, "d1", "1", 10, 1, 2).Device(2, "d2", "2", -1, 0).Device(3, "lost", "3", 77, 1);
    m_model->MergeFrom(list.model);
    // The last argument asks for channel items. The other tree tests leave them out.
    m_model->BuildTree(&m_tree, "All", true);

    // Groups come first, then online devices, then offline ones, so "lost" stands before "d2"
    // despite its name.
    EXPECT_EQ(RootChildren(), (std::vector<std::string>{"g10", "lost", "d2"}));
    DevTreeItem root = m_tree.GetRootItem();
    EXPECT_EQ(m_tree.Selected(), root);
    DevTreeItem g10 = m_model->FindGroupItem(&m_tree, 10);
    ASSERT_NE(g10, nullptr);
    EXPECT_TRUE(CVMgrDevice::IsGroupItem(&m_tree, g10));
    EXPECT_EQ(m_tree.ChildTexts(g10), (std::vector<std::string>{"g11", "d1"}));
    DevTreeItem d1 = m_model->FindDeviceItem(&m_tree, 1);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(m_tree.GetItemImage(d1), devimg::kDeviceOnline);
    // Two channels give two items, whose own text is empty as the record has no channel names.
    EXPECT_EQ(m_tree.ChildTexts(d1), (std::vector<std::string>{"", ""}));
    DevTreeItem ch = m_tree.GetChildItem(d1);
    EXPECT_TRUE(CVMgrDevice::IsChannelItem(&m_tree, ch));
    EXPECT_EQ(m_tree.GetItemImage(ch), devimg::kChannelIdle);
    DevTreeItem lost = m_model->FindDeviceItem(&m_tree, 3);
    ASSERT_NE(lost, nullptr) << "a device of an unknown group is shown";
    EXPECT_EQ(m_tree.GetParentItem(lost), root) << "below the root";
    // A group with an unknown parent is left out, whereas a device with an unknown group moves to
    // the root.
    EXPECT_EQ(m_model->FindGroupItem(&m_tree, 12), nullptr);

    // The count reads online/all. The root counts d1 and "lost" out of three devices, group 10
    // just d1.
    m_model->UpdateGroupCounts(&m_tree);
    EXPECT_EQ(m_tree.GetItemText(root), "All(2/3)");
    EXPECT_EQ(m_tree.GetItemText(g10), "g10(1/1)");
    m_model->UpdateGroupCounts(&m_tree);
    EXPECT_EQ(m_tree.GetItemText(root), "All(2/3)") << "the old count is replaced";
}

TEST_F(DeviceTreeTest, SortModesAreStableAndConsistent)
{
    Loaded list;
    // Insertion (id) order: b, B, a2, a1, off, and two groups.
    list.Device(1, "b", "1", -1, 1).Device(2, "B", "2", -1, 1).Device(3, "a2x", "3", -1, 1);
    list.Device(4, "a1z", "4", -1, 1).Device(5, "A", "5", -1, 0).Device(6, "b", "6", -1, 1);
    // The second name is in GBK bytes. In the tree it appears as the UTF-8 form of the same
    // character, which the expected rows spell out.
    list.Group(20, "zz", -1).Group(21, "\xB0\xA1", -1).Group(22, "ab", -1);
    m_model->MergeFrom(list.model);
    struct Case {
        int deviceSort;
        int groupSort;
        std::vector<std::string> expect;
    };
    // Setting 0 orders by name and 1 by id. In each row groups stand before devices and the
    // offline "A" is last, even behind "b" with the higher id 6.
    const Case cases[] = {
        // Names by code value: upper case first, '1' before '2' whatever
        // follows; equal names keep insertion order; offline last.
        {0, 0, {"ab", "zz", "\xE5\x95\x8A", "B", "a1z", "a2x", "b", "b", "A"}},
        {1, 1, {"zz", "\xE5\x95\x8A", "ab", "b", "B", "a2x", "a1z", "b", "A"}},
        // Unknown settings keep insertion order within each class.
        {7, 9, {"zz", "\xE5\x95\x8A", "ab", "b", "B", "a2x", "a1z", "b", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceSort << "/" << c.groupSort);
        // The settings have to be in place before the build, which already inserts in their order.
        m_model->SetSettings(SortedBy(c.deviceSort, c.groupSort));
        m_model->BuildTree(&m_tree, "All", false);
        EXPECT_EQ(RootChildren(), c.expect);
        // Sorting again changes nothing.
        m_tree.reorders = 0;
        // The children are in order already, so the view must not be told to rearrange them, which
        // would cost a redraw for nothing.
        m_model->SortChildren(&m_tree, m_tree.GetRootItem());
        EXPECT_EQ(m_tree.reorders, 0);
    }
}

// The build inserts each parent's children in tree order at once. That
// order is the one a full sort gives the children standing as the list has
// them (groups, then devices, each in ascending id), for every parent, sort
// setting and mix of online flags.
TEST_F(DeviceTreeTest, ABuiltTreeIsInTheOrderOfAFullSortOfTheList)
{
    // Equal names, names differing in case, numbers of different length and the same character in
    // two encodings, to give the order plenty of ties and close calls.
    const char* names[] = {"b", "B",     "a2x",    "a1z",   "A",       "b", "\xE5\x95\x8A",
                           "a", "Bus 1", "Bus 10", "Bus 2", "\xB0\xA1"};
    struct Case {
        int deviceSort;
        int groupSort;
        unsigned seed; // the online flags
    };
    const Case cases[] = {{0, 0, 1}, {0, 0, 2}, {1, 1, 3}, {0, 1, 4}, {1, 0, 5}, {7, 9, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceSort << "/" << c.groupSort << " seed " << c.seed);
        m_model->SetSettings(SortedBy(c.deviceSort, c.groupSort));
        m_model->ClearAll();
        Loaded list;
        // Added in mixed id order, with "zz" twice below the root and two subgroups in group 14,
        // so ties also occur among groups.
        list.Group(14, "zz", -1).Group(11, "\xB0\xA1", -1).Group(12, "ab", 14).Group(13, "Ab", 14).Group(10, "zz", -1);
        // A fixed seed gives the same online flags on every run, so a failure can be repeated.
        std::mt19937 random(c.seed);
        for (int d = 1; d <= 60; ++d) {
            const int groups[] = {-1, 10, 11, 12, 13, 14};
            // Name and group both repeat with d, so each parent gets two names five times each.
            // The root, for one, gets names 0 and 6 in turn. Equal names then have to be ordered
            // by id.
            list.Device(d, names[(d * 7) % 12], std::to_string(d), groups[d % 6], static_cast<int>(random() % 2));
        }
        m_model->MergeFrom(list.model);
        m_model->BuildTree(&m_tree, "All", false);
        const std::string built = Layout(m_tree.GetRootItem());
        // Each parent's children put back in list order, then sorted whole.
        std::vector<DevTreeItem> parents{m_tree.GetRootItem()};
        // The vector grows while it is walked, as subgroups are added at its end. An index stays
        // valid then, an iterator might not.
        for (size_t i = 0; i < parents.size(); ++i) {
            std::vector<DevTreeItem> children;
            for (DevTreeItem child = m_tree.GetChildItem(parents[i]); child; child = m_tree.GetNextSiblingItem(child)) {
                children.push_back(child);
                if (CVMgrDevice::IsGroupItem(&m_tree, child))
                    parents.push_back(child);
            }
            // Restores the order of the list: groups before devices, each by ascending id. Sorting
            // from the built order would prove little, as it could simply stay as it is.
            std::stable_sort(children.begin(), children.end(), [&](DevTreeItem a, DevTreeItem b) {
                const bool groupA = CVMgrDevice::IsGroupItem(&m_tree, a);
                const bool groupB = CVMgrDevice::IsGroupItem(&m_tree, b);
                if (groupA != groupB)
                    return groupA;
                return m_tree.GetItemData(a) < m_tree.GetItemData(b);
            });
            m_tree.ReorderChildren(parents[i], children);
        }
        // The root and five groups. Fewer would mean that a part of the tree was never sorted
        // again.
        ASSERT_GE(parents.size(), 6u);
        for (DevTreeItem parent : parents)
            m_model->SortChildren(&m_tree, parent);
        EXPECT_EQ(Layout(m_tree.GetRootItem()), built);
    }
}

// The model follows the settings it is handed, and none other: the
// statuses its batches take, the alarms it counts, the order, rows and
// opened groups of its trees; a private copy follows its source's.
TEST_F(DeviceTreeTest, TheModelFollowsTheSettingsItIsHanded)
{
    Loaded list;
    list.Group(10, "g", -1).Group(11, "h", -1);
    // The names run against the ids, so the order by name (a, b) and by id (b, a) can be told
    // apart.
    list.Device(2, "a", "2", -1, 1).Device(1, "b", "1", -1, 1);
    m_model->MergeFrom(list.model);
    _tagVehicleOnline service{};
    rec::Put<uint32_t>(&service, rec::kSvcFlowLimitMb, 2048);
    m_model->FindDevice(1)->SetServiceRecord(service);
    const uint32_t quiet = (1u << 8) | (1u << 30);
    const uint32_t valid = 1u; // bit 0: the position is valid
    std::vector<CVMgrDevice::StatusResult> results;
    // A valid position with class 2 as the sole alarm, newer than nothing, so the default settings
    // store it.
    const _IDNVehicleRunning alarming[] = {MakeStatus("1", PackTime(2020, 1, 2, 3, 4, 5), valid | quiet | (1u << 24))};
    m_model->ApplyStatusBatch(alarming, 1, &results);
    ASSERT_EQ(results.at(0).stored, 1);

    struct Case {
        const char* name;
        CDevModelSettings settings;
        // The number of devices with a shown alarm under these settings, 0 or 1 here.
        int alarming;
        int invalidStored; // a later status without a valid position
        std::vector<std::string> rows;
        bool expanded;
    };
    CDevModelSettings hidden;
    // The character at index 2 hides class 2, the one alarm that is raised.
    hidden.hiddenAlarmImages = "001";
    CDevModelSettings validOnly;
    validOnly.lastValidPosition = true;
    CDevModelSettings traffic = SortedBy(1, 1);
    traffic.trafficShown = true;
    traffic.groupsExpanded = true;
    const Case cases[] = {
        {"defaults", {}, 1, 1, {"g", "h", "a", "b"}, false},
        {"alarm class 2 hidden", hidden, 0, 1, {"g", "h", "a", "b"}, false},
        {"valid positions only", validOnly, 1, 0, {"g", "h", "a", "b"}, false},
        {"by id, traffic, opened", traffic, 1, 1, {"g", "h", "b (0.000G/2.000G)", "a"}, true},
    };
    uint32_t minute = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole set, so what the case before switched on is off again unless this one
        // sets it too.
        m_model->SetSettings(c.settings);
        EXPECT_EQ(m_model->CountStates().alarming, c.alarming);
        EXPECT_EQ(m_model->CountGroupAlarming(-1), c.alarming);
        m_model->BuildTree(&m_tree, "All", false);
        EXPECT_EQ(RootChildren(), c.rows);
        CDevTreePlan plan;
        m_model->MakeTreePlan(&plan, "All");
        EXPECT_EQ(plan.Expand(), c.expanded);
        // A private copy takes the settings with the list (not the live
        // state: its rows show no traffic).
        CVMgrDevice copy;
        // The settings have to come along with the list, as the copy is built into a tree without
        // a SetSettings of its own.
        m_model->CopyTo(&copy);
        EXPECT_EQ(copy.GetSettings().hiddenAlarmImages, c.settings.hiddenAlarmImages);
        EXPECT_EQ(copy.GetSettings().lastValidPosition, c.settings.lastValidPosition);
        EXPECT_EQ(copy.GetSettings().trafficShown, c.settings.trafficShown);
        CMemTreeView copied;
        copy.BuildTree(&copied, "All", false);
        std::vector<std::string> names = c.rows;
        // Cuts the traffic text off: "b (0.000G/2.000G)" becomes "b". A row without a space stays
        // whole, because find then returns npos.
        for (std::string& row : names)
            row = row.substr(0, row.find(' '));
        EXPECT_EQ(copied.ChildTexts(copied.GetRootItem()), names);
        CDevTreePlan copyPlan;
        copy.MakeTreePlan(&copyPlan, "All");
        EXPECT_EQ(copyPlan.Expand(), c.expanded);
        // Last, so the alarm stays for the next case.
        const _IDNVehicleRunning invalid[] = {
            MakeStatus("1", PackTime(2020, 1, 2, 3, ++minute, 5), quiet | (1u << 24))};
        m_model->ApplyStatusBatch(invalid, 1, &results);
        EXPECT_EQ(results.at(0).stored, c.invalidStored);
    }
}

TEST_F(DeviceTreeTest, PrivateCopyIsOrderedByLiveState)
{
    Loaded list;
    list.Device(1, "a", "1", -1, 0).Device(2, "b", "2", -1, 1).Device(3, "c", "3", -1, 1);
    m_model->MergeFrom(list.model);
    CVMgrDevice copy;
    m_model->CopyTo(&copy);
    // For device 2 the copy says offline and the live model says online. It must be sorted among
    // the online ones.
    copy.FindDevice(2)->SetOnline(0); // the copy's own flag plays no part
    m_model->FindDevice(1)->SetOnline(1);
    m_model->FindDevice(3)->SetOnline(0);
    copy.AddDevice(MakeDevice(4, "0 gone", "4", -1, 1)); // unknown to the live model: offline
    copy.BuildTree(&m_tree, "All", false);
    // Live devices 1 and 2 are online and come first. Device 4, unknown there, and device 3 follow
    // as offline, each part by name.
    EXPECT_EQ(RootChildren(), (std::vector<std::string>{"a", "b", "0 gone", "c"}));
}

TEST_F(DeviceTreeTest, UpdateMovesTheDeviceAndRegisteredViewsFollow)
{
    Loaded list;
    list.Device(1, "a", "1", -1, 1).Device(2, "b", "2", -1, 1);
    m_model->MergeFrom(list.model);
    int owner = 0;
    // The address of `owner` serves only as a tag. Registering hands over the view and its
    // options, and RebuildViews then fills it.
    m_model->RegisterTree(&m_tree, "All", false, &owner);
    m_model->RebuildViews();
    EXPECT_EQ(RootChildren(), (std::vector<std::string>{"a", "b"}));

    CVDvsDevice* a = m_model->FindDevice(1);
    a->SetOnline(0);
    // The last argument 1 asks for the new image without a new order, so the item stays in place
    // until the second call passes 0.
    m_model->UpdateViews(a, 0, 1);
    EXPECT_EQ(m_tree.GetItemImage(m_model->FindDeviceItem(&m_tree, 1)), devimg::kDeviceOffline);
    EXPECT_EQ(RootChildren(), (std::vector<std::string>{"a", "b"})) << "no re-sort asked";
    m_model->UpdateViews(a, 0, 0);
    EXPECT_EQ(RootChildren(), (std::vector<std::string>{"b", "a"}));

    // Removed through the view, not through the owner tag. The tree is then emptied by hand, and a
    // rebuild that leaves it empty shows that the model no longer writes to it.
    m_model->Unregister(static_cast<IDevTreeView*>(&m_tree));
    m_tree.DeleteAllItems();
    m_model->RebuildViews();
    EXPECT_EQ(m_tree.GetRootItem(), nullptr);
}

TEST_F(DeviceTreeTest, ChannelImagesFollowRecordingAndPlaying)
{
    // A recording that touches no stream or file. Start only notes what it was given, and the test
    // sets the two state flags directly.
    struct FakeRecording : IVideoRecording {
        bool running = true;
        bool writeOk = true;
        int dev = 0, ch = 0, stream = 0;
        void Start(int d, int c, int s, int) override { dev = d, ch = c, stream = s; }
        void Stop() override {}
        bool IsStreamRunning() const override { return running; }
        bool IsWriteOk() const override { return writeOk; }
        std::string GetFileName() const override { return "f"; }
        int GetDeviceId() const override { return dev; }
        int GetChannel() const override { return ch; }
        int GetStream() const override { return stream; }
    };
    // Points into an object that CVideoRecord owns, so it may be used only until that recording is
    // stopped.
    FakeRecording* last = nullptr;
    CVideoRecord::SetFactory([&] {
        auto r = std::make_unique<FakeRecording>();
        last = r.get();
        return r;
    });
    bool playing = false;
    // Only channel 0 of device 1 can play. The lambda refers to the local `playing`, so changing
    // that variable changes the answer.
    CVMgrDevice::SetChannelPlayingQuery([&](int d, int c) { return playing && d == 1 && c == 0; });
    Loaded list;
    list.Device(1, "a", "1", -1, 1, 1);
    m_model->MergeFrom(list.model);

    struct Case {
        bool recorded;
        bool play;
        bool running;
        bool writeOk;
        int image;
    };
    // Playing alone gives 12 and playing while recorded 13. Without playing, a sound recording
    // gives 9, a failed write 11 and a stopped stream 10.
    const Case cases[] = {
        {false, false, true, true, 7}, {false, true, true, true, 12},  {true, true, true, true, 13},
        {true, false, true, true, 9},  {true, false, true, false, 11}, {true, false, false, true, 10},
    };
    CVideoRecord* records = CVideoRecord::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // Ends the recording of the case before, so that StartRecord has to ask the factory for a
        // new one and `last` points to it. In the first case there is nothing to stop.
        records->StopRecord(1, 0, 0);
        if (c.recorded) {
            ASSERT_TRUE(records->StartRecord(1, 0, 0));
            last->running = c.running;
            last->writeOk = c.writeOk;
        }
        playing = c.play;
        EXPECT_EQ(CVMgrDevice::GetChannelImage(1, 0), c.image);
    }
    EXPECT_FALSE(records->StartRecord(1, 1, 1) && records->IsRecording(1, 0, 1));
    EXPECT_EQ(CVMgrDevice::GetChannelImage(1, 1), 7) << "a stream-1 recording does not change the image";
    // Recordings go first, then the factory and the query. Both lambdas refer to locals of this
    // test and must not be called after it ends.
    CVideoRecord::ReleaseInstance();
    CVideoRecord::SetFactory(nullptr);
    CVMgrDevice::SetChannelPlayingQuery(nullptr);
}

} // namespace
