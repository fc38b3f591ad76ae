// What the main window and the device tree pane use of the alarm pane. The
// alarms-and-events subsystem implements it. User-interface thread only.
#pragma once

class CVDvsDevice;
class QWidget;

class IAlarmPane {
public:
    virtual ~IAlarmPane() = default;
    // The pane's window: page 3 of the navigation pane; null while none.
    virtual QWidget* Window() { return nullptr; }
    // The pane's reaction to an alarm record; type 67 removes the device
    // from its alarm list.
    virtual void OnAlarmRecord(int alarmType, CVDvsDevice* device) = 0;
    // true lists the device under the offline damaged devices (once);
    // false removes it.
    virtual void AddDeviceNode(CVDvsDevice* device, bool add) = 0;
};
