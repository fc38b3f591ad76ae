#include "client/events/CDlgPaneEvent.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/records/DeviceRecords.h"
#include "client/events/EventPaneHelpers.h"
#include "client/events/EventRowTexts.h"
#include "client/export/CExportData.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/MainDlgRecords.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

using eventpane::L;
using eventpane::Q;

namespace {

QString SpeedTitle()
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s(%s)", GetLangText(20007).c_str(), theApp.GetSpeedUnitText().c_str());
    return Q(buffer);
}

// The drag formats of the device tree.
const char* const kDragChannel = "V_DEV_CHN_DRAG";
const char* const kDragNode = "V_DEV_NODE_DRAG";

int ReadInt(const QByteArray& data, int offset)
{
    int32_t value = 0;
    if (offset + 4 <= data.size())
        std::memcpy(&value, data.constData() + offset, 4);
    return value;
}

} // namespace

// ============================================================================
// Creation, layout, messages
// ============================================================================

CDlgPaneEvent::CDlgPaneEvent(const CClientModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_runningBatch(std::make_shared<CVehicleRunning::RunningBatch>(
                                           this, WM_VEHICLE_RUNNING_BATCH, &PutVehicleRunningObj)),
      m_timers([this](UINT id) { OnTimer(id); })
{
    setObjectName(QStringLiteral("CDlgPaneEvent"));
    setAcceptDrops(true);
    m_ackSender = [](const _IDNAlarmInfo* record) {
        return VADERID_MCAckAlarmInfo(nullptr, 0, record, nullptr, nullptr, nullptr);
    };
}

CVDvsDevice* CDlgPaneEvent::FindById(int id) const
{
    return id > 0 ? m_model.devices.FindDevice(id) : nullptr;
}

CVDvsDevice* CDlgPaneEvent::FindByIdnoField(const char* field) const
{
    return m_model.devices.FindDeviceByIdnoField(field, 32);
}

CDlgPaneEvent::~CDlgPaneEvent()
{
    m_alarmAddress.Stop();
    // Nothing is posted to the pane from here on; records still queued go
    // back to their pool with the batch.
    m_runningBatch->Detach();
    if (m_inited) {
        m_model.running.SetRunningNotify(nullptr, 0);
        m_model.running.SetRunningBatch(nullptr);
        if (theUIConfig.UI_ParseAddress_VEHIListOpen != 0)
            m_model.addresses.SetNotify(nullptr, 0);
    }
    ClearSystemEvents();
    ClearAlarmList();
    while (m_monitor && m_monitor->GetItemCount() > 0)
        RemoveMonitorRow(0);
    // Records whose reply never came are the pane's to free.
    m_ackOrphans.clear();
}

void CDlgPaneEvent::Init()
{
    if (m_inited)
        return;
    m_inited = true;
    SetUpLists();

    m_model.running.SetRunningNotify(this, WM_VEHICLE_RUNNING);
    m_model.running.SetRunningBatch(m_runningBatch);
    if (theUIConfig.UI_ParseAddress_VEHIListOpen != 0) {
        m_model.addresses.SetNotify(this, WM_ADDRESS_PARSED);
        m_model.addresses.StartWorker();
        m_timers.SetTimer(kTimerAddress, static_cast<DWORD>(std::max(1, theUIConfig.UI_ParseAddress_VEHIListTimer)));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 2);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("EventTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->addTab(m_monitor, L(20041));
    m_tabs->addTab(m_alarms, L(20042));
    m_tabs->addTab(m_events, L(20043));
    m_messagePage = theUIConfig.UI_JiaXiao_Open != 0;
    if (m_messagePage)
        m_tabs->addTab(m_messages, L(80248));
    else
        m_messages->hide();
    layout->addWidget(m_tabs);
    m_tabs->setCurrentIndex(kPageMonitor);
    m_tabs->setCurrentIndex(kPageEvents);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == kPageAlarm)
            SetAlarmTabColor(false);
    });

    m_timers.SetTimer(kTimerMapStart, 500);
    if (theUIConfig.UI_VehiRealListSortBySpeed > 0)
        m_timers.SetTimer(kTimerSpeedSort, static_cast<DWORD>(theUIConfig.UI_VehiRealListSortBySpeed));
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // One frame: the records of the last 100 ms, then the timers.
        DrainRunning();
        m_timers.Poll();
    });
    m_poll->start(100);
}

