/*
 * Drives the client's managers without a server. A fake library records the calls made to it,
 * counts open handles and keeps the callbacks it was given, so a test plays the library's part by
 * invoking them itself. Results travel back as posted events, which reach a receiver window only
 * while the test processes events. The address tests put a fake map provider behind the same kind
 * of window and add a worker thread, a time-out and a cache. The fake library and the map provider
 * are shared by the whole process, so the fixtures reset them around each test.
 */
#include "base/Utf16.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CDevGet3gInfo.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/tests/TestRecords.h"
#include "platform/miravel/Miravel.h"
#include "platform/ui/PostedEvent.h"
#include "testsupport/FakeBrevant.h"
#include "testsupport/ThreadWakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

// A window that keeps the payloads of type T posted to it, taking them.
template <class T>
class PostReceiver : public QObject {
public:
    std::vector<T> got;
    // Events that carry a payload for this window end in OnPosted; the others go on to QObject as
    // usual.
    bool event(QEvent* e) override { return DeliverPosted(e) || QObject::event(e); }
    void OnPosted(T payload) { got.push_back(std::move(payload)); }
    // Processes events until n payloads arrived or 5 s passed.
    bool WaitFor(size_t n)
    {
        // Delivery happens inside processEvents, so the list grows on the test's own thread and
        // needs no lock. The time limit turns a payload that never comes into a failed expectation
        // instead of a hang.
        QElapsedTimer timer;
        timer.start();
        while (got.size() < n && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return got.size() >= n;
    }
};
using NetFlowReceiver = PostReceiver<NetFlowReply>;
using AddressReceiver = PostReceiver<std::unique_ptr<_tagParsedAddress>>;
using RunningReceiver = PostReceiver<CPooledRunning>;

class ManagersTest : public ::testing::Test {
protected:
    // The fake is one shared instance: call counts, callbacks or a start result left by an earlier
    // test would otherwise show up in the next.
    void SetUp() override { FakeBrevant::Get().Reset(); }
};

TEST_F(ManagersTest, RunningSubscription)
{
    CVehicleRunning running;
    FakeBrevant& fake = FakeBrevant::Get();
    EXPECT_EQ(running.AddDevice(1, "A"), 1) << "closed: nothing is called";
    EXPECT_EQ(running.Stop(), 1);
    EXPECT_TRUE(fake.calls.empty());

    ASSERT_EQ(running.Start(), 0);
    EXPECT_EQ(running.Start(), 1);
    EXPECT_EQ(fake.Count("VROpenVehiRun"), 1);
    EXPECT_EQ(running.AddDevice(1, "A"), 0);
    EXPECT_EQ(running.AddDevice(1, "A"), 1);
    EXPECT_EQ(fake.Count("VRAddDevice"), 1) << "added twice, sent once";
    EXPECT_EQ(running.DelDevice(2), 1);
    EXPECT_EQ(running.DelDevice(1), 0);
    EXPECT_EQ(fake.Count("VRDelDevice"), 1);
    // Device 1 was removed above, so ids 0 to 1022 make 1023 entries, one short of the limit.
    // Device 5000 is then the 1024th.
    for (int id = 0; id < 1023; ++id)
        running.AddDevice(id, "X");
    EXPECT_FALSE(running.IsFull());
    running.AddDevice(5000, "X");
    EXPECT_TRUE(running.IsFull()) << "full at exactly 1024";

    // A record from the library's thread arrives pooled at the window.
    RunningReceiver window;
    running.SetRunningNotify(&window);
    _IDNVehicleRunning record = MakeStatus("A", 123);
    // The callback runs on another thread, as it does with the library, and the join ends it
    // before the window is served. The record must therefore have been copied and posted, not
    // handled in place.
    std::thread([&] { fake.runCallback(&record, fake.runUser); }).join();
    ASSERT_TRUE(window.WaitFor(1));
    _IDNVehicleRunning* copy = window.got[0].get();
    EXPECT_EQ(memcmp(copy, &record, sizeof record), 0);
    // Dropping the payload gives the record back to the pool. The next record taken is the same
    // one, so the old pointer serves only for comparing addresses, and the record is put back by
    // hand because it was taken without an owner.
    window.got.clear();
    EXPECT_EQ(GetVehicleRunningObj(), copy) << "the receiver's record goes back to the pool";
    PutVehicleRunningObj(copy);

    EXPECT_EQ(running.Stop(), 0);
    EXPECT_TRUE(running.IsEmpty());
    EXPECT_EQ(fake.openHandles, 0);
}

TEST_F(ManagersTest, FailedStartClosesTheHandle)
{
    // The handle opens but its start fails with 23. Both managers must pass that code on, close
    // the handle they had just opened and stay idle, so that a later stop has nothing to end and
    // answers 1.
    FakeBrevant::Get().startResult = 23;
    CVehicleRunning running;
    EXPECT_EQ(running.Start(), 23);
    EXPECT_FALSE(running.IsOpen());
    EXPECT_EQ(FakeBrevant::Get().Count("VRCloseVehiRun"), 1);
    EXPECT_EQ(FakeBrevant::Get().openHandles, 0);

    CMgrStudentInfo students;
    EXPECT_EQ(students.StartDownload(), 23);
    EXPECT_FALSE(students.IsBusy());
    EXPECT_EQ(FakeBrevant::Get().openHandles, 0);
    EXPECT_EQ(students.StopDownload(), 1);
}

TEST_F(ManagersTest, StudentDownload)
{
    CMgrStudentInfo students;
    ASSERT_EQ(students.StartDownload(), 0);
    EXPECT_EQ(students.StartDownload(), 1);
    FakeBrevant& fake = FakeBrevant::Get();
    // The first text holds the student's number, read from its leading digits: "1024x" and "1024"
    // both give 1024, and "abc" gives 0. Three records thus end as two entries.
    _tagStudentInfo a{}, b{}, c{};
    SetText(a.texts[0], 0, "1024x");
    SetText(a.texts[1], 0, "first");
    SetText(b.texts[0], 0, "abc");
    SetText(c.texts[0], 0, "1024");
    SetText(c.texts[1], 0, "second");
    fake.downCallback(1, &a, fake.downUser);
    fake.downCallback(1, &b, fake.downUser);
    fake.downCallback(1, &c, fake.downUser);
    _tagStudentInfo out{};
    EXPECT_EQ(students.FindStudent(1024, &out), 0) << "not while the download runs";
    CMgrStudentInfo::StudentMap copy;
    students.CopyTo(&copy);
    EXPECT_TRUE(copy.empty());
    // Kind 1 delivers a record and kind 3, without one, ends the download. Only then do lookups
    // and copies see the records; until that moment the map looks empty from outside.
    fake.downCallback(3, nullptr, fake.downUser);
    ASSERT_EQ(students.FindStudent(1024, &out), 1);
    EXPECT_STREQ(out.texts[1], "first") << "an existing number keeps its record";
    EXPECT_EQ(students.FindStudent(0, &out), 1) << "no leading digits: number 0";
    students.CopyTo(&copy);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(students.StopDownload(), 0);
    // Stopping also ends access to what was downloaded, so a caller that needs the list later has
    // to copy it first.
    EXPECT_EQ(students.FindStudent(1024, &out), 0);
}

TEST_F(ManagersTest, MapMarks)
{
    CVMgrMyMapInfomation marks;
    _tagMyMapInfo a{}, b{};
    // The name is written at offset 4 and the id at offset 264. Both marks get id 7 and the later
    // name is added first, so the answer shows that name order decides, not the order of adding.
    SetText(&a, 4, "b-mark");
    rec::Put<int32_t>(&a, 264, 7);
    SetText(&b, 4, "a-mark");
    rec::Put<int32_t>(&b, 264, 7);
    marks.AddMark(a);
    marks.AddMark(b);
    EXPECT_EQ(marks.GetMarkText(7), "a-mark") << "first in name order";
    EXPECT_EQ(marks.GetMarkText(8), "(ID:8)");
    // A mark that exists but has no name is treated like an unknown id: the caller gets the id as
    // text rather than an empty string.
    _tagMyMapInfo empty{};
    rec::Put<int32_t>(&empty, 264, 9);
    marks.SetMapTabList({{"", empty}});
    EXPECT_EQ(marks.GetMarkText(9), "(ID:9)");
}

class DevUserInfoTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        // mkdtemp writes the folder's final name over the X characters, so the template has to be
        // a writable array and not a literal. A folder per test keeps their stores apart.
        char tmpl[] = "/tmp/zuq_devuser_XXXXXX";
        m_folder = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string m_folder;
};

