#include "client/session/CMonitorList.h"

#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/services/IEventPaneHost.h"
#include "client/session/DeviceTexts.h"
#include "client/session/VehicleStatusTexts.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <set>

// ---- Rows ----------------------------------------------------------------------------

CMonitorList::CMonitorList(const CClientModel& model) : m_model(model) {}

CMonitorList::~CMonitorList()
{
    // The view is gone or going; rows left go with their markers and records.
    m_view = nullptr;
    while (Count() > 0)
        Remove(0);
}

CVDvsDevice* CMonitorList::FindById(int id) const
{
    return id > 0 ? m_model.devices.FindDevice(id) : nullptr;
}

MonitorRow* CMonitorList::Row(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    auto it = m_rows.find(m_order[static_cast<size_t>(index)]);
    return it == m_rows.end() ? nullptr : it->second.get();
}

int CMonitorList::IndexOf(int deviceId) const
{
    if (m_rows.find(deviceId) == m_rows.end())
        return -1;
    auto it = std::find(m_order.begin(), m_order.end(), deviceId);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

int CMonitorList::DeviceIdAt(int index) const
{
    const MonitorRow* row = Row(index);
    return row ? row->deviceId : 0;
}

bool CMonitorList::IsChecked(int index) const
{
    const MonitorRow* row = Row(index);
    return row && row->checked;
}

int CMonitorList::CountOnMap() const
{
    int n = 0;
    for (const auto& [id, row] : m_rows)
        if (row->marker)
            ++n;
    return n;
}

void CMonitorList::SetChecked(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    row->checked = checked;
    if (m_view)
        m_view->MonitorRowChecked(index, checked);
}

void CMonitorList::SetMapTip(int index, const std::string& tip)
{
    if (m_view && Row(index))
        m_view->MonitorRowMapTip(index, tip);
}

void CMonitorList::SetAddress(int index, const std::string& address)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    row->cells.address = address;
    if (m_view)
        m_view->MonitorCellsChanged(index, *row, MonitorCells::kAddress);
}

void CMonitorList::Reorder(const std::vector<int>& deviceIds)
{
    if (deviceIds.size() != m_order.size())
        return;
    const std::set<int> ids(deviceIds.begin(), deviceIds.end());
    if (ids.size() != deviceIds.size())
        return;
    for (int id : deviceIds)
        if (m_rows.find(id) == m_rows.end())
            return;
    m_order = deviceIds;
}

int CMonitorList::Add(CVDvsDevice* device, bool ask, bool checkOnly)
{
    if (!device)
        return 1;
    // A question may run the event loop: the device and the rows are
    // looked up again after it.
    const int deviceId = device->GetId();
    int existing = IndexOf(deviceId);
    if (existing >= 0) {
        if (IsChecked(existing))
            return 1;
        const bool placed = CanPlaceMarker(ask, deviceId);
        existing = IndexOf(deviceId);
        device = FindById(deviceId);
        if (!placed && !ask)
            NoteWaitingOffMap(deviceId);
        if (!placed || existing < 0 || !device || IsChecked(existing))
            return 1;
        if (checkOnly)
            TickAsOperator(existing, true); // the tick places the marker
        else
            PlaceMarker(existing, device);
        return 1;
    }
    if (m_model.running.IsFull()) {
        if (ask && m_view)
            m_view->SubscriptionFull(); // never waits: this may run for a pushed alarm
        return 0;
    }
    const bool placed = CanPlaceMarker(ask, deviceId);
    device = FindById(deviceId);
    if (!device)
        return 1;
    existing = IndexOf(deviceId);
    if (existing >= 0) {
        // Listed while the question was open.
        if (placed && !IsChecked(existing))
            PlaceMarker(existing, device);
        return 1;
    }

    auto row = std::make_unique<MonitorRow>();
    row->deviceId = deviceId;
    row->created = GetTickCount64();
    row->cells.vehicle = device->GetName();
    row->cells.company = DeviceCompany(device);
    row->cells.line = DeviceLine(device);
    const int index = ask ? 0 : Count();
    m_order.insert(m_order.begin() + index, deviceId);
    const MonitorRow& inserted = *(m_rows[deviceId] = std::move(row));
    if (m_view)
        m_view->MonitorRowInserted(index, inserted);
    if (placed)
        PlaceMarker(index, device);
    if (!placed && !ask)
        NoteWaitingOffMap(deviceId);

    if (m_model.running.IsEmpty())
        m_model.running.Start();
    m_model.running.AddDevice(deviceId, device->GetIdno().c_str());
    if (device->HasStatusTime()) {
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            device->GetStatus(record);
            UpdateRow(device, record, IndexOf(deviceId));
        }
    }
    return 1;
}

