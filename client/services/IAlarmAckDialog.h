// The open alarm acknowledgement dialog, told when an alarm was
// acknowledged elsewhere.
#pragma once

class IAlarmAckDialog {
public:
    virtual ~IAlarmAckDialog() = default;
    // Shows the first pending alarm, or closes the dialog when none is left.
    virtual void LoadCurrentAlarm() = 0;
};
