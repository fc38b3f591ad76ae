// A worker thread paired with a wake pipe: the worker passes WakeFd() to
// every socket wait, so Stop() interrupts a blocked poll at once instead of
// waiting for its time-out. The one stop sequence of every socket worker:
// stop flag, wake, join; the owner closes its sockets after Stop returns.
// Start, Stop and the destructor belong to the owner's thread; the worker
// calls WaitStopEvent, WakeFd, Drain and RequestStop.
#pragma once

#include "common/CBaseThread.h"
#include "net/NetSocket.h"

#include <functional>

class CWakeableThread {
public:
    CWakeableThread() = default;
    ~CWakeableThread() { Stop(); }
    CWakeableThread(const CWakeableThread&) = delete;
    CWakeableThread& operator=(const CWakeableThread&) = delete;

    // 0 when the worker started; 1 when one already runs or it cannot start.
    int Start(std::function<uint32_t()> work);
    // Asks the worker to stop, wakes its waits and joins it. 0 when a worker
    // was stopped; 1 when none ran.
    int Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // Asks a running worker to stop and wakes its waits without waiting for
    // it: for the worker itself (a callback on it) and for a library
    // unload that must not block. A later Stop joins it.
    void RequestStop();

    // For the worker: true once a stop was asked (within ms).
    bool WaitStopEvent(DWORD ms) const { return m_thread.WaitStopEvent(ms); }
    int WakeFd() const { return m_wake.ReadFd(); }
    // Wakes the worker's current wait without asking it to stop.
    void Wake() { m_wake.Wake(); }
    // Empties the pipe after a wake that was not a stop.
    void Drain() { m_wake.Drain(); }

private:
    CWakePipe m_wake; // outlives the thread
    CBaseThread m_thread;
};
