// Configuration downloads, status polls and subscriptions against the
// simulator on loopback, through the C interface.
#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "base/TickClock.h"
#include "protocol/AlarmRows.h"
#include "serverclient/tests/ChannelTestSupport.h"
#include "testsupport/ThreadWakes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives the library's C interface against a simulated server and checks what its callbacks
// deliver. Each callback casts its user pointer to an event record, takes that record's mutex and
// stores copies, because it may run on a library thread while the test body waits for a condition
// on the same record. The usual order is open a handle, register the callback, name the devices,
// start, wait, then close. The event record has to outlive the handle, since the library keeps a
// raw pointer to it. Tests that move time install a fake clock first.
struct DownEvents {
    std::mutex mutex;
    std::vector<int> kinds; // callback kinds in order
    std::vector<int> ids;   // group or device ids of records
    int code = -1;
    bool done = false;
};

// Kind 1 brings a group and kind 0 a single record such as a device. Other kinds end the download:
// 3 is a normal end, 2 a failure. In both endings the record argument holds a number instead of an
// address.
void OnDown(int kind, const void* record, void* user)
{
    auto* events = static_cast<DownEvents*>(user);
    std::lock_guard lock(events->mutex);
    events->kinds.push_back(kind);
    if (kind == 0 || kind == 1) {
        int32_t id;
        // The first four bytes of either record are its id; copying them out avoids assuming a
        // type or an alignment for the untyped pointer.
        memcpy(&id, record, 4);
        events->ids.push_back(id);
    } else {
        // The pointer value is itself the result code here and must not be dereferenced: a refused
        // download gives 23, a complete one 0.
        events->code = static_cast<int>(reinterpret_cast<uintptr_t>(record));
        events->done = true;
    }
}

// A plain copy of what was recorded, needed because a struct that holds a mutex can't be copied or
// returned.
struct DownResult {
    std::vector<int> kinds, ids;
    int code = -1;
};

// Runs one device-list download from open to close and returns what arrived. The outcome of the
// wait isn't reported separately: if no end comes in time, code stays -1 and kinds lacks its
// closing 2 or 3, so the caller's comparisons fail.
DownResult RunDevDown()
{
    DownEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_DEVOpenDevDown(&handle);
    VADERID_DEVRegDevDownCB(handle, &events, OnDown);
    EXPECT_EQ(VADERID_DEVStartDevDown(handle, 2, -1), 0);
    WaitUntil([&] {
        std::lock_guard lock(events.mutex);
        return events.done;
    });
    VADERID_DEVCloseDevDown(handle);
    // Taken only after the close, so that a callback still wanting the mutex isn't held up while
    // the handle closes. The returned copy is built before the lock and the events are destroyed.
    std::lock_guard lock(events.mutex);
    return {events.kinds, events.ids, events.code};
}

TEST(ConfigDownload, DeviceListGivesGroupsThenDevicesThenEnd)
{
    // Three devices in two groups. Group ids count from 1 and device ids from 1001, which is how
    // the id list below tells them apart.
    CSimFixture sim(TestCompany(3, 2));
    ASSERT_TRUE(sim.Started());
    DownResult events = RunDevDown();
    EXPECT_EQ(events.kinds, (std::vector<int>{1, 1, 0, 0, 0, 3}));
    EXPECT_EQ(events.ids, (std::vector<int>{1, 2, 1001, 1002, 1003}));
}

