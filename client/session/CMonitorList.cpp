/*
 * Keeps three things in step for each listed vehicle: its row, its marker on the map and its place
 * in the running subscription. Add creates the row, asks the placement part for a marker and
 * subscribes the device; Remove undoes all of it, and the group, drop and bulk calls come down to
 * these two. Running records enter through TakeRunning or OnRunning, update the device and the
 * followers, then replace the row's stored record in UpdateEntry, while WriteCells turns that
 * record into texts later or at once. A record handed in belongs to the list, which stores it in a
 * row or returns it to the pool.
 */
#include "client/session/CMonitorList.h"

#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/session/DeviceTexts.h"

#include <algorithm>
#include <cstring>

// ---- Rows ----------------------------------------------------------------------------

CMonitorList::CMonitorList(const CClientModel& model)
    : m_model(model), m_rows(model), m_markers(m_rows), m_placement(m_rows, m_markers)
{
}

// With the view detached first, the removals have no window to report to, and each Remove(0)
// shortens the list until it is empty.
CMonitorList::~CMonitorList()
{
    // The view is gone or going; rows left go with their markers and records.
    m_rows.SetView(nullptr);
    while (Count() > 0)
        Remove(0);
}

// Runs in two halves: a device already listed is only ticked or placed, and a new one gets a row,
// a marker if there is room, and a subscription. The result is 0 only for a full subscription,
// which AddDevices uses to stop; a null device or one that vanished during the question still
// gives 1.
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
        const bool placed = m_placement.CanPlace(ask, deviceId);
        existing = IndexOf(deviceId);
        device = FindById(deviceId);
        if (!placed && !ask)
            m_placement.NoteWaitingOffMap(deviceId);
        // The question's event loop may have removed the row, dropped the device or ticked the row
        // already, so each is tested again before a marker is placed.
        if (!placed || existing < 0 || !device || IsChecked(existing))
            return 1;
        if (checkOnly)
            TickAsOperator(existing, true); // the tick places the marker
        else
            m_placement.Place(existing, device);
        return 1;
    }
    // Tested before CanPlace, so the operator is not asked to give up a vehicle on the map for one
    // that could not be followed anyway.
    if (m_model.running.IsFull()) {
        if (ask && m_rows.View())
            m_rows.View()->SubscriptionFull(); // never waits: this may run for a pushed alarm
        return 0;
    }
    const bool placed = m_placement.CanPlace(ask, deviceId);
    device = FindById(deviceId);
    if (!device)
        return 1;
    existing = IndexOf(deviceId);
    if (existing >= 0) {
        // Listed while the question was open.
        if (placed && !IsChecked(existing))
            m_placement.Place(existing, device);
        return 1;
    }

    auto row = std::make_unique<MonitorRow>();
    row->deviceId = deviceId;
    row->created = GetTickCount64();
    row->cells.vehicle = device->GetName();
    row->cells.company = DeviceCompany(device);
    row->cells.line = DeviceLine(device);
    // An asked row goes to index 0 and pushes the others down by one, so indexes held from before
    // the insert no longer fit.
    const int index = ask ? 0 : Count();
    m_rows.Insert(index, std::move(row));
    if (placed)
        m_placement.Place(index, device);
    if (!placed && !ask)
        m_placement.NoteWaitingOffMap(deviceId);

    // The stream starts only when the first device joins an empty subscription; StopIfIdle is the
    // counterpart when the last one leaves.
    if (m_model.running.IsEmpty())
        m_model.running.Start();
    m_model.running.AddDevice(deviceId, device->GetIdno().c_str());
    // A device that has already reported fills its row from its stored status now, instead of
    // staying blank until the stream's next record. UpdateRow takes the record over.
    if (device->HasStatusTime()) {
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            device->GetStatus(record);
            UpdateRow(device, record, IndexOf(deviceId));
        }
    }
    return 1;
}

// Also gives 0 when Add refuses because the subscription is full, so 0 alone does not tell the two
// cases apart.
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
                // A full subscription would refuse the remaining ids as well. The break also skips
                // the selection below, so if the very first id is refused nothing is chosen.
                if (Add(device, false, false) == 0)
                    break;
            }
        }
        // Only the first id is considered, even when it was listed before this call.
        if (first && selectFirst)
            Select(id, !Settings().everyVehicleShown);
        first = false;
    }
}

// With uncheckOnly the rows stay listed and subscribed and only lose their tick; otherwise they
// are removed entirely.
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
    // The descendants do not include the group asked for, so it is added for its own devices to be
    // counted too.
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