void CDlgPaneEvent::SetUpLists()
{
    auto hidden = [](CXListCtrl* list) {
        const int data = list->InsertColumn(list->GetColumnCount(), QStringLiteral("Relation"), 0, 0);
        const int state = list->InsertColumn(list->GetColumnCount(), QStringLiteral("Status"), 0, 0);
        list->SetHiddenColumns(data, state);
        list->setColumnHidden(data, true);
        list->setColumnHidden(state, true);
        return std::make_pair(data, state);
    };
    auto add = [](CXListCtrl* list, int* index, int width, const QString& title) {
        *index = list->InsertColumn(list->GetColumnCount(), title, 0, width);
    };
    const CUIConfig& ui = theUIConfig;

    // Monitoring list.
    m_monitor = new CXListCtrl(this);
    m_monitor->setObjectName(QStringLiteral("MonitorList"));
    m_monCol = MonitorColumns();
    if (ui.map_hide_all != 0)
        add(m_monitor, &m_monCol.map, 0, QString());
    else
        add(m_monitor, &m_monCol.map, 40, L(20018));
    add(m_monitor, &m_monCol.vehicle, 80, L(20006));
    if (ui.show_company != 0)
        add(m_monitor, &m_monCol.company, 140, L(39789));
    if (ui.show_line != 0)
        add(m_monitor, &m_monCol.line, 100, L(80161));
    add(m_monitor, &m_monCol.time, 130, L(20010));
    add(m_monitor, &m_monCol.longitude, 80, L(20008));
    add(m_monitor, &m_monCol.latitude, 80, L(20009));
    add(m_monitor, &m_monCol.speed, 100, SpeedTitle());
    if (ui.UI_ParseAddress_VEHIListOpen != 0)
        add(m_monitor, &m_monCol.address, 300, L(80071));
    if (ui.reallist_show_status != 0)
        add(m_monitor, &m_monCol.status, 1000, L(20013));
    if (ui.reallist_show_obd != 0)
        add(m_monitor, &m_monCol.obd, 1000, L(84505));
    std::tie(m_monCol.data, m_monCol.state) = hidden(m_monitor);
    m_monitor->beforeSort = [this] { WriteAllMonitorCells(); };
    connect(m_monitor, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != m_monCol.map || m_ownChange)
            return;
        const int row = m_monitor->indexOfTopLevelItem(item);
        if (row >= 0)
            OnRowCheckChanged(row, item->checkState(m_monCol.map) == Qt::Checked);
    });
    connect(m_monitor, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column != m_monCol.map)
            OnMonitorRowClicked(m_monitor->indexOfTopLevelItem(item));
    });

    // Alarm list.
    m_alarms = new CXListCtrlEx(this);
    m_alarms->setObjectName(QStringLiteral("AlarmList"));
    m_alarmCol = AlarmColumns();
    add(m_alarms, &m_alarmCol.number, 80, L(39649));
    add(m_alarms, &m_alarmCol.vehicle, 80, L(20006));
    if (ui.show_company != 0)
        add(m_alarms, &m_alarmCol.company, 140, L(39789));
    if (ui.show_line != 0)
        add(m_alarms, &m_alarmCol.line, 100, L(80161));
    add(m_alarms, &m_alarmCol.time, 130, L(20001));
    add(m_alarms, &m_alarmCol.type, 160, L(20002));
    add(m_alarms, &m_alarmCol.description, 200, L(20004));
    add(m_alarms, &m_alarmCol.longitude, 76, L(20008));
    add(m_alarms, &m_alarmCol.latitude, 70, L(20009));
    if (ui.alarmlist_show_speed != 0)
        add(m_alarms, &m_alarmCol.speed, 100, SpeedTitle());
    if (ui.UI_ParseAddress_RealAlarmListOpen != 0)
        add(m_alarms, &m_alarmCol.address, 300, L(80071));
    if (ui.alarmlist_show_status != 0)
        add(m_alarms, &m_alarmCol.status, 1000, L(20013));
    if (ui.alarmlist_show_obd != 0)
        add(m_alarms, &m_alarmCol.obd, 1000, L(84505));
    std::tie(m_alarmCol.data, m_alarmCol.state) = hidden(m_alarms);
    m_alarms->SetRowColors(static_cast<COLORREF>(ui.alarmlist_alarm_text_color),
                           static_cast<COLORREF>(ui.alarmlist_alarm_text_color),
                           static_cast<COLORREF>(ui.alarmlist_confirm_text_color));
    connect(m_alarms, &QTreeWidget::itemSelectionChanged, this, [this] { OnAlarmSelectionChanged(); });
    connect(m_alarms, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnAlarmRowDoubleClicked(m_alarms->indexOfTopLevelItem(item)); });

    // System events.
    m_events = new CXListCtrl(this);
    m_events->setObjectName(QStringLiteral("EventList"));
    m_events->InsertColumn(0, L(20015), 0, 120);
    m_events->InsertColumn(1, L(20017), 0, 120);
    hidden(m_events);

    // Messages.
    m_messages = new CXListCtrl(this);
    m_messages->setObjectName(QStringLiteral("MessageList"));
    const int titles[] = {20006, 20015, 80240, 80241, 80242, 80243, 80244, 80252};
    for (int i = 0; i < 8; ++i)
        m_messages->InsertColumn(i, L(titles[i]), 0, i == 1 ? 130 : 120);
    hidden(m_messages);

    for (CXListCtrl* list :
         {static_cast<CXListCtrl*>(m_monitor), static_cast<CXListCtrl*>(m_alarms), m_events, m_messages}) {
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setRootIsDecorated(false);
        list->setContextMenuPolicy(Qt::DefaultContextMenu);
        list->viewport()->installEventFilter(this);
    }
    FitTimeColumns();
}

