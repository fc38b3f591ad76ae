/*
 * Builds the event pane, a tab widget over the monitoring, alarm, system event and message lists,
 * and passes user actions on to the models behind them. Construction only stores references; Init
 * makes the lists, registers them as the models' views and starts a frame timer. Each frame drains
 * the running records and then polls the pane's timers, which end in OnTimer. Menu commands go
 * through OnCommand, while the alarm view reports back through hooks that colour its tab or add a
 * system event. Methods that can run before Init test the list or tab pointers first.
 */
#include "client/events/CDlgPaneEvent.h"

#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/events/EventPaneTexts.h"
#include "client/export/CExportData.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/MainDlgRecords.h"
#include "platform/ui/CBeatTimer.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using eventpane::L;

// ---- Creation, layout, messages ------------------------------------------------------

CDlgPaneEvent::CDlgPaneEvent(const CClientModel& model, CEventModels& models, QWidget* parent)
    : QWidget(parent), m_model(model), m_timers([this](UINT id) { OnTimer(id); }), m_models(models),
      m_monitors(models.Monitors()), m_addresses(models.Addresses()), m_alarmList(models.Alarms())
{
    setObjectName(QStringLiteral("CDlgPaneEvent"));
    setAcceptDrops(true);
}

CDlgPaneEvent::~CDlgPaneEvent()
{
    // Init registers the pane for addresses only under this setting, so the same two conditions
    // decide whether there is a registration to withdraw.
    if (m_inited && theUIConfig.UI_ParseAddress_VEHIListOpen != 0)
        m_model.addresses.SetNotify({});
    ClearSystemEvents();
    // The models tell the pane nothing more; their rows stay the login's.
    if (m_inited) {
        // The list widgets are children and die in the QWidget destructor, after this body. The
        // models must let go of them here, or they would hold pointers to deleted views.
        m_models.SetMonitorView(nullptr);
        m_models.SetAlarmView(nullptr);
    }
}

void CDlgPaneEvent::Init()
{
    if (m_inited)
        return;
    // Set before the work starts, so a second call returns at once and makes no second set of
    // lists, timers or connections.
    m_inited = true;
    // Has to come first: the column indexes read below exist only once the lists do, and an index
    // of -1 stands for a column that is not shown.
    SetUpLists();
    m_monitors.SetShownCells({MonitorCols().status >= 0, MonitorCols().obd >= 0});
    m_alarmList.SetAddressesShown(AlarmCols().address >= 0);
    // The pane's lists show the models from here on.
    m_models.SetMonitorView(m_monitor);
    m_models.SetAlarmView(m_alarms);

    if (theUIConfig.UI_ParseAddress_VEHIListOpen != 0) {
        // The receiver is set before the worker starts, so that no result can come in while nobody
        // is registered for it.
        m_model.addresses.SetNotify(this);
        m_model.addresses.StartWorker();
        // A setting of 0 or less becomes an interval of 1; a setting of 250 stays 250.
        m_timers.SetTimer(kTimerAddress, static_cast<DWORD>(std::max(1, theUIConfig.UI_ParseAddress_VEHIListTimer)));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 2);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("EventTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    // The tabs go in by page number, because the kPage constants are used directly as tab indexes.
    // The message page comes last, so leaving it out shifts no other page.
    m_tabs->addTab(m_monitor, L(20041));
    m_tabs->addTab(m_alarms, L(20042));
    m_tabs->addTab(m_events, L(20043));
    // Without its tab the message list still exists and still takes rows. It is then a direct
    // child of the pane outside the layout, so it has to be hidden or it would be drawn over the
    // tabs.
    m_messagePage = theUIConfig.UI_JiaXiao_Open != 0;
    if (m_messagePage)
        m_tabs->addTab(m_messages, L(80248));
    else
        m_messages->hide();
    layout->addWidget(m_tabs);
    m_tabs->setCurrentIndex(kPageMonitor);
    m_tabs->setCurrentIndex(kPageEvents);
    // Connected after the two page switches above, so they do not run it. Opening the alarm page
    // takes the red off the tab even when alarms are still pending.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == kPageAlarm)
            SetAlarmTabColor(false);
    });

    // Repeats until the map is ready, see OnTimer. These timers are polled from the frame timer
    // below, so they run on a frame and not exactly at their interval.
    m_timers.SetTimer(kTimerMapStart, 500);
    if (theUIConfig.UI_VehiRealListSortBySpeed > 0)
        m_timers.SetTimer(kTimerSpeedSort, static_cast<DWORD>(theUIConfig.UI_VehiRealListSortBySpeed));
    m_poll = new CBeatTimer(this);
    m_monitor->SetFrames(m_poll);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // One frame: the records of the last 100 ms, then the timers.
        DrainRunning();
        m_timers.Poll();
    });
    m_poll->StartOnBeat(100);
}

