/*
 * Keeps the list of followed vehicles in step with their map markers and their newest running
 * records. A list row and its MonitorEntry are tied by the device id, and the entry holds the
 * row's tree item, its marker, its latest pooled record and its last status with a valid position.
 * Placing a marker first goes through the limit check, which may put a question to the operator
 * and finish the work when the answer comes. Running records come in through DrainRunning, update
 * the device, the followers and the marker, and leave the list cells to be written once their row
 * is in view. Row numbers change with inserting, deleting and sorting, so code that may have run
 * an event loop looks rows, entries and devices up again by id.
 */
#include "base/TickClock.h"
#include "base/Utf16.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/events/EventPaneHelpers.h"
#include "client/events/EventRowTexts.h"
#include "client/events/VehicleStatusTexts.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstring>

using eventpane::L;
using eventpane::Q;

namespace {

// Gathers what the text formatters need, so that they work on plain values instead of the device
// object. A null device gives the default-built struct, and the alarm text is filled in only when
// the device has a last alarm.
VehicleTextDevice TextDevice(CVDvsDevice* device)
{
    VehicleTextDevice d;
    if (!device)
        return d;
    d.online = device->GetOnline();
    d.name = device->GetName();
    d.sim = rec::Text(&device->GetInfo(), rec::kDevSim);
    d.driver = device->GetDriver();
    d.phone = device->GetPhone();
    d.mapSelected = device->IsMapSelected();
    if (_IDNAlarmInfo* last = device->GetLastAlarm()) {
        d.hasPendingAlarm = true;
        FormatDevice formatDevice = MakeFormatDevice(*device);
        std::string title, description;
        GetAlarmDescText(*last, &title, &description, &formatDevice, ModelFormatLookup());
        d.lastAlarmTypeText = title;
    }
    return d;
}

std::string Company(CVDvsDevice* device)
{
    return device ? rec::Text(&device->GetInfo(), rec::kDevCompany) : "";
}
std::string LineText(CVDvsDevice* device)
{
    return device ? rec::Text(&device->GetInfo(), rec::kDevLine) : "";
}

} // namespace

// ============================================================================
// Monitoring list
// ============================================================================

CDlgPaneEvent::MonitorEntry* CDlgPaneEvent::Entry(int row) const
{
    if (!m_monitor || row < 0 || row >= m_monitor->GetItemCount())
        return nullptr;
    // The row's data is the device id, so the entry is found whatever position the row has moved
    // to. The map owns the entry: the returned pointer dies when RemoveMonitorRow erases it.
    auto it = m_monitorEntries.find(m_monitor->GetRowData(row));
    return it == m_monitorEntries.end() ? nullptr : it->second.get();
}

int CDlgPaneEvent::MonitorRowOf(int deviceId) const
{
    auto it = m_monitorEntries.find(deviceId);
    if (!m_monitor || it == m_monitorEntries.end())
        return -1;
    // The position is asked of the tree at each call and not stored, because inserting at the top
    // or sorting by speed shifts it. An unlisted device gives -1, which Entry turns into a null
    // entry.
    return m_monitor->indexOfTopLevelItem(it->second->item);
}

int CDlgPaneEvent::GetMonitorRowCount()
{
    return m_monitor ? m_monitor->GetItemCount() : 0;
}

int CDlgPaneEvent::GetMonitorRowDeviceId(int row)
{
    MonitorEntry* entry = Entry(row);
    return entry ? entry->deviceId : 0;
}

bool CDlgPaneEvent::IsMonitorRowChecked(int row) const
{
    if (!m_monitor || row < 0 || row >= m_monitor->GetItemCount())
        return false;
    return m_monitor->topLevelItem(row)->checkState(m_monCol.map) == Qt::Checked;
}

// Ticks a row on the pane's own behalf, with m_ownChange raised so the change can be told from the
// operator's click. The former flag value is put back instead of false, so a call inside an
// already marked stretch does not end it early. The row must exist, as it is not checked here.
void CDlgPaneEvent::SetRowChecked(int row, bool checked)
{
    const bool own = m_ownChange;
    m_ownChange = true;
    m_monitor->topLevelItem(row)->setCheckState(m_monCol.map, checked ? Qt::Checked : Qt::Unchecked);
    m_ownChange = own;
}

// Leaves m_ownChange as it is, unlike SetRowChecked, so the new tick is treated like one made by
// the operator and the tick handler adds or removes the marker.
void CDlgPaneEvent::SetMonitorRowChecked(int row, bool checked)
{
    if (!m_monitor || row < 0 || row >= m_monitor->GetItemCount())
        return;
    m_monitor->topLevelItem(row)->setCheckState(m_monCol.map, checked ? Qt::Checked : Qt::Unchecked);
}

bool CDlgPaneEvent::IsMonitorChecked(int deviceId)
{
    const int row = MonitorRowOf(deviceId);
    return row >= 0 && IsMonitorRowChecked(row);
}

// Counts markers, not ticks: without a map PlaceMarker ticks a row that has no marker, and such a
// row takes no room.
int CDlgPaneEvent::CountVehiclesOnMap()
{
    int n = 0;
    for (const auto& [id, entry] : m_monitorEntries)
        if (entry->marker)
            ++n;
    return n;
}