bool CDlgPaneEvent::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event))
        return OnWindowMessage(message);
    return QWidget::event(event);
}

bool CDlgPaneEvent::OnWindowMessage(CWindowMessageEvent* message)
{
    switch (message->Message()) {
    case WM_EVENT_LINE:
        if (message->WParam()) {
            message->Detach();
            AddSystemEvent(reinterpret_cast<_tagEventInfo*>(message->WParam()));
        }
        return true;
    case WM_VEHICLE_RUNNING:
        if (message->WParam()) {
            message->Detach();
            OnVehicleRunning(reinterpret_cast<_IDNVehicleRunning*>(message->WParam()));
        }
        return true;
    case WM_VEHICLE_RUNNING_BATCH:
        // A burst began: the pane's next frame takes it, so a steady stream
        // of records costs a few wakes a second. Without frames, at once.
        if (!m_poll || !m_poll->isActive())
            DrainRunning();
        return true;
    case WM_ADDRESS_PARSED:
        // The posted event frees the block after the handler.
        if (message->WParam())
            OnAddressParsed(*reinterpret_cast<const _tagParsedAddress*>(message->WParam()));
        return true;
    case WM_SHOW_VEHICLE_SUMMARY:
        ShowVehicleSummary();
        return true;
    case WM_MAP_REGION_VEHICLES:
        // The vehicle search window takes them; without one they go.
        if (m_host)
            m_host->AddRegionVehicle(static_cast<int>(static_cast<intptr_t>(message->WParam())),
                                     static_cast<int>(message->LParam()));
        return true;
    default:
        return true;
    }
}

