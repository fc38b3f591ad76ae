#include "base/TickClock.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/events/EventPaneHelpers.h"
#include "client/events/EventRowTexts.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/MainDlgRecords.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include <cstdlib>

using eventpane::Q;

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

// The state texts of the hidden column.
const char* const kStateWarning = "Warning";

} // namespace

// ============================================================================
// Alarm list
// ============================================================================

CXListCtrl* CDlgPaneEvent::AlarmList() const
{
    return m_alarms;
}

int CDlgPaneEvent::AlarmRowOfKey(int key) const
{
    if (key == 0)
        return -1;
    for (int row = 0; row < m_alarms->GetItemCount(); ++row)
        if (m_alarms->GetRowData(row) == key)
            return row;
    return -1;
}

bool CDlgPaneEvent::AddAlarm(_IDNAlarmInfo* record)
{
    if (!record || !m_inited)
        return false;
    if (m_model.alarmShields.IsShielded(record->alarmType))
        return false;
    const AlarmViewKeeper view(this); // restores the view last
    const AlarmSelectionKeeper keeper(this);
    int limit = theUIConfig.alarmlist_show_rowcount_max;
    if (limit > 1000 || limit < 0)
        limit = 200;
    if (limit > 0) {
        while (m_alarms->GetItemCount() >= limit)
            DiscardAlarmRow(m_alarms->GetItemCount() - 1);
    }
    if (GetCurrentPage() != kPageAlarm) {
        if (record->alarmType != kAlarmTypeOnline)
            SetAlarmTabColor(true);
    } else {
        SetAlarmTabColor(false);
    }
    InsertAlarmRow(std::unique_ptr<_IDNAlarmInfo>(record));
    return true;
}

void CDlgPaneEvent::InsertAlarmRow(std::unique_ptr<_IDNAlarmInfo> owned)
{
    _IDNAlarmInfo* record = owned.get();
    ++m_alarmCounter;
    CVDvsDevice* device = FindByIdnoField(record->idNo);
    if (device)
        device->AddAlarm(record);
    const int key = m_nextAlarmKey++;
    if (m_nextAlarmKey <= 0)
        m_nextAlarmKey = 1;
    AlarmEntry entry;
    entry.deviceId = device ? device->GetId() : 0;
    entry.record = std::move(owned);
    m_keyOfRecord[record] = key;
    m_alarmEntries[key] = std::move(entry);

    EventRowDevice rowDevice;
    if (device)
        rowDevice = RowDevice(*device);
    const AlarmRowTexts texts = MakeAlarmRowTexts(*record, device ? &rowDevice : nullptr, ModelFormatLookup());
    QStringList cells;
    for (int i = 0; i < m_alarms->GetColumnCount(); ++i)
        cells << QString();
    auto set = [&](int column, const QString& text) {
        if (column >= 0)
            cells[column] = text;
    };
    set(m_alarmCol.number, QString::number(m_alarmCounter));
    set(m_alarmCol.vehicle, Q(texts.vehicle));
    set(m_alarmCol.company, Q(texts.company));
    set(m_alarmCol.line, Q(texts.line));
    set(m_alarmCol.time, Q(texts.time));
    set(m_alarmCol.type, Q(texts.type));
    set(m_alarmCol.description, Q(texts.description));
    if (texts.hasPosition) {
        set(m_alarmCol.longitude, Q(texts.longitude));
        set(m_alarmCol.latitude, Q(texts.latitude));
    }
    set(m_alarmCol.speed, Q(texts.speed));
    set(m_alarmCol.status, Q(texts.status));
    set(m_alarmCol.obd, Q(texts.obd));
    set(m_alarmCol.data, QString::number(key));
    set(m_alarmCol.state, QLatin1String(kStateWarning));

    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, device ? device->GetId() : 0);
    item->setData(0, kAlarmKeyRole, key);
    m_alarms->insertTopLevelItem(0, item);
    m_alarms->SetRowWarning(0, TRUE);

    if (texts.hasPosition && m_alarmCol.address >= 0)
        RequestAlarmAddress(key, texts.longitude, texts.latitude);
    if (device) {
        NotifyAlarmAddress(device);
        RefreshSelectedMarker(device);
    }
}

