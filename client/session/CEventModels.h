// The login's alarm and monitoring lists, owned by the login session for
// the whole login: the alarm rows with their acknowledgements (CAlarmList,
// CAlarmAcks), the monitored vehicles with their markers (CMonitorList)
// and the monitoring list's address column (CMonitorAddresses). The roads
// (CStatusRouter, CAlarmRouter, the server messages) and the windows'
// commands and menus act on them through IAlarmListModel and
// IMonitorListModel; the event pane registers as their view (SetAlarmView,
// SetMonitorView) and shows what they tell it. Without a view the lists
// still keep their rows: a login runs with no window at all.
//
// A change of the alarm rows is bracketed for the view
// (IAlarmListView::AlarmRowsChanging and AlarmRowsChanged), so the view
// keeps the operator's chosen row and scroll position through it.
//
// The lists follow the settings they are handed (SetSettings: at the
// construction and whenever the operator changes them), and so does the
// address manager the monitoring list asks (its source).
//
// The running subscription's records (CVehicleRunning) come to the
// monitoring list through a batch the models own (StartRunning, at the
// session's start, to StopRunning, at its end): the first record of a
// burst wakes the models' receiver; a view that takes the records on its
// own frames (IMonitorListView::TakesRunningOnFrames) asks for them there
// (DrainRunning) and writes the rows it shows, else the models take the
// burst at once and tell the view (MonitorRunningTaken).
//
// User-interface thread only, except the subscription's thread, which only
// appends to the batch.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CVehicleRunning.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IMonitorListModel.h"
#include "client/session/CAlarmList.h"
#include "client/session/CMonitorAddresses.h"
#include "client/session/CMonitorList.h"
#include "client/session/SessionSettings.h"

#include <cstddef>
#include <functional>
#include <memory>

class CEventModels final : public IAlarmListModel, public IMonitorListModel, private IAlarmListView {
public:
    CEventModels(const CClientModel& model, const CSessionSettings& settings);
    ~CEventModels() override;
    CEventModels(const CEventModels&) = delete;
    CEventModels& operator=(const CEventModels&) = delete;

    // The settings both lists and the address manager follow from now on.
    void SetSettings(const CSessionSettings& settings);

    // ---- The lists and their views ------------------------------------
    CAlarmList& Alarms() { return m_alarms; }
    const CAlarmList& Alarms() const { return m_alarms; }
    CMonitorList& Monitors() { return m_monitors; }
    const CMonitorList& Monitors() const { return m_monitors; }
    CMonitorAddresses& Addresses() { return m_addresses; }
    // The window that shows the alarm rows (null: none); it outlives its
    // registration.
    void SetAlarmView(IAlarmListView* view) { m_alarmView = view; }
    void SetMonitorView(IMonitorListView* view)
    {
        m_monitorView = view;
        m_monitors.SetView(view);
    }
    // Sends an acknowledgement (default: VADERID_MCAckAlarmInfo); 0 when sent.
    void SetAckSender(std::function<int(const _IDNAlarmInfo*)> sender) { m_alarms.Acks().SetSender(std::move(sender)); }
    // Before the windows the monitoring list reaches go: every monitoring
    // row gives its marker back while the map lives, and the map, the
    // followers and the host are forgotten.
    void ReleaseWindows();

    // ---- The running subscription's records ---------------------------
    // The subscription's records come to the monitoring list from now on
    // (the session's start).
    void StartRunning();
    // No record is posted to the models from here on (the session's end, or
    // the models' destruction); records still queued go back to their pool
    // with the batch. Final.
    void StopRunning();
    // Hands every queued record to the monitoring list, oldest first,
    // leaving the cells for the view; false when called inside itself (a
    // box's event loop): the outer pass takes the newer records.
    bool DrainRunning();
    size_t QueuedRunning() const { return m_runningBatch->Queued(); }

    // ---- IAlarmListModel ----------------------------------------------
    bool AddAlarm(_IDNAlarmInfo* record) override;
    void RemoveAlarm(const void* alarmRecord) override { OnAlarmAckReply(alarmRecord, 0); }
    void OnAlarmAckReply(const void* alarmRecord, int errorCode) override;
    int SendAlarmAck(const _IDNAlarmInfo* record) override { return m_alarms.SendAck(record); }
    int PendingAlarmKey(const void* alarmRecord) const override { return m_alarms.Acks().KeyOf(alarmRecord); }
    bool HasPendingAlarms() override { return m_alarms.HasPending(); }
    const void* GetFirstAlarm() override { return m_alarms.FirstPending(); }
    void ClearAlarmList() override;

