#include "CRecMgr.h"

#include "CSingletonSlot.h"

#include <new>

namespace {

CSingletonSlot<CRecMgr> g_instance;

} // namespace

CRecMgr* CRecMgr::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CRecMgr(); });
}

void CRecMgr::ReleaseInstance()
{
    g_instance.Release();
}

bool CRecMgr::HasInstance()
{
    return g_instance.Has();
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