// Says whether the caller may place a marker now. False means the vehicle stays off the map for
// the moment, though a question left open may still place it later. The call can run an event
// loop, so the caller must look up its row and device again afterwards.
bool CDlgPaneEvent::CanPlaceMarker(bool ask, int deviceId, bool select)
{
    // Only the operator's own act is asked about: anything else waits off a
    // full map.
    switch (CMapLimit::Decide(CountVehiclesOnMap(), theApp.GetVehiCount(), ask)) {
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
    if (m_placeQuestionOpen) {
        // A vehicle is queued once however often it asks, so an agreed answer does not handle it
        // twice. Ids of 0 or below name no vehicle and are not queued.
        if (deviceId > 0 && std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) == m_placeWaiting.end())
            m_placeWaiting.push_back(deviceId);
        return false;
    }
    if (IsMessageBoxOpen()) {
        // Another box (a notice) is open beside the window: the vehicle
        // stays off the map, and the status bar says why.
        NoteWaitingOffMap(deviceId);
        return false;
    }
    // The question does not wait for its answer: the caller goes on with
    // the vehicle off the map (the row unticked), and the answer places it
    // with the vehicles that asked meanwhile. Alarms, statuses and the
    // re-login go on while the question is open.
    m_placeQuestionOpen = true;
    m_placeWaiting.clear();
    m_placeSelect = select ? deviceId : 0;
    m_placeCentre = {0, false};
    // The pair is shared because the answer may come after this function has returned and its
    // locals are gone. If the box answers in place, first is still false and the answer lands in
    // second, for example 1 for IDOK. If it answers later, first is true and
    // OnPlaceQuestionAnswered takes over. A second of 0 therefore means the question is still
    // open.
    auto state = std::make_shared<std::pair<bool, int>>(false, 0); // (returned, answer given in place)
    UiMessageBoxAsync(this, L(20071), MessageButtons::OkCancel, &m_placeContext, [this, state](int answer) {
        if (state->first)
            OnPlaceQuestionAnswered(answer == IDOK);
        else
            state->second = answer;
    });
    state->first = true;
    if (state->second == 0) {
        // Open: the asking vehicle waits first in line.
        if (deviceId > 0) {
            // While the box was being opened the same vehicle may have asked again and been
            // queued. Erasing it before the insert keeps it in the line once, at the front.
            std::erase(m_placeWaiting, deviceId);
            m_placeWaiting.insert(m_placeWaiting.begin(), deviceId);
        }
        return false;
    }
    // Answered before the box returned (a service that answers in place,
    // turning the event loop meanwhile): the caller places this vehicle.
    m_placeQuestionOpen = false;
    m_placeSelect = 0;
    m_placeCentre = {0, false};
    // The queue is moved out before the answer is looked at, so a refusal empties it too and the
    // next question starts with no leftovers.
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    if (state->second != IDOK)
        return false; // the waiting vehicles stay off the map, as this one
    // Vehicles may have left the map while the question was open.
    TakeOffLongestShown(1);
    if (!waiting.empty()) {
        // After the caller has placed its own vehicle.
        QPointer<QObject> context(&m_placeContext);
        // The zero timer fires from the event loop, after this call has handed its answer back.
        // The QPointer turns null if the context object is gone by then, and the waiting vehicles
        // are dropped.
        QTimer::singleShot(0, this, [this, context, waiting] {
            if (context)
                PlaceWaitingVehicles(waiting);
        });
    }
    return true;
}

// Finishes a question that was answered after CanPlaceMarker had returned. The waiting list, the
// vehicle to select and the one to centre are moved into locals and cleared first, so that even a
// refusal leaves the fields ready for the next question.
void CDlgPaneEvent::OnPlaceQuestionAnswered(bool agreed)
{
    m_placeQuestionOpen = false;
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    const int select = std::exchange(m_placeSelect, 0);
    const auto [centre, centreSelect] = std::exchange(m_placeCentre, {0, false});
    if (!agreed)
        return; // the vehicles stay off the map, their rows unticked
    // Each takes the place of the vehicle shown longest, in the order asked.
    PlaceWaitingVehicles(waiting);
    // Centring was asked for before the marker existed, so it is done now. The operator may have
    // chosen another row while the question was open, and then the map is not moved away from that
    // choice.
    if (const int row = MonitorRowOf(centre);
        centre > 0 && row >= 0 && m_monitor->currentItem() == m_monitor->topLevelItem(row))
        CentreOnRow(row, centreSelect); // still the chosen row
    const int row = MonitorRowOf(select);
    MonitorEntry* entry = Entry(row);
    CVDvsDevice* device = FindById(select);
    if (select > 0 && entry && entry->marker && device && m_map) {
        // The new marker gets its texts and icon state before it is selected, in the same order as
        // in OnRowCheckChanged.
        UpdateRowMarker(row, device, false);
        m_map->SelectVehicleMarker(entry->marker, 0);
    }
}

void CDlgPaneEvent::PlaceWaitingVehicles(const std::vector<int>& deviceIds)
{
    for (int id : deviceIds) {
        const int row = MonitorRowOf(id);
        CVDvsDevice* device = FindById(id);
        // The list may have changed while the vehicle waited: its row or device may be gone, or it
        // may have been ticked in another way. Passing over these here also keeps
        // TakeOffLongestShown from removing a marker for nothing.
        if (row < 0 || !device || IsMonitorRowChecked(row))
            continue;
        TakeOffLongestShown(1);
        m_ownChange = true;
        PlaceMarker(row, device);
        m_ownChange = false;
    }
}