// The library's debug prints reach its own log file: the device-list
// download prints the reconnect count (not the attempt number), and at
// level_Brevant 1 the line lands in Debug/Brevant_*.log beside the library
// (the test's own program folder).
TEST(ConfigDownload, DebugPrintsReachTheLibrarysLogFile)
{
    const std::string folder = GetProgramFolder();
    // The file name is appended with no separator, so the program folder's path has to end in one.
    ASSERT_TRUE(WritePrivateProfileStringA("debug", "level_Brevant", "1", (folder + "debug.ini").c_str()));
    // The 4 is the number the log line must show at the end. The call takes no handle, so the
    // setting isn't tied to one download, and 3 is set again afterwards.
    VADERID_SetRecntCount(4);
    {
        CSimFixture sim(TestCompany(1, 1));
        ASSERT_TRUE(sim.Started());
        VADERID_Initialize();
        EXPECT_EQ(RunDevDown().kinds.back(), 3);
    } // VADERID_UnInitialize closes the log
    VADERID_SetRecntCount(3);
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "Debug")) {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test. The rest of the name isn't fixed, hence the text of every matching file
        // is joined.
        if (entry.path().filename().string().rfind("Brevant_", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The program folder is shared with the other tests, so the file goes before the debug level
    // can carry over to them.
    std::filesystem::remove(folder + "debug.ini");
    // The newline belongs to the searched text: without it a count of 40 would match too.
    EXPECT_NE(text.find(" ProcessDownDevList nCount:4\n"), std::string::npos) << text;
}

TEST(ConfigDownload, EmptyListRefusalAndOverstatedCount)
{
    {
        CSimFixture sim(TestCompany(0, 0));
        ASSERT_TRUE(sim.Started());
        // With no groups and no devices the download still succeeds, and the end is its only
        // callback.
        EXPECT_EQ(RunDevDown().kinds, std::vector<int>{3});
    }
    {
        CSimFixture sim;
        sim.Server().Data().SetDownloadRefusal(17); // 17 maps to 23, not tried again
        DownResult events = RunDevDown();
        // A failure takes the place of the normal end: one callback of kind 2, with no 3 after it.
        EXPECT_EQ(events.kinds, std::vector<int>{2});
        EXPECT_EQ(events.code, 23);
    }
    {
        CSimFixture sim;
        sim.Server().Data().SetDownloadOverstated(true); // counts beyond the body: nothing read
        DownResult events = RunDevDown();
        // No kind 0 or 1 comes first, so the counts are checked against the body before any record
        // is handed out.
        EXPECT_EQ(events.kinds, std::vector<int>{2});
        EXPECT_EQ(events.code, 9);
    }
}

// 55,000 devices make a reply of 72 MB, above the 64 MiB that held every
// reply before (51,000 devices): a large fleet loads whole. (The 100,000 of
// the largest control room are timed by the benchmarks.)
TEST(ConfigDownload, DeviceListOfALargeFleetLoadsEveryDevice)
{
    constexpr int kDevices = 55000;
    CSimFixture sim(TestCompany(kDevices, 20));
    ASSERT_TRUE(sim.Started());
    const DownResult events = RunDevDown();
    ASSERT_FALSE(events.kinds.empty());
    EXPECT_EQ(events.kinds.back(), 3);
    EXPECT_EQ(events.code, 0);
    // The 20 groups come first, so 55,020 ids arrive, index 20 is the first device (1001) and the
    // last is 1000 + 55,000 = 56,000. This check must stop the test on failure, because the next
    // lines index into the list.
    ASSERT_EQ(events.ids.size(), size_t{20 + kDevices});
    EXPECT_EQ(events.ids[20], 1001);
    EXPECT_EQ(events.ids.back(), 1000 + kDevices);
}

TEST(ConfigDownload, NullUserDeliversNothing)
{
    CSimFixture sim;
    DownEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_DEVOpenDevDown(&handle);
    // OnDown locks a mutex through its user pointer, so a single delivery with this null would
    // crash. Getting through the pause unharmed is the check.
    VADERID_DEVRegDevDownCB(handle, nullptr, OnDown);
    VADERID_DEVStartDevDown(handle, 2, -1);
    // There is no event to wait for when nothing should come, so the test gives a wrong delivery a
    // fixed time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(VADERID_DEVCloseDevDown(handle), 0);
    EXPECT_EQ(VADERID_DEVCloseDevDown(nullptr), 1);
}

TEST(ConfigDownload, ShieldsMapMarksStudentsAndLastStatus)
{
    CSimFixture sim;
    // The four downloads share one callback type but not one start signature: the last-status
    // start also takes the id block and its count. The table therefore holds open and register,
    // and the start is picked in the loop by comparing the open function.
    struct Case {
        int (*open)(VADERID_HANDLE*);
        int (*reg)(VADERID_HANDLE, void*, ConfigDownCallback);
        // Records expected before the end callback; the end itself is added in the check, so the
        // map marks give 4 + 1 = 5 callbacks.
        size_t records;
    };
    const Case cases[] = {
        {VADERID_DEVOpenArmShieldDown, VADERID_DEVRegArmShieldDownCB, 3},
        {VADERID_DEVOpenMapTabDown, VADERID_DEVRegMapTabDownCB, 4},
        {VADERID_DEVOpenStudentInfoDown, VADERID_DEVRegStudentInfobDownCB, 2},
        {VADERID_DEVOpenLastStatusInfoDown, VADERID_DEVRegLastStatusInfobDownCB, 2},
    };
    const std::string ids = IdNoBlock({"10001", "10002"});
    for (const Case& c : cases) {
        // A fresh record for each case, so that done starts out false and the wait can't be
        // satisfied by the previous download.
        DownEvents events;
        VADERID_HANDLE handle = nullptr;
        c.open(&handle);
        c.reg(handle, &events, OnDown);
        if (c.open == VADERID_DEVOpenLastStatusInfoDown)
            VADERID_DEVStartLastStatusInfoDown(handle, ids.data(), 2);
        else if (c.open == VADERID_DEVOpenArmShieldDown)
            VADERID_DEVStartArmShieldDown(handle);
        else if (c.open == VADERID_DEVOpenMapTabDown)
            VADERID_DEVStartMapTabDown(handle);
        else
            VADERID_DEVStartStudentInfobDown(handle);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lock(events.mutex);
            return events.done;
        }));
        EXPECT_EQ(events.kinds.size(), c.records + 1);
        EXPECT_EQ(events.kinds.back(), 3);
        // The same close call serves the handles of all four kinds of download.
        VADERID_DEVCloseDevDown(handle);
    }
}

