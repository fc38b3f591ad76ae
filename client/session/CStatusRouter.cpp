#include "client/session/CStatusRouter.h"

#include "client/core/CObjPool.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/IMonitorListModel.h"
#include "platform/ui/LiveTargets.h"

#include <algorithm>
#include <chrono>
#include <utility>

CStatusRouter::CStatusRouter(const CClientModel& model, IAlarmListModel& alarms, IMonitorListModel& monitors,
                             IAlarmPane& alarmPane)
    : m_model(model), m_alarms(&alarms), m_monitors(&monitors), m_alarmPane(&alarmPane)
{
    m_live = CLiveTarget(this);
}

CStatusRouter::~CStatusRouter()
{
    // From here no callback posts to the router, even one already running.
    m_live.Release();
}

void CStatusRouter::AddObserver(IDeviceStatusObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CStatusRouter::RemoveObserver(IDeviceStatusObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// ---- Callbacks (library threads: copy and post only) ------------------------

void CStatusRouter::OnVehiStatusCB(const _IDNVehicleRunning* records, const uint8_t* flags, int count, void* user)
{
    if (!records || !flags || count <= 0)
        return;
    auto batch = std::make_unique<_tagStatusBatch>();
    batch->records.assign(records, records + count);
    batch->flags.assign(flags, flags + count);
    PostToLiveTarget<CStatusRouter>(user, std::move(batch));
}

void CStatusRouter::OnServiceStatusCB(const _tagVehicleOnline* records, int count, void* user)
{
    if (!records || count <= 0)
        return;
    auto batch = std::make_unique<_tagServiceBatch>();
    batch->records.assign(records, records + count);
    PostToLiveTarget<CStatusRouter>(user, std::move(batch));
}

bool CStatusRouter::event(QEvent* event)
{
    return DeliverPosted(event) || QObject::event(event);
}

// ---- Status batches -------------------------------------------------------------

void CStatusRouter::OnStatusBatch(const _tagStatusBatch& batch)
{
    // The views sort and count once, at the batch's end.
    for (size_t i = 0; i < m_observers.size(); ++i)
        m_observers[i]->OnStatusBatchBegin();
    m_batchTime = PackLocalTime();
    ApplyRecords(batch, 0, std::min(batch.records.size(), batch.flags.size()));
    m_batchTime = 0;
    for (size_t i = 0; i < m_observers.size(); ++i)
        m_observers[i]->OnStatusBatchEnd();
}

void CStatusRouter::TakeStatusBatch(std::unique_ptr<_tagStatusBatch> batch)
{
    if (!batch)
        return;
    if (m_pending.empty() && std::min(batch->records.size(), batch->flags.size()) <= kSliceRecords) {
        OnStatusBatch(*batch);
        return;
    }
    m_pending.push_back({std::move(batch), nullptr, 0, 0});
    RunPending();
}

void CStatusRouter::TakeServiceBatch(std::unique_ptr<_tagServiceBatch> batch)
{
    if (!batch)
        return;
    if (m_pending.empty()) {
        OnServiceBatch(*batch);
        return;
    }
    m_pending.push_back({nullptr, std::move(batch), 0, 0});
}

void CStatusRouter::RunPending()
{
    // Re-entered from a handler that turns the event loop: the turn under
    // way goes on.
    if (m_turnAsked)
        return;
    m_turnAsked = true;
    const auto start = std::chrono::steady_clock::now();
    const auto sliceEnd = start + std::chrono::milliseconds(m_sliceMs);
    bool first = true;
    while (!m_pending.empty() && (std::exchange(first, false) || std::chrono::steady_clock::now() < sliceEnd)) {
        PendingBatch& front = m_pending.front();
        if (front.service) {
            const std::unique_ptr<_tagServiceBatch> service = std::move(front.service);
            m_pending.pop_front();
            OnServiceBatch(*service);
            continue;
        }
        const std::unique_ptr<_tagStatusBatch>& batch = front.status;
        const size_t count = std::min(batch->records.size(), batch->flags.size());
        for (size_t i = 0; i < m_observers.size(); ++i) {
            if (front.next == 0)
                m_observers[i]->OnStatusBatchBegin();
            else
                m_observers[i]->OnStatusBatchResume();
        }
        if (front.next == 0)
            front.time = PackLocalTime();
        m_batchTime = front.time;
        // Pieces of 1,024 records until the slice's time is up.
        constexpr size_t kPiece = 1024;
        do {
            const size_t piece = std::min(kPiece, count - front.next);
            ApplyRecords(*batch, front.next, piece);
            front.next += piece;
        } while (front.next < count && std::chrono::steady_clock::now() < sliceEnd);
        m_batchTime = 0;
        if (front.next < count) {
            for (size_t i = 0; i < m_observers.size(); ++i)
                m_observers[i]->OnStatusBatchPause();
            break;
        }
        m_pending.pop_front();
        for (size_t i = 0; i < m_observers.size(); ++i)
            m_observers[i]->OnStatusBatchEnd();
    }
    if (m_pending.empty()) {
        m_turnAsked = false;
        return;
    }
    // The next slice after the events that wait (paints, input, alarms).
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnAsked = false;
            RunPending();
        },
        Qt::QueuedConnection);
}

void CStatusRouter::ApplyRecords(const _tagStatusBatch& batch, size_t first, size_t count)
{
    // A few hundred records at a time: the devices the model has just
    // stored are still in the processor's cache when what they changed is
    // handled (a whole fleet's batch is far larger than the cache).
    constexpr size_t kCachePiece = 256;
    for (size_t done = 0; done < count; done += kCachePiece)
        ApplyPiece(batch, first + done, std::min(kCachePiece, count - done));
}