int CMonitorList::AddById(int deviceId)
{
    CVDvsDevice* device = FindById(deviceId);
    if (!device)
        return 0;
    return Add(device, true, false);
}

void CMonitorList::AddDevices(const std::vector<int>& ids, bool selectFirst)
{
    bool first = true;
    for (int id : ids) {
        if (!m_model.running.HasDevice(id)) {
            if (CVDvsDevice* device = FindById(id)) {
                if (Add(device, false, false) == 0)
                    break;
            }
        }
        if (first && selectFirst)
            Select(id, !m_settings.everyVehicleShown);
        first = false;
    }
}

void CMonitorList::RemoveDevices(const std::vector<int>& ids, bool uncheckOnly)
{
    for (int id : ids) {
        if (uncheckOnly) {
            const int index = IndexOf(id);
            if (index >= 0 && IsChecked(index))
                TickAsOperator(index, false);
        } else if (m_model.running.HasDevice(id) || IndexOf(id) >= 0) {
            if (CVDvsDevice* device = FindById(id))
                Drop(device, false);
        }
    }
}

std::vector<int> CMonitorList::GroupDevices(int groupId, bool onlineOnly) const
{
    std::vector<int> ids;
    CVMgrDevice* model = &m_model.devices;
    _tagDeviceGroup group{};
    CVMgrDevice::GroupInfoMap descendants;
    if (!model->GetGroupWithChildren(groupId, &group, &descendants))
        return ids;
    descendants[groupId] = group;
    CVMgrDevice::DeviceInfoMap devices;
    if (onlineOnly)
        model->GetOnlineDevicesOfGroups(groupId, descendants, &devices);
    else
        model->GetDevicesOfGroups(groupId, descendants, &devices);
    for (const auto& [id, info] : devices)
        if (!onlineOnly || rec::Get<int32_t>(&info, rec::kDevOnline) == 1)
            ids.push_back(id);
    return ids;
}

std::vector<int> CMonitorList::AllDevices(bool onlineOnly, bool onlineNotZero) const
{
    return m_model.devices.DeviceIdsIf(
        [=](int online) { return !((onlineOnly && online != 1) || (onlineNotZero && online == 0)); });
}

void CMonitorList::AddGroup(int groupId, bool onlineOnly)
{
    AddDevices(GroupDevices(groupId, onlineOnly), true);
}

void CMonitorList::RemoveGroup(int groupId, bool uncheckOnly)
{
    RemoveDevices(GroupDevices(groupId, false), uncheckOnly);
}

void CMonitorList::AddAll(bool onlineOnly)
{
    AddDevices(AllDevices(onlineOnly, false), true);
}

void CMonitorList::RemoveAll(bool uncheckOnly)
{
    RemoveDevices(AllDevices(false, false), uncheckOnly);
}

void CMonitorList::AddOnline()
{
    AddDevices(AllDevices(false, true), false);
}

void CMonitorList::AddStartVehicles()
{
    if (!m_settings.onlineJoinsMonitoring)
        return;
    CVMgrDevice::DeviceInfoMap online;
    m_model.devices.GetVideoDevicesUpTo(&online, static_cast<size_t>(std::max(0, m_settings.mapVehiclesMax)));
    std::vector<int> ids;
    for (const auto& entry : online)
        ids.push_back(entry.first);
    AddDevices(ids, true);
}