void CDlgPaneEvent::SetUpLists()
{
    m_monitor = new CMonitorListView(m_monitors, m_addresses, this);
    m_alarms = new CAlarmListView(m_alarmList, m_monitors, this);
    // Runs before the new row is in the list. An alarm turns the tab red only while another page
    // is in front, and a record of type kAlarmTypeOnline never does.
    m_alarms->alarmArriving = [this](const _IDNAlarmInfo& adding) {
        if (GetCurrentPage() != kPageAlarm) {
            if (adding.alarmType != kAlarmTypeOnline)
                SetAlarmTabColor(true);
        } else {
            SetAlarmTabColor(false);
        }
    };
    m_alarms->pendingChanged = [this] { UpdateAlarmTabColor(); };
    // The line changes hands here: AddSystemEvent either gives it to the event list or returns it
    // to the pool.
    m_alarms->systemEvent = [this](_tagEventInfo* line) { AddSystemEvent(line); };
    m_events = new CSystemEventList(this);
    m_messages = new CMessageList(m_model, this);

    for (CXListCtrl* list : {static_cast<CXListCtrl*>(m_monitor), static_cast<CXListCtrl*>(m_alarms),
                             static_cast<CXListCtrl*>(m_events), static_cast<CXListCtrl*>(m_messages)}) {
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setRootIsDecorated(false);
        list->setContextMenuPolicy(Qt::DefaultContextMenu);
        // A scroll area gets its context menu events on the viewport, so the filter sits there and
        // not on the list itself.
        list->viewport()->installEventFilter(this);
    }
    FitTimeColumns();
}

const CAlarmListView::Columns& CDlgPaneEvent::AlarmCols() const
{
    static const CAlarmListView::Columns none;
    return m_alarms ? m_alarms->Cols() : none;
}

const CMonitorListView::Columns& CDlgPaneEvent::MonitorCols() const
{
    static const CMonitorListView::Columns none;
    return m_monitor ? m_monitor->Cols() : none;
}

bool CDlgPaneEvent::event(QEvent* event)
{
    // Posted objects are taken out first and end in the OnPosted overloads; any other event goes
    // the normal QWidget way.
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgPaneEvent::OnPosted(std::unique_ptr<_tagParsedAddress> parsed)
{
    if (parsed)
        m_addresses.OnParsed(*parsed);
}

void CDlgPaneEvent::OnPosted(MapRegionVehicle vehicle)
{
    if (m_host)
        m_host->AddRegionVehicle(vehicle.deviceId, vehicle.index);
}

// Each list's date-time and position columns fit their texts in the font
// the list shows (the theme may set a larger one than the widths were made
// for).
void CDlgPaneEvent::FitTimeColumns()
{
    // Two lists stand for all four, since SetUpLists makes them in one go.
    if (!m_monitor || !m_alarms)
        return; // before the lists exist
    m_monitor->FitColumns();
    m_alarms->FitColumns();
    m_events->FitColumns();
    m_messages->FitColumns();
}

void CDlgPaneEvent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must run before the filling below, which adds up the widths of the columns to the left.
    FitTimeColumns();
    auto fill = [this](CXListCtrl* list, int column) {
        if (!list || column < 0 || column >= list->GetColumnCount())
            return;
        int sum = 0;
        for (int i = 0; i < column; ++i)
            sum += list->isColumnHidden(i) ? 0 : list->columnWidth(i);
        // With a pane 800 wide and 500 taken by visible columns on the left, 290 is left: a column
        // of 200 grows to 290, one of 1000 stays. The column is never made narrower, so a width
        // set by the user or an earlier, larger pane remains.
        const int rest = width() - sum - 10;
        if (list->columnWidth(column) < rest)
            list->setColumnWidth(column, rest);
    };
    if (theUIConfig.reallist_show_status != 0)
        fill(m_monitor, MonitorCols().status);
    fill(m_events, 1);
    fill(m_messages, 7);
}

void CDlgPaneEvent::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(127, 157, 185));
    // A one-pixel pen draws the right and bottom edges at x + width and y + height. In a pane of
    // 300 by 200 they fall on column 299 and row 198, inside the layout margins of 1 and 2.
    painter.drawRect(0, 0, width() - 1, height() - 2);
}

