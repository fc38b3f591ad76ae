// A worker thread paired with a wake pipe: the worker passes WakeFd() to
// every socket wait, so Stop() interrupts a blocked poll at once instead of
// waiting for its time-out. Start, Stop and the destructor belong to the
// owner's thread; the worker calls WaitStopEvent, WakeFd and Drain.
#pragma once

#include "CBaseThread.h"
#include "NetSocket.h"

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
