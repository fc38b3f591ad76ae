// What the roads and the windows ask of the login's monitoring list (the
// vehicles followed in real time and their markers on the map): the login
// session's event models implement it (client/session/CEventModels); until
// a session hands its own, a list that keeps nothing stands in
// (CMainServices).
//
// User-interface thread only.
#pragma once

struct _IDNAlarmExtInfo;
struct _IDNGpsStatus;
struct _IDNVehicleRunning;
class CVDvsDevice;

class IMonitorListModel {
public:
    virtual ~IMonitorListModel() = default;

    // The device information block: the marker's name and channel menu.
    virtual void UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int oldChannelCount, CVDvsDevice* device) = 0;
    // A record of the vehicle-running pool; the list gives it back.
    virtual void OnVehicleRunning(_IDNVehicleRunning* record) = 0;

    // ask: the operator asked (the row goes on top, questions and refusals
    // are shown); checkOnly: an existing row is only ticked. 0 when the
    // running subscription is full, else 1.
    virtual int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool checkOnly) = 0;
    // 0 when the model does not hold the device.
    virtual int AddMonitorVehicleById(int deviceId) = 0;
    virtual void AddOnlineToMonitor() = 0;
    // The vehicles that hold a marker on the map.
    virtual int CountVehiclesOnMap() { return 0; }
    // After the map's limit was lowered: the vehicles shown longest leave
    // the map until the rest fit, and the operator is told. Returns how
    // many left.
    virtual int FitMapToLimit() { return 0; }
    virtual void SelectMonitorVehicle(int deviceId, bool centre) = 0;
    // The map lock of an alarm: selects the vehicle's row and centres the
    // map on it. A vehicle whose position the list has not stored yet takes
    // the position the alarm carries (alarmStatus, the status at the alarm).
    virtual void SelectMonitorVehicleAt(int deviceId, const _IDNGpsStatus& alarmStatus)
    {
        (void)alarmStatus;
        SelectMonitorVehicle(deviceId, true);
    }
    virtual void RefreshMonitorVehicle(CVDvsDevice* device, int value) = 0;
    virtual void DropMonitorVehicle(CVDvsDevice* device, bool uncheckOnly) = 0;
    virtual int GetMonitorRowCount() = 0;
    // The device id that begins the row's data.
    virtual int GetMonitorRowDeviceId(int row) = 0;
    virtual void RemoveMonitorRow(int row) = 0;

    // What the device tree's menu asks of the monitoring list.
    // Whether the vehicle's row is checked (shown on the map).
    virtual bool IsMonitorChecked(int deviceId)
    {
        (void)deviceId;
        return false;
    }
    // The devices of the group and its descendants, or every device (all,
    // or only those online), without asking; the first is chosen. No
    // default: a list that forgets them leaves the menu's group and root
    // commands doing nothing.
    virtual void AddGroupToMonitor(int groupId, bool onlineOnly) = 0;
    virtual void AddAllToMonitor(bool onlineOnly) = 0;
    // uncheckOnly: the rows stay and are unchecked (hidden from the map).
    virtual void RemoveGroupFromMonitor(int groupId, bool uncheckOnly) = 0;
    virtual void RemoveAllFromMonitor(bool uncheckOnly) = 0;
    // The map shows or hides the vehicles' summaries (map_show_vehicle_simple_data).
    virtual void ShowVehicleSummary() {}
};