void CDlgPaneEvent::RequestAlarmAddress(int key, const std::string& longitude, const std::string& latitude)
{
    // The lookup may take seconds (a web source): the row is shown at once
    // and its address cell filled when the answer comes. One worker asks
    // for the rows, the newest (the top row, in view) first; the address
    // map (source 2) answers through the address manager, which keeps it
    // alive while it answers. The requests waiting are bounded by the rows
    // the list keeps, so a slow or dead source drops the oldest.
    if (!m_alarmAddress.HasLookup()) {
        auto lookup =
            CAddressWorker::LookupOfType(theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(),
                                         [parser = &m_model.addresses](double lng, double lat, std::string* address) {
                                             return parser->LookUpAddressMap(lng, lat, address);
                                         });
        if (!lookup)
            return;
        QPointer<CDlgPaneEvent> self(this);
        m_alarmAddress.SetLookup(std::move(lookup), [self](uint64_t, int key, std::string text) {
            QMetaObject::invokeMethod(
                qApp,
                [self, key, text = std::move(text)] {
                    if (!self)
                        return;
                    const int row = self->AlarmRowOfKey(key);
                    if (row >= 0)
                        self->m_alarms->SetItemText(row, self->m_alarmCol.address, Q(text));
                },
                Qt::QueuedConnection);
        });
        const int limit = theUIConfig.alarmlist_show_rowcount_max;
        m_alarmAddress.SetQueueBound(limit > 0 && limit <= kAlarmAddressQueueBound ? limit : kAlarmAddressQueueBound,
                                     true);
    }
    m_alarmAddress.Ask(1, key, std::atof(longitude.c_str()), std::atof(latitude.c_str()));
}

void CDlgPaneEvent::NotifyAlarmAddress(CVDvsDevice* device)
{
    for (IVehicleFollower* follower : m_followers)
        follower->UpdateAlarmAddress(device);
}

void CDlgPaneEvent::RefreshSelectedMarker(CVDvsDevice* device)
{
    if (!m_map || m_map->GetMapKind() != 1 || theUIConfig.label_client_control == 0 || !device ||
        !device->IsMapSelected())
        return;
    const int row = MonitorRowOf(device->GetId());
    if (row < 0)
        return;
    UpdateMonitorStatusText(device);
    UpdateRowMarker(row, device, !device->IsAlarmListEmpty());
}

void CDlgPaneEvent::DiscardAlarmRow(int row)
{
    const int key = m_alarms->GetRowData(row);
    auto it = m_alarmEntries.find(key);
    if (it != m_alarmEntries.end()) {
        AlarmEntry& entry = it->second;
        if (CVDvsDevice* device = FindById(entry.deviceId))
            device->RemoveAlarm(entry.record.get());
        m_keyOfRecord.erase(entry.record.get());
        // A record whose acknowledgement is on its way stays until its reply,
        // so the reply never finds another record at the same address.
        if (entry.ackInFlight) {
            const void* address = entry.record.get();
            m_ackOrphans[address] = std::move(entry.record);
        }
        m_alarmEntries.erase(it);
    }
    m_alarms->DeleteItem(row);
}

void CDlgPaneEvent::ClearAlarmList()
{
    if (!m_alarms)
        return;
    m_alarmAddress.Cancel();
    const AlarmSelectionKeeper keeper(this);
    for (int row = m_alarms->GetItemCount() - 1; row >= 0; --row)
        DiscardAlarmRow(row);
    m_alarmCounter = 0;
    UpdateAlarmTabColor();
}

bool CDlgPaneEvent::HasPendingAlarms()
{
    if (!m_alarms)
        return false;
    if (theUIConfig.alarmlist_confirm_delete_item != 0)
        return m_alarms->GetItemCount() > 0;
    for (int row = 0; row < m_alarms->GetItemCount(); ++row)
        if (m_alarms->GetRowData(row) != 0)
            return true;
    return false;
}

const void* CDlgPaneEvent::GetFirstAlarm()
{
    if (!m_alarms)
        return nullptr;
    for (int row = 0; row < m_alarms->GetItemCount(); ++row) {
        auto it = m_alarmEntries.find(m_alarms->GetRowData(row));
        if (it != m_alarmEntries.end())
            return it->second.record.get();
    }
    return nullptr;
}

bool CDlgPaneEvent::IsAckInFlight(const void* alarmRecord) const
{
    if (m_ackOrphans.count(alarmRecord))
        return true;
    auto key = m_keyOfRecord.find(alarmRecord);
    if (key == m_keyOfRecord.end())
        return false;
    auto it = m_alarmEntries.find(key->second);
    return it != m_alarmEntries.end() && it->second.ackInFlight;
}

