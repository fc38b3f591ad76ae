#include "CRecMgr.h"

#include <mutex>

namespace {

std::mutex g_instanceLock;
CRecMgr* g_instance = nullptr; // guarded by g_instanceLock

} // namespace

CRecMgr* CRecMgr::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CRecMgr();
    return g_instance;
}

void CRecMgr::ReleaseInstance()
{
    CRecMgr* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        instance = g_instance;
        g_instance = nullptr;
    }
    delete instance;
}

bool CRecMgr::HasInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance != nullptr;
}

CRecMgr::~CRecMgr()
{
    Stop();
}

bool CRecMgr::Start(void* mediaContext)
{
    if (m_started)
        return false;
    m_mediaContext = mediaContext;
    m_started = true;
    return true;
}

void CRecMgr::Stop()
{
    m_started = false;
}
