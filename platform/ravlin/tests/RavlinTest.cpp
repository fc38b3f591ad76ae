// The recording pool's workers: a task due every tick wakes one worker per
// run, not the whole pool, and a pool whose tasks have ended sleeps. The
// pool's wake count says how often a worker came back from a wait; the
// time spans are the pool's own ticks (runs counted), never a fixed sleep.
#include "platform/ravlin/Ravlin.h"

#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int kThreads = 16; // as many as the record manager starts

// A task that counts its runs and ends its work after `runs` of them
// (never with 0).
class CCountingTask : public CTPThread {
public:
    explicit CCountingTask(int runs = 0) : m_last(runs) {}
    int Run() override
    {
        const int run = ++m_runs;
        return m_last != 0 && run >= m_last ? TD_RUN_DONE : TD_RUN_AGAIN;
    }
    int Runs() const { return m_runs.load(); }

private:
    const int m_last;
    std::atomic<int> m_runs{0};
};

struct PoolDeleter {
    void operator()(void* pool) const { TD_StopThrdPool(pool); }
};
using PoolPtr = std::unique_ptr<void, PoolDeleter>;

} // namespace

// Tasks due every tick in a pool of 16 workers: each run of a task costs
// about one wake (the worker that waits for the due time runs it, or hands
// the wait on), never one of each worker.
TEST(RavlinPool, EachRunWakesOneWorkerNotThePool)
{
    const struct {
        int tasks;
        int runsEach;
        int wakesPerRun; // at most, with a few more for the start
    } cases[] = {
        {1, 40, 1},
        {4, 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tasks << " tasks");
        PoolPtr pool(TD_StartThrdPool(kThreads));
        ASSERT_TRUE(pool);
        std::vector<std::unique_ptr<CCountingTask>> tasks;
        for (int i = 0; i < c.tasks; ++i) {
            tasks.push_back(std::make_unique<CCountingTask>());
            ASSERT_EQ(0, TD_AddTPThread(pool.get(), tasks.back().get()));
        }
        auto runs = [&tasks] {
            int n = 0;
            for (const auto& task : tasks)
                n += task->Runs();
            return n;
        };
        ASSERT_TRUE(WaitUntil([&] { return runs() >= c.tasks * c.runsEach; }));
        // The wakes first: a run counted after them only raises the runs.
        const int64_t wakes = TD_WakeCount(pool.get());
        const int ran = runs();
        EXPECT_LE(wakes, int64_t(ran) * c.wakesPerRun + c.tasks + 2) << ran << " runs";
        for (const auto& task : tasks)
            EXPECT_EQ(0, TD_DelTPThread(pool.get(), task.get()));
    }
}

// A task whose work has ended leaves the pool: it is not run again, its
// removal finds nothing, and the pool wakes no more while another pool
// runs a task for 20 ticks.
TEST(RavlinPool, ATaskThatIsDoneLeavesThePoolWhichThenSleeps)
{
    PoolPtr pool(TD_StartThrdPool(kThreads));
    ASSERT_TRUE(pool);
    CCountingTask done(3);
    ASSERT_EQ(0, TD_AddTPThread(pool.get(), &done));
    ASSERT_TRUE(WaitUntil([&] { return TD_TaskCount(pool.get()) == 0; }));
    EXPECT_EQ(3, done.Runs());
    const int64_t wakes = TD_WakeCount(pool.get());
    EXPECT_LE(wakes, 3 + 2);

    PoolPtr other(TD_StartThrdPool(1));
    CCountingTask ticks;
    ASSERT_EQ(0, TD_AddTPThread(other.get(), &ticks));
    ASSERT_TRUE(WaitUntil([&] { return ticks.Runs() >= 20; }));
    EXPECT_EQ(wakes, TD_WakeCount(pool.get())) << "a pool without tasks sleeps";
    EXPECT_EQ(3, done.Runs());
    EXPECT_EQ(1, TD_DelTPThread(pool.get(), &done));
    // Added again, it runs again.
    ASSERT_EQ(0, TD_AddTPThread(pool.get(), &done));
    ASSERT_TRUE(WaitUntil([&] { return done.Runs() >= 4; }));
    EXPECT_EQ(0, TD_DelTPThread(other.get(), &ticks));
}