// Takes the longest shown markers off until the limit leaves the wanted room: 1 makes place for
// one more marker, 0 only trims to the present limit. The rows stay in the list, unticked. Returns
// how many markers left.
int CDlgPaneEvent::TakeOffLongestShown(int room)
{
    std::vector<CMapLimit::Shown> shown;
    for (int row = 0; row < GetMonitorRowCount(); ++row)
        if (MonitorEntry* entry = Entry(row); entry && entry->marker)
            shown.push_back({entry->deviceId, entry->shownOrder});
    const std::vector<int> leaving = CMapLimit::TakeOff(std::move(shown), theApp.GetVehiCount(), room);
    // The vehicles are chosen by id first and removed afterwards, with the row looked up anew for
    // each, so the choice does not depend on row positions.
    for (int id : leaving)
        RemoveRowMarker(MonitorRowOf(id));
    return static_cast<int>(leaving.size());
}

// For use when the limit has become smaller than the number of markers shown. The operator is told
// only if vehicles really left the map.
int CDlgPaneEvent::FitMapToLimit()
{
    const int gone = TakeOffLongestShown(0);
    if (gone > 0)
        ShowMapNotice(
            Q(FormatLangText(91101, "The map now shows at most %d vehicles: the %d vehicles shown longest left it.",
                             theApp.GetVehiCount(), gone)));
    return gone;
}

void CDlgPaneEvent::NoteWaitingOffMap(int deviceId)
{
    const int row = MonitorRowOf(deviceId);
    CVDvsDevice* device = FindById(deviceId);
    if (!device || !m_map)
        return;
    const QString text = Q(FormatLangText(91100, "The map is full (%d vehicles): %s waits off the map.",
                                          theApp.GetVehiCount(), device->GetName().c_str()));
    // The reason is also kept as a tooltip on the map cell, since the status bar shows only the
    // newest message. PlaceMarker clears it once the vehicle is handled.
    if (row >= 0)
        m_monitor->topLevelItem(row)->setToolTip(m_monCol.map, text);
    ShowMapNotice(text);
}

void CDlgPaneEvent::ShowMapNotice(const QString& text)
{
    // The text is kept in m_mapNotice even when the window is not a QMainWindow and has no status
    // bar to show it. A message shown without a timeout stays until another one replaces or clears
    // it.
    m_mapNotice = text;
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(text);
}

void CDlgPaneEvent::RemoveRowMarker(int row)
{
    MonitorEntry* entry = Entry(row);
    if (!entry)
        return;
    if (entry->marker && m_map)
        m_map->DeleteVehicleMarker(entry->marker);
    // The pointer is dropped even without a map, so that the entry does not count as shown, and
    // the tick is then cleared to match.
    entry->marker = nullptr;
    SetRowChecked(row, false);
}

void CDlgPaneEvent::PlaceMarker(int row, CVDvsDevice* device)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || !device)
        return;
    if (m_map) {
        // shownOrder is set only when a marker appears where there was none. Refreshing an
        // existing marker keeps its old place in the order, otherwise a vehicle shown for long
        // would pass for a new one when TakeOffLongestShown picks who leaves.
        const bool shown = entry->marker != nullptr;
        entry->marker = m_map->AddVehicleMarker(entry->marker, device, 0);
        if (!shown && entry->marker)
            entry->shownOrder = m_mapLimit.NextOrder();
    }
    entry->item->setToolTip(m_monCol.map, QString());
    // Without a map the tick still says the vehicle is followed on it.
    SetRowChecked(row, m_map ? entry->marker != nullptr : true);
}

// Carries out a change of a row's map tick. Unticking removes the marker at once, while ticking
// must pass the limit check first and may be taken back.
void CDlgPaneEvent::OnRowCheckChanged(int row, bool checked)
{
    MonitorEntry* entry = Entry(row);
    if (!entry)
        return;
    if (!checked) {
        RemoveRowMarker(row);
        return;
    }
    // A question answered in place runs the event loop: the row is looked
    // up again. One answered later ticks the row and selects the marker.
    const int deviceId = entry->deviceId;
    const bool placed = CanPlaceMarker(true, deviceId, true);
    row = MonitorRowOf(deviceId);
    entry = Entry(row);
    m_ownChange = true;
    if (!entry) {
        // The row went while the question was open.
    } else if (!placed) {
        // The tick is already on the row but no marker came with it, so it is withdrawn. If the
        // question is still open and is agreed to later, PlaceWaitingVehicles sets it again.
        SetRowChecked(row, false);
    } else if (CVDvsDevice* device = FindById(deviceId)) {
        if (m_map) {
            const bool shown = entry->marker != nullptr;
            entry->marker = m_map->AddVehicleMarker(entry->marker, device, 0);
            if (!shown && entry->marker)
                entry->shownOrder = m_mapLimit.NextOrder();
            entry->item->setToolTip(m_monCol.map, QString());
            UpdateRowMarker(row, device, false);
            if (entry->marker)
                m_map->SelectVehicleMarker(entry->marker, 0);
        }
    }
    m_ownChange = false;
}