TEST(ConfigDownload, SynchronousListAndMapMarkStore)
{
    CSimFixture sim;
    DownEvents events;
    // This form delivers its records before it returns, so nothing is waited for. The outcome is
    // the return value, and no end callback of kind 3 follows the five records.
    EXPECT_EQ(VADERID_DEVDownDevList(0, 0, &events, OnDown, 0), 0);
    EXPECT_EQ(events.kinds, (std::vector<int>{1, 1, 0, 0, 0}));
    sim.Server().Data().SetDownloadOverstated(true);
    EXPECT_EQ(VADERID_DEVDownDevList(0, 0, nullptr, OnDown, 0), 1);

    DownEvents stored;
    // Room for two marks of 4520 bytes each, matching the count of 2 passed below.
    std::vector<uint8_t> marks(2 * 4520, 7);
    VADERID_HANDLE handle = nullptr;
    // Storing runs in the background and reports through its own event record. The overstated
    // download counts are still switched on here and don't disturb it: the store ends with kind 3
    // alone.
    ASSERT_EQ(VADERID_MCTCPSetMapTab(marks.data(), 2, 5, &stored, OnDown, &handle), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(stored.mutex);
        return stored.done;
    }));
    EXPECT_EQ(stored.kinds, std::vector<int>{3});
    EXPECT_EQ(VADERID_MCTCPReleaseHandle(handle), 0);
}

// The call counters add up over a test, while ids, flags and onlineCount hold only the latest
// delivery.
struct PollEvents {
    std::mutex mutex;
    int statusCalls = 0, onlineCalls = 0;
    std::vector<std::string> ids;
    std::vector<uint8_t> flags;
    int onlineCount = 0;
    long thread = 0; // the status thread, which calls back
};

void OnStatus(const _IDNVehicleRunning* records, const uint8_t* flags, int count, void* user)
{
    auto* events = static_cast<PollEvents*>(user);
    std::lock_guard lock(events->mutex);
    ++events->statusCalls;
    events->thread = gettid();
    events->ids.clear();
    for (int i = 0; i < count; ++i)
        events->ids.emplace_back(records[i].idNo);
    events->flags.assign(flags, flags + count);
    // Records and flags share one buffer, with the flags directly behind the last 132-byte record:
    // for three vehicles they begin at byte 396.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(records) + count * 132, flags);
}

// Reads the first record without looking at count, so it relies on at least one vehicle being
// polled.
void OnOnline(const _tagVehicleOnline* records, int count, void* user)
{
    auto* events = static_cast<PollEvents*>(user);
    std::lock_guard lock(events->mutex);
    ++events->onlineCalls;
    events->onlineCount = count;
    EXPECT_EQ(records[0].damageState, 1);
}

