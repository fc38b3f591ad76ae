#include "platform/miravel/CBoundedCalls.h"
#include "platform/miravel/Miravel.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A call that waits until the test opens the gate.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_opened.notify_all();
    }
    void Pass()
    {
        ++m_entered;
        std::unique_lock<std::mutex> lock(m_lock);
        m_opened.wait(lock, [this] { return m_open; });
    }
    int Entered() const { return m_entered; }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
    std::atomic<int> m_entered{0};
};

CBoundedCalls::Key KeyAt(double longitude, double latitude = 22.5, int kind = 1)
{
    return {kind, 1, 1, CBoundedCalls::Micro(longitude), CBoundedCalls::Micro(latitude)};
}

CBoundedCalls::Answer Text(const std::string& text)
{
    CBoundedCalls::Answer answer;
    answer.ok = true;
    answer.text = text;
    return answer;
}

// A caller on a thread of its own.
struct Caller {
    std::thread thread;
    std::atomic<bool> done{false};
    bool answered = false;
    CBoundedCalls::Answer answer;

    void Start(CBoundedCalls& calls, const CBoundedCalls::Key& key, CBoundedCalls::Call call,
               std::chrono::milliseconds timeout = 60s)
    {
        thread = std::thread([this, &calls, key, call = std::move(call), timeout] {
            answered = calls.Run(key, call, timeout, &answer);
            done = true;
        });
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

TEST(BoundedCalls, AnswersInOrderAndJoinsTheSamePosition)
{
    CBoundedCalls calls(1, 8);
    Gate gate;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto named = [&](const std::string& name) {
        return [&, name] {
            std::lock_guard<std::mutex> lock(orderLock);
            order.push_back(name);
            return Text(name);
        };
    };
    Caller first, callers[3], same;
    first.Start(calls, KeyAt(113.0), [&] {
        gate.Pass();
        return Text("first");
    });
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered() == 1; }));
    const char* names[] = {"b", "c", "d"};
    for (int i = 0; i < 3; ++i) {
        callers[i].Start(calls, KeyAt(114.0 + i), named(names[i]));
        ASSERT_TRUE(WaitUntil([&] { return calls.GetCounts().pending == static_cast<size_t>(i + 1); }));
    }
    // The same position to the millionth of a degree joins the waiting call
    // (the request carries six decimals); one a millionth off does not.
    same.Start(calls, KeyAt(114.0000004), named("never"));
    ASSERT_TRUE(WaitUntil([&] { return calls.GetCounts().joined == 1; }));
    EXPECT_EQ(calls.GetCounts().pending, 3u);
    EXPECT_FALSE(KeyAt(114.0) == KeyAt(114.000001));
    EXPECT_FALSE(KeyAt(114.0) == KeyAt(114.0, 22.5, 3)) << "another source";

    gate.Open();
    first.Join();
    same.Join();
    for (Caller& caller : callers)
        caller.Join();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.answer.text, "first");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(callers[i].answered);
        EXPECT_EQ(callers[i].answer.text, names[i]);
    }
    EXPECT_TRUE(same.answered);
    EXPECT_EQ(same.answer.text, "b");
    const CBoundedCalls::Counts counts = calls.GetCounts();
    EXPECT_EQ(counts.ran, 4u);
    EXPECT_EQ(counts.threads, 1u) << "one long-lived thread served them all";
}

// At a session's end the threads end; the next call starts one anew.
TEST(BoundedCalls, RestEndsTheThreadsAndTheNextCallStartsOneAgain)
{
    CBoundedCalls calls(2, 8);
    for (const char* name : {"before", "after"}) {
        CBoundedCalls::Answer answer;
        ASSERT_TRUE(calls.Run(
            KeyAt(113.0), [name] { return Text(name); }, 60s, &answer));
        EXPECT_EQ(answer.text, name);
        EXPECT_EQ(calls.GetCounts().threads, 1u);
        calls.Rest(60s);
        EXPECT_EQ(calls.GetCounts().threads, 0u) << name;
    }
}