// Lists a vehicle, or puts an already listed one back on the map. Returns 0 only when the running
// model is full, which makes AddDevicesToMonitor stop; a null device or one that is already listed
// gives 1. With ask the operator may be questioned and a new row goes to the top, without it the
// row goes to the end. checkOnly matters only for a vehicle that already has a row.
int CDlgPaneEvent::AddMonitorVehicle(CVDvsDevice* device, bool ask, bool checkOnly)
{
    if (!device || !m_monitor)
        return 1;
    // A question may run the event loop: the device and the rows are
    // looked up again after it.
    const int deviceId = device->GetId();
    int existing = MonitorRowOf(deviceId);
    if (existing >= 0) {
        if (IsMonitorRowChecked(existing))
            return 1;
        const bool placed = CanPlaceMarker(ask, deviceId);
        existing = MonitorRowOf(deviceId);
        device = FindById(deviceId);
        if (!placed && !ask)
            NoteWaitingOffMap(deviceId);
        // The answer may have taken a while: the row can be gone, or a waiting vehicle may have
        // been placed and ticked in the meantime. Only a row that still needs its marker goes on.
        if (!placed || existing < 0 || !device || IsMonitorRowChecked(existing))
            return 1;
        if (checkOnly) {
            SetMonitorRowChecked(existing, true); // the tick handler places the marker
        } else {
            m_ownChange = true;
            PlaceMarker(existing, device);
            m_ownChange = false;
        }
        return 1;
    }
    // Checked before the map limit, so the operator is not asked to give up a marker for a vehicle
    // that cannot be listed anyway.
    if (m_model.running.IsFull()) {
        if (ask)
            ShowLangNotice(20075, this); // never waits: this may run for a pushed alarm
        return 0;
    }
    const bool placed = CanPlaceMarker(ask, deviceId);
    device = FindById(deviceId);
    if (!device)
        return 1;
    existing = MonitorRowOf(deviceId);
    if (existing >= 0) {
        // Listed while the question was open.
        if (placed && !IsMonitorRowChecked(existing)) {
            m_ownChange = true;
            PlaceMarker(existing, device);
            m_ownChange = false;
        }
        return 1;
    }

    QStringList cells;
    // One empty cell per column lets the texts be set by column index. Company and line are
    // optional columns, and a negative index means the list does not have them.
    for (int i = 0; i < m_monitor->GetColumnCount(); ++i)
        cells << QString();
    cells[m_monCol.vehicle] = Q(device->GetName());
    if (m_monCol.company >= 0)
        cells[m_monCol.company] = Q(Company(device));
    if (m_monCol.line >= 0)
        cells[m_monCol.line] = Q(LineText(device));
    cells[m_monCol.data] = QString::number(device->GetId());
    auto* item = new QTreeWidgetItem(cells);
    m_ownChange = true;
    // A tree item has no check box until a check state is set, so even a vehicle that stays off
    // the map needs this line.
    item->setCheckState(m_monCol.map, Qt::Unchecked);
    const int row = ask ? 0 : m_monitor->GetItemCount();
    m_monitor->insertTopLevelItem(row, item);
    auto entry = std::make_unique<MonitorEntry>();
    entry->deviceId = device->GetId();
    entry->item = item;
    entry->created = GetTickCount64();
    // The entry must be in the map before PlaceMarker runs, because PlaceMarker finds it through
    // the row's device id and would otherwise do nothing.
    m_monitorEntries[device->GetId()] = std::move(entry);
    if (placed)
        PlaceMarker(row, device);
    m_ownChange = false;
    if (!placed && !ask)
        NoteWaitingOffMap(deviceId);

    // The model is started with its first vehicle and stopped by StopIfIdle once the last one is
    // gone.
    if (m_model.running.IsEmpty())
        m_model.running.Start();
    m_model.running.AddDevice(device->GetId(), device->GetIdno().c_str());
    // The device may already have a status from before it was listed. It is copied into a pooled
    // record so that the new row does not stay blank until the next one arrives. UpdateMonitorRow
    // takes the record over, so it is not given back here.
    if (device->HasStatusTime()) {
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            device->GetStatus(record);
            UpdateMonitorRow(device, record, MonitorRowOf(device->GetId()));
        }
    }
    return 1;
}

int CDlgPaneEvent::AddMonitorVehicleById(int deviceId)
{
    CVDvsDevice* device = FindById(deviceId);
    if (!device)
        return 0;
    return AddMonitorVehicle(device, true, false);
}

// Adds the devices in the order given. Those the model already has are passed over, so a row the
// operator unticked is not ticked again. Only the first id can be selected, even when it was
// listed before.
void CDlgPaneEvent::AddDevicesToMonitor(const std::vector<int>& ids, bool selectFirst)
{
    bool first = true;
    for (int id : ids) {
        if (!m_model.running.HasDevice(id)) {
            if (CVDvsDevice* device = FindById(id)) {
                // A 0 means the running model is full, so the remaining devices would be turned
                // down as well.
                if (AddMonitorVehicle(device, false, false) == 0)
                    break;
            }
        }
        if (first && selectFirst)
            SelectMonitorVehicle(id, theUIConfig.position_all_vehicle_support == 0);
        first = false;
    }
}

void CDlgPaneEvent::RemoveDevicesFromMonitor(const std::vector<int>& ids, bool uncheckOnly)
{
    for (int id : ids) {
        if (uncheckOnly) {
            const int row = MonitorRowOf(id);
            if (row >= 0 && IsMonitorRowChecked(row))
                SetMonitorRowChecked(row, false);
        } else if (m_model.running.HasDevice(id) || MonitorRowOf(id) >= 0) {
            if (CVDvsDevice* device = FindById(id))
                DropMonitorVehicle(device, false);
        }
    }
}

