// The alarm-action store: the linkage record of each device, loaded once
// at the main window's start. The alarms-and-events subsystem implements it.
#pragma once

#include "client/services/ArmActionRecord.h"

class IArmActionStore {
public:
    virtual ~IArmActionStore() = default;
    // Reads the store from the per-login "AlarmAction" folder.
    virtual void Load() = 0;
    // The device's record, or the default record.
    virtual void GetAction(int deviceId, _tagArmAction* out) = 0;
};