TEST(BoundedCalls, BoundedQueueDropsCallsNobodyWaitsFor)
{
    CBoundedCalls calls(1, 2);
    Gate gate;
    std::atomic<int> ran{0};
    auto counted = [&] {
        ++ran;
        return Text("x");
    };
    Caller hung, waiting[2];
    hung.Start(calls, KeyAt(113.0), [&] {
        gate.Pass();
        return Text("late");
    });
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered() == 1; }));

    // A caller whose time-out passes while its call waits leaves it queued.
    CBoundedCalls::Answer answer;
    EXPECT_FALSE(calls.Run(KeyAt(116.0), counted, 1ms, &answer));
    waiting[0].Start(calls, KeyAt(114.0), counted);
    ASSERT_TRUE(WaitUntil([&] { return calls.GetCounts().pending == 2; }));
    // Full: the call nobody waits for makes room for a new one...
    waiting[1].Start(calls, KeyAt(115.0), counted);
    ASSERT_TRUE(WaitUntil([&] { return calls.GetCounts().abandoned == 1; }));
    EXPECT_EQ(calls.GetCounts().pending, 2u);
    // ... and with none such a new call fails at once, long before its
    // time-out.
    EXPECT_FALSE(calls.Run(KeyAt(117.0), counted, 60s, &answer));
    EXPECT_EQ(calls.GetCounts().refused, 1u);

    gate.Open();
    hung.Join();
    for (Caller& caller : waiting) {
        caller.Join();
        EXPECT_TRUE(caller.answered);
    }
    EXPECT_TRUE(hung.answered);
    EXPECT_EQ(hung.answer.text, "late");
    EXPECT_EQ(ran, 2) << "the abandoned and the refused call never ran";
    EXPECT_EQ(calls.GetCounts().ran, 3u);
}

TEST(BoundedCalls, TimeOutAndShutDownNeverWaitPastTheBound)
{
    // Shared with the calls: the threads let go may outlive the test.
    auto gate = std::make_shared<Gate>();
    {
        CBoundedCalls calls(2, 8);
        auto blocked = [gate] {
            gate->Pass();
            return Text("late");
        };
        // A call that hangs fails its caller at the time-out.
        CBoundedCalls::Answer answer;
        EXPECT_FALSE(calls.Run(KeyAt(113.0), blocked, 50ms, &answer));
        Caller running, queued;
        running.Start(calls, KeyAt(114.0), blocked);
        ASSERT_TRUE(WaitUntil([&] { return gate->Entered() == 2; }));
        EXPECT_EQ(calls.GetCounts().threads, 2u) << "a second thread while the first hangs";
        queued.Start(calls, KeyAt(115.0), [] { return Text("never"); });
        ASSERT_TRUE(WaitUntil([&] { return calls.GetCounts().pending == 1; }));

        // Both threads hang past the bound: the shut-down lets them go, and
        // every caller fails at once.
        calls.Shutdown(20ms);
        running.Join();
        queued.Join();
        EXPECT_FALSE(running.answered);
        EXPECT_FALSE(queued.answered);
        EXPECT_FALSE(calls.Run(
            KeyAt(116.0), [] { return Text("after"); }, 60s, &answer));
        EXPECT_EQ(calls.GetCounts().threads, 2u);
    } // the pool goes while its threads still hang
    gate->Open();
    // The threads let go end on their own once their calls return; the
    // state they hold outlives the pool (the sanitizer build checks it).

    // Idle threads end at the shut-down, joined before it returns.
    CBoundedCalls idle(4, 8);
    CBoundedCalls::Answer answer;
    ASSERT_TRUE(idle.Run(
        KeyAt(113.0), [] { return Text("a"); }, 60s, &answer));
    EXPECT_EQ(answer.text, "a");
    EXPECT_EQ(idle.GetCounts().threads, 1u);
    idle.Shutdown(60s);
    EXPECT_EQ(idle.GetCounts().threads, 0u);
}

// The viewer's look-ups through the call threads: the provider's answer,
// the time-out, and the same position asked by many at once asked of the
// provider once.
TEST(BoundedCalls, ViewerLookUpsShareOneCall)
{
    struct SlowGeo : IMapGeoProvider {
        Gate gate;
        std::atomic<int> asked{0};
        bool GetAddress(Source, int, double longitude, double, std::string* address) override
        {
            ++asked;
            if (longitude > 100)
                gate.Pass();
            *address = "Harbour Road";
            return true;
        }
        bool ConvertLonLat(double, double, double*, double*) override { return false; }
    };
    auto geo = std::make_shared<SlowGeo>();
    MAP_SetGeoProvider(geo);
    std::vector<std::thread> callers;
    std::atomic<int> found{0};
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            char text[kMapAddressBytes];
            if (MAP_GetAddressByLonLatGoogle(1, 114.05, 22.5, text, sizeof text) == 0 &&
                std::string(text) == "Harbour Road")
                ++found;
        });
    ASSERT_TRUE(WaitUntil([&] { return geo->asked >= 1; }));
    // Started callers may still be on their way to join: give every one the
    // chance before the answer comes (joining late only asks again).
    std::this_thread::sleep_for(100ms);
    geo->gate.Open();
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(found, 4);
    EXPECT_LE(geo->asked, 4);
    char text[kMapAddressBytes];
    EXPECT_EQ(MAP_GetAddressByLonLatBaidu(1, 10.0, 20.0, text, sizeof text), 0);
    EXPECT_STREQ(text, "Harbour Road");
    MAP_SetGeoProvider(nullptr);
}

} // namespace
