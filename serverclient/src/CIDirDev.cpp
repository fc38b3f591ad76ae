/*
 * Creates and deletes the single change-notice holder under a global lock, and hands each change
 * code to the registered callback under the holder's own lock.
 */
#include "serverclient/src/CIDirDev.h"

#include "common/CAutoLock.h"

#include <mutex>

namespace {
std::mutex g_instanceMutex;
CIDirDev* g_instance = nullptr; // guarded by g_instanceMutex
} // namespace

// The lock covers only the lookup: a pointer obtained here is invalid after Release.
CIDirDev* CIDirDev::Get()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CIDirDev;
    return g_instance;
}

void CIDirDev::Release()
{
    std::lock_guard lock(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

void CIDirDev::SetDeviceChangeCallback(void* user, DeviceChangeCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_function = function;
}

void CIDirDev::NotifyDeviceChange(int code)
{
    CAutoLock lock(&m_lock);
    if (m_function)
        m_function(code, m_user);
}
