#include "platform/ravlin/Ravlin.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Task {
    CTPThread* task;
    Clock::time_point due;
    bool running = false;
    bool removed = false;
};

// The workers wait on two conditions: one of them at a time (the timer)
// on m_timer until the earliest due time of the tasks, the rest on m_work
// until a task is due for them. A worker that takes a due task hands the
// timer on to one waiting worker when other tasks are left to wait for;
// a task that becomes due sooner than the timer waits wakes only the
// timer. So each due task wakes one worker, and a pool without tasks
// sleeps.
class CPool {
public:
    explicit CPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_workers.emplace_back([this] { WorkerLoop(); });
    }

    ~CPool()
    {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_stopping = true;
            for (Task& t : m_tasks)
                t.removed = true;
            m_timer.notify_all();
            m_work.notify_all();
            m_ranOut.wait(lock, [this] { return !AnyRunning(); });
            m_tasks.clear();
        }
        for (std::thread& worker : m_workers)
            worker.join();
    }

    int Add(CTPThread* task)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Task& t : m_tasks)
            if (t.task == task && !t.removed)
                return 1;
        const Clock::time_point now = Clock::now();
        m_tasks.push_back(Task{task, now});
        if (m_timerWaiting)
            m_timer.notify_one(); // it runs the task or hands it on
        else
            m_work.notify_one();
        return 0;
    }

    int Remove(CTPThread* task)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto it = Find(task);
        if (it == m_tasks.end())
            return 1;
        it->removed = true;
        m_ranOut.wait(lock, [&] { return !it->running; });
        m_tasks.erase(it);
        return 0;
    }

    int Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const Task& t : m_tasks)
            n += t.removed ? 0 : 1;
        return n;
    }

    int64_t WakeCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_wakes;
    }

private:
    std::list<Task>::iterator Find(CTPThread* task)
    {
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
            if (it->task == task && !it->removed)
                return it;
        return m_tasks.end();
    }

    bool AnyRunning() const
    {
        for (const Task& t : m_tasks)
            if (t.running)
                return true;
        return false;
    }

    // The idle task due first; end() when none is idle.
    std::list<Task>::iterator NextDue()
    {
        auto best = m_tasks.end();
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
            if (!it->running && !it->removed && (best == m_tasks.end() || it->due < best->due))
                best = it;
        return best;
    }

    // Sleeps until there may be work for this worker: as the timer until
    // the next task's due time (or a new task) when no other worker is
    // the timer, otherwise until a worker or a new task hands it one.
    void WaitForWork(std::unique_lock<std::mutex>& lock, std::list<Task>::iterator next)
    {
        if (m_timerWaiting) {
            m_work.wait(lock);
        } else {
            m_timerWaiting = true;
            m_timerDue = next == m_tasks.end() ? Clock::time_point::max() : next->due;
            if (next == m_tasks.end())
                m_timer.wait(lock);
            else
                m_timer.wait_until(lock, m_timerDue);
            m_timerWaiting = false;
        }
        ++m_wakes;
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stopping) {
            auto next = NextDue();
            if (next == m_tasks.end() || next->due > Clock::now()) {
                WaitForWork(lock, next);
                continue;
            }
            next->running = true;
            // Without a timer the other tasks need one: one waiting worker
            // takes it (or the next task, when that is due too).
            if (!m_timerWaiting && NextDue() != m_tasks.end())
                m_work.notify_one();
            CTPThread* task = next->task;
            lock.unlock();
            const int result = task->Run();
            lock.lock();
            // List iterators stay valid: a running task is never erased.
            next->running = false;
            if (next->removed) {
                m_ranOut.notify_all(); // TD_DelTPThread or the pool's end waits
                continue;
            }
            if (result == TD_RUN_DONE) {
                m_tasks.erase(next);
                continue;
            }
            next->due = Clock::now() + std::chrono::milliseconds(TD_TICK_MS);
            // This worker waits for it itself unless a timer waits longer.
            if (m_timerWaiting && next->due < m_timerDue)
                m_timer.notify_one();
        }
    }

    std::mutex m_lock;                // guards every field below but m_workers
    std::condition_variable m_timer;  // the timer's wait: at most one worker
    std::condition_variable m_work;   // the other idle workers
    std::condition_variable m_ranOut; // a removed task's run has ended
    std::list<Task> m_tasks;
    bool m_timerWaiting = false;  // a worker waits on m_timer
    Clock::time_point m_timerDue; // until when it waits
    int64_t m_wakes = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace

int TP_StartUp()
{
    return 0;
}

int TP_CleanUp()
{
    return 0;
}

TD_POOL TD_StartThrdPool(int threads)
{
    if (threads < 1 || threads > 256)
        return nullptr;
    try {
        return new CPool(threads);
    } catch (...) {
        return nullptr;
    }
}

int TD_StopThrdPool(TD_POOL pool)
{
    delete static_cast<CPool*>(pool);
    return 0;
}

int TD_AddTPThread(TD_POOL pool, CTPThread* task)
{
    return pool && task ? static_cast<CPool*>(pool)->Add(task) : 1;
}

int TD_DelTPThread(TD_POOL pool, CTPThread* task)
{
    return pool && task ? static_cast<CPool*>(pool)->Remove(task) : 1;
}

int TD_TaskCount(TD_POOL pool)
{
    return pool ? static_cast<CPool*>(pool)->Count() : 0;
}

int64_t TD_WakeCount(TD_POOL pool)
{
    return pool ? static_cast<CPool*>(pool)->WakeCount() : 0;
}
