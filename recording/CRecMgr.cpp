#include "CRecMgr.h"

namespace {

CRecMgr* g_instance = nullptr;
constexpr DWORD kManagerPeriodMs = 100;

} // namespace

CRecMgr* CRecMgr::GetInstance()
{
    if (!g_instance)
        g_instance = new CRecMgr();
    return g_instance;
}

void CRecMgr::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

bool CRecMgr::HasInstance()
{
    return g_instance != nullptr;
}

CRecMgr::~CRecMgr()
{
    Stop();
}

bool CRecMgr::Start(void* mediaContext)
{
    if (m_thread.IsRunning())
        return false;
    m_mediaContext = mediaContext;
    return m_thread.StartThread([this] { return ManagerLoop(); });
}

void CRecMgr::Stop()
{
    m_thread.StopThread(INFINITE);
}

uint32_t CRecMgr::ManagerLoop()
{
    // The manager wakes every 100 ms; recording channels that have flushed
    // after their last close are reaped here once channels exist.
    while (!m_thread.WaitStopEvent(kManagerPeriodMs)) {
    }
    return 0;
}