// Collects the devices of a group and of the groups below it. An unknown group gives an empty
// list.
std::vector<int> CDlgPaneEvent::GroupDevices(int groupId, bool onlineOnly) const
{
    std::vector<int> ids;
    CVMgrDevice* model = &m_model.devices;
    _tagDeviceGroup group{};
    CVMgrDevice::GroupInfoMap descendants;
    if (!model->GetGroupWithChildren(groupId, &group, &descendants))
        return ids;
    // The group itself is put among its descendants, so that devices sitting directly in it are
    // found too.
    descendants[groupId] = group;
    CVMgrDevice::DeviceInfoMap devices;
    if (onlineOnly)
        model->GetOnlineDevicesOfGroups(groupId, descendants, &devices);
    else
        model->GetDevicesOfGroups(groupId, descendants, &devices);
    // The online state is tested again on the records themselves, so that with onlineOnly just the
    // devices whose state is exactly 1 remain.
    for (const auto& [id, info] : devices)
        if (!onlineOnly || rec::Get<int32_t>(&info, rec::kDevOnline) == 1)
            ids.push_back(id);
    return ids;
}

std::vector<int> CDlgPaneEvent::AllDevices(bool onlineOnly, bool onlineNotZero) const
{
    std::vector<int> ids;
    CVMgrDevice::DeviceInfoMap devices;
    m_model.devices.GetAllDevices(&devices);
    for (const auto& [id, info] : devices) {
        const int online = rec::Get<int32_t>(&info, rec::kDevOnline);
        // The two filters differ for states other than 0 and 1: a device with state 2 is left out
        // by onlineOnly but kept by onlineNotZero. With neither flag set the whole fleet is
        // returned.
        if ((onlineOnly && online != 1) || (onlineNotZero && online == 0))
            continue;
        ids.push_back(id);
    }
    return ids;
}

void CDlgPaneEvent::AddGroupToMonitor(int groupId, bool onlineOnly)
{
    AddDevicesToMonitor(GroupDevices(groupId, onlineOnly), true);
}

void CDlgPaneEvent::RemoveGroupFromMonitor(int groupId, bool uncheckOnly)
{
    RemoveDevicesFromMonitor(GroupDevices(groupId, false), uncheckOnly);
}

void CDlgPaneEvent::AddAllToMonitor(bool onlineOnly)
{
    AddDevicesToMonitor(AllDevices(onlineOnly, false), true);
}

void CDlgPaneEvent::RemoveAllFromMonitor(bool uncheckOnly)
{
    RemoveDevicesFromMonitor(AllDevices(false, false), uncheckOnly);
}

void CDlgPaneEvent::AddOnlineToMonitor()
{
    // The devices whose online state is not 0, without selecting the first.
    AddDevicesToMonitor(AllDevices(false, true), false);
}

void CDlgPaneEvent::DropMonitorVehicle(CVDvsDevice* device, bool uncheckOnly)
{
    if (!device)
        return;
    const int row = MonitorRowOf(device->GetId());
    if (uncheckOnly) {
        if (row >= 0 && IsMonitorRowChecked(row))
            SetMonitorRowChecked(row, false);
        return;
    }
    if (row >= 0) {
        m_ownChange = true;
        RemoveMonitorRow(row);
        m_ownChange = false;
    }
}

// Removes a vehicle completely: marker, stored record, running model, entry and row. The row
// number stays valid until DeleteItem, because the earlier steps do not touch the tree.
void CDlgPaneEvent::RemoveMonitorRow(int row)
{
    MonitorEntry* entry = Entry(row);
    if (!entry)
        return;
    // Copied out because the entry is destroyed by the erase below while the id is still needed.
    const int deviceId = entry->deviceId;
    if (entry->marker) {
        if (m_map)
            m_map->DeleteVehicleMarker(entry->marker);
        entry->marker = nullptr;
        if (CVDvsDevice* device = FindById(deviceId))
            DeviceImage(device, nullptr);
    }
    // The entry holds the record on loan from the pool. It must go back before the erase, as the
    // pointer is lost after it.
    if (entry->latest)
        PutVehicleRunningObj(entry->latest);
    entry->latest = nullptr;
    m_model.running.DelDevice(deviceId);
    // The entry goes before its tree row, so code that runs while the row is being deleted finds
    // no entry instead of one whose item is about to vanish.
    m_monitorEntries.erase(deviceId);
    const bool own = m_ownChange;
    m_ownChange = true;
    m_monitor->DeleteItem(row);
    m_ownChange = own;
    StopIfIdle();
}

void CDlgPaneEvent::StopIfIdle()
{
    if (m_model.running.IsEmpty())
        m_model.running.Stop();
}

void CDlgPaneEvent::RefreshMonitorVehicle(CVDvsDevice* device, int alarm)
{
    if (!device)
        return;
    const int row = MonitorRowOf(device->GetId());
    if (row >= 0)
        UpdateRowMarker(row, device, alarm != 0);
}

// Tells whether centring on a vehicle should also select its marker. The setting counts only for
// map kind 1; other kinds, or having no map, give true.
bool CDlgPaneEvent::SelectFlag() const
{
    if (m_map && m_map->GetMapKind() == 1)
        return theUIConfig.select_vehicle_after_devicetree_select != 0;
    return true;
}

void CDlgPaneEvent::SelectMonitorVehicle(int deviceId, bool select)
{
    const int row = MonitorRowOf(deviceId);
    if (row >= 0) {
        // A vehicle that waits for the map's answer is centred once placed.
        const MonitorEntry* entry = Entry(row);
        if (entry && !entry->marker &&
            std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) != m_placeWaiting.end())
            m_placeCentre = {deviceId, select};
        CentreOnRow(row, select);
        // Making the row current also matters for a waiting vehicle: CentreOnRow does nothing
        // without a marker, and OnPlaceQuestionAnswered centres later only if this row is still
        // the current one.
        m_monitor->setCurrentItem(m_monitor->topLevelItem(row));
    } else if (select && m_map) {
        m_map->SelectVehicleMarker(nullptr, 0);
    }
}