// A date-time column is at least as wide as a date-time and its title in
// the font the list shows (the theme may set a larger one than the widths
// were made for); a shown position column as wide as a longitude.
void CDlgPaneEvent::FitTimeColumns()
{
    auto fit = [](CXListCtrl* list, int column, const QString& sample = QStringLiteral("0000-00-00 00:00:00"),
                  bool shownOnly = false) {
        if (!list || column < 0 || column >= list->GetColumnCount())
            return;
        if (shownOnly && list->columnWidth(column) == 0)
            return;
        const QFontMetrics metrics(list->font());
        const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 12;
        const int text = metrics.horizontalAdvance(sample) + margin;
        const int title = list->header()->sectionSizeHint(column);
        const int wanted = std::max(text, title);
        if (list->columnWidth(column) < wanted)
            list->setColumnWidth(column, wanted);
    };
    fit(m_monitor, m_monCol.time);
    fit(m_alarms, m_alarmCol.time);
    fit(m_events, 0);
    fit(m_messages, 1);
    const QString position = QStringLiteral("-000.000000");
    for (const int column : {m_monCol.longitude, m_monCol.latitude})
        fit(m_monitor, column, position, true);
    for (const int column : {m_alarmCol.longitude, m_alarmCol.latitude})
        fit(m_alarms, column, position, true);
}

void CDlgPaneEvent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitTimeColumns();
    auto fill = [this](CXListCtrl* list, int column) {
        if (!list || column < 0 || column >= list->GetColumnCount())
            return;
        int sum = 0;
        for (int i = 0; i < column; ++i)
            sum += list->isColumnHidden(i) ? 0 : list->columnWidth(i);
        const int rest = width() - sum - 10;
        if (list->columnWidth(column) < rest)
            list->setColumnWidth(column, rest);
    };
    if (theUIConfig.reallist_show_status != 0)
        fill(m_monitor, m_monCol.status);
    fill(m_events, 1);
    fill(m_messages, 7);
}

void CDlgPaneEvent::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(127, 157, 185));
    painter.drawRect(0, 0, width() - 1, height() - 2);
}

