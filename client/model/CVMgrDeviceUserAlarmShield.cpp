/*
 * Keeps one process-wide list of alarm type numbers and answers whether a given type is on it. The
 * setter swaps in a whole new list, the getter hands out a copy, and the lookup scans the list in
 * place. Each of them takes the same lock, so a reader sees either the old list or the new one.
 */
#include "client/model/CVMgrDeviceUserAlarmShield.h"

#include "common/CSingletonSlot.h"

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

std::vector<int32_t> CVMgrDeviceUserAlarmShield::GetShieldList()
{
    std::lock_guard<CMutexLock> lock(m_lock);
    return m_types;
}

bool CVMgrDeviceUserAlarmShield::IsShielded(uint16_t alarmType)
{
    std::lock_guard<CMutexLock> lock(m_lock);
    // Type 60 matches when 60 is listed or, failing that, when 60 - 50 = 10 is; type 10 does not
    // match a list that holds only 60.
    auto listed = [this](int32_t type) { return std::find(m_types.begin(), m_types.end(), type) != m_types.end(); };
    if (listed(alarmType))
        return true;
    // The end of an alarm (types 51-78 end 1-28) goes with its alarm, also
    // when a list stored elsewhere names the alarm alone.
    return alarmType >= 51 && alarmType <= 78 && listed(alarmType - 50);
}