bool CMonitorList::AddDropped(const std::string& format, const char* data, size_t size)
{
    auto intAt = [data, size](size_t offset) {
        int32_t value = 0;
        if (offset + 4 <= size)
            std::memcpy(&value, data + offset, 4);
        return value;
    };
    if (format == kDragChannel) {
        if (size < 4)
            return false;
        AddById(intAt(0));
        return true;
    }
    if (format != kDragNode || size < 8)
        return false;
    const int kind = intAt(0), id = intAt(4);
    if (kind == 1)
        AddAll(false);
    else if (kind == 2)
        AddGroup(id, false);
    else if (kind == 3)
        AddById(id);
    else
        return false;
    return true;
}

void CMonitorList::Drop(CVDvsDevice* device, bool uncheckOnly)
{
    if (!device)
        return;
    const int index = IndexOf(device->GetId());
    if (uncheckOnly) {
        if (index >= 0 && IsChecked(index))
            TickAsOperator(index, false);
        return;
    }
    if (index >= 0)
        Remove(index);
}

void CMonitorList::Remove(int index)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    const int deviceId = row->deviceId;
    if (row->marker) {
        if (m_map)
            m_map->DeleteVehicleMarker(row->marker);
        row->marker = nullptr;
        if (CVDvsDevice* device = FindById(deviceId))
            DeviceImage(device, nullptr);
    }
    if (row->latest)
        PutVehicleRunningObj(row->latest);
    row->latest = nullptr;
    m_model.running.DelDevice(deviceId);
    m_order.erase(m_order.begin() + index);
    m_rows.erase(deviceId);
    if (m_view)
        m_view->MonitorRowRemoved(index);
    StopIfIdle();
}

void CMonitorList::Clear()
{
    for (int n = Count(); n > 0; --n)
        Remove(0);
    StopIfIdle();
}

void CMonitorList::StopIfIdle()
{
    if (m_model.running.IsEmpty())
        m_model.running.Stop();
}

// ---- Ticks and the map's limit -------------------------------------------------------

void CMonitorList::TickAsOperator(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row || row->checked == checked)
        return;
    SetChecked(index, checked);
    OnTicked(index, checked);
}

void CMonitorList::OnOperatorTicked(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row || row->checked == checked)
        return;
    row->checked = checked;
    OnTicked(index, checked);
}

void CMonitorList::OnTicked(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    if (!checked) {
        RemoveMarker(index);
        return;
    }
    // A question answered in place runs the event loop: the row is looked
    // up again. One answered later ticks the row and selects the marker.
    const int deviceId = row->deviceId;
    const bool placed = CanPlaceMarker(true, deviceId, true);
    index = IndexOf(deviceId);
    row = Row(index);
    if (!row) {
        // The row went while the question was open.
    } else if (!placed) {
        SetChecked(index, false);
    } else if (CVDvsDevice* device = FindById(deviceId)) {
        if (m_map) {
            const bool shown = row->marker != nullptr;
            row->marker = m_map->AddVehicleMarker(row->marker, device, 0);
            if (!shown && row->marker)
                row->shownOrder = m_mapLimit.NextOrder();
            SetMapTip(index, std::string());
            UpdateRowMarker(index, device, false);
            if (row->marker)
                m_map->SelectVehicleMarker(row->marker, 0);
        }
    }
}

void CMonitorList::Track(int index)
{
    MonitorRow* row = Row(index);
    if (!row || row->marker)
        return;
    // The question runs the event loop: the row is looked up again.
    const int deviceId = row->deviceId;
    if (CanPlaceMarker(true, deviceId)) {
        const int now = IndexOf(deviceId);
        if (now >= 0 && !Row(now)->marker)
            PlaceMarker(now, FindById(deviceId));
    }
}

