#include "client/events/CDlgPaneEvent.h"

#include "base/TickClock.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/export/CExportData.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/MainDlgRecords.h"
#include "client/session/EventRowTexts.h"
#include "platform/ui/CBeatTimer.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QString L(int id)
{
    return Q(GetLangText(id));
}

QString SpeedTitle()
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s(%s)", GetLangText(20007).c_str(), theApp.GetSpeedUnitText().c_str());
    return Q(buffer);
}

// The state texts of the hidden column.
const char* const kStateWarning = "Warning";

} // namespace

// ---- Creation, layout, messages ------------------------------------------------------

CDlgPaneEvent::CDlgPaneEvent(const CClientModel& model, CEventModels& models, QWidget* parent)
    : QWidget(parent), m_model(model), m_timers([this](UINT id) { OnTimer(id); }), m_models(models),
      m_monitors(models.Monitors()), m_addresses(models.Addresses()), m_alarmList(models.Alarms())
{
    setObjectName(QStringLiteral("CDlgPaneEvent"));
    setAcceptDrops(true);
}

CVDvsDevice* CDlgPaneEvent::FindByIdnoField(const char* field) const
{
    return m_model.devices.FindDeviceByIdnoField(field, 32);
}

CDlgPaneEvent::~CDlgPaneEvent()
{
    if (m_inited && theUIConfig.UI_ParseAddress_VEHIListOpen != 0)
        m_model.addresses.SetNotify(nullptr, 0);
    ClearSystemEvents();
    // The models tell the pane nothing more; their rows stay the login's.
    if (m_inited) {
        m_models.SetMonitorView(nullptr);
        m_models.SetAlarmView(nullptr);
    }
}

