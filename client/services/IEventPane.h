// What the main window and the device tree pane use of the event pane (the
// lists of monitored vehicles, alarms, system events and messages). The
// alarms-and-events subsystem implements it; until then a pane that does
// nothing stands in (CNullMainServices).
//
// User-interface thread only.
#pragma once

struct _IDNAlarmExtInfo;
struct _IDNAlarmInfo;
struct _IDNGpsStatus;
struct _IDNVehicleRunning;
struct _tagEventInfo;
class CVDvsDevice;
class QWidget;

class IEventPane {
public:
    virtual ~IEventPane() = default;

    // The pane's window, which the work area places at its bottom; null
    // while the pane has none.
    virtual QWidget* Window() { return nullptr; }

    // Takes a line of the event-line pool over, lists it and gives it back
    // to the pool. The caller does not touch it afterwards.
    virtual void AddSystemEvent(_tagEventInfo* line) = 0;
    // Offers a 236-byte alarm record on the heap (allocated with new).
    // True when the pane kept it (it then frees it); false when the caller
    // frees it.
    virtual bool AddAlarm(_IDNAlarmInfo* record) = 0;
    // Takes the alarm that an acknowledgement message names out of the list;
    // a record the pane does not hold changes nothing.
    virtual void RemoveAlarm(const void* alarmRecord) = 0;
    // The reply to an acknowledgement the pane sent: only error 0 confirms
    // the alarm; any other keeps it pending (and may be retried).
    virtual void OnAlarmAckReply(const void* alarmRecord, int errorCode)
    {
        if (errorCode == 0)
            RemoveAlarm(alarmRecord);
    }
    // Sends the acknowledgement of a record the pane holds and keeps the
    // record until its reply; 0 when sent (or already on its way).
    virtual int SendAlarmAck(const _IDNAlarmInfo* /*record*/) { return -1; }
    // A number naming the pending alarm record for as long as it is pending
    // (never reused for another record at the same address); 0 when the
    // pane holds no pending alarm there.
    virtual int PendingAlarmKey(const void* /*alarmRecord*/) const { return 0; }
    virtual bool HasPendingAlarms() = 0;
    // The first pending alarm record, null when none (the acknowledgement
    // command runs only with one).
    virtual const void* GetFirstAlarm() { return nullptr; }
    // A type-112 record; the pane copies what it keeps.
    virtual void AddMessageRow(const _IDNAlarmInfo* record) = 0;
    virtual void UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int oldChannelCount, CVDvsDevice* device) = 0;
    // A record of the vehicle-running pool; the pane gives it back.
    virtual void OnVehicleRunning(_IDNVehicleRunning* record) = 0;

    // Discards every alarm row (records freed), the counter restarts.
    virtual void ClearAlarmList() {}
    // Every system event line back to its pool.
    virtual void ClearSystemEvents() {}

    // The monitoring list. ask: the operator asked (the row goes on top,
    // questions and refusals are shown); checkOnly: an existing row is only
    // ticked. 0 when the running subscription is full, else 1.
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
    // map on it. A vehicle whose position the pane has not stored yet takes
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
    // The devices of the group and its descendants, or every device.
    virtual void AddGroupToMonitor(int groupId, bool check, bool show) { (void)groupId, (void)check, (void)show; }
    virtual void AddAllToMonitor(bool check, bool show) { (void)check, (void)show; }
    // uncheckOnly: the rows stay and are unchecked (hidden from the map).
    virtual void RemoveGroupFromMonitor(int groupId, bool uncheckOnly) { (void)groupId, (void)uncheckOnly; }
    virtual void RemoveAllFromMonitor(bool uncheckOnly) { (void)uncheckOnly; }
    // The map shows or hides the vehicles' summaries (map_show_vehicle_simple_data).
    virtual void ShowVehicleSummary() {}
};