TEST_F(DevUserInfoTest, RoundTripAndOwnerOnlyFile)
{
    CDevUserInfo store;
    store.Load(m_folder);
    std::string user, password;
    EXPECT_EQ(store.Get(1, &user, &password), 0);
    ASSERT_TRUE(store.Set(9, "operator", "12345678"));
    ASSERT_TRUE(store.Set(2, "ab", "cd"));
    struct stat info;
    ASSERT_EQ(stat(store.GetPath().c_str(), &info), 0);
    // The file holds passwords, so only its owner may read or write it. Its size is two records of
    // 20 bytes: a 4-byte id and two text fields of 8 bytes each.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 40);
    EXPECT_FALSE(std::filesystem::exists(store.GetPath() + ".tmp"));

    std::ifstream file(store.GetPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Device 9 was set first, yet device 2 opens the file, with its id stored low byte first. The
    // second record begins at byte 20, so its user name starts at byte 24.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4)) << "ascending device id";
    EXPECT_EQ(bytes.substr(24, 8), std::string("operato\0", 8)) << "7 bytes stored";

    CDevUserInfo reloaded;
    reloaded.Load(m_folder);
    ASSERT_EQ(reloaded.Get(9, &user, &password), 1);
    // Two cuts apply one after the other: "operator" is stored as "operato" plus a terminator, and
    // reading returns at most 6 of those bytes. The password goes from "12345678" to "123456" in
    // the same way.
    EXPECT_EQ(user, "operat") << "6 bytes returned";
    EXPECT_EQ(password, "123456");
}

TEST_F(DevUserInfoTest, TruncatedAndDuplicateRecords)
{
    std::filesystem::create_directories(m_folder + "/DevUserInfo");
    CDevUserInfo::Record records[3] = {{5, "first", "p"}, {5, "second", "q"}, {6, "third", "r"}};
    std::ofstream out(m_folder + "/DevUserInfo/DevUserInfo", std::ios::binary);
    // The records go out exactly as they lie in memory, so the record type's layout is the file
    // format. With 53 bytes written, two records are whole and the 13 bytes left over must not
    // become a device.
    out.write(reinterpret_cast<const char*>(records), 20 * 2 + 13); // the third is cut
    out.close();
    CDevUserInfo store;
    store.Load(m_folder);
    std::string user, password;
    ASSERT_EQ(store.Get(5, &user, &password), 1);
    EXPECT_EQ(user, "first") << "a later record of an id is ignored";
    EXPECT_EQ(store.Get(6, &user, &password), 0);
}

TEST_F(ManagersTest, NetFlowRequestPostsOrReleases)
{
    CVDvsDevice device(MakeDevice(1, "a", "NF1", -1));
    FakeBrevant& fake = FakeBrevant::Get();
    {
        CDevGet3gInfo request;
        EXPECT_EQ(request.Start(nullptr, {}), 1);
        NetFlowReceiver window;
        EXPECT_EQ(request.Start(&device, &window), 0);
        EXPECT_EQ(fake.Count("MCReadNetFlowStatistics:NF1"), 1);
        // The callback takes over the message allocated here. With a window the reply travels on
        // to it, together with the address of the request it answers, and is released when the
        // window drops it.
        fake.cmdCallback(new _IDNMngCmdMsg{}, fake.cmdUser);
        ASSERT_TRUE(window.WaitFor(1));
        EXPECT_TRUE(window.got[0].message);
        EXPECT_EQ(window.got[0].request, &request);
        EXPECT_EQ(fake.released, 0) << "the reply is the window's";
        window.got.clear(); // the window lets it go

        CDevGet3gInfo orphan;
        orphan.Start(&device, {});
        fake.cmdCallback(new _IDNMngCmdMsg{}, fake.cmdUser);
        // The count covers both replies: one released when the window's list was cleared, the
        // other inside the callback that had no window to post to.
        EXPECT_EQ(fake.released, 2) << "no window: the reply goes back at once";
    }
    // The requests went out of scope with the block above, so this checks that their destructors
    // close the handles.
    EXPECT_EQ(fake.openHandles, 0) << "every request handle is given back";
}

// ---- Address lookup ------------------------------------------------------------

class FakeGeo : public IMapGeoProvider {
public:
    std::string address = "1 Main Road";
    int delayMs = 0;
    // The counter and the last source are atomic because the worker's side calls the provider
    // while the test reads them.
    std::atomic<int> calls{0};
    bool GetAddress(Source source, int, double lng, double, std::string* out) override
    {
        ++calls;
        if (delayMs)
            QThread::msleep(static_cast<unsigned long>(delayMs));
        lastSource = source;
        *out = address;
        // The address is filled in even when the answer is "not found", so a caller that ignored
        // the return value would show a wrong address.
        return lng > 0;
    }
    // Moving both values by exactly 1 makes the provider's answer easy to tell from the built-in
    // offset formula.
    bool ConvertLonLat(double lng, double lat, double* outLng, double* outLat) override
    {
        *outLng = lng + 1;
        *outLat = lat + 1;
        return true;
    }
    std::atomic<Source> lastSource{Source::Google};
};

class ParseAddressTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        m_geo = std::make_shared<FakeGeo>();
        MAP_SetGeoProvider(m_geo);
    }
    void TearDown() override
    {
        // Provider and time-out belong to the process, not to a manager, so both are put back for
        // the tests that follow.
        MAP_SetGeoProvider(nullptr);
        MAP_SetCallTimeoutMs(5000);
        ManagersTest::TearDown();
    }
    static std::string Field(const uint8_t* field) { return ReadUtf16LEField(field, 260); }
    std::shared_ptr<FakeGeo> m_geo;
};