void CDlgPaneEvent::Init()
{
    if (m_inited)
        return;
    m_inited = true;
    SetUpLists();
    m_monitors.SetShownCells({m_monCol.status >= 0, m_monCol.obd >= 0});
    m_alarmList.SetAddressesShown(m_alarmCol.address >= 0);
    // The pane shows the models from here on (its lists exist).
    m_models.SetMonitorView(this);
    m_models.SetAlarmView(this);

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
    m_poll = new CBeatTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // One frame: the records of the last 100 ms, then the timers.
        DrainRunning();
        m_timers.Poll();
    });
    m_poll->StartOnBeat(100);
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
    auto add = [](CXListCtrl* list, int* index, int width, const QString& title, bool shown = true) {
        if (shown)
            *index = list->InsertColumn(list->GetColumnCount(), title, 0, width);
    };
    const CUIConfig& ui = theUIConfig;

    // Monitoring list.
    m_monitor = new CXListCtrl(this);
    m_monitor->setObjectName(QStringLiteral("MonitorList"));
    m_monCol = MonitorColumns();
    const bool mapHidden = ui.map_hide_all != 0;
    add(m_monitor, &m_monCol.map, mapHidden ? 0 : 40, mapHidden ? QString() : L(20018));
    add(m_monitor, &m_monCol.vehicle, 80, L(20006));
    add(m_monitor, &m_monCol.company, 140, L(39789), ui.show_company != 0);
    add(m_monitor, &m_monCol.line, 100, L(80161), ui.show_line != 0);
    add(m_monitor, &m_monCol.time, 130, L(20010));
    add(m_monitor, &m_monCol.longitude, 80, L(20008));
    add(m_monitor, &m_monCol.latitude, 80, L(20009));
    add(m_monitor, &m_monCol.speed, 100, SpeedTitle());
    add(m_monitor, &m_monCol.address, 300, L(80071), ui.UI_ParseAddress_VEHIListOpen != 0);
    add(m_monitor, &m_monCol.status, 1000, L(20013), ui.reallist_show_status != 0);
    add(m_monitor, &m_monCol.obd, 1000, L(84505), ui.reallist_show_obd != 0);
    std::tie(m_monCol.data, m_monCol.state) = hidden(m_monitor);
    // A click on a title sorts the rows (the tick boxes' column excepted)
    // and the list keeps that order as vehicles join and their figures
    // change; the model's order follows each sort, so the rows it updates
    // by their places stay its own.
    m_monitor->SetSortable(true);
    m_monitor->SetColumnSortable(m_monCol.map, false);
    m_monitor->beforeSort = [this] { m_monitors.WriteAllCells(); };
    m_monitor->afterSort = [this] { MonitorSorted(); };
    connect(m_monitor, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != m_monCol.map || m_ownChange)
            return;
        const int row = m_monitor->indexOfTopLevelItem(item);
        if (row >= 0)
            m_monitors.OnOperatorTicked(row, item->checkState(m_monCol.map) == Qt::Checked);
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
    add(m_alarms, &m_alarmCol.company, 140, L(39789), ui.show_company != 0);
    add(m_alarms, &m_alarmCol.line, 100, L(80161), ui.show_line != 0);
    add(m_alarms, &m_alarmCol.time, 130, L(20001));
    add(m_alarms, &m_alarmCol.type, 160, L(20002));
    for (const std::string& title : AlarmTypeTitles())
        m_typeTitles << Q(title);
    add(m_alarms, &m_alarmCol.description, 200, L(20004));
    add(m_alarms, &m_alarmCol.longitude, 76, L(20008));
    add(m_alarms, &m_alarmCol.latitude, 70, L(20009));
    add(m_alarms, &m_alarmCol.speed, 100, SpeedTitle(), ui.alarmlist_show_speed != 0);
    add(m_alarms, &m_alarmCol.address, 300, L(80071), ui.UI_ParseAddress_RealAlarmListOpen != 0);
    add(m_alarms, &m_alarmCol.status, 1000, L(20013), ui.alarmlist_show_status != 0);
    add(m_alarms, &m_alarmCol.obd, 1000, L(84505), ui.alarmlist_show_obd != 0);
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
    // Messages are never rewritten, and the trim keeps the newest half by
    // their arrival wherever the rows are: the list sorts on a title's
    // click and keeps that order as messages come.
    m_messages->SetSortable(true);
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
    case WM_ADDRESS_PARSED:
        // The posted event frees the block after the handler.
        if (message->WParam())
            m_addresses.OnParsed(*reinterpret_cast<const _tagParsedAddress*>(message->WParam()));
        return true;
    case WM_SHOW_VEHICLE_SUMMARY:
        m_monitors.ShowSummaries();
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
// were made for); a shown position column as wide as a longitude; the
// alarm type column as wide as the widest title an alarm row shows.
void CDlgPaneEvent::FitTimeColumns()
{
    if (!m_monitor || !m_alarms)
        return; // before the lists exist
    const QStringList time = {QStringLiteral("0000-00-00 00:00:00")};
    m_monitor->WidenColumnToTexts(m_monCol.time, time);
    m_alarms->WidenColumnToTexts(m_alarmCol.time, time);
    m_events->WidenColumnToTexts(0, time);
    m_messages->WidenColumnToTexts(1, time);
    const QStringList position = {QStringLiteral("-000.000000")};
    for (const int column : {m_monCol.longitude, m_monCol.latitude})
        m_monitor->WidenColumnToTexts(column, position, true);
    for (const int column : {m_alarmCol.longitude, m_alarmCol.latitude})
        m_alarms->WidenColumnToTexts(column, position, true);
    m_alarms->WidenColumnToTexts(m_alarmCol.type, m_typeTitles);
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
        if (const MonitorRow* row = m_monitors.At(CurrentMonitorRow())) {
            if (row->marker) {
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
        // The alarm the operator chose, never the row that took its place.
        AckAlarmOfKey(m_chosenAlarmKey);
        break;
    case kCmdClearAlarms:
    case kCmdClearAlarms2:
        m_models.ClearAlarmList();
        break;
    case kCmdUserLog:
        if (m_host)
            m_host->ShowUserLog();
        break;
    case kCmdMapAlarmOff:
        if (m_monitors.Map())
            m_monitors.Map()->ClearAlarmMarking();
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
    case kCmdTrack:
        m_monitors.Track(CurrentMonitorRow());
        break;
    case kCmdStopTrack:
        m_monitors.StopTrack(CurrentMonitorRow());
        break;
    case kCmdCentre: {
        const int row = CurrentMonitorRow();
        if (const MonitorRow* entry = m_monitors.At(row); entry && entry->marker)
            m_monitors.Centre(row, m_monitors.SelectFlag());
        break;
    }
    case kCmdStopMonitor:
        m_monitors.Remove(CurrentMonitorRow());
        break;
    case kCmdClearMonitor:
        m_monitors.Clear();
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
    case kTimerMapStart:
        if (m_monitors.Map() && !m_monitors.Map()->IsMapReady())
            return;
        m_timers.KillTimer(kTimerMapStart);
        m_monitors.AddStartVehicles();
        break;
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

// ---- Drag and drop -------------------------------------------------------------------

void CDlgPaneEvent::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void CDlgPaneEvent::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(CMonitorList::kDragChannel) || data->hasFormat(CMonitorList::kDragNode)) {
        SetCurrentPage(kPageMonitor);
        event->acceptProposedAction();
    }
}

void CDlgPaneEvent::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    bool accepted = false;
    for (const char* format : {CMonitorList::kDragChannel, CMonitorList::kDragNode})
        if (data->hasFormat(format))
            accepted = DropData(format, data->data(format));
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool CDlgPaneEvent::DropData(const QString& format, const QByteArray& data)
{
    return GetCurrentPage() == kPageMonitor && m_monitor &&
           m_monitors.AddDropped(format.toStdString(), data.constData(), static_cast<size_t>(data.size()));
}

// ---- Alarm list ----------------------------------------------------------------------

void CDlgPaneEvent::AlarmRowsChanging(const _IDNAlarmInfo* adding)
{
    if (adding) {
        m_alarmViewKept.emplace(this); // restores the view last
        if (GetCurrentPage() != kPageAlarm) {
            if (adding->alarmType != kAlarmTypeOnline)
                SetAlarmTabColor(true);
        } else {
            SetAlarmTabColor(false);
        }
    }
    m_alarmSelectionKept.emplace(this);
}

void CDlgPaneEvent::AlarmRowsChanged(bool cleared)
{
    m_alarmSelectionKept.reset();
    m_alarmViewKept.reset();
    if (cleared)
        UpdateAlarmTabColor();
}

void CDlgPaneEvent::AlarmRowInserted(int key, int number, int deviceId, const AlarmRowTexts& texts)
{
    QStringList cells;
    for (int i = 0; i < m_alarms->GetColumnCount(); ++i)
        cells << QString();
    const std::pair<int, QString> shown[] = {{m_alarmCol.number, QString::number(number)},
                                             {m_alarmCol.vehicle, Q(texts.vehicle)},
                                             {m_alarmCol.company, Q(texts.company)},
                                             {m_alarmCol.line, Q(texts.line)},
                                             {m_alarmCol.time, Q(texts.time)},
                                             {m_alarmCol.type, Q(texts.type)},
                                             {m_alarmCol.description, Q(texts.description)},
                                             {texts.hasPosition ? m_alarmCol.longitude : -1, Q(texts.longitude)},
                                             {texts.hasPosition ? m_alarmCol.latitude : -1, Q(texts.latitude)},
                                             {m_alarmCol.speed, Q(texts.speed)},
                                             {m_alarmCol.status, Q(texts.status)},
                                             {m_alarmCol.obd, Q(texts.obd)},
                                             {m_alarmCol.data, QString::number(key)},
                                             {m_alarmCol.state, QLatin1String(kStateWarning)}};
    for (const auto& [column, text] : shown)
        if (column >= 0)
            cells[column] = text;
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, deviceId);
    item->setData(0, kAlarmKeyRole, key);
    m_alarms->insertTopLevelItem(0, item);
    m_alarms->SetRowWarning(0, TRUE);
}

