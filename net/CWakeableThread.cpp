#include "net/CWakeableThread.h"

int CWakeableThread::Start(std::function<uint32_t()> work)
{
    if (m_thread.IsRunning())
        return 1;
    m_wake.Drain(); // a wake left over from the last stop
    return m_thread.StartThread(std::move(work)) ? 0 : 1;
}

int CWakeableThread::Stop()
{
    if (!m_thread.IsRunning()) {
        m_thread.StopThread(INFINITE); // joins a worker that ended on its own
        return 1;
    }
    m_thread.SetStopEvent();
    m_wake.Wake();
    m_thread.StopThread(INFINITE);
    return 0;
}

void CWakeableThread::RequestStop()
{
    if (!m_thread.IsRunning())
        return;
    m_thread.SetStopEvent();
    m_wake.Wake();
}