bool CMonitorList::CanPlaceMarker(bool ask, int deviceId, bool select)
{
    // Only the operator's own act is asked about: anything else waits off a
    // full map.
    switch (CMapLimit::Decide(CountOnMap(), m_settings.mapVehiclesMax, ask)) {
    case CMapLimit::Place::Now:
        return true;
    case CMapLimit::Place::Wait:
        return false;
    case CMapLimit::Place::Ask:
        break;
    }
    // One question at a time: while it is open, a vehicle that asks again
    // waits for its answer; while any other box is open, the map stays as
    // it is (the answer without asking).
    if (m_questionOpen) {
        if (deviceId > 0 && std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) == m_placeWaiting.end())
            m_placeWaiting.push_back(deviceId);
        return false;
    }
    if (!m_view || !m_view->CanAskNow()) {
        // Another box (a notice) is open beside the window: the vehicle
        // stays off the map, and the notice says why.
        NoteWaitingOffMap(deviceId);
        return false;
    }
    // The question does not wait for its answer: the caller goes on with
    // the vehicle off the map (the row unticked), and the answer places it
    // with the vehicles that asked meanwhile. Alarms, statuses and the
    // re-login go on while the question is open.
    m_questionOpen = true;
    m_placeWaiting.clear();
    m_placeSelect = select ? deviceId : 0;
    m_placeCentre = {0, false};
    QPointer<QObject> context(&m_context);
    const IMonitorListView::Answer answer = m_view->AskToReplaceOnMap(&m_context, [this, context](bool agreed) {
        if (context)
            OnPlaceQuestionAnswered(agreed);
    });
    if (answer == IMonitorListView::Answer::Open) {
        // The asking vehicle waits first in line.
        if (deviceId > 0) {
            std::erase(m_placeWaiting, deviceId);
            m_placeWaiting.insert(m_placeWaiting.begin(), deviceId);
        }
        return false;
    }
    // Answered before the question returned (a service that answers in
    // place, turning the event loop meanwhile): the caller places this
    // vehicle.
    m_questionOpen = false;
    m_placeSelect = 0;
    m_placeCentre = {0, false};
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    if (answer != IMonitorListView::Answer::Yes)
        return false; // the waiting vehicles stay off the map, as this one
    // Vehicles may have left the map while the question was open.
    TakeOffLongestShown(1);
    if (!waiting.empty()) {
        // After the caller has placed its own vehicle.
        QTimer::singleShot(0, &m_context, [this, waiting] { PlaceWaitingVehicles(waiting); });
    }
    return true;
}

void CMonitorList::OnPlaceQuestionAnswered(bool agreed)
{
    m_questionOpen = false;
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    const int select = std::exchange(m_placeSelect, 0);
    const auto [centre, centreSelect] = std::exchange(m_placeCentre, {0, false});
    if (!agreed)
        return; // the vehicles stay off the map, their rows unticked
    // Each takes the place of the vehicle shown longest, in the order asked.
    PlaceWaitingVehicles(waiting);
    if (const int index = IndexOf(centre); centre > 0 && index >= 0 && m_view && m_view->CurrentMonitorRow() == index)
        Centre(index, centreSelect); // still the chosen row
    const int index = IndexOf(select);
    MonitorRow* row = Row(index);
    CVDvsDevice* device = FindById(select);
    if (select > 0 && row && row->marker && device && m_map) {
        UpdateRowMarker(index, device, false);
        m_map->SelectVehicleMarker(row->marker, 0);
    }
}

void CMonitorList::PlaceWaitingVehicles(const std::vector<int>& deviceIds)
{
    for (int id : deviceIds) {
        const int index = IndexOf(id);
        CVDvsDevice* device = FindById(id);
        if (index < 0 || !device || IsChecked(index))
            continue;
        TakeOffLongestShown(1);
        PlaceMarker(index, device);
    }
}

int CMonitorList::TakeOffLongestShown(int room, bool keepInView)
{
    std::vector<CMapLimit::Shown> shown;
    for (int index = 0; index < Count(); ++index)
        if (const MonitorRow* row = Row(index); row && row->marker)
            shown.push_back(
                {row->deviceId, row->shownOrder, !keepInView || !m_map || m_map->IsMarkerInView(row->marker)});
    const std::vector<int> leaving = CMapLimit::TakeOff(std::move(shown), m_settings.mapVehiclesMax, room);
    for (int id : leaving)
        RemoveMarker(IndexOf(id));
    return static_cast<int>(leaving.size());
}