bool CDlgPaneEvent::eventFilter(QObject* watched, QEvent* event)
{
    // Rows scrolled, sorted or moved into view show their newest records
    // in the picture about to be painted.
    if (event->type() == QEvent::Paint && m_monitor && watched == m_monitor->viewport())
        WriteMonitorCellsInView();
    if (event->type() == QEvent::ContextMenu) {
        for (int page = kPageMonitor; page <= kPageMessages; ++page) {
            CXListCtrl* list = page == kPageMonitor  ? m_monitor
                               : page == kPageAlarm  ? static_cast<CXListCtrl*>(m_alarms)
                               : page == kPageEvents ? m_events
                                                     : m_messages;
            if (list && watched == list->viewport()) {
                ShowMenu(page, static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<std::pair<int, QString>> CDlgPaneEvent::MenuItems(int page)
{
    std::vector<std::pair<int, QString>> items;
    switch (page) {
    case kPageMonitor: {
        const int row = m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
        if (row >= 0 && Entry(row)) {
            if (Entry(row)->marker) {
                items.push_back({kCmdCentre, L(20023)});
                items.push_back({kCmdStopTrack, L(20022)});
            } else {
                items.push_back({kCmdTrack, L(20021)});
            }
            items.push_back({kCmdStopMonitor, L(20019)});
        }
        if (m_monitor->GetItemCount() > 0) {
            items.push_back({kCmdClearMonitor, L(20020)});
            items.push_back({kCmdExport, L(35025)});
        }
        break;
    }
    case kPageAlarm:
        if (m_alarms->GetItemCount() > 0) {
            if (theUIConfig.UI_StatisticControl_AckAlarm != 0 && ChosenAlarmRow() >= 0) {
                items.push_back({kCmdAckAlarm, L(80407)});
                items.push_back({0, QString()});
            }
            items.push_back({kCmdClearAlarms, L(20029)});
            items.push_back({kCmdExport, L(35026)});
        }
        break;
    case kPageEvents:
        if (m_events->GetItemCount() > 0)
            items.push_back({kCmdClearEvents, L(20005)});
        break;
    case kPageMessages:
        if (m_messages->GetItemCount() > 0)
            items.push_back({kCmdClearMessages, L(20005)});
        break;
    default:
        break;
    }
    return items;
}

void CDlgPaneEvent::ShowMenu(int page, const QPoint& at)
{
    auto items = MenuItems(page);
    if (items.empty())
        return;
    // The menu acts on the alarm chosen when it opened, whatever the rows
    // arriving while it is open do to the selection.
    m_menuAlarmKey = page == kPageAlarm ? m_chosenAlarmKey : 0;
    QMenu menu(this);
    for (const auto& [command, text] : items) {
        if (command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(text);
        action->setData(command);
    }
    QAction* chosen = menu.exec(at);
    if (!chosen)
        return;
    if (chosen->data().toInt() == kCmdAckAlarm)
        AckAlarmOfKey(m_menuAlarmKey);
    else
        OnCommand(chosen->data().toInt());
}

void CDlgPaneEvent::OnCommand(int command)
{
    switch (command) {
    case kCmdAckAlarm:
        AckSelectedAlarm();
        break;
    case kCmdClearAlarms:
    case kCmdClearAlarms2:
        ClearAlarmList();
        break;
    case kCmdUserLog:
        if (m_host)
            m_host->ShowUserLog();
        break;
    case kCmdMapAlarmOff:
        if (m_map)
            m_map->ClearAlarmMarking();
        break;
    case kCmdExport: {
        const int page = GetCurrentPage();
        CExportData exporter;
        if (page == kPageAlarm)
            exporter.Export(m_alarms->model(), L(20042), this);
        else if (page == kPageMonitor)
            exporter.Export(MonitorList()->model(), L(20041), this);
        break;
    }
    case kCmdTrack: {
        const int row = m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
        MonitorEntry* entry = Entry(row);
        if (!entry || entry->marker)
            break;
        // The question runs the event loop: the row is looked up again.
        const int deviceId = entry->deviceId;
        if (CanPlaceMarker(true, deviceId)) {
            const int now = MonitorRowOf(deviceId);
            if (now >= 0 && !Entry(now)->marker) {
                m_ownChange = true;
                PlaceMarker(now, FindById(deviceId));
                m_ownChange = false;
            }
        }
        break;
    }
    case kCmdStopTrack: {
        const int row = m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
        if (Entry(row))
            RemoveRowMarker(row);
        break;
    }
    case kCmdCentre: {
        const int row = m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
        if (Entry(row) && Entry(row)->marker)
            CentreOnRow(row, SelectFlag());
        break;
    }
    case kCmdStopMonitor: {
        const int row = m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
        if (Entry(row))
            RemoveMonitorRow(row);
        break;
    }
    case kCmdClearMonitor:
        for (int n = m_monitor->GetItemCount(); n > 0; --n)
            RemoveMonitorRow(0);
        StopIfIdle();
        break;
    case kCmdClearEvents:
        ClearSystemEvents();
        break;
    case kCmdClearMessages:
        m_messages->DeleteAllItems();
        break;
    default:
        break;
    }
}

void CDlgPaneEvent::SetCurrentPage(int page)
{
    if (m_tabs && page >= 0 && page < m_tabs->count())
        m_tabs->setCurrentIndex(page);
}

int CDlgPaneEvent::GetCurrentPage() const
{
    return m_tabs ? m_tabs->currentIndex() : -1;
}

void CDlgPaneEvent::OnTimer(UINT id)
{
    switch (id) {
    case kTimerMapStart: {
        if (m_map && !m_map->IsMapReady())
            return;
        m_timers.KillTimer(kTimerMapStart);
        if (theApp.GetDevOnlineAddGps() == 0)
            return;
        CVMgrDevice::DeviceInfoMap online;
        m_model.devices.GetVideoDevicesUpTo(&online, static_cast<size_t>(std::max(0, theApp.GetVehiCount())));
        std::vector<int> ids;
        for (const auto& entry : online)
            ids.push_back(entry.first);
        AddDevicesToMonitor(ids, true);
        break;
    }
    case kTimerAddress:
        AddressTick();
        break;
    case kTimerSpeedSort:
        SpeedSortTick();
        break;
    default:
        break;
    }
}

// ---- Drag and drop ----------------------------------------------------------------

void CDlgPaneEvent::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(kDragChannel) || data->hasFormat(kDragNode)) {
        SetCurrentPage(kPageMonitor);
        event->acceptProposedAction();
    }
}

void CDlgPaneEvent::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(kDragChannel) || data->hasFormat(kDragNode)) {
        SetCurrentPage(kPageMonitor);
        event->acceptProposedAction();
    }
}

void CDlgPaneEvent::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    bool accepted = false;
    for (const char* format : {kDragChannel, kDragNode})
        if (data->hasFormat(format))
            accepted = DropData(format, data->data(format));
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool CDlgPaneEvent::DropData(const QString& format, const QByteArray& data)
{
    if (GetCurrentPage() != kPageMonitor)
        return false;
    if (format == QLatin1String(kDragChannel)) {
        if (data.size() < 4)
            return false;
        AddMonitorVehicleById(ReadInt(data, 0));
        return true;
    }
    if (format == QLatin1String(kDragNode)) {
        // {int kind; int id}: 1 all devices, 2 a group, 3 a device.
        if (data.size() < 8)
            return false;
        const int kind = ReadInt(data, 0), id = ReadInt(data, 4);
        if (kind == 1)
            AddAllToMonitor(false);
        else if (kind == 2)
            AddGroupToMonitor(id, false);
        else if (kind == 3)
            AddMonitorVehicleById(id);
        else
            return false;
        return true;
    }
    return false;
}

// ============================================================================
// System events and messages
// ============================================================================

void CDlgPaneEvent::AddSystemEvent(_tagEventInfo* line)
{
    if (!line)
        return;
    if (!m_events) {
        EventInfoPool().PutObj(line);
        return;
    }
    if (m_events->GetItemCount() >= kMaxEventLines)
        ClearSystemEvents();
    // The row keeps its line's place in the pane's table of lines.
    QStringList cells{Q(EventLineTimeText(*line)), Q(line->text), QString(), QString()};
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(line)));
    m_events->insertTopLevelItem(0, item);
    m_events->SetRowData(0, 1);
    if (line->warning != 0)
        m_events->SetRowWarning(0, TRUE);
}