TEST_F(ParseAddressTest, WorkerServesOneRequestAtATime)
{
    CMgrParseAddress manager;
    manager.SetSource({3, 1});
    manager.SetWorkerWaitMs(5);
    AddressReceiver window;
    manager.SetNotify(&window);
    EXPECT_EQ(manager.Request(1, "113.5", "22.5"), 0) << "no worker runs";
    ASSERT_EQ(manager.StartWorker(), 1);
    EXPECT_EQ(manager.StartWorker(), 0);
    ASSERT_EQ(manager.Request(7, "113.5", "22.5"), 1);
    EXPECT_EQ(manager.Request(8, "113.5", "22.5"), 0) << "one is pending";
    ASSERT_TRUE(window.WaitFor(1));
    const _tagParsedAddress* block = window.got[0].get();
    EXPECT_EQ(block->requestId, 7);
    EXPECT_EQ(block->found, 1);
    EXPECT_EQ(Field(block->longitude), "113.5");
    EXPECT_EQ(Field(block->latitude), "22.5");
    EXPECT_EQ(Field(block->address), "1 Main Road");
    EXPECT_EQ(m_geo->lastSource.load(), IMapGeoProvider::Source::Baidu);

    // Not found, and found with an empty address: both report not found.
    for (auto [lng, address] : {std::pair<const char*, const char*>{"-1", "x"}, {"113.5", ""}}) {
        // Longitude -1 makes the provider refuse although it supplies "x"; 113.5 makes it accept
        // with an empty text. Latitude 1 keeps both positions far from the one answered before, so
        // no kept address can step in.
        m_geo->address = address;
        // The answer can reach the window a moment before the worker is free again, and a request
        // made in between would be refused.
        while (manager.IsBusy())
            QThread::msleep(1);
        ASSERT_EQ(manager.Request(9, lng, "1"), 1);
        size_t n = window.got.size() + 1;
        ASSERT_TRUE(window.WaitFor(n));
        const _tagParsedAddress* b = window.got[n - 1].get();
        EXPECT_EQ(b->found, 0);
        EXPECT_EQ(Field(b->address), "");
    }
    EXPECT_EQ(manager.StopWorker(), 1);
    EXPECT_EQ(manager.StopWorker(), 0);
}

