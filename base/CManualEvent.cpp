#include "base/CManualEvent.h"

#include <chrono>

void CManualEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_all();
}

void CManualEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CManualEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

bool CManualEvent::Wait(DWORD ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A test only: a timed wait of zero would still sleep for the
    // timer's slack.
    if (ms == 0)
        return m_signalled;
    if (ms == INFINITE) {
        m_cv.wait(lock, [this] { return m_signalled; });
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; });
}