int CMonitorList::FitMapToLimit()
{
    const int gone = TakeOffLongestShown(0, true);
    if (gone > 0)
        ShowMapNotice(FormatLangText(
            91101, "The map now shows at most %d vehicles: %d vehicles left it, those out of its view first.",
            m_settings.mapVehiclesMax, gone));
    return gone;
}

void CMonitorList::NoteWaitingOffMap(int deviceId)
{
    const int index = IndexOf(deviceId);
    CVDvsDevice* device = FindById(deviceId);
    if (!device || !m_map)
        return;
    const std::string text = FormatLangText(91100, "The map is full (%d vehicles): %s waits off the map.",
                                            m_settings.mapVehiclesMax, device->GetName().c_str());
    if (index >= 0)
        SetMapTip(index, text);
    ShowMapNotice(text);
}

void CMonitorList::ShowMapNotice(const std::string& text)
{
    m_mapNotice = text;
    if (m_view)
        m_view->MapNoticeChanged(text);
}

void CMonitorList::RemoveMarker(int index)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    if (row->marker && m_map)
        m_map->DeleteVehicleMarker(row->marker);
    row->marker = nullptr;
    SetChecked(index, false);
}

void CMonitorList::PlaceMarker(int index, CVDvsDevice* device)
{
    MonitorRow* row = Row(index);
    if (!row || !device)
        return;
    if (m_map) {
        const bool shown = row->marker != nullptr;
        row->marker = m_map->AddVehicleMarker(row->marker, device, 0);
        if (!shown && row->marker)
            row->shownOrder = m_mapLimit.NextOrder();
    }
    SetMapTip(index, std::string());
    // Without a map the tick still says the vehicle is followed on it.
    SetChecked(index, m_map ? row->marker != nullptr : true);
}

bool CMonitorList::SelectFlag() const
{
    if (m_map && m_map->GetMapKind() == 1)
        return m_settings.selectAfterTreeSelect;
    return true;
}

void CMonitorList::Select(int deviceId, bool select)
{
    const int index = IndexOf(deviceId);
    if (index >= 0) {
        // A vehicle that waits for the map's answer is centred once placed.
        const MonitorRow* row = Row(index);
        if (row && !row->marker &&
            std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) != m_placeWaiting.end())
            m_placeCentre = {deviceId, select};
        Centre(index, select);
        if (m_view)
            m_view->SetCurrentMonitorRow(index);
    } else if (select && m_map) {
        m_map->SelectVehicleMarker(nullptr, 0);
    }
}

void CMonitorList::SelectAt(int deviceId, const _IDNGpsStatus& alarmStatus)
{
    const int index = IndexOf(deviceId);
    MonitorRow* row = Row(index);
    CVDvsDevice* device = FindById(deviceId);
    std::string longitude, latitude;
    if (row && device && !HasStoredPosition(*row) && FormatGpsLngLat(alarmStatus, &longitude, &latitude)) {
        // The alarm's status is the newest the client knows of the vehicle:
        // its row and marker take it as a running record.
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            memset(record, 0, sizeof(*record));
            const std::string_view idNo = device->GetIdnoRaw();
            memcpy(record->idNo, idNo.data(), std::min(idNo.size(), sizeof(record->idNo) - 1));
            record->gps = alarmStatus;
            UpdateRow(device, record, index);
        }
    }
    Select(deviceId, true);
}

bool CMonitorList::HasStoredPosition(const MonitorRow& row)
{
    const _IDNGpsStatus& status = row.latest && (row.latest->gps.status1 & 1u) != 0 ? row.latest->gps : row.lastValid;
    std::string longitude, latitude;
    return FormatGpsLngLat(status, &longitude, &latitude) != 0;
}

void CMonitorList::OnRowClicked(int index)
{
    if (const MonitorRow* row = Row(index); row && row->marker)
        Centre(index, SelectFlag());
}

