#include "client/session/CEventModels.h"

#include "client/core/CObjPool.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"

#include <QObject>

// The target of the running subscription's posts: hands them to the models.
class CEventModels::CRunningReceiver final : public QObject {
public:
    explicit CRunningReceiver(CEventModels& models) : m_models(models)
    {
        setObjectName(QStringLiteral("RunningRecords"));
    }

    void OnPosted(CPooledRunning record) { m_models.OnRunningRecord(std::move(record)); }
    void OnPosted(CBatchQueued<_IDNVehicleRunning>) { m_models.OnRunningQueued(); }

protected:
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }

private:
    CEventModels& m_models;
};

CEventModels::CEventModels(const CClientModel& model, const CSessionSettings& settings)
    : m_model(model), m_runningReceiver(std::make_unique<CRunningReceiver>(*this)),
      m_runningBatch(std::make_shared<CVehicleRunning::RunningBatch>(m_runningReceiver.get(), &PutVehicleRunningObj)),
      m_monitors(model), m_addresses(m_monitors, model.addresses), m_alarms(model)
{
    m_alarms.SetView(this);
    SetSettings(settings);
}

void CEventModels::SetSettings(const CSessionSettings& settings)
{
    m_alarms.SetSettings(settings);
    m_monitors.SetSettings(settings);
    m_model.addresses.SetSource({settings.addressSource, settings.gpsFix});
}

CEventModels::~CEventModels()
{
    StopRunning();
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

// ---- The running subscription's records ----------------------------------------------

void CEventModels::StartRunning()
{
    if (m_runningStarted)
        return;
    m_runningStarted = true;
    m_model.running.SetRunningNotify(m_runningReceiver.get());
    m_model.running.SetRunningBatch(m_runningBatch);
}

void CEventModels::StopRunning()
{
    // Nothing is posted to the receiver from here on.
    m_runningBatch->StopPosting();
    if (!m_runningStarted)
        return;
    m_runningStarted = false;
    m_model.running.SetRunningNotify({});
    m_model.running.SetRunningBatch(nullptr);
}

bool CEventModels::DrainRunning()
{
    return m_monitors.TakeRunning([this] { return m_runningBatch->Take(); });
}

void CEventModels::OnRunningRecord(CPooledRunning record)
{
    m_monitors.OnRunning(record.release());
}

void CEventModels::OnRunningQueued()
{
    // A burst began: a view with frames takes it on its next one, so a
    // steady stream of records costs a few wakes a second. Else at once.
    if (m_monitorView && m_monitorView->TakesRunningOnFrames())
        return;
    if (DrainRunning() && m_monitorView)
        m_monitorView->MonitorRunningTaken();
}

bool CEventModels::AddAlarm(_IDNAlarmInfo* record)
{
    return m_alarms.Add(record);
}

void CEventModels::OnAlarmAckReply(const void* alarmRecord, int errorCode)
{
    m_alarms.OnAckReply(alarmRecord, errorCode);
}

void CEventModels::ClearAlarmList()
{
    m_alarms.Clear();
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