void CStatusRouter::ApplyPiece(const _tagStatusBatch& batch, size_t first, size_t count)
{
    // The model stores the newer records through its identity-number index;
    // the rest follows what each record changed.
    m_model.devices.ApplyStatusBatch(batch.records.data() + first, static_cast<int>(count), &m_statusResults, first);
    for (size_t r = 0; r < m_statusResults.size(); ++r) {
        const size_t i = first + r;
        const _IDNVehicleRunning& record = batch.records[i];
        CVDvsDevice* device = m_statusResults[r].device;
        if (!device)
            continue;
        const bool online = batch.flags[i] != 0;
        if (m_statusResults[r].stored) {
            // A view shows the new status itself only while the online state
            // stays (a change shows it with the new state, below).
            if (online == (device->GetOnline() != 0)) {
                for (size_t o = 0; o < m_observers.size(); ++o)
                    m_observers[o]->OnDeviceStatus(device, record.gps);
            }
            if (_IDNVehicleRunning* pooled = GetVehicleRunningObj()) {
                *pooled = record; // what the device stored from this record
                m_monitors->OnVehicleRunning(pooled);
            }
        }
        ChangeOnline(device, online, &record.gps, nullptr);
    }
}

void CStatusRouter::OnServiceBatch(const _tagServiceBatch& batch)
{
    const bool weiHu = m_settings.maintenanceCounted;
    const auto tellState = [this](CVDvsDevice* device) {
        for (size_t o = 0; o < m_observers.size(); ++o)
            m_observers[o]->OnDeviceState(device);
    };
    for (const _tagVehicleOnline& record : batch.records) {
        CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(record.idNo, sizeof(record.idNo));
        if (!device)
            continue;
        const bool maintenance = record.maintenance != 0;
        if (maintenance != device->IsInMaintenance()) {
            device->SetMaintenance(maintenance);
            tellState(device);
        }
        if (!device->GetOnline()) {
            // A vehicle in maintenance counts no damage while that is counted.
            const bool quiet = weiHu && device->IsInMaintenance();
            if (record.damageState == 1) {
                if (device->IsOfflineDamaged()) {
                    device->SetDamageState(1);
                    if (!quiet) {
                        tellState(device);
                        m_alarmPane->AddDeviceNode(device, false);
                    }
                }
            } else if (record.damageState == 2 || record.damageState == 3) {
                if (!device->IsOfflineDamaged()) {
                    device->SetDamageState(record.damageState);
                    if (!quiet) {
                        tellState(device);
                        m_alarmPane->AddDeviceNode(device, true);
                    }
                }
            }
        }
        device->SetServiceRecord(record);
        if (m_settings.trafficShown) {
            for (size_t o = 0; o < m_observers.size(); ++o)
                m_observers[o]->OnDeviceText(device);
        }
    }
}

void CStatusRouter::TellDeviceInfo(CVDvsDevice* device, const _IDNAlarmExtInfo& block, int oldChannelCount)
{
    for (size_t o = 0; o < m_observers.size(); ++o)
        m_observers[o]->OnDeviceInfo(device, block, oldChannelCount);
}

// ---- Online changes ----------------------------------------------------------------

void CStatusRouter::OnOnlineRecord(std::unique_ptr<_IDNAlarmInfo> record, CVDvsDevice* device)
{
    if (!record || !device)
        return;
    const bool online = record->alarmType == kAlarmTypeOnline;
    const _IDNGpsStatus status = record->gps;
    ChangeOnline(device, online, &status, std::move(record));
}

void CStatusRouter::ApplyOnlineChange(CVDvsDevice* device, bool online, const _IDNGpsStatus* status)
{
    ChangeOnline(device, online, status, nullptr);
}

void CStatusRouter::ChangeOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus* status,
                                 std::unique_ptr<_IDNAlarmInfo> record)
{
    // The other road reported the change first: it was handled then.
    if (!device || online == (device->GetOnline() != 0))
        return;
    if (online)
        m_alarmPane->AddDeviceNode(device, false);
    else
        m_alarmPane->OnAlarmRecord(kAlarmTypeOffline, device);
    if (!record) {
        // The poll's change: the row carries the status of the batch and
        // its time. The record the event pane left last time is filled
        // again (MakeOnlineAlarmRaw clears it whole), so a pane that keeps
        // none costs no allocation per change.
        record = m_spareRecord ? std::move(m_spareRecord) : std::unique_ptr<_IDNAlarmInfo>(new _IDNAlarmInfo);
        static const _IDNGpsStatus kNone{};
        MakeOnlineAlarmRaw(record.get(), device->GetIdnoRaw(), status ? *status : kNone, online,
                           m_batchTime != 0 ? m_batchTime : PackLocalTime());
    }
    // The record is the alarm list's when it keeps it; else kept here for
    // the next change.
    if (m_alarms->AddAlarm(record.get()))
        record.release();
    else
        m_spareRecord = std::move(record);
    device->SetOnline(online ? 1 : 0);
    if (m_linkage)
        m_linkage(device, online);
    m_monitors->RefreshMonitorVehicle(device, 0);
    for (size_t o = 0; o < m_observers.size(); ++o)
        m_observers[o]->OnDeviceOnline(device, online, status);
    // A vehicle coming online joins the monitoring list when the setting
    // asks for it; nobody asked, so no question is put (at a full map it
    // waits off the map, its row saying so). One going offline leaves the
    // list unless every vehicle's position is shown.
    if (online && m_settings.onlineJoinsMonitoring)
        m_monitors->AddMonitorVehicle(device, false, false);
    else if (!online && !m_settings.everyVehicleShown)
        m_monitors->DropMonitorVehicle(device, false);
}