// The worker sleeps while nothing is asked: no wake of its thread for well
// over the bound its wait once had (a second), yet a request is served at
// once.
TEST_F(ParseAddressTest, AnIdleWorkerSleepsUntilAsked)
{
    CMgrParseAddress manager;
    manager.SetSource({3, 1});
    AddressReceiver window;
    manager.SetNotify(&window);
    // Threads that already run are noted first, so that only those started by the manager are
    // measured.
    const std::set<std::string> before = ThreadIds();
    ASSERT_EQ(manager.StartWorker(), 1);
    // The worker has to show up before the measuring starts, or the switches of its start would
    // count as wakes.
    ASSERT_TRUE(WaitUntil([&] { return !NewThreadSwitches(before).empty(); }));
    const std::map<std::string, long> woken = ThreadsWokenWithin(before, 2500);
    EXPECT_TRUE(woken.empty()) << "the idle worker woke " << (woken.empty() ? 0 : woken.begin()->second) << " times";
    ASSERT_EQ(manager.Request(3, "113.5", "22.5"), 1);
    ASSERT_TRUE(window.WaitFor(1));
    EXPECT_EQ(window.got[0]->requestId, 3);
    EXPECT_EQ(manager.StopWorker(), 1);
}

TEST_F(ParseAddressTest, SlowViewerCannotHangShutDown)
{
    MAP_SetCallTimeoutMs(50);
    m_geo->delayMs = 2000; // far beyond any stop, even on a loaded machine
    CMgrParseAddress manager;
    manager.SetSource({1, 1});
    manager.SetWorkerWaitMs(5);
    AddressReceiver window;
    manager.SetNotify(&window);
    ASSERT_EQ(manager.StartWorker(), 1);
    ASSERT_EQ(manager.Request(1, "113.5", "22.5"), 1);
    ASSERT_TRUE(window.WaitFor(1));
    const _tagParsedAddress* block = window.got[0].get();
    EXPECT_EQ(block->found, 0) << "the time-out answers not found";
    QElapsedTimer timer;
    timer.start();
    manager.StopWorker();
    // The limit lies below the provider's delay of 2000 ms, so passing it shows that the stop did
    // not wait for the provider's call to return.
    EXPECT_LT(timer.elapsed(), 1500);
    QThread::msleep(2100); // let the late provider call end before the test leaves
}

