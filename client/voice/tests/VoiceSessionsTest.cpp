// The voice session objects over a fake of the live-media library: what
// they call in which order, results, the stored device and the statuses
// posted to the notify window.
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/voice/CVoiceSessions.h"
#include "platform/ui/PostedEvent.h"
#include "testsupport/WaitUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the fake library was asked, and what it answers.
struct FakeLivrane {
    // One entry per call, in call order, with the arguments the tests check, such as "openMonitor
    // A001 98".
    std::vector<std::string> calls;
    // Answer of both open calls; anything but 0 also makes them hand back a null session.
    int openResult = 0;
    // Answer of both start calls. The session handed out by the open exists by then, so the code
    // under test has to close it.
    int startResult = 0;
    // The callback registered last, with its user pointer. Tests call it in the library's place;
    // monitoring and talk-back share the slot, so the later registration replaces the earlier.
    LVR_VoiceMsgCallback callback = nullptr;
    void* user = nullptr;
    // Only its address is used, as a session handle that is not null.
    int handle = 0;
};
// The table's entries are plain function pointers and cannot capture the fixture, so they reach
// its fake through this pointer. It is null outside a test, when no table call may run.
FakeLivrane* g_fake = nullptr;

LVR_HANDLE Handle()
{
    return &g_fake->handle;
}

// Logs the call and passes the answer through, so a table entry can do both in one return
// statement.
int Record(const std::string& call, int result = 0)
{
    g_fake->calls.push_back(call);
    return result;
}

// The entries stand in the order of the struct's fields. Start, stop and close have the same
// signature, so the compiler would not notice two of them changed round; the logged names would.
const VoiceLivraneCalls kFake = {
    [](const char* idNo, int channel, int, int, int, LVR_HANDLE* s) {
        *s = g_fake->openResult == 0 ? Handle() : nullptr;
        return Record("openMonitor " + std::string(idNo) + " " + std::to_string(channel), g_fake->openResult);
    },
    [](LVR_HANDLE, void* user, LVR_VoiceMsgCallback cb) {
        g_fake->callback = cb, g_fake->user = user;
        return Record("monitorCB");
    },
    [](LVR_HANDLE) { return Record("startMonitor", g_fake->startResult); },
    [](LVR_HANDLE) { return Record("stopMonitor"); },
    [](LVR_HANDLE) { return Record("closeMonitor"); },
    [](LVR_HANDLE, int on) { return Record("monitorSound " + std::to_string(on)); },
    [](LVR_HANDLE, int v) { return Record("monitorVolume " + std::to_string(v)); },
    [](const char* idNo, int channel, int, LVR_HANDLE* s) {
        *s = g_fake->openResult == 0 ? Handle() : nullptr;
        return Record("openTalkback " + std::string(idNo) + " " + std::to_string(channel), g_fake->openResult);
    },
    [](LVR_HANDLE, void* user, LVR_VoiceMsgCallback cb) {
        g_fake->callback = cb, g_fake->user = user;
        return Record("talkbackCB");
    },
    [](LVR_HANDLE) { return Record("startTalkback", g_fake->startResult); },
    [](LVR_HANDLE) { return Record("stopTalkback"); },
    [](LVR_HANDLE) { return Record("closeTalkback"); },
    [](LVR_HANDLE, int on) { return Record("talkbackSound " + std::to_string(on)); },
    [](LVR_HANDLE, int v) { return Record("talkbackVolume " + std::to_string(v)); },
};

// Collects the statuses delivered to it. OnPosted runs only when the test thread processes events,
// so the vector needs no lock even when the callback runs on another thread.
class StatusCatcher : public QObject {
public:
    std::vector<int> statuses;
    // Posted statuses are tried first; other events go on to QObject.
    bool event(QEvent* e) override { return DeliverPosted(e) || QObject::event(e); }
    void OnPosted(VoiceStatus status) { statuses.push_back(status.status); }
};

// A window that closes while a session's statuses keep coming: its
// destructor waits (before it goes on) until the library's thread has
// handed over one more status.
class ClosingWindow : public StatusCatcher {
public:
    std::function<void()> onClosing;
    // This body runs before the base classes are destroyed, so statuses posted during the wait
    // meet a window that is closing but still whole.
    ~ClosingWindow() override
    {
        if (onClosing)
            onClosing();
    }
};

} // namespace