void CMonitorList::Centre(int index, bool select)
{
    MonitorRow* row = Row(index);
    if (!row || !row->marker || !m_map)
        return;
    const _IDNGpsStatus& status =
        row->latest && (row->latest->gps.status1 & 1u) != 0 ? row->latest->gps : row->lastValid;
    std::string longitude, latitude;
    if (FormatGpsLngLat(status, &longitude, &latitude)) {
        m_map->CenterOnGpsPosition(longitude, latitude);
        if (select)
            m_map->SelectVehicleMarker(row->marker, 0);
    }
}

void CMonitorList::Refresh(CVDvsDevice* device, bool alarm)
{
    if (!device)
        return;
    const int index = IndexOf(device->GetId());
    if (index >= 0)
        UpdateRowMarker(index, device, alarm);
}

void CMonitorList::RefreshSelectedMarker(CVDvsDevice* device)
{
    if (!m_map || m_map->GetMapKind() != 1 || !m_settings.clientLabels || !device || !device->IsMapSelected())
        return;
    const int index = IndexOf(device->GetId());
    if (index < 0)
        return;
    UpdateStatusText(device);
    UpdateRowMarker(index, device, !device->IsAlarmListEmpty());
}

void CMonitorList::OnDeviceAlarmsChanged(CVDvsDevice* device, bool confirmed)
{
    if (!device)
        return;
    const MonitorRow* row = Row(IndexOf(device->GetId()));
    if (confirmed && row && row->marker && m_map && device->IsAlarmListEmpty() && m_settings.alarmFlash)
        m_map->SetVehicleAlarm(row->marker, 0);
    for (IVehicleFollower* follower : m_followers)
        follower->UpdateAlarmAddress(device);
    RefreshSelectedMarker(device);
}

void CMonitorList::ShowAlarmVehicle(int deviceId)
{
    CVDvsDevice* device = FindById(deviceId);
    if (!device)
        return;
    bool select = true;
    if (m_map && m_map->GetMapKind() == 1)
        select = m_settings.selectAfterTreeSelect;
    Select(deviceId, select);
    std::string longitude, latitude;
    if (m_map && FormatGpsLngLat(device->GetStatus().gps, &longitude, &latitude))
        m_map->CenterOnGpsPosition(longitude, latitude);
}

bool CMonitorList::UpdateStatusText(CVDvsDevice* device)
{
    const int index = device ? IndexOf(device->GetId()) : -1;
    MonitorRow* row = Row(index);
    if (!row)
        return false;
    row->cells.vehicle = device->GetName();
    if (m_view)
        m_view->MonitorCellsChanged(index, *row, MonitorCells::kVehicle);
    return true;
}

void CMonitorList::UpdateDeviceBlock(const _IDNAlarmExtInfo* block, CVDvsDevice* device)
{
    if (!block || !device)
        return;
    UpdateStatusText(device);
    const MonitorRow* row = Row(IndexOf(device->GetId()));
    if (!row || !m_map)
        return;
    // The channel count comes from the device: at most 16 names, all inside
    // the block.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    int32_t count = 0;
    std::memcpy(&count, bytes + 68, 4);
    count = std::clamp(count, 0, kMaxInfoChannels);
    static_assert(364 + kMaxInfoChannels * 32 <= sizeof(_IDNAlarmExtInfo));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rec::Text(bytes, 364 + static_cast<size_t>(i) * 32, 32));
    m_map->SetMarkerMenu(row->marker, device->GetName(), names);
}

void CMonitorList::DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (m_host)
        m_host->ShowDeviceImage(device, status);
}