TEST_F(ParseAddressTest, AddressMapSourceAndNoSource)
{
    CMgrParseAddress manager;
    manager.SetSource({2, 1});
    AddressReceiver window;
    manager.SetNotify(&window);
    EXPECT_EQ(manager.Request(1, "1", "2"), 0) << "no address map";
    // Source 2 is served from the address map without a worker, so starting one is refused, and a
    // request works as soon as a map is set. The reply still arrives as a posted event.
    EXPECT_EQ(manager.StartWorker(), 0);
    // Comparing doubles for equality works here because 113.25 and 22.5 have exact binary values.
    manager.SetAddressMap([](double lng, double lat) { return lng == 113.25 && lat == 22.5 ? "Pier 3" : ""; });
    ASSERT_EQ(manager.Request(4, "113.25", "22.5"), 1);
    ASSERT_TRUE(window.WaitFor(1));
    const _tagParsedAddress* block = window.got[0].get();
    EXPECT_EQ(block->requestId, 4);
    EXPECT_EQ(block->found, 1);
    EXPECT_EQ(Field(block->address), "Pier 3");

    manager.SetSource({0, 1});
    EXPECT_EQ(manager.Request(5, "1", "2"), 0);
}

// A web source is asked once for positions a few metres apart, and no
// sooner than the ask interval after the ask before; a kept address is
// answered at once even then, and a new provider is asked afresh.
TEST_F(ParseAddressTest, NearPositionsAreAskedOnceAndTheSourceIsPaced)
{
    CMgrParseAddress manager;
    manager.SetSource({1, 1});
    // Longer than any machine has been up: the first ask is due at once
    // all the same, and no second one comes within this test.
    manager.SetAskInterval(std::chrono::hours(24 * 365 * 10));
    AddressReceiver window;
    manager.SetNotify(&window);
    ASSERT_EQ(manager.StartWorker(), 1);
    // Sends one request and waits for its answer. Counting the window's list after the request is
    // fine, because nothing is added to it until WaitFor processes events.
    auto answer = [&](int id, const char* lng, const char* lat) -> std::string {
        EXPECT_EQ(manager.Request(id, lng, lat), 1) << id;
        const size_t n = window.got.size() + 1;
        if (!window.WaitFor(n))
            return "(no answer)";
        const _tagParsedAddress* block = window.got[n - 1].get();
        EXPECT_EQ(block->requestId, id);
        return block->found == 1 ? Field(block->address) : "(not found)";
    };
    EXPECT_EQ(answer(1, "113.500000", "22.500000"), "1 Main Road");
    // The provider's address changes now, so a second ask would be visible in the answer. The next
    // position is about 3.1 m east and 2.2 m north of the first and must still give the old text.
    m_geo->address = "2 Main Road";
    std::string kept;
    EXPECT_TRUE(manager.FindCached("113.500030", "22.500020", &kept)) << "3.7 m off";
    EXPECT_EQ(kept, "1 Main Road");
    EXPECT_EQ(answer(2, "113.500030", "22.500020"), "1 Main Road") << "kept, though the next ask is not due";
    EXPECT_EQ(m_geo->calls.load(), 1);

    // A far position waits for its turn.
    ASSERT_EQ(manager.Request(3, "113.6", "22.5"), 1);
    // 0.1 degree away, nothing kept applies and the next ask is years off. The 300 ms pass with
    // the request still pending: no provider call and no third payload.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(m_geo->calls.load(), 1);
    EXPECT_EQ(window.got.size(), 2u);
    EXPECT_TRUE(manager.IsBusy());
    EXPECT_EQ(manager.StopWorker(), 1) << "the wait for the turn ends with the stop";

    // Another provider: nothing kept from the one before.
    auto other = std::make_shared<FakeGeo>();
    other->address = "3 Harbour Road";
    MAP_SetGeoProvider(other);
    // Even the very position asked before is forgotten once the provider changes.
    EXPECT_FALSE(manager.FindCached("113.500000", "22.500000", &kept));
    CMgrParseAddress fresh;
    fresh.SetSource({1, 1});
    fresh.SetNotify(&window);
    ASSERT_EQ(fresh.StartWorker(), 1);
    ASSERT_EQ(fresh.Request(4, "113.500000", "22.500000"), 1);
    // The third payload is this answer: requests 1 and 2 gave the first two, and request 3 was
    // stopped before it got one.
    ASSERT_TRUE(window.WaitFor(3));
    const _tagParsedAddress* block = window.got[2].get();
    EXPECT_EQ(Field(block->address), "3 Harbour Road");
    EXPECT_EQ(other->calls.load(), 1);
    MAP_SetGeoProvider(m_geo);
}

