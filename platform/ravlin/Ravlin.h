// Ravlin, the thread pool of the recording library: a fixed number of
// worker threads run the added tasks' Run again and again, each task on
// one thread at a time, until the task is removed or its Run says its
// work has ended.
//
// Pacing: a task runs again TD_TICK_MS milliseconds after its last run
// ended (sooner never), so a pool of n threads serves many tasks.
//
// Waking: one idle worker at a time sleeps until the earliest due time of
// the tasks (without a time when there is none); the others sleep until
// they are handed a task, one worker per task that became due. A pool
// without tasks does not wake.
//
// Threads: every TD_ call may come from any thread. Run is called on a pool
// thread without any pool lock held; it may not add or remove tasks of its
// own pool. TD_DelTPThread returns only once the task is not running and
// will not run again, so its caller may delete the task.
#pragma once

#include <cstdint>

// What a task's Run returns.
constexpr int TD_RUN_DONE = 0;  // its work has ended: it leaves the pool
constexpr int TD_RUN_AGAIN = 1; // it runs again after TD_TICK_MS

// A task of the pool. Run is one tick: TD_RUN_AGAIN keeps the task in the
// pool, TD_RUN_DONE takes it out (it is not run again, and its owner may
// delete it once it is out: TD_DelTPThread then returns 1).
class CTPThread {
public:
    virtual ~CTPThread() = default;
    virtual int Run() = 0;
};

using TD_POOL = void*;

// The time between two runs of one task.
constexpr int TD_TICK_MS = 10;

// Process-wide start and end of the pool library (counted; 0).
int TP_StartUp();
int TP_CleanUp();
// A pool of `threads` workers (1..256). Null when the threads cannot start.
TD_POOL TD_StartThrdPool(int threads);
// Removes every task (waiting for those running) and joins the workers.
// A null pool is ignored. 0.
int TD_StopThrdPool(TD_POOL pool);
// Adds the task; it first runs at once. 0; 1 for a null pool or task or a
// task already added.
int TD_AddTPThread(TD_POOL pool, CTPThread* task);
// Removes the task, waiting while it runs. 0; 1 when the task is not in
// the pool.
int TD_DelTPThread(TD_POOL pool, CTPThread* task);
// Tasks in the pool.
int TD_TaskCount(TD_POOL pool);
// How often the pool's workers woke from a wait since the pool started (a
// wake that found work or not), for tests and benchmarks; 0 for a null
// pool.
int64_t TD_WakeCount(TD_POOL pool);
