/*
 * Keeps one set of faults under a mutex; the Take methods read and use up a fault in one locked
 * step, so two connections cannot both get its last use.
 */
#include "simserver/CSimDataFaults.h"

void CSimDataFaults::Set(const SimDataFaults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

SimDataFaults CSimDataFaults::Get() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

// Called with m_mutex held. A negative value switches the fault off whatever the count; a count of
// 2 goes to 1, then 0, then gives nothing.
bool CSimDataFaults::TakeFault(int* value, int* count)
{
    if (*value < 0 || *count == 0)
        return false;
    if (*count > 0)
        --*count;
    return true;
}

int CSimDataFaults::TakeOpenRefusal()
{
    std::lock_guard lock(m_mutex);
    return TakeFault(&m_faults.refuseOpen, &m_faults.refuseOpenCount) ? m_faults.refuseOpen : -1;
}

CSimDataFaults::Receive CSimDataFaults::TakeReceive()
{
    std::lock_guard lock(m_mutex);
    Receive receive;
    if (TakeFault(&m_faults.errorValue, &m_faults.errorCount))
        receive.errorValue = m_faults.errorValue;
    receive.silent = m_faults.silent;
    receive.shortFrames = m_faults.shortFrames;
    return receive;
}

int64_t CSimDataFaults::TakeCutAfterBytes()
{
    std::lock_guard lock(m_mutex);
    const int64_t cutAfter = m_faults.cutAfterBytes;
    m_faults.cutAfterBytes = -1; // once
    return cutAfter;
}