VehicleMarkerTexts CMonitorList::MarkerTexts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                                             bool tipOnHover)
{
    VehicleMarkerTexts texts;
    texts.name = device->GetName();
    FormatGpsLngLat(status, &texts.longitude, &texts.latitude);
    texts.speed = FormatGpsSpeed(status, m_settings.texts.speedUnit);
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    texts.deviceTime = FormatSystemTime(time);
    texts.heading = static_cast<int>(status.status2 >> 23);
    const int mapKind = m_map ? m_map->GetMapKind() : 0;
    const bool summary = summaryAlways || (mapKind == 1 && m_settings.clientLabels);
    if (!summary && tipOnHover && mapKind != 1) {
        // The icon needs only the online state; the HTML tooltip of the
        // row's last valid status is built when shown.
        VehicleTextDevice online;
        online.online = device->GetOnline();
        texts.iconState = GetVehicleIconState(online, status, mapKind, m_settings.texts);
        const int deviceId = device->GetId();
        texts.buildTip = [this, deviceId] { return MarkerTip(FindById(deviceId)); };
        return texts;
    }
    const VehicleTextDevice textDevice = DeviceTextFields(device, CModelFormatLookup(m_model));
    texts.iconState = GetVehicleIconState(textDevice, status, mapKind, m_settings.texts);
    if (summary) {
        FormatVehicleSummary(texts.longitude, texts.latitude, status, textDevice, &texts.textA, &texts.textB,
                             m_settings.texts);
    } else {
        texts.textA = FormatVehicleTipHtml(DeviceCompany(device), DeviceLine(device), texts.deviceTime, texts.longitude,
                                           texts.latitude, EventSpeedText(status, m_settings.texts), status, textDevice,
                                           mapKind, m_settings.texts);
    }
    return texts;
}

std::string CMonitorList::MarkerTip(CVDvsDevice* device)
{
    const MonitorRow* row = device ? Row(IndexOf(device->GetId())) : nullptr;
    if (!row || (row->lastValid.status1 & 1u) == 0)
        return std::string();
    const _IDNGpsStatus& status = row->lastValid;
    std::string longitude, latitude;
    if (!FormatGpsLngLat(status, &longitude, &latitude))
        return std::string();
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return FormatVehicleTipHtml(DeviceCompany(device), DeviceLine(device), FormatSystemTime(time), longitude, latitude,
                                EventSpeedText(status, m_settings.texts), status,
                                DeviceTextFields(device, CModelFormatLookup(m_model)), m_map ? m_map->GetMapKind() : 0,
                                m_settings.texts);
}

bool CMonitorList::GetMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts)
{
    MonitorRow* row = device ? Row(IndexOf(device->GetId())) : nullptr;
    if (!row || !row->marker || !marker || !texts)
        return false;
    std::string longitude, latitude;
    const _IDNGpsStatus& current = device->GetStatus().gps;
    const _IDNGpsStatus* status = nullptr;
    if (FormatGpsLngLat(current, &longitude, &latitude))
        status = &current;
    else if (FormatGpsLngLat(row->lastValid, &longitude, &latitude))
        status = &row->lastValid;
    if (!status)
        return false;
    *marker = row->marker;
    *texts = MarkerTexts(device, *status, true);
    return true;
}

void CMonitorList::UpdateRowMarker(int index, CVDvsDevice* device, bool alarm)
{
    MonitorRow* row = Row(index);
    if (!row || !device)
        return;
    if (row->marker && m_map && (row->lastValid.status1 & 1u) != 0) {
        m_map->UpdateVehicleMarker(row->marker, MarkerTexts(device, row->lastValid, false, true));
        if (alarm && m_settings.alarmFlash)
            m_map->SetVehicleAlarm(row->marker, 1);
    }
    DeviceImage(device, &row->lastValid);
}

void CMonitorList::ShowSummaries()
{
    if (!m_map)
        return;
    for (int index = 0; index < Count(); ++index) {
        MonitorRow* row = Row(index);
        CVDvsDevice* device = row ? FindById(row->deviceId) : nullptr;
        if (!device || !row->marker || (row->lastValid.status1 & 1u) == 0)
            continue;
        m_map->UpdateVehicleMarker(row->marker, MarkerTexts(device, row->lastValid, true));
    }
}

// ---- Running records -----------------------------------------------------------------

void CMonitorList::UpdateRow(CVDvsDevice* device, _IDNVehicleRunning* record, int index)
{
    MonitorRow* row = Row(index);
    if (!row || !record) {
        PutVehicleRunningObj(record);
        return;
    }
    UpdateEntry(device, record, row);
    WriteCells(index);
}