void CDlgPaneEvent::AckSelectedAlarm()
{
    // The alarm the operator chose, never the row that took its place.
    AckAlarmOfKey(m_chosenAlarmKey);
}

void CDlgPaneEvent::AckAlarmOfKey(int key)
{
    auto it = m_alarmEntries.find(key);
    if (it != m_alarmEntries.end())
        SendAlarmAck(it->second.record.get());
}

// The rows the operator reads stay in place while alarms arrive: a list
// scrolled away from the newest rows, or showing the chosen alarm, gets the
// new rows above its view (the scroll bar grows); a list at its top that
// shows no chosen alarm shows each new row at the top.
CDlgPaneEvent::AlarmViewKeeper::AlarmViewKeeper(CDlgPaneEvent* pane) : pane(pane)
{
    CXListCtrl* list = pane->m_alarms;
    // A list at its top without a chosen alarm holds nothing: known without
    // laying out the rows added since the last look (a layout never moves
    // the scroll bar from 0).
    bool hold = list->verticalScrollBar()->value() > 0;
    const int chosen = pane->ChosenAlarmRow();
    if (!hold && chosen < 0)
        return;
    top = list->itemAt(QPoint(0, 0));
    if (!top)
        return;
    if (!hold && chosen >= 0) {
        const QRect rect = list->visualItemRect(list->topLevelItem(chosen));
        hold = rect.isValid() && rect.intersects(list->viewport()->rect());
    }
    if (!hold) {
        top = nullptr;
        return;
    }
    offset = list->visualItemRect(top).top();
}

CDlgPaneEvent::AlarmViewKeeper::~AlarmViewKeeper()
{
    if (!top)
        return;
    CXListCtrl* list = pane->m_alarms;
    if (list->indexOfTopLevelItem(top) >= 0)
        list->scrollToItem(top, QAbstractItemView::PositionAtTop);
    if (list->indexOfTopLevelItem(top) < 0 || list->itemAt(QPoint(0, 0)) != top) {
        // The rows shown reached the end of the list and leave it: the list
        // follows the newest rows again.
        if (list->topLevelItemCount() > 0)
            list->scrollToItem(list->topLevelItem(0), QAbstractItemView::PositionAtTop);
        return;
    }
    if (list->verticalScrollMode() == QAbstractItemView::ScrollPerPixel && offset < 0) {
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->value() - offset);
    }
}

int CDlgPaneEvent::ChosenAlarmRow() const
{
    if (m_chosenAlarmKey == 0)
        return -1;
    for (int row = 0; row < m_alarms->GetItemCount(); ++row)
        if (m_alarms->topLevelItem(row)->data(0, kAlarmKeyRole).toInt() == m_chosenAlarmKey)
            return row;
    return -1;
}

void CDlgPaneEvent::OnAlarmSelectionChanged()
{
    if (m_ownAlarmSelection)
        return;
    const QList<QTreeWidgetItem*> selected = m_alarms->selectedItems();
    m_chosenAlarmKey = selected.isEmpty() ? 0 : selected.front()->data(0, kAlarmKeyRole).toInt();
}

// Rows that arrive, are acknowledged or leave move the rows around: the
// selection goes back to the chosen alarm, or to none once it has left.
void CDlgPaneEvent::KeepChosenAlarm()
{
    const int row = ChosenAlarmRow();
    m_ownAlarmSelection = true;
    if (row < 0) {
        m_chosenAlarmKey = 0;
        if (!m_alarms->selectedItems().isEmpty() || m_alarms->currentItem())
            m_alarms->setCurrentItem(nullptr);
        m_alarms->clearSelection();
    } else {
        QTreeWidgetItem* item = m_alarms->topLevelItem(row);
        if (m_alarms->currentItem() != item || !item->isSelected() || m_alarms->selectedItems().size() != 1)
            m_alarms->setCurrentItem(item);
    }
    m_ownAlarmSelection = false;
}

int CDlgPaneEvent::PendingAlarmKey(const void* alarmRecord) const
{
    auto key = m_keyOfRecord.find(alarmRecord);
    return key == m_keyOfRecord.end() ? 0 : key->second;
}

