// The alarm types shielded for the logged-in user, as the server lists
// them. The loader replaces the list at login (on the server client
// library's thread); the alarm handling reads a copy. The lock guards the
// list.
#pragma once

#include "common/CMutexLock.h"

#include <cstdint>
#include <vector>

class CVMgrDeviceUserAlarmShield {
public:
    virtual ~CVMgrDeviceUserAlarmShield() = default;
    static CVMgrDeviceUserAlarmShield* GetInstance();
    static void ReleaseInstance();

    void SetShieldList(std::vector<int32_t> types);
    std::vector<int32_t> GetShieldList();
    // Whether an alarm of this 16-bit type is dropped: a listed type, or the
    // end type (51-78) of a listed type 1-28.
    bool IsShielded(uint16_t alarmType);

private:
    CMutexLock m_lock;
    std::vector<int32_t> m_types;
};
