/*
 * Holds one process-wide list of shielded alarm types, replaced whole or extended by one, and
 * tells whether a type is on it. List access goes through m_lock, so a reader sees the list before
 * or after a change; GetShieldList returns a copy that later changes do not touch.
 */
#include "CVMgrDeviceUserAlarmShield.h"

#include "CSingletonSlot.h"
#include <algorithm>
#include <mutex>
#include <new>

namespace {
CSingletonSlot<CVMgrDeviceUserAlarmShield> g_instance;
} // namespace

CVMgrDeviceUserAlarmShield* CVMgrDeviceUserAlarmShield::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CVMgrDeviceUserAlarmShield(); });
}

void CVMgrDeviceUserAlarmShield::ReleaseInstance()
{
    g_instance.Release();
}

void CVMgrDeviceUserAlarmShield::SetShieldList(std::vector<int32_t> types)
{
    std::lock_guard<CMutexLock> lock(m_lock);
    m_types = std::move(types);
}

void CVMgrDeviceUserAlarmShield::AddShield(int32_t type)
{
    std::lock_guard<CMutexLock> lock(m_lock);
    m_types.push_back(type);
}

std::vector<int32_t> CVMgrDeviceUserAlarmShield::GetShieldList()
{
    std::lock_guard<CMutexLock> lock(m_lock);
    return m_types;
}

bool CVMgrDeviceUserAlarmShield::IsShielded(uint16_t alarmType)
{
    std::lock_guard<CMutexLock> lock(m_lock);
    // The 16-bit type widens without sign: 65535 is searched as 65535, so a stored -1 never
    // matches.
    return std::find(m_types.begin(), m_types.end(), static_cast<int32_t>(alarmType)) != m_types.end();
}
