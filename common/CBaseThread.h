// The one worker-thread type of the system.
//
// A CBaseThread is idle or running. StartThread runs a callback (or the
// virtual Run) on a new thread; the worker polls WaitStopEvent between
// steps, or uses it with a non-zero time as its pacing wait. StopThread sets
// the stop event and waits for the worker.
//
// A thread is never killed. The destructor stops the worker and joins it,
// however long that takes. Letting a worker go is an explicit choice of its
// owner: StopThread with a finite time detaches a worker that has not ended
// by then. The owner makes that choice only for work that does not capture
// the owner (a callback whose state lives in blocks of its own); the
// worker's stop event and completion flag live in a block the worker
// co-owns, so it never touches this object again, and the object becomes
// idle at once. Work run through the virtual Run is the owner itself: it is
// always joined. A worker that ends on its own leaves the object idle too.
//
// Threads: StartThread, StopThread and the destructor are called by the
// owner, from one thread at a time. WaitStopEvent is meant for the worker.
#pragma once

#include "base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CManualEvent;

class CBaseThread {
public:
    // The work function: takes the user data, returns the exit code.
    using ThreadCallback = uint32_t (*)(void* user);

    CBaseThread();
    // Signals the stop event of a still-running worker and joins it. A class
    // deriving from this one stops its Run in its own destructor, while its
    // members still live.
    virtual ~CBaseThread();
    CBaseThread(const CBaseThread&) = delete;
    CBaseThread& operator=(const CBaseThread&) = delete;

    // Refused (false) while a worker runs. A null callback runs Run().
    bool StartThread(ThreadCallback callback, void* user);
    // Runs a function object as the work.
    bool StartThread(std::function<uint32_t()> work);

    // False when no worker runs. Otherwise sets the stop event, waits up to
    // ms (INFINITE without limit) and returns true: the worker has ended, or
    // (a callback's work only) it is detached and keeps running on its own
    // until it notices the stop event. Run() is waited for without limit.
    // Called on the worker itself, it only asks it to stop and lets it go.
    bool StopThread(DWORD ms);

    // Signals the stop event and returns at once.
    void SetStopEvent();
    // True when the stop event is signalled within ms; 0 only tests. Once a
    // stop was asked it stays true until the next StartThread.
    bool WaitStopEvent(DWORD ms) const;
    // True when no worker runs or it ends within ms.
    bool WaitThreadEnd(DWORD ms) const;
    bool IsRunning() const;

    // The stop event of the current (or last) worker.
    CManualEvent* GetStopEvent() const;
    // A process-unique number of the current worker; 0 when idle.
    DWORD GetThreadId() const;

protected:
    // The work of a derived class when no callback is given.
    virtual uint32_t Run() { return 0; }

private:
    struct CState;
    static void ThreadMain(std::shared_ptr<CState> state);
    bool Launch(std::shared_ptr<CState> state);
    void ReleaseThread();
    const CState* StateForCaller() const;

    std::shared_ptr<CState> m_state; // the current or last worker's block
    std::thread m_thread;            // joinable while a worker is held
    bool m_attached = false;         // a worker is held (owner thread only)
    DWORD m_threadId = 0;
};