void CDlgPaneEvent::ClearSystemEvents()
{
    if (!m_events)
        return;
    for (int row = 0; row < m_events->GetItemCount(); ++row) {
        QTreeWidgetItem* item = m_events->topLevelItem(row);
        auto* line = reinterpret_cast<_tagEventInfo*>(item->data(0, Qt::UserRole).value<quintptr>());
        EventInfoPool().PutObj(line);
    }
    m_events->DeleteAllItems();
}

void CDlgPaneEvent::AddMessageRow(const _IDNAlarmInfo* record)
{
    if (!record || record->alarmType != kAlarmTypeMessage || !m_messages)
        return;
    CVDvsDevice* device = FindByIdnoField(record->idNo);
    if (!device)
        return;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(record) + rec::kAlarmGps;
    constexpr size_t kBlock = sizeof(_IDNAlarmInfo) - rec::kAlarmGps;
    static_assert(kBlock == 204);
    auto intAt = [record](size_t offset) { return rec::Get<int32_t>(record, offset); };
    if (record->subValue != 1) {
        device->SetLastMessageBlock(block, kBlock);
        return;
    }
    const std::vector<uint8_t>& stored = device->GetLastMessageBlock();
    if (stored.size() == kBlock) {
        // Offsets in the stored block are the record's less the identity number.
        const size_t base = rec::kAlarmGps;
        uint16_t sub = 0;
        int32_t p1 = 0, p2 = 0;
        std::memcpy(&sub, stored.data() + (138 - base), 2);
        std::memcpy(&p1, stored.data() + (140 - base), 4);
        std::memcpy(&p2, stored.data() + (144 - base), 4);
        if (sub == 1 && p1 == intAt(140) && p2 == intAt(144))
            return; // a repeat
    }
    device->SetLastMessageBlock(block, kBlock);
    int limit = theUIConfig.UI_JiaXiao_BListInfoCount;
    if (limit > 0 && m_messages->GetItemCount() >= limit) {
        while (m_messages->GetItemCount() > limit / 2)
            m_messages->DeleteItem(m_messages->GetItemCount() - 1);
    }
    const MessageRowTexts texts = MakeMessageRowTexts(*record, device->GetName());
    QStringList cells;
    for (const std::string& text : texts.cells)
        cells << Q(text);
    cells << QString() << QString();
    m_messages->insertTopLevelItem(0, new QTreeWidgetItem(cells));
}