// Online states other than 0 and 1 are told apart here. A device in state 2 fails onlineOnly (2 is
// not 1) but passes onlineNotZero, so AddOnline takes it and AddAll(true) does not. With both
// flags false every device passes.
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
    if (!Settings().onlineJoinsMonitoring)
        return;
    CVMgrDevice::DeviceInfoMap online;
    // A negative limit is raised to 0 before the cast; as size_t, -1 would become a huge count and
    // let all the vehicles in.
    m_model.devices.GetVideoDevicesUpTo(&online, static_cast<size_t>(std::max(0, Settings().mapVehiclesMax)));
    std::vector<int> ids;
    for (const auto& entry : online)
        ids.push_back(entry.first);
    AddDevices(ids, true);
}

// True means the drop was understood, not that a row was added: an unknown device id still returns
// true. A single device goes through AddById and may bring the map question, while kinds 1 and 2
// go through AddDevices, which never asks.
bool CMonitorList::AddDropped(const std::string& format, const char* data, size_t size)
{
    // Copies the bytes rather than casting the pointer, since drag data need not be aligned for an
    // int, and reads 0 past the end.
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
    // Copied out because the row is gone after Erase. Erase comes after the marker and the record
    // are released, since the row holds the only pointers used here to reach them.
    const int deviceId = row->deviceId;
    if (row->marker) {
        if (IMonitorMap* map = Map())
            map->DeleteVehicleMarker(row->marker);
        row->marker = nullptr;
        if (CVDvsDevice* device = FindById(deviceId))
            m_rows.DeviceImage(device, nullptr);
    }
    if (row->latest)
        PutVehicleRunningObj(row->latest);
    row->latest = nullptr;
    m_model.running.DelDevice(deviceId);
    m_rows.Erase(index);
    StopIfIdle();
}

void CMonitorList::Clear()
{
    for (int n = Count(); n > 0; --n)
        Remove(0);
    // Remove has already done this for each row; the extra call covers a list that was empty to
    // begin with.
    StopIfIdle();
}

void CMonitorList::StopIfIdle()
{
    if (m_model.running.IsEmpty())
        m_model.running.Stop();
}

// ---- Ticks and the chosen vehicle ----------------------------------------------------

void CMonitorList::TickAsOperator(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row || row->checked == checked)
        return;
    m_rows.SetChecked(index, checked);
    m_placement.OnTicked(index, checked);
}

void CMonitorList::OnOperatorTicked(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row || row->checked == checked)
        return;
    // Written straight to the row, not through SetChecked, because the window already shows this
    // tick.
    row->checked = checked;
    m_placement.OnTicked(index, checked);
}

void CMonitorList::Select(int deviceId, bool select)
{
    const int index = IndexOf(deviceId);
    if (index >= 0) {
        // A vehicle that waits for the map's answer is centred once placed.
        m_placement.CentreOncePlaced(deviceId, select);
        Centre(index, select);
        if (IMonitorListView* view = m_rows.View())
            view->SetCurrentMonitorRow(index);
    } else if (select && Map()) {
        // Choosing a vehicle that is not listed clears the map's selection, so the previous
        // vehicle does not stay highlighted.
        Map()->SelectVehicleMarker(nullptr, 0);
    }
}

// The alarm's position is used only when the row has none stored and the status formats as a
// position; the two texts serve just as that test. It must run before Select, which centres on the
// row's position.
void CMonitorList::SelectAt(int deviceId, const _IDNGpsStatus& alarmStatus)
{
    const int index = IndexOf(deviceId);
    MonitorRow* row = Row(index);
    CVDvsDevice* device = FindById(deviceId);
    std::string longitude, latitude;
    if (row && device && !CMonitorMarkers::HasStoredPosition(*row) &&
        FormatGpsLngLat(alarmStatus, &longitude, &latitude)) {
        // The alarm's status is the newest the client knows of the vehicle:
        // its row and marker take it as a running record.
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            memset(record, 0, sizeof(*record));
            const std::string_view idNo = device->GetIdnoRaw();
            // A longer id is cut to leave the last byte of the field, which memset made zero, as
            // the terminator.
            memcpy(record->idNo, idNo.data(), std::min(idNo.size(), sizeof(record->idNo) - 1));
            record->gps = alarmStatus;
            UpdateRow(device, record, index);
        }
    }
    Select(deviceId, true);
}

void CMonitorList::OnRowClicked(int index)
{
    if (const MonitorRow* row = Row(index); row && row->marker)
        Centre(index, SelectFlag());
}