TEST(StatusPoll, PollsAtStartThenEveryFiveMinutesOnTheClock)
{
    CFakeClock clock(1000);
    // Installed before the fixture, so the library runs on the fake clock from its start and the
    // real one returns only after the fixture is gone.
    CScopedClock scoped(&clock);
    CSimFixture sim;
    // One vehicle of the three is offline, which gives the flags 1, 0, 1 and shows that they keep
    // the order of the requested ids.
    sim.Server().Vehicles().SetOnline("10002", false);
    PollEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_VSOpenVehiStatus(&handle);
    VADERID_VSSetStatusCB(handle, &events, OnStatus);
    VADERID_VSSetDisOnlineStatusCB(handle, &events, OnOnline);
    const std::string ids = IdNoBlock({"10001", "10002", "10003"});
    VADERID_VSSetStatusDevice(handle, ids.data(), 3);
    ASSERT_EQ(VADERID_VSStartVSChan(handle), 0);
    // Starting a channel that already runs is refused with 1, as is stopping a stopped one further
    // down.
    EXPECT_EQ(VADERID_VSStartVSChan(handle), 1);
    // The fake clock hasn't moved yet, so both first polls come from the start itself.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(events.mutex);
        return events.statusCalls == 1 && events.onlineCalls == 1;
    }));
    {
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.ids, (std::vector<std::string>{"10001", "10002", "10003"}));
        EXPECT_EQ(events.flags, (std::vector<uint8_t>{1, 0, 1}));
        EXPECT_EQ(events.onlineCount, 3);
    }
    // 200,000 ms falls short of the five minutes; the 100,000 added later make exactly 300,000,
    // when the next poll is due.
    clock.Advance(200000);
    // Real time, which leaves the fake clock alone: it only gives the status thread a chance to
    // poll too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(events.statusCalls, 1); // not yet due
    clock.Advance(100000);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(events.mutex);
        return events.statusCalls == 2;
    }));
    EXPECT_EQ(VADERID_VSStopVSChan(handle), 0);
    EXPECT_EQ(VADERID_VSStopVSChan(handle), 1);
    VADERID_VSCloseVehiStatus(handle);
}

// Both polls answered, nothing is due for 300 s: the status thread sleeps
// until then (on the system's clock), with no wake on a timer meanwhile.
TEST(StatusPoll, AnsweredPollsLetTheThreadSleepUntilTheNextIsDue)
{
    CSimFixture sim;
    PollEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_VSOpenVehiStatus(&handle);
    VADERID_VSSetStatusCB(handle, &events, OnStatus);
    VADERID_VSSetDisOnlineStatusCB(handle, &events, OnOnline);
    const std::string ids = IdNoBlock({"10001", "10002"});
    VADERID_VSSetStatusDevice(handle, ids.data(), 2);
    ASSERT_EQ(VADERID_VSStartVSChan(handle), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(events.mutex);
        return events.statusCalls == 1 && events.onlineCalls == 1;
    }));
    // The thread id is recorded by OnStatus, so it is known only once the first status call has
    // been waited for.
    const long woken = ThreadWokenWithin(events.thread, 2500);
    EXPECT_EQ(0, woken) << "the status thread woke on a timer";
    {
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.statusCalls, 1);
        EXPECT_EQ(events.onlineCalls, 1);
    }
    EXPECT_EQ(VADERID_VSStopVSChan(handle), 0) << "the stop ends the sleep";
    VADERID_VSCloseVehiStatus(handle);
}

TEST(StatusPoll, MalformedBodiesGiveNoCallbackAndAreRetried)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    CSimFixture sim;
    sim.Server().Data().SetPollMalformed(true);
    PollEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_VSOpenVehiStatus(&handle);
    VADERID_VSSetStatusCB(handle, &events, OnStatus);
    VADERID_VSSetDisOnlineStatusCB(handle, &events, OnOnline);
    const std::string ids = IdNoBlock({"10001", "10002"});
    VADERID_VSSetStatusDevice(handle, ids.data(), 2);
    VADERID_VSStartVSChan(handle);
    // Malformed answers produce no event to wait for, so real time passes before the counters are
    // checked for zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events.statusCalls + events.onlineCalls, 0);
    // Has to come before the clock moves, or the retry could meet a malformed body again.
    sim.Server().Data().SetPollMalformed(false);
    clock.Advance(2000); // the retry pass, 2 s later
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(events.mutex);
        return events.statusCalls == 1 && events.onlineCalls == 1;
    }));
    VADERID_VSCloseVehiStatus(handle);
}

// One record can serve several subscriptions. Each alarm adds one entry to both lengths and
// records, so equal indexes belong together.
struct PushEvents {
    std::mutex mutex;
    std::vector<int> lengths;
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> running;
    std::vector<std::vector<uint8_t>> transparent;
    // Locks the mutex itself, so a caller must not already hold it: std::mutex isn't recursive.
    // Alarms are counted by lengths alone, since counting records as well would double them.
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return lengths.size() + running.size() + transparent.size();
    }
};