void CDlgPaneEvent::SelectMonitorVehicleAt(int deviceId, const _IDNGpsStatus& alarmStatus)
{
    const int row = MonitorRowOf(deviceId);
    MonitorEntry* entry = Entry(row);
    CVDvsDevice* device = FindById(deviceId);
    std::string longitude, latitude;
    // The alarm's position is used only when the row has none of its own that can be shown and the
    // alarm's can be formatted. A position from the vehicle's own records is not overwritten.
    if (entry && device && !HasStoredPosition(*entry) && FormatGpsLngLat(alarmStatus, &longitude, &latitude)) {
        // The alarm's status is the newest the client knows of the vehicle:
        // its row and marker take it as a running record.
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
            // A pooled record may hold old data, so it is cleared first. As at most one byte less
            // than the field is copied, idNo also ends in a zero.
            memset(record, 0, sizeof(*record));
            const std::string_view idNo = device->GetIdnoRaw();
            memcpy(record->idNo, idNo.data(), std::min(idNo.size(), sizeof(record->idNo) - 1));
            record->gps = alarmStatus;
            UpdateMonitorRow(device, record, row);
        }
    }
    SelectMonitorVehicle(deviceId, true);
}

bool CDlgPaneEvent::HasStoredPosition(const MonitorEntry& entry)
{
    // Bit 0 of status1 marks a status with a valid position. With status1 at 5 the latest record
    // is used; with 4 the bit is clear and the last valid status is taken instead. CentreOnRow
    // chooses in the same way, so both speak of the same position.
    const _IDNGpsStatus& status =
        entry.latest && (entry.latest->gps.status1 & 1u) != 0 ? entry.latest->gps : entry.lastValid;
    std::string longitude, latitude;
    return FormatGpsLngLat(status, &longitude, &latitude) != 0;
}

void CDlgPaneEvent::OnMonitorRowClicked(int row)
{
    if (Entry(row) && Entry(row)->marker)
        CentreOnRow(row, SelectFlag());
}

void CDlgPaneEvent::CentreOnRow(int row, bool select)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || !entry->marker || !m_map)
        return;
    const _IDNGpsStatus& status =
        entry->latest && (entry->latest->gps.status1 & 1u) != 0 ? entry->latest->gps : entry->lastValid;
    std::string longitude, latitude;
    // Without a position that can be formatted, the map neither moves nor changes its selection.
    if (FormatGpsLngLat(status, &longitude, &latitude)) {
        m_map->CenterOnGpsPosition(longitude, latitude);
        if (select)
            m_map->SelectVehicleMarker(entry->marker, 0);
    }
}

bool CDlgPaneEvent::UpdateMonitorStatusText(CVDvsDevice* device)
{
    const int row = device ? MonitorRowOf(device->GetId()) : -1;
    if (row < 0)
        return false;
    m_monitor->SetItemText(row, m_monCol.vehicle, Q(device->GetName()));
    return true;
}

void CDlgPaneEvent::UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int /*oldChannelCount*/, CVDvsDevice* device)
{
    if (!block || !device)
        return;
    UpdateMonitorStatusText(device);
    MonitorEntry* entry = Entry(MonitorRowOf(device->GetId()));
    if (!entry || !m_map)
        return;
    // The channel count comes from the device: at most 16 names, all inside
    // the block.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    int32_t count = 0;
    std::memcpy(&count, bytes + 68, 4);
    // A count of -3 becomes 0 and gives no names, and one of 40 is cut to the limit. Names are 32
    // bytes each from offset 364, so index 2 starts at 428. The assert below holds the build to a
    // block large enough for the full number.
    count = std::clamp(count, 0, kMaxInfoChannels);
    static_assert(364 + kMaxInfoChannels * 32 <= sizeof(_IDNAlarmExtInfo));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rec::Text(bytes, 364 + static_cast<size_t>(i) * 32, 32));
    m_map->SetMarkerMenu(entry->marker, device->GetName(), names);
}

void CDlgPaneEvent::DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (m_host)
        m_host->ShowDeviceImage(device, status);
}

// Builds what a marker shows from one status. There are three outcomes: a summary in textA and
// textB, a full HTML tooltip in textA, or only the icon state with a function that builds the
// tooltip when it is wanted.
VehicleMarkerTexts CDlgPaneEvent::MarkerTexts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                                              bool tipOnHover)
{
    VehicleMarkerTexts texts;
    texts.name = device->GetName();
    FormatGpsLngLat(status, &texts.longitude, &texts.latitude);
    texts.speed = FormatGpsSpeed(status);
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    texts.deviceTime = FormatSystemTime(time);
    // The heading sits in status2 from bit 23 upwards: 754974720 is 90 times 8388608, which gives
    // 90.
    texts.heading = static_cast<int>(status.status2 >> 23);
    const int mapKind = m_map ? m_map->GetMapKind() : 0;
    const bool summary = summaryAlways || (mapKind == 1 && theUIConfig.label_client_control != 0);
    if (!summary && tipOnHover && mapKind != 1) {
        // The icon needs only the online state; the HTML tooltip of the
        // row's last valid status is built when shown.
        VehicleTextDevice online;
        online.online = device->GetOnline();
        texts.iconState = GetVehicleIconState(online, status, mapKind);
        const int deviceId = device->GetId();
        // The device id is captured, not the pointer, because the tooltip may be asked for much
        // later. A device that is gone by then is looked up as null, and MonitorMarkerTip returns
        // an empty text.
        texts.buildTip = [this, deviceId] { return MonitorMarkerTip(FindById(deviceId)); };
        return texts;
    }
    const VehicleTextDevice textDevice = TextDevice(device);
    texts.iconState = GetVehicleIconState(textDevice, status, mapKind);
    if (summary) {
        FormatVehicleSummary(texts.longitude, texts.latitude, status, textDevice, &texts.textA, &texts.textB);
    } else {
        // Only the low 14 bits of speedOil are the speed, the higher ones carry other data: 0x4258
        // masked with 0x3FFF is 0x0258, or 600.
        texts.textA =
            FormatVehicleTipHtml(Company(device), LineText(device), texts.deviceTime, texts.longitude, texts.latitude,
                                 theApp.FormatSpeedValue(status.speedOil & 0x3FFF), status, textDevice, mapKind);
    }
    return texts;
}

