#include "common/CBaseThread.h"

#include "base/CManualEvent.h"
#include "common/CAutoLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

TEST(CAutoLockTest, NullLockAndEarlyUnlock)
{
    {
        CAutoLock none(nullptr);
        none.Unlock(); // neither blocks nor fails
    }
    CMutexLock lock;
    {
        CAutoLock held(&lock);
        held.Unlock();
    } // destructor must not leave a second time
    // The lock is free again: another thread can take it.
    std::thread other([&] {
        EXPECT_TRUE(lock.TryLock());
        lock.Unlock();
    });
    other.join();
}

// One thread takes the lock twice; a watchdog turns a deadlock into a
// failure instead of a hung test. While held, no other thread gets it; once
// both holds are released, another thread does.
TEST(CMutexLockTest, IsRecursive)
{
    CMutexLock lock;
    auto lockedTwice = std::make_shared<CManualEvent>();
    auto release = std::make_shared<CManualEvent>();
    std::thread holder([&lock, lockedTwice, release] {
        CAutoLock outer(&lock);
        CAutoLock inner(&lock);
        lockedTwice->Set();
        release->Wait(INFINITE);
    });
    if (!lockedTwice->Wait(5000)) {
        holder.detach(); // deadlocked on its own lock: leave it, report
        FAIL() << "the second lock from the same thread blocked";
    }
    std::thread other([&] { EXPECT_FALSE(lock.TryLock()); });
    other.join();
    release->Set();
    holder.join();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

struct Worker {
    std::atomic<int> turns{0};
    CBaseThread thread;
    static uint32_t Loop(void* user)
    {
        auto* self = static_cast<Worker*>(user);
        while (!self->thread.WaitStopEvent(1))
            ++self->turns;
        return 7;
    }
};

TEST(CBaseThreadTest, StartStopAndRestart)
{
    Worker w;
    ASSERT_TRUE(w.thread.StartThread(&Worker::Loop, &w));
    EXPECT_TRUE(w.thread.IsRunning());
    // A second start while running is refused and leaves the worker alone.
    EXPECT_FALSE(w.thread.StartThread(&Worker::Loop, nullptr));
    while (w.turns < 3)
        std::this_thread::yield();
    EXPECT_TRUE(w.thread.StopThread(INFINITE));
    EXPECT_FALSE(w.thread.IsRunning());
    // The stop event stays signalled until the next start.
    EXPECT_TRUE(w.thread.WaitStopEvent(0));
    ASSERT_TRUE(w.thread.StartThread(&Worker::Loop, &w));
    EXPECT_FALSE(w.thread.WaitStopEvent(0));
    EXPECT_TRUE(w.thread.StopThread(INFINITE));
}

TEST(CBaseThreadTest, WorkerEndingOnItsOwnLeavesObjectIdle)
{
    CBaseThread thread;
    ASSERT_TRUE(thread.StartThread([] { return 0u; }));
    EXPECT_TRUE(thread.WaitThreadEnd(INFINITE));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.StopThread(INFINITE));
    EXPECT_EQ(thread.GetThreadId(), 0u);
    // And it can be started again at once.
    ASSERT_TRUE(thread.StartThread([] { return 1u; }));
    EXPECT_TRUE(thread.WaitThreadEnd(INFINITE));
}

TEST(CBaseThreadTest, VirtualRunWithoutCallback)
{
    struct Derived : CBaseThread {
        std::atomic<bool> ran{false};
        uint32_t Run() override
        {
            ran = true;
            return 0;
        }
    } d;
    ASSERT_TRUE(d.StartThread(nullptr, nullptr));
    EXPECT_TRUE(d.WaitThreadEnd(INFINITE));
    EXPECT_TRUE(d.ran);
}

// A worker that ignores its stop event: StopThread(0) returns at once with
// the object idle, and the owner can be destroyed while the worker still
// runs (ASan would report a use after free if the worker touched it).
TEST(CBaseThreadTest, IgnoringWorkerIsDetachedNotKilled)
{
    auto release = std::make_shared<CManualEvent>();
    auto finished = std::make_shared<CManualEvent>();
    {
        auto thread = std::make_unique<CBaseThread>();
        ASSERT_TRUE(thread->StartThread([release, finished] {
            release->Wait(INFINITE);
            finished->Set();
            return 0u;
        }));
        EXPECT_TRUE(thread->StopThread(0));
        EXPECT_FALSE(thread->IsRunning());
        EXPECT_TRUE(thread->WaitThreadEnd(0));
        thread.reset();
    }
    release->Set();
    EXPECT_TRUE(finished->Wait(60000));
}

// The usual worker: polls the stop event through its owner's object.
TEST(CBaseThreadTest, WorkerPollsStopEventThroughOwner)
{
    CBaseThread thread;
    CManualEvent entered;
    std::atomic<bool> oldSawStop{false};
    ASSERT_TRUE(thread.StartThread([&] {
        entered.Set();
        while (!thread.WaitStopEvent(1)) {
        }
        oldSawStop = true;
        return 0u;
    }));
    entered.Wait(INFINITE);
    EXPECT_TRUE(thread.StopThread(INFINITE));
    EXPECT_TRUE(oldSawStop);
}

// The destructor stops and joins: a worker that runs until it is asked to
// stop has finished, with its last write done, when the object is gone.
TEST(CBaseThreadTest, DestructorJoinsTheWorker)
{
    std::atomic<bool> finished{false};
    {
        CBaseThread thread;
        CManualEvent entered;
        ASSERT_TRUE(thread.StartThread([&] {
            entered.Set();
            while (!thread.WaitStopEvent(1)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
            return 0u;
        }));
        entered.Wait(INFINITE);
    }
    EXPECT_TRUE(finished);
}

// Work run through the virtual Run is the owner itself: a stop with a short
// time still waits for it rather than letting it run on.
TEST(CBaseThreadTest, RunOfTheOwnerIsNeverDetached)
{
    struct Slow : CBaseThread {
        std::atomic<bool> finished{false};
        uint32_t Run() override
        {
            while (!WaitStopEvent(1)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
            return 0;
        }
    } slow;
    ASSERT_TRUE(slow.StartThread(nullptr, nullptr));
    EXPECT_TRUE(slow.StopThread(0));
    EXPECT_TRUE(slow.finished);
}

// A worker that stops its own thread (an owner torn down from a callback on
// it) cannot join itself: it is let go and the object is idle at once.
TEST(CBaseThreadTest, AWorkerStoppingItselfIsLetGo)
{
    auto finished = std::make_shared<CManualEvent>();
    CBaseThread thread;
    std::atomic<bool> stopped{false};
    ASSERT_TRUE(thread.StartThread([&thread, &stopped, finished] {
        stopped = thread.StopThread(INFINITE);
        finished->Set();
        return 0u;
    }));
    ASSERT_TRUE(finished->Wait(60000));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CBaseThreadTest, StopOnIdleObjectIsRefused)
{
    CBaseThread thread;
    EXPECT_FALSE(thread.StopThread(INFINITE));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.WaitThreadEnd(0));
}

} // namespace