int CDlgPaneEvent::SendAlarmAck(const _IDNAlarmInfo* record)
{
    auto key = m_keyOfRecord.find(record);
    auto it = key == m_keyOfRecord.end() ? m_alarmEntries.end() : m_alarmEntries.find(key->second);
    if (it == m_alarmEntries.end())
        return -1; // not (or no longer) the pane's
    if (it->second.ackInFlight)
        return 0; // its reply is still due: not sent twice
    const int result = m_ackSender ? m_ackSender(record) : -1;
    if (result == 0)
        it->second.ackInFlight = true;
    return result;
}

void CDlgPaneEvent::RemoveAlarm(const void* alarmRecord)
{
    OnAlarmAckReply(alarmRecord, 0);
}

void CDlgPaneEvent::OnAlarmAckReply(const void* alarmRecord, int errorCode)
{
    if (!m_alarms)
        return;
    // A record whose row left the list: its one reply frees it.
    auto orphan = m_ackOrphans.find(alarmRecord);
    if (orphan != m_ackOrphans.end()) {
        m_ackOrphans.erase(orphan);
        UpdateAlarmTabColor();
        return;
    }
    const AlarmSelectionKeeper keeper(this);
    auto key = m_keyOfRecord.find(alarmRecord);
    const int row = key == m_keyOfRecord.end() ? -1 : AlarmRowOfKey(key->second);
    if (row >= 0) {
        AlarmEntry& entry = m_alarmEntries[key->second];
        entry.ackInFlight = false;
        if (errorCode == 0) {
            ConfirmAlarmRow(row);
        } else if (_tagEventInfo* line = EventInfoPool().GetObj()) {
            // The alarm stays "Warning" and may be acknowledged again.
            GetLocalTime(&line->time);
            line->kind = 104;
            line->text = GetLangText(35060) + GetErrorCodeText(errorCode);
            line->warning = 1;
            AddSystemEvent(line);
        }
    }
    UpdateAlarmTabColor();
}

void CDlgPaneEvent::ConfirmAlarmRow(int row)
{
    const int key = m_alarms->GetRowData(row);
    auto it = m_alarmEntries.find(key);
    if (it == m_alarmEntries.end())
        return;
    const int deviceId = it->second.deviceId;
    CVDvsDevice* device = FindById(deviceId);
    if (device) {
        device->RemoveAlarm(it->second.record.get());
        const int monitorRow = MonitorRowOf(deviceId);
        MonitorEntry* monitor = Entry(monitorRow);
        if (monitor && monitor->marker && m_map && device->IsAlarmListEmpty() && theUIConfig.map_flash_interval != 0)
            m_map->SetVehicleAlarm(monitor->marker, 0);
    }
    m_keyOfRecord.erase(it->second.record.get());
    m_alarmEntries.erase(it);
    m_alarms->SetRowConfirmed(row);
    m_alarms->SetRowData(row, 0);
    if (theUIConfig.alarmlist_confirm_delete_item != 0)
        m_alarms->DeleteItem(row);
    if (device) {
        NotifyAlarmAddress(device);
        RefreshSelectedMarker(device);
    }
}

void CDlgPaneEvent::UpdateAlarmTabColor()
{
    if (!HasPendingAlarms())
        SetAlarmTabColor(false);
}

void CDlgPaneEvent::SetAlarmTabColor(bool alarm)
{
    m_alarmTabRed = alarm;
    if (!m_tabs)
        return;
    m_tabs->tabBar()->setTabTextColor(kPageAlarm, alarm ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
}

uint32_t CDlgPaneEvent::AlarmTabColor() const
{
    if (!m_alarmTabRed)
        return 0;
    return kAlarmTabColor;
}

void CDlgPaneEvent::OnAlarmRowDoubleClicked(int row)
{
    if (row < 0 || row >= m_alarms->GetItemCount())
        return;
    // The row keeps its device's id; the device may have gone since.
    CVDvsDevice* device = FindById(m_alarms->topLevelItem(row)->data(0, Qt::UserRole).toInt());
    if (!device)
        return;
    int select = 1;
    if (m_map && m_map->GetMapKind() == 1)
        select = theUIConfig.select_vehicle_after_devicetree_select;
    SelectMonitorVehicle(device->GetId(), select != 0);
    std::string longitude, latitude;
    if (m_map && FormatGpsLngLat(device->GetStatus().gps, &longitude, &latitude))
        m_map->CenterOnGpsPosition(longitude, latitude);
}