void CMonitorList::UpdateEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorRow* row)
{
    const _IDNGpsStatus& status = record->gps;
    // A row whose address is already due is not measured again.
    if (row->address.done && row->address.Moved(status))
        row->address.done = false;
    DeviceImage(device, &status);
    if ((status.status1 & 1u) != 0) {
        row->lastValid = status;
        if (row->marker || !m_followers.empty()) {
            const VehicleMarkerTexts texts = MarkerTexts(device, status, false, true);
            if (row->marker && m_map)
                m_map->UpdateVehicleMarker(row->marker, texts);
            for (IVehicleFollower* follower : m_followers)
                follower->OnVehicleRunning(device, *record, texts);
        }
    }
    if (row->latest)
        PutVehicleRunningObj(row->latest);
    row->latest = record;
    row->textsStale = true;
}

void CMonitorList::WriteCells(int index)
{
    MonitorRow* row = Row(index);
    if (!row || !row->textsStale || !row->latest)
        return;
    row->textsStale = false;
    MonitorRowTexts texts = MakeMonitorRowTexts(row->latest->gps, row->lastValid, m_settings.texts, m_shown);
    MonitorCells& cells = row->cells;
    unsigned changed = MonitorCells::kTime;
    cells.time = std::move(texts.time);
    if (texts.position != MonitorRowTexts::kPositionKeep) {
        changed |= MonitorCells::kPosition;
        cells.longitude = std::move(texts.longitude);
        cells.latitude = std::move(texts.latitude);
        if (texts.writeSpeed) {
            changed |= MonitorCells::kSpeed;
            cells.speed = std::move(texts.speed);
        }
    }
    if (m_shown.status) {
        changed |= MonitorCells::kStatus;
        cells.status = std::move(texts.status);
    }
    if (m_shown.obd) {
        changed |= MonitorCells::kObd;
        cells.obd = std::move(texts.obd);
    }
    if (m_view)
        m_view->MonitorCellsChanged(index, *row, changed);
}

void CMonitorList::WriteCells(int first, int last)
{
    for (int index = std::max(first, 0); index <= last && index < Count(); ++index)
        WriteCells(index);
}

void CMonitorList::WriteAllCells()
{
    WriteCells(0, Count() - 1);
}

void CMonitorList::WriteSortSpeeds()
{
    for (int index = 0; index < Count(); ++index) {
        MonitorRow* row = Row(index);
        if (!row)
            continue;
        row->cells.speed = MonitorSortSpeedText(row->lastValid, m_settings.texts);
        if (m_view)
            m_view->MonitorCellsChanged(index, *row, MonitorCells::kSpeed);
    }
}

void CMonitorList::OnRunning(_IDNVehicleRunning* record)
{
    if (!record)
        return;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(record->idNo, 32);
    if (!device) {
        PutVehicleRunningObj(record);
        return;
    }
    device->ApplyStatus(*record, false);
    for (IVehicleFollower* follower : m_followers)
        follower->UpdateStatus(device, *record);
    const auto found = m_rows.find(device->GetId());
    if (found == m_rows.end()) {
        PutVehicleRunningObj(record);
        return;
    }
    // The stream's records (handed on by TakeRunning) leave the cells for
    // later: the row's place is not needed.
    if (m_draining)
        UpdateEntry(device, record, found->second.get());
    else
        UpdateRow(device, record, IndexOf(device->GetId()));
}

bool CMonitorList::TakeRunning(const std::function<std::vector<_IDNVehicleRunning*>()>& take)
{
    if (m_draining) {
        // A handler below runs a box's event loop: the outer pass takes
        // the newer records after the ones it holds, keeping their order.
        m_drainAgain = true;
        return false;
    }
    m_draining = true;
    do {
        m_drainAgain = false;
        for (_IDNVehicleRunning* record : take())
            OnRunning(record);
    } while (m_drainAgain);
    m_draining = false;
    return true;
}