// Puts the fake library under the process's sessions for each test and gives the device model one
// device, id 7 with ID-number A001.
class VoiceSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the table, whose entries all write through it.
        g_fake = &m_fake;
        SetVoiceLivraneCalls(&kFake);
        CVMgrDevice::GetInstance()->AddDevice(MakeDevice(7, "Bus 7", "A001", -1, 1, 2));
    }
    void TearDown() override
    {
        // The sessions go first: one still running calls the table as it is destroyed, which needs
        // the fake, and the monitor refers to the device model. Only then are the model, the table
        // and g_fake taken away.
        CVoiceMonitor::ReleaseInstance();
        CVoiceTalkback::ReleaseInstance();
        CVoiceBroadcast::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
        SetVoiceLivraneCalls(nullptr);
        g_fake = nullptr;
    }
    FakeLivrane m_fake;
};

// Follows one session from the refusals before it to the state after it. The call list is compared
// once at the end, so it also proves that the refused calls in between never reached the library.
TEST_F(VoiceSessionsTest, MonitoringStartsOnceAndStopsBackToNoChannel)
{
    CVoiceMonitor* monitor = CVoiceMonitor::GetInstance();
    EXPECT_EQ(monitor->Stop(), 1) << "no session";
    EXPECT_EQ(monitor->SetSound(1), 1);
    EXPECT_EQ(monitor->Start(99, 0), -9) << "a device the model lacks";
    EXPECT_TRUE(m_fake.calls.empty()) << "nothing opens for it";
    ASSERT_EQ(monitor->Start(7, 98), 0);
    EXPECT_TRUE(monitor->IsRunning());
    EXPECT_TRUE(monitor->IsChannel(7, 98));
    // Another channel of the same device is refused as well; the pane has to stop the session
    // before it can change channel.
    EXPECT_EQ(monitor->Start(7, 1), 1) << "a session runs";
    EXPECT_TRUE(monitor->IsChannel(7, 98)) << "left untouched";
    EXPECT_EQ(monitor->SetSound(1), 0);
    monitor->SetVolume(75);
    EXPECT_EQ(monitor->Stop(), 0);
    EXPECT_EQ(m_fake.calls,
              (std::vector<std::string>{"openMonitor A001 98", "monitorCB", "startMonitor", "monitorSound 1",
                                        "monitorVolume 75", "stopMonitor", "closeMonitor"}));
    EXPECT_FALSE(monitor->IsRunning());
    // Stop puts back the initial values, device 0 and channel -1.
    EXPECT_TRUE(monitor->IsChannel(0, -1));
    EXPECT_FALSE(monitor->IsChannel(7, 98));
}