CXListCtrl* CDlgPaneEvent::AlarmList() const
{
    return m_alarms;
}

void CDlgPaneEvent::AlarmRowRemoved(int index)
{
    m_alarms->DeleteItem(index);
}

void CDlgPaneEvent::AlarmRowAddress(int index, const std::string& address)
{
    m_alarms->SetItemText(index, m_alarmCol.address, Q(address));
}

void CDlgPaneEvent::AlarmRowConfirmed(int index)
{
    m_alarms->SetRowConfirmed(index);
    m_alarms->SetRowData(index, 0);
}

void CDlgPaneEvent::AlarmAckFailed(int errorCode)
{
    if (_tagEventInfo* line = EventInfoPool().GetObj()) {
        GetLocalTime(&line->time);
        line->kind = 104;
        line->text = GetLangText(35060) + GetErrorCodeText(errorCode);
        line->warning = 1;
        AddSystemEvent(line);
    }
}

CDlgPaneEvent::AlarmSelectionKeeper::AlarmSelectionKeeper(CDlgPaneEvent* pane)
    : pane(pane), outer(pane->m_ownAlarmSelection)
{
    pane->m_ownAlarmSelection = true;
}

CDlgPaneEvent::AlarmSelectionKeeper::~AlarmSelectionKeeper()
{
    pane->m_ownAlarmSelection = outer;
    if (!outer)
        pane->KeepChosenAlarm();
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

void CDlgPaneEvent::UpdateAlarmTabColor()
{
    if (!m_alarmList.HasPending())
        SetAlarmTabColor(false);
}

void CDlgPaneEvent::SetAlarmTabColor(bool alarm)
{
    m_alarmTabRed = alarm;
    if (!m_tabs)
        return;
    m_tabs->tabBar()->setTabTextColor(kPageAlarm, alarm ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
}

void CDlgPaneEvent::OnAlarmRowDoubleClicked(int row)
{
    // The row keeps its device's id; the device may have gone since.
    if (row >= 0 && row < m_alarms->GetItemCount())
        m_monitors.ShowAlarmVehicle(m_alarms->topLevelItem(row)->data(0, Qt::UserRole).toInt());
}

// ---- Monitoring list -----------------------------------------------------------------

void CDlgPaneEvent::MonitorRowMapTip(int index, const std::string& tip)
{
    if (QTreeWidgetItem* item = m_monitor->topLevelItem(index))
        item->setToolTip(m_monCol.map, Q(tip));
}

void CDlgPaneEvent::MapNoticeChanged(const std::string& text)
{
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(Q(text));
}

bool CDlgPaneEvent::CanAskNow()
{
    // Another box (a notice) open beside the window keeps the map as it is.
    return !IsMessageBoxOpen();
}

void CDlgPaneEvent::SubscriptionFull()
{
    ShowLangNotice(20075, this); // never waits: this may run for a pushed alarm
}

int CDlgPaneEvent::CurrentMonitorRow()
{
    return m_monitor && m_monitor->currentIndex().isValid() ? m_monitor->currentIndex().row() : -1;
}

void CDlgPaneEvent::SetCurrentMonitorRow(int index)
{
    m_monitor->setCurrentItem(m_monitor->topLevelItem(index));
}

void CDlgPaneEvent::MonitorRowInserted(int index, const MonitorRow& row)
{
    QStringList cells;
    for (int i = 0; i < m_monitor->GetColumnCount(); ++i)
        cells << QString();
    cells[m_monCol.vehicle] = Q(row.cells.vehicle);
    if (m_monCol.company >= 0)
        cells[m_monCol.company] = Q(row.cells.company);
    if (m_monCol.line >= 0)
        cells[m_monCol.line] = Q(row.cells.line);
    cells[m_monCol.data] = QString::number(row.deviceId);
    auto* item = new QTreeWidgetItem(cells);
    const QScopedValueRollback<bool> own(m_ownChange, true);
    item->setCheckState(m_monCol.map, Qt::Unchecked);
    m_monitor->insertTopLevelItem(index, item);
}

void CDlgPaneEvent::MonitorRowRemoved(int index)
{
    const QScopedValueRollback<bool> own(m_ownChange, true);
    m_monitor->DeleteItem(index);
}

void CDlgPaneEvent::MonitorRowChecked(int index, bool checked)
{
    const QScopedValueRollback<bool> own(m_ownChange, true);
    if (QTreeWidgetItem* item = m_monitor->topLevelItem(index))
        item->setCheckState(m_monCol.map, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgPaneEvent::MonitorCellsChanged(int index, const MonitorRow& row, unsigned cells)
{
    const MonitorCells& texts = row.cells;
    const std::tuple<unsigned, int, const std::string&> shown[] = {
        {MonitorCells::kVehicle, m_monCol.vehicle, texts.vehicle},
        {MonitorCells::kTime, m_monCol.time, texts.time},
        {MonitorCells::kPosition, m_monCol.longitude, texts.longitude},
        {MonitorCells::kPosition, m_monCol.latitude, texts.latitude},
        {MonitorCells::kSpeed, m_monCol.speed, texts.speed},
        {MonitorCells::kStatus, m_monCol.status, texts.status},
        {MonitorCells::kObd, m_monCol.obd, texts.obd},
        {MonitorCells::kAddress, m_monCol.address, texts.address}};
    for (const auto& [cell, column, text] : shown)
        if ((cells & cell) != 0 && column >= 0)
            m_monitor->SetItemText(index, column, Q(text));
}

IMonitorListView::Answer CDlgPaneEvent::AskToReplaceOnMap(QObject* context, std::function<void(bool agreed)> answered)
{
    auto state = std::make_shared<std::pair<bool, int>>(false, 0); // (returned, answer given in place)
    UiMessageBoxAsync(this, L(20071), MessageButtons::OkCancel, context,
                      [state, answered = std::move(answered)](int answer) {
                          if (state->first)
                              answered(answer == IDOK);
                          else
                              state->second = answer;
                      });
    state->first = true;
    if (state->second == 0)
        return Answer::Open;
    return state->second == IDOK ? Answer::Yes : Answer::No;
}

void CDlgPaneEvent::MonitorSorted()
{
    std::vector<int> ids;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row)
        ids.push_back(m_monitor->GetRowData(row));
    m_monitors.Reorder(ids);
}

std::pair<int, int> CDlgPaneEvent::MonitorRowsInView() const
{
    const QRect view = m_monitor->viewport()->rect();
    const QModelIndex first = m_monitor->indexAt(view.topLeft());
    if (!first.isValid())
        return {-1, -1};
    const QModelIndex last = m_monitor->indexAt(QPoint(view.left(), view.bottom()));
    return {first.row(), last.isValid() ? last.row() : m_monitor->GetItemCount() - 1};
}

void CDlgPaneEvent::WriteMonitorCellsInView()
{
    if (!m_monitor || !m_monitor->isVisible() || m_monitor->GetItemCount() == 0)
        return;
    // While the rows are in the order of a column the records change, every
    // row shows its newest record: the list sorts them by what they show.
    const int sorted = m_monitor->IsSorted() ? m_monitor->GetSortColumn() : -1;
    if (sorted >= 0 && sorted != m_monCol.vehicle && sorted != m_monCol.company && sorted != m_monCol.line) {
        m_monitors.WriteAllCells();
        return;
    }
    const auto [first, last] = MonitorRowsInView();
    if (first >= 0)
        m_monitors.WriteCells(first, last);
}

void CDlgPaneEvent::DrainRunning()
{
    // Once per frame, the rows in view show their newest records; the
    // others are written when they come into view.
    if (m_models.DrainRunning())
        WriteMonitorCellsInView();
}

bool CDlgPaneEvent::TakesRunningOnFrames()
{
    return m_poll && m_poll->isActive();
}

void CDlgPaneEvent::AddressTick()
{
    if (!m_monitor || !m_monitor->isVisible() || m_monCol.address < 0)
        return;
    const auto [first, last] = m_monitor->GetItemCount() > 0 ? MonitorRowsInView() : std::pair<int, int>(-1, -1);
    m_addresses.Tick(first, last);
}

void CDlgPaneEvent::SpeedSortTick()
{
    if (!m_monitor)
        return;
    m_monitors.WriteSortSpeeds();
    m_monitor->SortByColumn(m_monCol.speed, FALSE);
}

// ---- System events and messages ------------------------------------------------------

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
    if (!record || !m_messages)
        return;
    CVDvsDevice* device = FindByIdnoField(record->idNo);
    if (!device || !CAlarmList::TakeMessage(*device, *record))
        return;
    const int limit = theUIConfig.UI_JiaXiao_BListInfoCount;
    if (limit > 0 && m_messages->GetItemCount() >= limit) {
        // The newest half stays, wherever a sort put the rows.
        std::vector<std::pair<qulonglong, QTreeWidgetItem*>> rows;
        for (int row = 0; row < m_messages->GetItemCount(); ++row) {
            QTreeWidgetItem* item = m_messages->topLevelItem(row);
            rows.emplace_back(item->data(0, kMessageArrivalRole).toULongLong(), item);
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t row = static_cast<size_t>(limit / 2); row < rows.size(); ++row)
            delete rows[row].second;
    }
    const MessageRowTexts texts = MakeMessageRowTexts(*record, device->GetName());
    QStringList cells;
    for (const std::string& text : texts.cells)
        cells << Q(text);
    cells << QString() << QString();
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, kMessageArrivalRole, ++m_messageArrivals);
    m_messages->insertTopLevelItem(0, item);
}
