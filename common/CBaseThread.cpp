#include "common/CBaseThread.h"

#include "base/CManualEvent.h"

#include <atomic>
#include <system_error>

// Shared between the owner and its worker; outlives either of them.
struct CBaseThread::CState {
    CManualEvent stop;
    CManualEvent done;
    // Set once the owner has recorded the worker, so work that stops its
    // own thread at once finds the owner's fields complete.
    CManualEvent launched;
    std::function<uint32_t()> work;
    uint32_t exitCode = 0;
    const CBaseThread* owner = nullptr; // compared, never dereferenced
    bool runsOwner = false;             // the work is the owner's Run: never detached
};

namespace {
std::atomic<DWORD> g_nextThreadId{1};
// The block of the worker running on this thread, so a worker reads its own
// stop event without touching its owner's fields (which the owner may be
// replacing, or may have freed after detaching the worker).
thread_local const void* t_workerState = nullptr;
thread_local const CBaseThread* t_workerOwner = nullptr;
} // namespace

CBaseThread::CBaseThread() : m_state(std::make_shared<CState>()) {}

CBaseThread::~CBaseThread()
{
    StopThread(INFINITE);
}

void CBaseThread::ThreadMain(std::shared_ptr<CState> state)
{
    state->launched.Wait(INFINITE);
    t_workerState = state.get();
    t_workerOwner = state->owner;
    state->exitCode = state->work();
    state->work = nullptr; // drop captures on the worker, not at release
    state->done.Set();
}

bool CBaseThread::Launch(std::shared_ptr<CState> state)
{
    if (IsRunning())
        return false;
    ReleaseThread();
    try {
        m_thread = std::thread(&CBaseThread::ThreadMain, state);
    } catch (const std::system_error&) {
        return false;
    }
    CState* launched = state.get();
    m_state = std::move(state);
    m_attached = true;
    m_threadId = g_nextThreadId++;
    launched->launched.Set();
    return true;
}

bool CBaseThread::StartThread(ThreadCallback callback, void* user)
{
    if (IsRunning())
        return false;
    auto state = std::make_shared<CState>();
    state->owner = this;
    if (callback)
        state->work = [callback, user] { return callback(user); };
    else {
        state->work = [this] { return Run(); };
        state->runsOwner = true;
    }
    return Launch(std::move(state));
}

bool CBaseThread::StartThread(std::function<uint32_t()> work)
{
    if (IsRunning() || !work)
        return false;
    auto state = std::make_shared<CState>();
    state->owner = this;
    state->work = std::move(work);
    return Launch(std::move(state));
}

// Joins a worker that has ended, or lets go of one that has not; either way
// the thread handle is given up exactly once.
void CBaseThread::ReleaseThread()
{
    if (m_thread.joinable()) {
        if (m_state->done.IsSet())
            m_thread.join();
        else
            m_thread.detach();
    }
    m_attached = false;
    m_threadId = 0;
}

bool CBaseThread::StopThread(DWORD ms)
{
    if (!IsRunning()) {
        ReleaseThread();
        return false;
    }
    m_state->stop.Set();
    // The worker itself cannot wait for its own end: it is let go and ends
    // when its work returns.
    if (t_workerOwner != this)
        m_state->done.Wait(m_state->runsOwner ? INFINITE : ms);
    ReleaseThread();
    return true;
}

void CBaseThread::SetStopEvent()
{
    m_state->stop.Set();
}

const CBaseThread::CState* CBaseThread::StateForCaller() const
{
    if (t_workerOwner == this)
        return static_cast<const CState*>(t_workerState);
    return m_state.get();
}

bool CBaseThread::WaitStopEvent(DWORD ms) const
{
    return StateForCaller()->stop.Wait(ms);
}

bool CBaseThread::WaitThreadEnd(DWORD ms) const
{
    return !IsRunning() || m_state->done.Wait(ms);
}

bool CBaseThread::IsRunning() const
{
    return m_attached && !m_state->done.IsSet();
}

CManualEvent* CBaseThread::GetStopEvent() const
{
    return &const_cast<CState*>(StateForCaller())->stop;
}

DWORD CBaseThread::GetThreadId() const
{
    return IsRunning() ? m_threadId : 0;
}