void OnAlarm(const _IDNAlarmInfo* record, int length, void* user)
{
    auto* events = static_cast<PushEvents*>(user);
    std::lock_guard lock(events->mutex);
    events->lengths.push_back(length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // Copies by the given length and not by the size of the type, because some alarms carry a
    // block behind the fixed part.
    events->records.emplace_back(bytes, bytes + length);
}

void OnRunning(const _IDNVehicleRunning* record, void* user)
{
    auto* events = static_cast<PushEvents*>(user);
    std::lock_guard lock(events->mutex);
    events->running.emplace_back(record->idNo);
}

// The address and the length both arrive as integers; the bytes are copied before the callback
// returns.
void OnTransparent(uintptr_t data, uintptr_t length, void* user)
{
    auto* events = static_cast<PushEvents*>(user);
    std::lock_guard lock(events->mutex);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    events->transparent.emplace_back(bytes, bytes + length);
}

TEST(Subscriptions, AlarmsOfEveryLengthReachTheCallback)
{
    CSimFixture sim;
    PushEvents events;
    VADERID_HANDLE handle = nullptr;
    VADERID_VAOpenVehiAlarm(&handle);
    VADERID_VASetAlarmInfoCB(handle, &events, OnAlarm);
    const std::string ids = IdNoBlock({"10001"});
    VADERID_VASetAlarmDevice(handle, ids.data(), 1);
    ASSERT_EQ(VADERID_VAStartVAChan(handle), 0);
    // An alarm sent before the subscription stands would reach nobody. The number after "ok" in
    // the answers below tells how many subscribers a push went to.
    ASSERT_TRUE(sim.Server().Data().WaitForSubscribers(1, 60000));
    // type 2 (236), type 128 with its block (1368), the 188-byte short
    // form, a 100-byte row and a type-128 row cut before its block.
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10001 2"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10001 128"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10001 3 188"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10001 4 100"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10001 128 300"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("alarm 10002 2"), "ok 0"); // not subscribed
    ASSERT_TRUE(WaitUntil([&] { return events.Count() == 5; }));
    std::lock_guard lock(events.mutex);
    // Rows shorter than 236 bytes are brought up to 236 (188 and 100 here), while longer ones keep
    // their length, even the 300-byte row whose block is incomplete.
    EXPECT_EQ(events.lengths, (std::vector<int>{236, 1368, 236, 236, 300}));
    // The block follows the 236 fixed bytes, and its id-no sits 32 bytes in, at byte 268 of the
    // record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events.records[1].data()) + 236 + 32), "10001");
    // The 188-byte row widened: its type (at 88 of the row) lands at 136.
    EXPECT_EQ(events.records[2][136], 0); // the row's bytes 88.. were its status bytes: zero in the simulator
    EXPECT_EQ(events.records[3][150], 0); // zero-filled beyond the 100 bytes
    VADERID_VACloseVehiAlarm(handle);
}

TEST(Subscriptions, ADeviceSetGivenJustAfterAnEmptyStartIsSubscribed)
{
    // As the monitoring list does it: the channel starts empty and its
    // first vehicle follows at once.
    CSimFixture sim;
    PushEvents events;
    VADERID_HANDLE run = nullptr;
    VADERID_VROpenVehiRun(&run);
    VADERID_VRSetRunningCB(run, &events, OnRunning);
    ASSERT_EQ(VADERID_VRStartVRChan(run), 0);
    EXPECT_EQ(VADERID_VRAddDevice(run, 7, "10001"), 0);
    // Waits for the vehicle itself: a subscriber alone wouldn't show that a device added after the
    // start had reached the server.
    EXPECT_TRUE(sim.Server().Data().WaitForSubscribedDevice("10001", 60000, CSimDataService::kRunningSubscription));
    EXPECT_EQ(sim.Server().ExecuteControl("running 10001"), "ok 1");
    EXPECT_TRUE(WaitUntil([&] { return events.Count() == 1; }));
    VADERID_VRCloseVehiRun(run);
}

TEST(Subscriptions, DevicesAddedAndRemovedOutOfOrderLeaveExactlyTheRestSubscribed)
{
    // Added in no order and removed from the front, the middle and the
    // end: the set the subscription carries is the rest, each id-no with
    // its own device. The set is made before the start, so the server's
    // first view of it is the whole set (a set changed while running is
    // sent as it stands at each wake of the subscription's thread).
    CSimFixture sim(TestCompany(7));
    PushEvents events;
    VADERID_HANDLE run = nullptr;
    VADERID_VROpenVehiRun(&run);
    VADERID_VRSetRunningCB(run, &events, OnRunning);
    // Each id is ten times the last digit of its id-no, so a pair torn apart by a removal would
    // show as the wrong vehicle subscribed.
    const std::vector<std::pair<int, std::string>> added = {{40, "10004"}, {10, "10001"}, {70, "10007"}, {20, "10002"},
                                                            {60, "10006"}, {30, "10003"}, {50, "10005"}};
    for (const auto& [id, idNo] : added)
        EXPECT_EQ(VADERID_VRAddDevice(run, id, idNo.c_str()), 0);
    // An id already in the set is refused with 1, and so is deleting one that is no longer there.
    EXPECT_EQ(VADERID_VRAddDevice(run, 30, "10003"), 1);
    for (int id : {10, 40, 70})
        EXPECT_EQ(VADERID_VRDelDevice(run, id), 0);
    EXPECT_EQ(VADERID_VRDelDevice(run, 40), 1);
    EXPECT_EQ(VADERID_VRAddDevice(run, 40, "10004"), 0); // back again
    ASSERT_EQ(VADERID_VRStartVRChan(run), 0);
    ASSERT_TRUE(sim.Server().Data().WaitForSubscribers(1, 60000));
    // Ids 10, 40 and 70 were removed and 40 was added again, which leaves 20, 30, 40, 50 and 60:
    // five vehicles, hence the five callbacks awaited below.
    const std::map<std::string, bool> subscribed = {{"10001", false}, {"10002", true}, {"10003", true}, {"10004", true},
                                                    {"10005", true},  {"10006", true}, {"10007", false}};
    for (const auto& [idNo, expected] : subscribed)
        EXPECT_EQ(sim.Server().ExecuteControl("running " + idNo), expected ? "ok 1" : "ok 0") << idNo;
    ASSERT_TRUE(WaitUntil([&] { return events.Count() == 5; }));
    VADERID_VRCloseVehiRun(run);
}

TEST(Subscriptions, RunningAndTransparentDataAndDeviceSets)
{
    CSimFixture sim;
    PushEvents events;
    // Both handles report into the same events, so Count gives the sum of running and transparent
    // deliveries.
    VADERID_HANDLE run = nullptr, transparent = nullptr;
    VADERID_VROpenVehiRun(&run);
    VADERID_VRSetRunningCB(run, &events, OnRunning);
    EXPECT_EQ(VADERID_VRAddDevice(run, 7, "10001"), 0);
    EXPECT_EQ(VADERID_VRAddDevice(run, 7, "10001"), 1);
    EXPECT_EQ(VADERID_VRDelDevice(run, 8), 1);
    VADERID_VRStartVRChan(run);
    VADERID_VTOpenVehiTransparent(&transparent);
    VADERID_VTSetTransparentCB(transparent, &events, OnTransparent);
    const std::string ids = IdNoBlock({"10002"});
    VADERID_VTSetTransparentDevice(transparent, ids.data(), 1);
    EXPECT_EQ(VADERID_VTStartVTChan(transparent), 0);
    // One subscriber for each of the two handles; both must stand before anything is pushed.
    ASSERT_TRUE(sim.Server().Data().WaitForSubscribers(2, 60000));
    EXPECT_EQ(sim.Server().ExecuteControl("running 10001"), "ok 1");
    EXPECT_EQ(sim.Server().ExecuteControl("transparent 10002 a1b2"), "ok 1");
    ASSERT_TRUE(WaitUntil([&] { return events.Count() == 2; }));
    {
        // Confined to this block, because the next wait calls Count, which takes the same mutex.
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.running, std::vector<std::string>{"10001"});
        ASSERT_EQ(events.transparent.size(), 1u);
        // 32 bytes precede the payload, and a1b2 adds two, which makes 34; the payload starts at
        // index 32.
        EXPECT_EQ(events.transparent[0].size(), 34u);
        EXPECT_EQ(events.transparent[0][32], 0xa1);
    }
    // The moving fleet pushes running data of subscribed vehicles.
    sim.Server().Vehicles().Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return events.Count() == 3; }));
    // Deleting the last device hands an empty set: nothing more arrives.
    EXPECT_EQ(VADERID_VRDelDevice(run, 7), 0);
    // The deletion reaches the server a little later, so the push is repeated until it finds no
    // subscriber. Tries before that may still deliver records, which is why the count isn't
    // compared again.
    ASSERT_TRUE(WaitUntil([&] { return sim.Server().ExecuteControl("running 10001") == "ok 0"; }));
    VADERID_VRCloseVehiRun(run);
    VADERID_VTCloseVehiTransparent(transparent);
}

} // namespace