bool CDlgPaneEvent::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        for (int page = kPageMonitor; page <= kPageMessages; ++page) {
            CXListCtrl* list = page == kPageMonitor  ? static_cast<CXListCtrl*>(m_monitor)
                               : page == kPageAlarm  ? static_cast<CXListCtrl*>(m_alarms)
                               : page == kPageEvents ? static_cast<CXListCtrl*>(m_events)
                                                     : static_cast<CXListCtrl*>(m_messages);
            if (list && watched == list->viewport()) {
                ShowMenu(page, static_cast<QContextMenuEvent*>(event)->globalPos());
                // Returning true ends the event here, so the list does not handle the same click
                // again.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Offers only what can act now: an empty list gives no items, and ShowMenu then opens nothing.
// Command 0 marks a separator.
std::vector<std::pair<int, QString>> CDlgPaneEvent::MenuItems(int page)
{
    std::vector<std::pair<int, QString>> items;
    switch (page) {
    case kPageMonitor: {
        if (const MonitorRow* row = m_monitors.At(CurrentMonitorRow())) {
            // A row with a marker is being tracked, so it can be centred or released; one without
            // can only start tracking.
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
    m_menuAlarmKey = page == kPageAlarm ? m_alarms->ChosenKey() : 0;
    QMenu menu(this);
    for (const auto& [command, text] : items) {
        if (command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(text);
        action->setData(command);
    }
    // exec runs its own event loop, so frames, timers and new alarms go on while the menu is open.
    // It returns null when the menu is dismissed.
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
        AckAlarmOfKey(m_alarms ? m_alarms->ChosenKey() : 0);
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
        // Only the alarm and monitoring pages have an export; on the other pages the command does
        // nothing.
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
        // Checked again here because the command can arrive when no row is current or the row has
        // no marker.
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
    // An index without a tab is ignored, such as the message page when its setting is off.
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
        // While a map exists but is not ready, the timer stays set and tries again. With no map at
        // all the start vehicles are added straight away.
        if (m_monitors.Map() && !m_monitors.Map()->IsMapReady())
            return;
        m_timers.KillTimer(kTimerMapStart);
        m_monitors.AddStartVehicles();
        break;
    case kTimerAddress:
        if (m_monitor)
            m_monitor->AddressTick();
        break;
    case kTimerSpeedSort:
        if (m_monitor)
            m_monitor->SpeedSortTick();
        break;
    default:
        break;
    }
}

// ---- Drag and drop -------------------------------------------------------------------

void CDlgPaneEvent::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move and drop events only after the enter event was accepted, so entering applies
    // the same test as moving.
    dragMoveEvent(event);
}

void CDlgPaneEvent::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(CMonitorList::kDragChannel) || data->hasFormat(CMonitorList::kDragNode)) {
        // Brings the monitoring page to the front during the drag, since DropData takes a drop on
        // that page only.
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

// ---- The alarm tab, the frame, system events and messages ----------------------------

void CDlgPaneEvent::UpdateAlarmTabColor()
{
    // Only ever takes the red off. Turning it on is left to the arriving-alarm hook, so alarms
    // still pending do not recolour a tab the operator has already looked at.
    if (!m_alarmList.HasPending())
        SetAlarmTabColor(false);
}

void CDlgPaneEvent::SetAlarmTabColor(bool alarm)
{
    // Kept even before the tabs exist, when there is nothing to colour yet.
    m_alarmTabRed = alarm;
    if (!m_tabs)
        return;
    m_tabs->tabBar()->setTabTextColor(kPageAlarm, alarm ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
}

void CDlgPaneEvent::DrainRunning()
{
    // Once per frame, the rows in view show their newest records; the
    // others are written when they come into view.
    if (m_models.DrainRunning() && m_monitor)
        m_monitor->WriteCellsInView();
}

// Takes over the line in every case: without a list it goes straight back to the pool, so the
// caller must not use or return it afterwards.
void CDlgPaneEvent::AddSystemEvent(_tagEventInfo* line)
{
    if (!line)
        return;
    if (!m_events) {
        EventInfoPool().PutObj(line);
        return;
    }
    m_events->Add(line);
}

void CDlgPaneEvent::ClearSystemEvents()
{
    if (m_events)
        m_events->Clear();
}

void CDlgPaneEvent::AddMessageRow(const _IDNAlarmInfo* record)
{
    if (m_messages)
        m_messages->Add(record);
}
