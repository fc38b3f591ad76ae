// What the event pane hands the device information pane: a device's new
// status record and the change of its pending alarms. The device tree's
// subsystem implements it (CDlgPaneDevInfo). User-interface thread only.
#pragma once

class CVDvsDevice;
struct _IDNVehicleRunning;

class IDevInfoPane {
public:
    virtual ~IDevInfoPane() = default;
    // Refreshes the status rows when the record belongs to the shown device.
    virtual void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) = 0;
    // Refreshes the alarm row when the device is the shown one.
    virtual void UpdateAlarmAddress(CVDvsDevice* device) = 0;
};