// The address map (source 2) is asked once per place through the shared
// cache, from the manager and from the lists' workers alike; a new map is
// asked afresh.
TEST_F(ParseAddressTest, TheAddressMapIsAskedOncePerPlace)
{
    CMgrParseAddress manager;
    manager.SetSource({2, 1});
    // A plain counter is enough, since the lookups below run on the test's own thread. Its value
    // goes into the address, so each text tells which ask produced it.
    int calls = 0;
    manager.SetAddressMap([&calls](double, double) {
        ++calls;
        return std::string("Pier ") + std::to_string(calls);
    });
    std::string address;
    // Looking in the cache asks nobody: the first real lookup below still gets "Pier 1".
    EXPECT_FALSE(manager.FindCached("113.25", "22.5", &address));
    ASSERT_TRUE(manager.LookUpAddressMap(113.25, 22.5, &address));
    EXPECT_EQ(address, "Pier 1");
    ASSERT_TRUE(manager.LookUpAddressMap(113.25002, 22.50001, &address)); // 2.3 m off
    EXPECT_EQ(address, "Pier 1");
    EXPECT_TRUE(manager.FindCached("113.250010", "22.500000", &address));
    ASSERT_TRUE(manager.LookUpAddressMap(113.2501, 22.5, &address)); // 10 m off
    EXPECT_EQ(address, "Pier 2");
    EXPECT_EQ(calls, 2);
    manager.SetAddressMap([](double, double) { return std::string("Quay"); });
    ASSERT_TRUE(manager.LookUpAddressMap(113.25, 22.5, &address));
    EXPECT_EQ(address, "Quay");
    manager.SetSource({1, 1});
    // The address was kept under source 2; the same position under source 1 must not find it.
    EXPECT_FALSE(manager.FindCached("113.25", "22.5", &address)) << "another source";
}