    // ---- IMonitorListModel --------------------------------------------
    void UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int /*oldChannelCount*/, CVDvsDevice* device) override
    {
        m_monitors.UpdateDeviceBlock(block, device);
    }
    void OnVehicleRunning(_IDNVehicleRunning* record) override { m_monitors.OnRunning(record); }
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool checkOnly) override
    {
        return device ? m_monitors.Add(device, ask, checkOnly) : 1;
    }
    int AddMonitorVehicleById(int deviceId) override;
    // The devices whose online state is not 0, without selecting the first.
    void AddOnlineToMonitor() override { m_monitors.AddOnline(); }
    int CountVehiclesOnMap() override { return m_monitors.CountOnMap(); }
    int FitMapToLimit() override { return m_monitors.FitMapToLimit(); }
    void SelectMonitorVehicle(int deviceId, bool select) override { m_monitors.Select(deviceId, select); }
    void SelectMonitorVehicleAt(int deviceId, const _IDNGpsStatus& alarmStatus) override
    {
        m_monitors.SelectAt(deviceId, alarmStatus);
    }
    void RefreshMonitorVehicle(CVDvsDevice* device, int alarm) override { m_monitors.Refresh(device, alarm != 0); }
    void DropMonitorVehicle(CVDvsDevice* device, bool uncheckOnly) override { m_monitors.Drop(device, uncheckOnly); }
    int GetMonitorRowCount() override { return m_monitors.Count(); }
    int GetMonitorRowDeviceId(int row) override { return m_monitors.DeviceIdAt(row); }
    void RemoveMonitorRow(int row) override { m_monitors.Remove(row); }
    bool IsMonitorChecked(int deviceId) override { return m_monitors.IsDeviceChecked(deviceId); }
    void AddGroupToMonitor(int groupId, bool onlineOnly) override { m_monitors.AddGroup(groupId, onlineOnly); }
    void AddAllToMonitor(bool onlineOnly) override { m_monitors.AddAll(onlineOnly); }
    void RemoveGroupFromMonitor(int groupId, bool uncheckOnly) override
    {
        m_monitors.RemoveGroup(groupId, uncheckOnly);
    }
    void RemoveAllFromMonitor(bool uncheckOnly) override { m_monitors.RemoveAll(uncheckOnly); }
    // The map shows or hides the vehicles' summaries.
    void ShowVehicleSummary() override { m_monitors.ShowSummaries(); }

private:
    // ---- IAlarmListView of the alarm list: to the view, and the device's
    // alarms to the monitoring list ---------------------------------------
    void AlarmRowInserted(int key, int number, int deviceId, const AlarmRowTexts& texts) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowInserted(key, number, deviceId, texts);
    }
    void AlarmRowRemoved(int index) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowRemoved(index);
    }
    void AlarmRowConfirmed(int index) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowConfirmed(index);
    }
    void AlarmRowAddress(int index, const std::string& address) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowAddress(index, address);
    }
    void DeviceAlarmsChanged(CVDvsDevice* device, bool confirmed) override;
    void AlarmAckFailed(int errorCode) override
    {
        if (m_alarmView)
            m_alarmView->AlarmAckFailed(errorCode);
    }
    void AlarmPendingChanged() override
    {
        if (m_alarmView)
            m_alarmView->AlarmPendingChanged();
    }
    void AlarmRowsChanging(const _IDNAlarmInfo* adding) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowsChanging(adding);
    }
    void AlarmRowsChanged(bool cleared) override
    {
        if (m_alarmView)
            m_alarmView->AlarmRowsChanged(cleared);
    }

    class CRunningReceiver;
    // The running records' receiver's posts: one record of the pool,
    // posted when no batch is set, and the wake of a burst in the batch.
    void OnRunningRecord(CPooledRunning record);
    void OnRunningQueued();

    CClientModel m_model;
    IAlarmListView* m_alarmView = nullptr;
    IMonitorListView* m_monitorView = nullptr;
    // The receiver of the subscription's posts and the batch it wakes for.
    std::unique_ptr<CRunningReceiver> m_runningReceiver;
    std::shared_ptr<CVehicleRunning::RunningBatch> m_runningBatch;
    bool m_runningStarted = false;
    CMonitorList m_monitors;
    CMonitorAddresses m_addresses;
    // Declared last: its address worker stops before the rest goes.
    CAlarmList m_alarms;
};