// Takes over the record: it either becomes the entry's latest one or goes back to the pool, so the
// caller must not use or return it afterwards. With deferCells the row is only marked stale, and a
// later pass writes its cells.
void CDlgPaneEvent::UpdateMonitorRow(CVDvsDevice* device, _IDNVehicleRunning* record, int row, bool deferCells)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || !record) {
        PutVehicleRunningObj(record);
        return;
    }
    UpdateMonitorEntry(device, record, entry);
    if (!deferCells)
        WriteMonitorCells(row, entry);
}

void CDlgPaneEvent::UpdateMonitorEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorEntry* entry)
{
    const _IDNGpsStatus& status = record->gps;
    // Must run before the entry takes in the new status, since the comparison is with what the
    // entry held until now. A vehicle that moved needs its address worked out again.
    if (AddressMoved(*entry, status))
        entry->addressDone = false;
    DeviceImage(device, &status);
    if ((status.status1 & 1u) != 0) {
        entry->lastValid = status;
        // The texts are built once and shared by the marker and the followers, and not at all when
        // nobody would use them.
        if (entry->marker || !m_followers.empty()) {
            const VehicleMarkerTexts texts = MarkerTexts(device, status, false, true);
            if (entry->marker && m_map)
                m_map->UpdateVehicleMarker(entry->marker, texts);
            for (IVehicleFollower* follower : m_followers)
                follower->OnVehicleRunning(device, *record, texts);
        }
    }
    // The former record is returned only now that the new one has been used. The entry holds at
    // most one record, and textsStale notes that the cells no longer match it.
    if (entry->latest)
        PutVehicleRunningObj(entry->latest);
    entry->latest = record;
    entry->textsStale = true;
}

void CDlgPaneEvent::WriteMonitorCells(int row, MonitorEntry* entry)
{
    // Cells are written once per stored record. Calling this again for an unchanged row costs only
    // this test, which lets the passes over the view and over the whole list run freely.
    if (!entry || !entry->textsStale || !entry->latest)
        return;
    entry->textsStale = false;
    MonitorRowCells shown;
    shown.status = m_monCol.status >= 0;
    shown.obd = m_monCol.obd >= 0;
    const MonitorRowTexts texts = MakeMonitorRowTexts(entry->latest->gps, entry->lastValid, shown);
    m_monitor->SetItemText(row, m_monCol.time, Q(texts.time));
    // When the position is to be kept, the longitude, latitude and speed cells go on showing their
    // former values, while time, status and obd are still written.
    if (texts.position != MonitorRowTexts::kPositionKeep) {
        m_monitor->SetItemText(row, m_monCol.longitude, Q(texts.longitude));
        m_monitor->SetItemText(row, m_monCol.latitude, Q(texts.latitude));
        if (texts.writeSpeed)
            m_monitor->SetItemText(row, m_monCol.speed, Q(texts.speed));
    }
    if (m_monCol.status >= 0)
        m_monitor->SetItemText(row, m_monCol.status, Q(texts.status));
    if (m_monCol.obd >= 0)
        m_monitor->SetItemText(row, m_monCol.obd, Q(texts.obd));
}

void CDlgPaneEvent::WriteMonitorCellsInView()
{
    if (!m_monitor || !m_monitor->isVisible() || m_monitor->GetItemCount() == 0)
        return;
    const QRect view = m_monitor->viewport()->rect();
    const QModelIndex first = m_monitor->indexAt(view.topLeft());
    if (!first.isValid())
        return;
    const QModelIndex last = m_monitor->indexAt(QPoint(view.left(), view.bottom()));
    // If the rows end above the bottom of the view, no index is found there and the last row is
    // taken: with 5 rows in a view that has room for 20, end is 4.
    const int end = last.isValid() ? last.row() : m_monitor->GetItemCount() - 1;
    for (int row = first.row(); row <= end; ++row)
        WriteMonitorCells(row, Entry(row));
}

void CDlgPaneEvent::WriteAllMonitorCells()
{
    if (!m_monitor)
        return;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row)
        WriteMonitorCells(row, Entry(row));
}

CXListCtrl* CDlgPaneEvent::MonitorList()
{
    // Rows out of view may still have old texts. Whoever receives the control may read any row, so
    // the pending cells are written before it is handed out.
    WriteAllMonitorCells();
    return m_monitor;
}

