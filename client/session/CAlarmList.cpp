#include "client/session/CAlarmList.h"

#include "client/core/records/DeviceRecords.h"
#include "client/model/CAddressCache.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/MainDlgRecords.h"
#include "serverclient/include/VaderId.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// What an alarm row shows of its device.
EventRowDevice RowDevice(const CVDvsDevice& device)
{
    EventRowDevice row;
    row.fields = MakeFormatDevice(device);
    row.company = rec::Text(&device.GetInfo(), rec::kDevCompany);
    row.line = rec::Text(&device.GetInfo(), rec::kDevLine);
    return row;
}

} // namespace

CAlarmList::CAlarmList(const CClientModel& model) : m_model(model) {}

CAlarmList::~CAlarmList()
{
    m_addressWorker.Stop();
    // Each pending record leaves its device's list with its row; the view
    // is gone or going.
    m_view = nullptr;
    while (!m_rows.empty())
        RemoveRow(Count() - 1);
}

CVDvsDevice* CAlarmList::FindById(int id) const
{
    return id > 0 ? m_model.devices.FindDevice(id) : nullptr;
}

int CAlarmList::RowLimit() const
{
    int limit = m_settings.alarmRowsMax;
    if (limit > 1000 || limit < 0)
        limit = 200;
    return limit;
}

bool CAlarmList::Add(_IDNAlarmInfo* record)
{
    // The one check of the shield: every alarm the list shows comes here,
    // and a shielded one changes nothing the view shows.
    if (!record || m_model.alarmShields.IsShielded(record->alarmType))
        return false;
    if (m_view)
        m_view->AlarmRowsChanging(record);
    if (const int limit = RowLimit(); limit > 0) {
        while (Count() >= limit)
            RemoveRow(Count() - 1);
    }
    ++m_counter;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(record->idNo, 32);
    if (device)
        device->AddAlarm(record);
    const int key = m_nextKey++;
    if (m_nextKey <= 0)
        m_nextKey = 1;
    auto row = std::make_unique<Row>();
    row->key = key;
    row->deviceId = device ? device->GetId() : 0;
    row->record.reset(record);
    m_acks.Track(record, key);
    m_rows.insert(m_rows.begin(), std::move(row));

    EventRowDevice rowDevice;
    if (device)
        rowDevice = RowDevice(*device);
    const AlarmRowTexts texts =
        MakeAlarmRowTexts(*record, device ? &rowDevice : nullptr, CModelFormatLookup(m_model), m_settings.texts);
    if (m_view)
        m_view->AlarmRowInserted(key, m_counter, device ? device->GetId() : 0, texts);
    if (texts.hasPosition && m_addresses)
        RequestAddress(key, texts.longitude, texts.latitude);
    if (device && m_view)
        m_view->DeviceAlarmsChanged(device, false);
    if (m_view)
        m_view->AlarmRowsChanged(false);
    return true;
}

void CAlarmList::RequestAddress(int key, const std::string& longitude, const std::string& latitude)
{
    // The lookup may take seconds (a web source): the row is shown at once
    // and its address filled when the answer comes. One worker asks for
    // the rows, the newest (the top row, in view) first; the address map
    // (source 2) answers through the address manager, which keeps it alive
    // while it answers. The requests waiting are bounded by the rows the
    // list keeps, so a slow or dead source drops the oldest.
    if (!m_addressWorker.HasLookup()) {
        auto lookup =
            CAddressWorker::LookupOfType(m_settings.addressSource, m_settings.gpsFix,
                                         [parser = &m_model.addresses](double lng, double lat, std::string* address) {
                                             return parser->LookUpAddressMap(lng, lat, address);
                                         });
        if (!lookup)
            return;
        QPointer<QObject> context(&m_context);
        m_addressWorker.SetLookup(std::move(lookup), [this, context](uint64_t, int key, std::string text) {
            QMetaObject::invokeMethod(
                qApp,
                [this, context, key, text = std::move(text)] {
                    if (!context)
                        return;
                    const int index = IndexOfKey(key, true);
                    if (index >= 0 && m_view)
                        m_view->AlarmRowAddress(index, text);
                },
                Qt::QueuedConnection);
        });
        // A web source is asked at most ten times a second, as the
        // monitoring list asks it: a fleet of 100,000 raises a hundred alarms
        // a second, and the rows in view (the newest) are the ones asked.
        const int type = m_settings.addressSource;
        if (type == 1 || type == 3)
            m_addressWorker.SetAskPacing(
                [type, fix = m_settings.gpsFix](double lng, double lat, std::string* address) {
                    return FindWebAddress(type, fix, lng, lat, address);
                },
                kWebAskIntervalMs);
        const int limit = m_settings.alarmRowsMax;
        m_addressWorker.SetQueueBound(limit > 0 && limit <= kAddressQueueBound ? limit : kAddressQueueBound, true);
    }
    m_addressWorker.Ask(1, key, std::atof(longitude.c_str()), std::atof(latitude.c_str()));
}

