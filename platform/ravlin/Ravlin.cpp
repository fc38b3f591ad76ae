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
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !AnyRunning(); });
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
        m_tasks.push_back(Task{task, Clock::now()});
        m_changed.notify_one();
        return 0;
    }

    int Remove(CTPThread* task)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto it = Find(task);
        if (it == m_tasks.end())
            return 1;
        it->removed = true;
        m_changed.wait(lock, [&] { return !it->running; });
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

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stopping) {
            auto next = NextDue();
            if (next == m_tasks.end()) {
                m_changed.wait(lock);
                continue;
            }
            if (next->due > Clock::now()) {
                // A copy: the task may be removed while this thread waits.
                const Clock::time_point due = next->due;
                m_changed.wait_until(lock, due);
                continue;
            }
            next->running = true;
            CTPThread* task = next->task;
            lock.unlock();
            task->Run();
            lock.lock();
            // List iterators stay valid: a running task is never erased.
            next->running = false;
            next->due = Clock::now() + std::chrono::milliseconds(TD_TICK_MS);
            m_changed.notify_all();
        }
    }

    std::mutex m_lock; // guards m_tasks and m_stopping
    std::condition_variable m_changed;
    std::list<Task> m_tasks;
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