void CMonitorList::ShowAlarmVehicle(int deviceId)
{
    CVDvsDevice* device = FindById(deviceId);
    if (!device)
        return;
    // On map kind 1 the setting decides whether the marker is selected; on other kinds, or without
    // a map, it is.
    bool select = true;
    if (Map() && Map()->GetMapKind() == 1)
        select = Settings().selectAfterTreeSelect;
    Select(deviceId, select);
    // Select centres listed rows only, so this also brings the map to a vehicle without a row,
    // using the device's own status.
    std::string longitude, latitude;
    if (Map() && FormatGpsLngLat(device->GetStatus().gps, &longitude, &latitude))
        Map()->CenterOnGpsPosition(longitude, latitude);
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

// Takes over the record but leaves the cells alone, marking them stale for WriteCells. Bit 0 of
// status1 says the record has a valid position: without it, lastValid and the marker keep their
// previous state and followers get no OnVehicleRunning, yet the record still becomes the row's
// latest.
void CMonitorList::UpdateEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorRow* row)
{
    const _IDNGpsStatus& status = record->gps;
    // A row whose address is already due is not measured again.
    if (row->address.done && row->address.Moved(status))
        row->address.done = false;
    m_rows.DeviceImage(device, &status);
    if ((status.status1 & 1u) != 0) {
        row->lastValid = status;
        const std::vector<IVehicleFollower*>& followers = m_rows.Followers();
        if (row->marker || !followers.empty()) {
            const VehicleMarkerTexts texts = m_markers.Texts(device, status, false, true);
            if (row->marker && Map())
                Map()->UpdateVehicleMarker(row->marker, texts);
            for (IVehicleFollower* follower : followers)
                follower->OnVehicleRunning(device, *record, texts);
        }
    }
    // The old record goes back to the pool before its pointer is overwritten; otherwise it would
    // be lost to the pool.
    if (row->latest)
        PutVehicleRunningObj(row->latest);
    row->latest = record;
    row->textsStale = true;
}

void CMonitorList::WriteCells(int index)
{
    MonitorRow* row = Row(index);
    // Nothing is formatted unless a record arrived since the last write, so the view can call this
    // on each repaint or timer at little cost.
    if (!row || !row->textsStale || !row->latest)
        return;
    row->textsStale = false;
    MonitorRowTexts texts = MakeMonitorRowTexts(row->latest->gps, row->lastValid, Settings().texts, m_shown);
    MonitorCells& cells = row->cells;
    unsigned changed = MonitorCells::kTime;
    cells.time = std::move(texts.time);
    // For kPositionKeep the longitude, latitude and speed cells keep their earlier texts and are
    // left out of the change mask.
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
    m_rows.CellsChanged(index, *row, changed);
}

// Clamps the range to the list: -1 to 3 writes rows 0 to 3, and the 0 to -1 that WriteAllCells
// passes for an empty list writes none.
void CMonitorList::WriteCells(int first, int last)
{
    for (int index = std::max(first, 0); index <= last && index < Count(); ++index)
        WriteCells(index);
}

void CMonitorList::WriteAllCells()
{
    WriteCells(0, Count() - 1);
}

// Works from lastValid and ignores textsStale, so a stale row still needs WriteCells for its other
// cells.
void CMonitorList::WriteSortSpeeds()
{
    for (int index = 0; index < Count(); ++index) {
        MonitorRow* row = Row(index);
        if (!row)
            continue;
        row->cells.speed = MonitorSortSpeedText(row->lastValid, Settings().texts);
        m_rows.CellsChanged(index, *row, MonitorCells::kSpeed);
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
    // Done before the row is updated, so marker texts made from the device see the new status.
    // Followers then get UpdateStatus even for vehicles that have no row.
    device->ApplyStatus(*record, false, Settings().texts.lastValidPosition);
    for (IVehicleFollower* follower : m_rows.Followers())
        follower->UpdateStatus(device, *record);
    MonitorRow* row = m_rows.RowOf(device->GetId());
    if (!row) {
        PutVehicleRunningObj(record);
        return;
    }
    // The stream's records (handed on by TakeRunning) leave the cells for
    // later: the row's place is not needed.
    if (m_draining)
        UpdateEntry(device, record, row);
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
        // Cleared before take(), so a nested call made while these records are handled is noticed.
        // If the second of five records opens a box and a nested call comes in, records three to
        // five are still handled first, and then the loop takes the newer ones.
        m_drainAgain = false;
        for (_IDNVehicleRunning* record : take())
            OnRunning(record);
    } while (m_drainAgain);
    m_draining = false;
    return true;
}