// Builds the tooltip at the moment it is shown, from the row's last valid status. It is empty when
// the vehicle is no longer listed or has no position that can be formatted.
std::string CDlgPaneEvent::MonitorMarkerTip(CVDvsDevice* device)
{
    MonitorEntry* entry = device ? Entry(MonitorRowOf(device->GetId())) : nullptr;
    if (!entry || (entry->lastValid.status1 & 1u) == 0)
        return std::string();
    const _IDNGpsStatus& status = entry->lastValid;
    std::string longitude, latitude;
    if (!FormatGpsLngLat(status, &longitude, &latitude))
        return std::string();
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return FormatVehicleTipHtml(Company(device), LineText(device), FormatSystemTime(time), longitude, latitude,
                                theApp.FormatSpeedValue(status.speedOil & 0x3FFF), status, TextDevice(device),
                                m_map ? m_map->GetMapKind() : 0);
}

std::string FormatDeviceTipHtml(CVDvsDevice* device, const std::string& deviceTime, const std::string& longitude,
                                const std::string& latitude, const std::string& speed, const _IDNGpsStatus& status,
                                int mapKind)
{
    return FormatVehicleTipHtml(Company(device), LineText(device), deviceTime, longitude, latitude, speed, status,
                                TextDevice(device), mapKind);
}

bool CDlgPaneEvent::GetMonitorMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts)
{
    MonitorEntry* entry = device ? Entry(MonitorRowOf(device->GetId())) : nullptr;
    if (!entry || !entry->marker || !marker || !texts)
        return false;
    std::string longitude, latitude;
    const _IDNGpsStatus& current = device->GetStatus().gps;
    const _IDNGpsStatus* status = nullptr;
    // The device's current status is preferred, and the row's last valid one steps in when the
    // current one has no usable position. If both fail, the outputs are left untouched.
    if (FormatGpsLngLat(current, &longitude, &latitude))
        status = &current;
    else if (FormatGpsLngLat(entry->lastValid, &longitude, &latitude))
        status = &entry->lastValid;
    if (!status)
        return false;
    *marker = entry->marker;
    *texts = MarkerTexts(device, *status, true);
    return true;
}

void CDlgPaneEvent::UpdateRowMarker(int row, CVDvsDevice* device, bool alarm)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || !device)
        return;
    // A marker is redrawn only from a status with a valid position, and the alarm flash depends on
    // the same test. The device image below is refreshed in either case.
    if (entry->marker && m_map && (entry->lastValid.status1 & 1u) != 0) {
        m_map->UpdateVehicleMarker(entry->marker, MarkerTexts(device, entry->lastValid, false, true));
        if (alarm && theUIConfig.map_flash_interval != 0)
            m_map->SetVehicleAlarm(entry->marker, 1);
    }
    DeviceImage(device, &entry->lastValid);
}

// Takes over the record, which ends up with the entry or back in the pool on whichever path is
// taken. The device and the followers get the status even when the vehicle has no row in the list.
void CDlgPaneEvent::OnVehicleRunning(_IDNVehicleRunning* record)
{
    if (!record)
        return;
    CVDvsDevice* device = FindByIdnoField(record->idNo);
    if (!device) {
        PutVehicleRunningObj(record);
        return;
    }
    device->ApplyStatus(*record, false);
    for (IVehicleFollower* follower : m_followers)
        follower->UpdateStatus(device, *record);
    const auto found = m_monitorEntries.find(device->GetId());
    if (found == m_monitorEntries.end() || !m_monitor || !found->second->item) {
        PutVehicleRunningObj(record);
        return;
    }
    // The stream's records (handed on by DrainRunning) leave the cells of
    // rows out of view for later: the row's place is not needed.
    if (m_draining)
        UpdateMonitorEntry(device, record, found->second.get());
    else
        UpdateMonitorRow(device, record, MonitorRowOf(device->GetId()));
}

void CDlgPaneEvent::DrainRunning()
{
    if (m_draining) {
        // A handler below runs a box's event loop: the outer pass takes
        // the newer records after the ones it holds, keeping their order.
        m_drainAgain = true;
        return;
    }
    m_draining = true;
    do {
        m_drainAgain = false;
        // For example, while A of a batch A and B is handled, a nested call finds C waiting. It
        // only sets m_drainAgain, so B is still handled next and C is taken in the following
        // round.
        for (_IDNVehicleRunning* record : m_runningBatch->Take())
            OnVehicleRunning(record);
    } while (m_drainAgain);
    m_draining = false;
    // Once per frame, the rows in view show their newest records; the
    // others are written when they come into view.
    WriteMonitorCellsInView();
}

void CDlgPaneEvent::SpeedSortTick()
{
    if (!m_monitor)
        return;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row) {
        MonitorEntry* entry = Entry(row);
        if (!entry)
            continue;
        m_monitor->SetItemText(row, m_monCol.speed, Q(MonitorSortSpeedText(entry->lastValid)));
    }
    // Sorting comes after the loop, so it compares fresh speeds throughout. Row numbers taken
    // before this line no longer fit.
    m_monitor->SortByColumn(m_monCol.speed, FALSE);
}

void CDlgPaneEvent::ShowVehicleSummary()
{
    if (!m_map)
        return;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row) {
        MonitorEntry* entry = Entry(row);
        CVDvsDevice* device = entry ? FindById(entry->deviceId) : nullptr;
        if (!device || !entry->marker || (entry->lastValid.status1 & 1u) == 0)
            continue;
        // The summary is forced here whatever the map kind. It lasts until the marker is next
        // updated, as UpdateMonitorEntry and UpdateRowMarker build the texts without forcing it.
        m_map->UpdateVehicleMarker(entry->marker, MarkerTexts(device, entry->lastValid, true));
    }
}