void CAlarmList::RemoveRow(int index)
{
    std::unique_ptr<Row> row = std::move(m_rows[static_cast<size_t>(index)]);
    m_rows.erase(m_rows.begin() + index);
    if (row->record) {
        if (CVDvsDevice* device = FindById(row->deviceId))
            device->RemoveAlarm(row->record.get());
        // A record whose acknowledgement is on its way stays until its reply.
        m_acks.RowLeft(std::move(row->record));
    }
    if (m_view)
        m_view->AlarmRowRemoved(index);
}

void CAlarmList::Clear()
{
    if (m_view)
        m_view->AlarmRowsChanging(nullptr);
    m_addressWorker.Cancel();
    while (!m_rows.empty())
        RemoveRow(Count() - 1);
    m_counter = 0;
    if (m_view)
        m_view->AlarmRowsChanged(true);
}

int CAlarmList::IndexOfKey(int key, bool pendingOnly) const
{
    if (key == 0)
        return -1;
    for (int index = 0; index < Count(); ++index) {
        const Row& row = At(index);
        if (row.key == key)
            return !pendingOnly || row.Pending() ? index : -1;
    }
    return -1;
}

bool CAlarmList::HasPending() const
{
    if (m_settings.confirmedAlarmLeaves)
        return !m_rows.empty();
    return FirstPending() != nullptr;
}

const _IDNAlarmInfo* CAlarmList::FirstPending() const
{
    for (const auto& row : m_rows)
        if (row->record)
            return row->record.get();
    return nullptr;
}

const _IDNAlarmInfo* CAlarmList::PendingRecord(int key) const
{
    const int index = IndexOfKey(key, true);
    return index < 0 ? nullptr : At(index).record.get();
}

int CAlarmList::AckKey(int key)
{
    const _IDNAlarmInfo* record = PendingRecord(key);
    return record ? m_acks.Send(record) : -1;
}

void CAlarmList::OnAckReply(const void* record, int errorCode)
{
    if (m_view)
        m_view->AlarmRowsChanging(nullptr);
    const CAlarmAcks::Reply reply = m_acks.OnReply(record);
    if (!reply.orphan) {
        if (const int index = IndexOfKey(reply.key, true); index >= 0) {
            if (errorCode == 0)
                ConfirmRow(index);
            else if (m_view)
                m_view->AlarmAckFailed(errorCode); // the alarm stays pending and may be acknowledged again
        }
    }
    if (m_view) {
        m_view->AlarmPendingChanged();
        m_view->AlarmRowsChanged(false);
    }
}

void CAlarmList::ConfirmRow(int index)
{
    Row& row = *m_rows[static_cast<size_t>(index)];
    CVDvsDevice* device = FindById(row.deviceId);
    if (device)
        device->RemoveAlarm(row.record.get());
    m_acks.Untrack(row.record.get());
    row.record.reset();
    if (m_view)
        m_view->AlarmRowConfirmed(index);
    if (m_settings.confirmedAlarmLeaves) {
        m_rows.erase(m_rows.begin() + index);
        if (m_view)
            m_view->AlarmRowRemoved(index);
    }
    if (device && m_view)
        m_view->DeviceAlarmsChanged(device, true);
}

void CAlarmList::Reorder(const std::vector<int>& keys)
{
    if (keys.size() != m_rows.size())
        return;
    std::unordered_map<int, size_t> indexOfKey;
    for (size_t i = 0; i < m_rows.size(); ++i)
        indexOfKey[m_rows[i]->key] = i;
    std::vector<size_t> order;
    std::vector<bool> taken(m_rows.size(), false);
    for (int key : keys) {
        auto it = indexOfKey.find(key);
        if (it == indexOfKey.end() || taken[it->second])
            return; // not a permutation of the rows
        taken[it->second] = true;
        order.push_back(it->second);
    }
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(order.size());
    for (size_t i : order)
        rows.push_back(std::move(m_rows[i]));
    m_rows = std::move(rows);
}

bool CAlarmList::TakeMessage(CVDvsDevice& device, const _IDNAlarmInfo& record)
{
    if (record.alarmType != kAlarmTypeMessage)
        return false;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&record) + rec::kAlarmGps;
    constexpr size_t kBlock = sizeof(_IDNAlarmInfo) - rec::kAlarmGps;
    static_assert(kBlock == 204);
    if (record.subValue != 1) {
        device.SetLastMessageBlock(block, kBlock);
        return false;
    }
    const std::vector<uint8_t>& stored = device.GetLastMessageBlock();
    if (stored.size() == kBlock) {
        // Offsets in the stored block are the record's less the identity number.
        const size_t base = rec::kAlarmGps;
        uint16_t sub = 0;
        int32_t p1 = 0, p2 = 0;
        std::memcpy(&sub, stored.data() + (138 - base), 2);
        std::memcpy(&p1, stored.data() + (140 - base), 4);
        std::memcpy(&p2, stored.data() + (144 - base), 4);
        if (sub == 1 && p1 == rec::Get<int32_t>(&record, 140) && p2 == rec::Get<int32_t>(&record, 144))
            return false; // a repeat
    }
    device.SetLastMessageBlock(block, kBlock);
    return true;
}