// Runs both kinds of session through a failing start and a failing open. After a failed start
// monitoring is stopped and then closed, while talk-back is only closed; after a failed open
// nothing further is called, not even to register the callback.
TEST_F(VoiceSessionsTest, AFailedStartLeavesNoSession)
{
    struct Case {
        const char* name;
        int openResult, startResult, expected;
        std::vector<std::string> monitorCalls, talkbackCalls;
    } cases[] = {
        {"start fails",
         0,
         5,
         5,
         {"openMonitor A001 1", "monitorCB", "startMonitor", "stopMonitor", "closeMonitor"},
         {"openTalkback A001 0", "talkbackCB", "startTalkback", "closeTalkback"}},
        {"open fails", 1, 0, 1, {"openMonitor A001 1"}, {"openTalkback A001 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sessions are the same objects in both rows, so the answers are set and the log is
        // emptied anew for each.
        m_fake.openResult = c.openResult;
        m_fake.startResult = c.startResult;
        m_fake.calls.clear();
        CVoiceMonitor* monitor = CVoiceMonitor::GetInstance();
        EXPECT_EQ(monitor->Start(7, 1), c.expected);
        EXPECT_EQ(m_fake.calls, c.monitorCalls);
        EXPECT_FALSE(monitor->IsRunning());
        EXPECT_FALSE(monitor->IsChannel(7, 1));
        m_fake.calls.clear();
        CVoiceTalkback* talk = CVoiceTalkback::GetInstance();
        EXPECT_EQ(talk->Start("A001", 0), c.expected);
        EXPECT_EQ(m_fake.calls, c.talkbackCalls);
        EXPECT_FALSE(talk->IsRunning());
        EXPECT_FALSE(talk->IsDevice("A001"));
    }
}

TEST_F(VoiceSessionsTest, TalkbackKeepsTheIdNumberWhileItRunsAndPostsStatuses)
{
    StatusCatcher window;
    CVoiceTalkback* talk = CVoiceTalkback::GetInstance();
    talk->SetNotify(&window);
    // 40 characters against a 32-byte buffer: 31 are kept, followed by the terminating zero.
    const std::string longId(40, '9');
    ASSERT_EQ(talk->Start(longId.c_str(), 0), 0);
    EXPECT_TRUE(talk->IsDevice(std::string(31, '9').c_str())) << "31 characters kept";
    EXPECT_EQ(talk->Start("A001", 0), 1);
    // The callback only posts, so the window has nothing until the events are processed below.
    m_fake.callback(0, m_fake.user);
    m_fake.callback(-13, m_fake.user);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.statuses, (std::vector<int>{0, -13}));
    EXPECT_TRUE(talk->IsRunning()) << "a failure status leaves the session open";
    EXPECT_EQ(talk->SetSound(), 0);
    EXPECT_EQ(talk->Stop(), 0);
    EXPECT_FALSE(talk->IsDevice(std::string(31, '9').c_str()));
    EXPECT_EQ(talk->Stop(), 1);
    EXPECT_EQ(talk->SetSound(), 1);
}

// The broadcast accepts Prepare but keeps no device: adding, removing and stopping each return 1,
// the count stays 0 and the library is not called.
TEST_F(VoiceSessionsTest, TheBroadcastKeepsNoDevices)
{
    CVoiceBroadcast* broadcast = CVoiceBroadcast::GetInstance();
    EXPECT_EQ(broadcast->Prepare(), 0);
    EXPECT_EQ(broadcast->AddDevice(7, 0), 1);
    EXPECT_FALSE(broadcast->Contains(7));
    EXPECT_TRUE(broadcast->IsEmpty());
    EXPECT_FALSE(broadcast->HasOne() || broadcast->HasMany());
    EXPECT_EQ(broadcast->GetCount(), 0);
    EXPECT_EQ(broadcast->RemoveDevice(7, 0), 1);
    EXPECT_EQ(broadcast->StopAll(), 1);
    EXPECT_EQ(broadcast->StopSound(), 1);
    EXPECT_FALSE(broadcast->IsRunning());
    EXPECT_TRUE(m_fake.calls.empty());
}

// Statuses come on the library's thread while the window they go to closes
// without taking itself out of the session: a status reaches the window
// while it lives, one on its way as it closes goes with it undelivered, and
// none is posted after (the notice holds the window's registry handle, not
// a pointer checked on one thread and cleared on another). A window set
// later takes only its own statuses.
TEST_F(VoiceSessionsTest, AStatusPostedWhileItsWindowClosesIsDroppedNotDelivered)
{
    CVoiceMonitor* monitor = CVoiceMonitor::GetInstance();
    ASSERT_EQ(monitor->Start(7, 0), 0);
    // Repeated because the two threads interleave differently each time.
    for (int round = 0; round < 10; ++round) {
        auto* window = new ClosingWindow;
        monitor->SetNotify(window);
        // One status is delivered before the close begins, to show that the window was really
        // connected.
        m_fake.callback(1, m_fake.user);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->statuses, std::vector<int>{1});

        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        // Plays the library's thread and keeps sending status 2 before, during and after the
        // close.
        std::thread library([&] {
            while (!stop) {
                m_fake.callback(2, m_fake.user);
                ++calls;
            }
        });
        window->onClosing = [&] {
            // Waits for two more counts, since the first may belong to a callback already under
            // way. With before at 10 it waits for 12, and call 12 began after the count was read.
            const int before = calls;
            EXPECT_TRUE(WaitUntil([&] { return calls > before + 1; }));
        };
        delete window;
        const int closed = calls;
        EXPECT_TRUE(WaitUntil([&] { return calls > closed + 100; })); // statuses after the close
        // Set before the join, or the thread would never end; joined before stop and calls, which
        // it uses by reference, leave their scope.
        stop = true;
        library.join();
        QCoreApplication::processEvents();

        // A fresh window must see 3 and 4 alone. A 2 left over from the closed window would show
        // up in this list.
        StatusCatcher next;
        CVoiceNotify notice;
        notice.Set(&next);
        EXPECT_TRUE(notice.Post(3));
        monitor->SetNotify(&next);
        m_fake.callback(4, m_fake.user);
        QCoreApplication::processEvents();
        EXPECT_EQ(next.statuses, (std::vector<int>{3, 4}));
        // next is destroyed at the end of the round, so the monitor's target is emptied first.
        monitor->SetNotify({});
    }
    // The same rule without a second thread: Post itself reports that the window is gone.
    auto* gone = new StatusCatcher;
    CVoiceNotify notice;
    notice.Set(gone);
    delete gone;
    EXPECT_FALSE(notice.Post(5)); // the window went without being taken out: nothing posted
    EXPECT_EQ(monitor->Stop(), 0);
}
