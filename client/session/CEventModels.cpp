#include "client/session/CEventModels.h"

#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "serverclient/include/VaderId.h"

CEventModels::CEventModels(const CClientModel& model, const CSessionSettings& settings)
    : m_model(model), m_monitors(model), m_addresses(m_monitors, model.addresses), m_alarms(model)
{
    m_alarms.SetView(this);
    SetSettings(settings);
}

void CEventModels::SetSettings(const CSessionSettings& settings)
{
    m_alarms.SetSettings(settings);
    m_monitors.SetSettings(settings);
}

CEventModels::~CEventModels()
{
    // The views are gone or going; the alarm rows leave first (each pending
    // record leaves its device's list), then the monitoring rows with their
    // markers and records.
    m_alarmView = nullptr;
    m_alarms.SetView(nullptr);
    m_monitors.SetView(nullptr);
}

void CEventModels::ReleaseWindows()
{
    while (m_monitors.Count() > 0)
        m_monitors.Remove(0);
    m_monitors.SetMap(nullptr);
    m_monitors.SetHost(nullptr);
    m_monitors.ClearFollowers();
}

bool CEventModels::AddAlarm(_IDNAlarmInfo* record)
{
    if (!record || m_model.alarmShields.IsShielded(record->alarmType))
        return false;
    if (m_alarmView)
        m_alarmView->AlarmRowsChanging(record);
    const bool kept = m_alarms.Add(record);
    if (m_alarmView)
        m_alarmView->AlarmRowsChanged(false);
    return kept;
}

void CEventModels::OnAlarmAckReply(const void* alarmRecord, int errorCode)
{
    if (m_alarmView)
        m_alarmView->AlarmRowsChanging(nullptr);
    m_alarms.OnAckReply(alarmRecord, errorCode);
    if (m_alarmView)
        m_alarmView->AlarmRowsChanged(false);
}

void CEventModels::ClearAlarmList()
{
    if (m_alarmView)
        m_alarmView->AlarmRowsChanging(nullptr);
    m_alarms.Clear();
    if (m_alarmView)
        m_alarmView->AlarmRowsChanged(true);
}

int CEventModels::AddMonitorVehicleById(int deviceId)
{
    CVDvsDevice* device = deviceId > 0 ? m_model.devices.FindDevice(deviceId) : nullptr;
    if (!device)
        return 0;
    return AddMonitorVehicle(device, true, false);
}

void CEventModels::DeviceAlarmsChanged(CVDvsDevice* device, bool confirmed)
{
    m_monitors.OnDeviceAlarmsChanged(device, confirmed);
    if (m_alarmView)
        m_alarmView->DeviceAlarmsChanged(device, confirmed);
}
