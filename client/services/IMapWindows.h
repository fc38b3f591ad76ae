// The map windows the event pane feeds: the position focus window (one
// vehicle followed on a map of its own) and the map vehicle search results.
// The map subsystem implements them; user-interface thread only.
#pragma once

#include <string>

class CVDvsDevice;
class QWidget;
struct _IDNGpsStatus;
struct _IDNVehicleRunning;

class IPositionFocus {
public:
    virtual ~IPositionFocus() = default;
    // 1 when the marker could be placed, 0 when the map was not ready.
    virtual int SetFocusDevice(CVDvsDevice* device) = 0;
    virtual bool IsFocusDevice(int deviceId) = 0;
    // A running record of a vehicle with the texts the map pane gets.
    virtual void OnVehicleRunning(CVDvsDevice* device, const _IDNVehicleRunning& record, const std::string& longitude,
                                  const std::string& latitude, const std::string& speed, const std::string& time,
                                  int heading, const std::string& summary, int iconState,
                                  const std::string& details) = 0;
    virtual void UpdateAlarmAddress(CVDvsDevice* device) = 0;
};

class IMapSelectVehicle {
public:
    virtual ~IMapSelectVehicle() = default;
    // A vehicle of a drawn region (index from 1), (-1, -1) after the last.
    virtual void OnRegionVehicle(int deviceId, int index) = 0;
    // A running status of a device; row -1: the device's own row.
    virtual void UpdateVehicleState(CVDvsDevice* device, const _IDNGpsStatus& status, int row) = 0;
};

// The device information pane a focus window embeds (built by the device
// subsystem; without one the window keeps an empty place).
class IDevInfoPaneView {
public:
    virtual ~IDevInfoPaneView() = default;
    virtual QWidget* Window() = 0;
    virtual void ShowDevice(CVDvsDevice* device) = 0;
    virtual void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) = 0;
    virtual void UpdateAlarmAddress(CVDvsDevice* device) = 0;
};