TEST_F(ParseAddressTest, ViewerAnswersWithoutProvider)
{
    MAP_SetGeoProvider(nullptr);
    // The buffer starts with old text to show that a failed lookup empties it.
    char text[kMapAddressBytes] = "junk";
    EXPECT_NE(MAP_GetAddressByLonLatGoogle(1, 113, 22, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    double lng = 0, lat = 0;
    EXPECT_EQ(MAP_ConvertLonLat(113, 22, &lng, &lat), 0);
    EXPECT_NEAR(lng, 113.0053, 0.001); // the offset formula
    EXPECT_NEAR(lat, 21.9972, 0.001);
    EXPECT_EQ(MAP_ConvertLonLat(10, 50, &lng, &lat), 0);
    EXPECT_EQ(lng, 10); // outside its area
    MAP_SetGeoProvider(m_geo);
    EXPECT_EQ(MAP_ConvertLonLat(113, 22, &lng, &lat), 0);
    EXPECT_EQ(lat, 23);
    // Room for 402 bytes leaves 401 for text, which would take the 400 letters and one byte of the
    // 3-byte character. The character is left out whole, so the result stays valid UTF-8.
    m_geo->address = std::string(400, 'x') + "\xE8\xB7\xAF"; // cut before a split character
    EXPECT_EQ(MAP_GetAddressByLonLatBaidu(1, 113, 22, text, 402), 0);
    EXPECT_EQ(std::string(text), std::string(400, 'x'));
}

} // namespace

TEST(AlarmShieldTest, AnAlarmsEndGoesWithTheAlarm)
{
    struct Case {
        std::vector<int32_t> list;
        uint16_t type;
        bool shielded;
    };
    // An alarm's end has the alarm's number plus 50: shielding 3 also shields 53, but shielding 53
    // leaves 3 alone. The pairing holds for 1 and 28 and not for 30 or 101, whose plus-50 numbers
    // have to be listed themselves.
    const Case cases[] = {
        {{3}, 3, true},   {{3}, 53, true},   {{3}, 4, false}, {{3}, 54, false}, {{53}, 53, true},   {{53}, 3, false},
        {{28}, 78, true}, {{30}, 80, false}, {{1}, 51, true}, {{}, 51, false},  {{101}, 101, true}, {{101}, 151, false},
    };
    CVMgrDeviceUserAlarmShield shields;
    for (const Case& c : cases) {
        // Each list replaces the one before. The empty list follows {1}, so type 51 turning from
        // shielded to unshielded shows that nothing is left over.
        shields.SetShieldList(c.list);
        EXPECT_EQ(c.shielded, shields.IsShielded(c.type)) << c.type;
    }
}
