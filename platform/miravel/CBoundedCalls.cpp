/*
 * Runs calls on a small pool of threads so that a caller can stop waiting at its time-out even
 * when the call itself hangs. Run looks for a queued or running job with the same key and joins
 * it, or else queues a new one; Work takes jobs from the queue, runs them outside the lock and
 * wakes the waiters. Threads and owner share one State, kept alive by shared pointers, so a thread
 * stuck in a call may outlast the object. Rest shuts the pool down through Shutdown and then lets
 * Run accept calls again.
 */
#include "platform/miravel/CBoundedCalls.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Job {
    CBoundedCalls::Key key;
    CBoundedCalls::Call call;
    // Callers now waiting in Run. A queued job that has fallen to 0 is dropped instead of run,
    // unless a caller with the same key joins it first.
    int waiters = 0;
    bool finished = false;
    CBoundedCalls::Answer answer;
};

} // namespace

struct CBoundedCalls::State {
    std::mutex lock;                  // guards everything below
    std::condition_variable work;     // a call queued, or the shut-down
    std::condition_variable answered; // a call answered, a thread ended, or the shut-down
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::shared_ptr<Job>> active; // queued or running: the calls a new one may join
    std::vector<std::thread> handles;
    size_t maxThreads = 1;
    size_t maxPending = 1;
    size_t threads = 0;
    size_t idle = 0;
    bool stopped = false;
    Counts counts;

    void Forget(const std::shared_ptr<Job>& job)
    {
        active.erase(std::remove(active.begin(), active.end(), job), active.end());
    }

    static void Work(const std::shared_ptr<State>& state)
    {
        std::unique_lock<std::mutex> lock(state->lock);
        for (;;) {
            ++state->idle;
            state->work.wait(lock, [&] { return state->stopped || !state->queue.empty(); });
            --state->idle;
            if (state->stopped)
                break;
            std::shared_ptr<Job> job = std::move(state->queue.front());
            state->queue.pop_front();
            if (job->waiters == 0) {
                ++state->counts.abandoned;
                state->Forget(job);
                continue;
            }
            Call call = std::move(job->call);
            lock.unlock();
            Answer answer;
            try {
                answer = call();
            } catch (...) {
                // An exception leaving the thread would end the program. The waiters get an empty
                // Answer as a finished result instead, and Run returns true.
                answer = Answer{};
            }
            call = nullptr; // the provider it holds goes outside the lock
            lock.lock();
            job->answer = std::move(answer);
            job->finished = true;
            ++state->counts.ran;
            // Once off the active list, the job can't be joined, so a later call with this key
            // runs anew; present waiters still hold the job.
            state->Forget(job);
            state->answered.notify_all();
        }
        --state->threads;
        state->answered.notify_all();
    }
};

int64_t CBoundedCalls::Micro(double degrees)
{
    // 1.2345678 becomes 1234568. INT64_MIN stands for values that aren't finite or exceed a
    // million either way, and lies outside the range of real results.
    if (!std::isfinite(degrees) || std::fabs(degrees) > 1e6)
        return INT64_MIN;
    return std::llround(degrees * 1e6);
}

CBoundedCalls::CBoundedCalls(size_t maxThreads, size_t maxPending) : m_state(std::make_shared<State>())
{
    m_state->maxThreads = std::max<size_t>(1, maxThreads);
    m_state->maxPending = std::max<size_t>(1, maxPending);
}

CBoundedCalls::~CBoundedCalls()
{
    Shutdown(std::chrono::milliseconds(5000));
}

bool CBoundedCalls::Run(const Key& key, Call call, std::chrono::milliseconds timeout, Answer* answer)
{
    if (!answer || !call)
        return false;
    State& state = *m_state;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(state.lock);
    if (state.stopped)
        return false;
    std::shared_ptr<Job> job;
    // Matching keys share one call, so the joiner's own call is never run and takes no place in
    // the queue.
    for (const std::shared_ptr<Job>& other : state.active)
        if (other->key == key) {
            job = other;
            ++state.counts.joined;
            break;
        }
    if (!job) {
        if (state.queue.size() >= state.maxPending) {
            // Calls nobody waits for make room first.
            auto left = std::remove_if(state.queue.begin(), state.queue.end(),
                                       [](const std::shared_ptr<Job>& queued) { return queued->waiters == 0; });
            for (auto it = left; it != state.queue.end(); ++it) {
                state.Forget(*it);
                ++state.counts.abandoned;
            }
            state.queue.erase(left, state.queue.end());
        }
        if (state.queue.size() >= state.maxPending) {
            ++state.counts.refused;
            return false;
        }
        job = std::make_shared<Job>();
        job->key = key;
        job->call = std::move(call);
        state.queue.push_back(job);
        state.active.push_back(job);
        // Every thread busy (or none yet): one more, within the bound.
        if (state.queue.size() > state.idle && state.threads < state.maxThreads) {
            try {
                // With one idle thread and two queued jobs, 2 > 1 asks for another. The new thread
                // first needs the lock held here, so it can't lower the thread count before the
                // next line raises it.
                state.handles.emplace_back([shared = m_state] { State::Work(shared); });
                ++state.threads;
            } catch (const std::system_error&) {
                // No thread now: the threads there are serve the call, or
                // it fails at its time-out.
            }
        }
        state.work.notify_one();
    }
    ++job->waiters;
    state.answered.wait_until(lock, deadline, [&] { return job->finished || state.stopped; });
    --job->waiters;
    // On a time-out *answer stays untouched and the job stays where it is. A job that has finished
    // counts even if the shut-down came as well.
    if (!job->finished)
        return false;
    *answer = job->answer;
    return true;
}

void CBoundedCalls::Shutdown(std::chrono::milliseconds bound)
{
    State& state = *m_state;
    std::unique_lock<std::mutex> lock(state.lock);
    if (state.stopped && state.handles.empty())
        return; // shut down before: its threads are joined or let go
    if (!state.stopped) {
        state.stopped = true;
        // Queued jobs are given up and their callers wake with false. Calls already running aren't
        // interrupted; they get until bound to end by themselves.
        state.counts.abandoned += state.queue.size();
        for (const std::shared_ptr<Job>& job : state.queue)
            state.Forget(job);
        state.queue.clear();
    }
    state.work.notify_all();
    state.answered.notify_all();
    const bool ended = state.answered.wait_for(lock, bound, [&] { return state.threads == 0; });
    std::vector<std::thread> handles = std::move(state.handles);
    state.handles.clear();
    lock.unlock();
    // A thread still inside a call past the bound is let go; it holds the
    // state, not this object.
    for (std::thread& handle : handles)
        if (ended)
            handle.join();
        else
            handle.detach();
}

void CBoundedCalls::Rest(std::chrono::milliseconds bound)
{
    Shutdown(bound);
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->stopped = false;
}

CBoundedCalls::Counts CBoundedCalls::GetCounts() const
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    // The threads and pending figures are filled in here from the present state; the counters
    // copied with the rest add up across calls.
    Counts counts = m_state->counts;
    counts.threads = m_state->threads;
    counts.pending = m_state->queue.size();
    return counts;
}
