#include "CDlgPaneEvent.h"

#include "CExportData.h"
#include "CMgrParseAddress.h"
#include "CModelFormatLookup.h"
#include "CObjPool.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "CVMgrDeviceUserAlarmShield.h"
#include "CVehicleRunning.h"
#include "CXListCtrl.h"
#include "CZuqClientApp.h"
#include "DeviceRecords.h"
#include "LangMessageBox.h"
#include "LangTexts.h"
#include "MessageBoxService.h"
#include "TextFormat.h"
#include "TickClock.h"
#include "AlarmDescribe.h"
#include "MainDlgRecords.h"
#include "Miravel.h"
#include "Utf16.h"
#include "VehicleStatusTexts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
QString L(int id)
{
    return Q(GetLangText(id));
}

std::string Idno(const char* field)
{
    return rec::Text(field, 0, sizeof(_IDNAlarmInfo::idNo));
}

CVDvsDevice* FindById(int id)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return model && id > 0 ? model->FindDevice(id) : nullptr;
}

CVDvsDevice* FindByIdnoField(const char* field)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return model ? model->FindDeviceByIdnoField(field, 32) : nullptr;
}

QString DateTimeText(const _IDNGpsStatus& status)
{
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return Q(FormatDateTime(time));
}

QString PackedTimeText(uint32_t packed)
{
    _IDNGpsStatus s{};
    s.dateTime = packed;
    return DateTimeText(s);
}

QString SpeedTitle()
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s(%s)", GetLangText(20007).c_str(), theApp.GetSpeedUnitText().c_str());
    return Q(buffer);
}

QString SpeedValue(const _IDNGpsStatus& status)
{
    return Q(theApp.FormatSpeedValue(static_cast<int16_t>(status.speedOil & 0x3FFF)));
}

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

// The drag formats of the device tree.
const char* const kDragChannel = "V_DEV_CHN_DRAG";
const char* const kDragNode = "V_DEV_NODE_DRAG";

// The state texts of the hidden column.
const char* const kStateWarning = "Warning";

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

CDlgPaneEvent::CDlgPaneEvent(QWidget* parent)
    : QWidget(parent), m_runningBatch(std::make_shared<CVehicleRunning::RunningBatch>(this, WM_VEHICLE_RUNNING_BATCH,
                                                                                      &PutVehicleRunningObj)),
      m_timers([this](UINT id) { OnTimer(id); })
{
    setObjectName(QStringLiteral("CDlgPaneEvent"));
    setAcceptDrops(true);
    m_ackSender = [](const _IDNAlarmInfo* record) {
        return VADERID_MCAckAlarmInfo(nullptr, 0, record, nullptr, nullptr, nullptr);
    };
}

CDlgPaneEvent::~CDlgPaneEvent()
{
    m_alarmAddress.Stop();
    // Nothing is posted to the pane from here on; records still queued go
    // back to their pool with the batch.
    m_runningBatch->Detach();
    if (m_inited) {
        CVehicleRunning* running = CVehicleRunning::GetInstance();
        if (running) {
            running->SetRunningNotify(nullptr, 0);
            running->SetRunningBatch(nullptr);
        }
        if (theUIConfig.UI_ParseAddress_VEHIListOpen != 0) {
            if (CMgrParseAddress* parser = CMgrParseAddress::GetInstance())
                parser->SetNotify(nullptr, 0);
        }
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

    if (CVehicleRunning* running = CVehicleRunning::GetInstance()) {
        running->SetRunningNotify(this, WM_VEHICLE_RUNNING);
        running->SetRunningBatch(m_runningBatch);
    }
    if (theUIConfig.UI_ParseAddress_VEHIListOpen != 0) {
        if (CMgrParseAddress* parser = CMgrParseAddress::GetInstance()) {
            parser->SetNotify(this, WM_ADDRESS_PARSED);
            parser->StartWorker();
        }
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
        if (m_regionVehicle)
            m_regionVehicle(static_cast<int>(static_cast<intptr_t>(message->WParam())),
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
        if (m_userLog)
            m_userLog();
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
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        if (!model)
            return;
        CVMgrDevice::DeviceInfoMap online;
        model->GetVideoDevicesUpTo(&online, static_cast<size_t>(std::max(0, theApp.GetVehiCount())));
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
    if (CVMgrDeviceUserAlarmShield* shield = CVMgrDeviceUserAlarmShield::GetInstance()) {
        if (shield->IsShielded(record->alarmType))
            return false;
    }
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

    const _IDNGpsStatus& status = record->gps;
    QStringList cells;
    for (int i = 0; i < m_alarms->GetColumnCount(); ++i)
        cells << QString();
    auto set = [&](int column, const QString& text) {
        if (column >= 0)
            cells[column] = text;
    };
    set(m_alarmCol.number, QString::number(m_alarmCounter));
    set(m_alarmCol.vehicle, device ? Q(device->GetName()) : Q(Idno(record->idNo)));
    set(m_alarmCol.company, Q(Company(device)));
    set(m_alarmCol.line, Q(LineText(device)));
    set(m_alarmCol.time, PackedTimeText(record->alarmTime));
    std::string title, description;
    FormatDevice formatDevice;
    if (device)
        formatDevice = MakeFormatDevice(*device);
    GetAlarmDescText(*record, &title, &description, device ? &formatDevice : nullptr, ModelFormatLookup());
    set(m_alarmCol.type, Q(title));
    set(m_alarmCol.description, Q(description));
    std::string longitude, latitude;
    const bool valid = FormatGpsLngLat(status, &longitude, &latitude) != 0;
    if (valid) {
        set(m_alarmCol.longitude, Q(longitude));
        set(m_alarmCol.latitude, Q(latitude));
    }
    set(m_alarmCol.speed, SpeedValue(status));
    set(m_alarmCol.status, Q(GetGpsStatusText(status, false)));
    set(m_alarmCol.obd, Q(GetDevValuesText(status.extended)));
    set(m_alarmCol.data, QString::number(key));
    set(m_alarmCol.state, QLatin1String(kStateWarning));

    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, device ? device->GetId() : 0);
    item->setData(0, kAlarmKeyRole, key);
    m_alarms->insertTopLevelItem(0, item);
    m_alarms->SetRowWarning(0, TRUE);

    if (valid && m_alarmCol.address >= 0)
        RequestAlarmAddress(key, longitude, latitude);
    if (device) {
        NotifyAlarmAddress(device);
        RefreshSelectedMarker(device);
    }
}

void CDlgPaneEvent::RequestAlarmAddress(int key, const std::string& longitude, const std::string& latitude)
{
    // The lookup may take seconds (a web source): the row is shown at once
    // and its address cell filled when the answer comes. One worker asks
    // for the rows in their order; the address map (source 2) answers
    // through the address manager, which keeps it alive while it answers.
    if (!m_alarmAddress.HasLookup()) {
        auto lookup = CAddressWorker::LookupOfType(theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(),
                                                   [](double lng, double lat, std::string* address) {
                                                       CMgrParseAddress* parser = CMgrParseAddress::GetInstance();
                                                       return parser && parser->LookUpAddressMap(lng, lat, address);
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
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", line->time.wYear, line->time.wMonth,
                  line->time.wDay, line->time.wHour, line->time.wMinute, line->time.wSecond);
    // The row keeps its line's place in the pane's table of lines.
    QStringList cells{QString::fromLatin1(time), Q(line->text), QString(), QString()};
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
    QStringList cells;
    cells << Q(device->GetName()) << PackedTimeText(record->alarmTime) << Q(rec::Text(record, 172, 32))
          << Q(rec::Text(record, 204, 32)) << QString::number(intAt(148)) << QString::number(intAt(152))
          << Q(GetAlarmSourceText(record->subValue)) << Q(GetAlarmStateText(intAt(164))) << QString() << QString();
    m_messages->insertTopLevelItem(0, new QTreeWidgetItem(cells));
}

// ============================================================================
// Monitoring list
// ============================================================================

CDlgPaneEvent::MonitorEntry* CDlgPaneEvent::Entry(int row) const
{
    if (!m_monitor || row < 0 || row >= m_monitor->GetItemCount())
        return nullptr;
    auto it = m_monitorEntries.find(m_monitor->GetRowData(row));
    return it == m_monitorEntries.end() ? nullptr : it->second.get();
}

int CDlgPaneEvent::MonitorRowOf(int deviceId) const
{
    auto it = m_monitorEntries.find(deviceId);
    if (!m_monitor || it == m_monitorEntries.end())
        return -1;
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

void CDlgPaneEvent::SetRowChecked(int row, bool checked)
{
    const bool own = m_ownChange;
    m_ownChange = true;
    m_monitor->topLevelItem(row)->setCheckState(m_monCol.map, checked ? Qt::Checked : Qt::Unchecked);
    m_ownChange = own;
}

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

int CDlgPaneEvent::CountVehiclesOnMap()
{
    int n = 0;
    for (const auto& [id, entry] : m_monitorEntries)
        if (entry->marker)
            ++n;
    return n;
}

bool CDlgPaneEvent::CanPlaceMarker(bool ask, int deviceId, bool select)
{
    if (CountVehiclesOnMap() < theApp.GetVehiCount())
        return true;
    if (!ask)
        return false;
    // One question at a time: while it is open, a vehicle that asks again
    // waits for its answer; while any other box is open, the map stays as
    // it is (the answer without asking).
    if (m_placeQuestionOpen) {
        if (deviceId > 0 && std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) == m_placeWaiting.end())
            m_placeWaiting.push_back(deviceId);
        return false;
    }
    if (IsMessageBoxOpen())
        return false;
    // The question does not wait for its answer: the caller goes on with
    // the vehicle off the map (the row unticked), and the answer places it
    // with the vehicles that asked meanwhile. Alarms, statuses and the
    // re-login go on while the question is open.
    m_placeQuestionOpen = true;
    m_placeWaiting.clear();
    m_placeSelect = select ? deviceId : 0;
    m_placeCentre = {0, false};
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
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    if (state->second != IDOK)
        return false; // the waiting vehicles stay off the map, as this one
    // Vehicles may have left the map while the question was open.
    if (CountVehiclesOnMap() >= theApp.GetVehiCount())
        RemoveOldestMarker();
    if (!waiting.empty()) {
        // After the caller has placed its own vehicle.
        QPointer<QObject> context(&m_placeContext);
        QTimer::singleShot(0, this, [this, context, waiting] {
            if (context)
                PlaceWaitingVehicles(waiting);
        });
    }
    return true;
}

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
    if (const int row = MonitorRowOf(centre);
        centre > 0 && row >= 0 && m_monitor->currentItem() == m_monitor->topLevelItem(row))
        CentreOnRow(row, centreSelect); // still the chosen row
    const int row = MonitorRowOf(select);
    MonitorEntry* entry = Entry(row);
    CVDvsDevice* device = FindById(select);
    if (select > 0 && entry && entry->marker && device && m_map) {
        UpdateRowMarker(row, device, false);
        m_map->SelectVehicleMarker(entry->marker, 0);
    }
}

void CDlgPaneEvent::PlaceWaitingVehicles(const std::vector<int>& deviceIds)
{
    for (int id : deviceIds) {
        const int row = MonitorRowOf(id);
        CVDvsDevice* device = FindById(id);
        if (row < 0 || !device || IsMonitorRowChecked(row))
            continue;
        if (CountVehiclesOnMap() >= theApp.GetVehiCount())
            RemoveOldestMarker();
        m_ownChange = true;
        PlaceMarker(row, device);
        m_ownChange = false;
    }
}

void CDlgPaneEvent::RemoveOldestMarker()
{
    int oldest = -1;
    uint64_t created = 0;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row) {
        MonitorEntry* entry = Entry(row);
        if (entry && entry->marker && (oldest < 0 || entry->created < created)) {
            oldest = row;
            created = entry->created;
        }
    }
    if (oldest >= 0)
        RemoveRowMarker(oldest);
}

void CDlgPaneEvent::RemoveRowMarker(int row)
{
    MonitorEntry* entry = Entry(row);
    if (!entry)
        return;
    if (entry->marker && m_map)
        m_map->DeleteVehicleMarker(entry->marker);
    entry->marker = nullptr;
    SetRowChecked(row, false);
}

void CDlgPaneEvent::PlaceMarker(int row, CVDvsDevice* device)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || !device)
        return;
    if (m_map)
        entry->marker = m_map->AddVehicleMarker(entry->marker, device, 0);
    // Without a map the tick still says the vehicle is followed on it.
    SetRowChecked(row, m_map ? entry->marker != nullptr : true);
}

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
        SetRowChecked(row, false);
    } else if (CVDvsDevice* device = FindById(deviceId)) {
        if (m_map) {
            entry->marker = m_map->AddVehicleMarker(entry->marker, device, 0);
            UpdateRowMarker(row, device, false);
            if (entry->marker)
                m_map->SelectVehicleMarker(entry->marker, 0);
        }
    }
    m_ownChange = false;
}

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
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    if (running && running->IsFull()) {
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
    item->setCheckState(m_monCol.map, Qt::Unchecked);
    const int row = ask ? 0 : m_monitor->GetItemCount();
    m_monitor->insertTopLevelItem(row, item);
    auto entry = std::make_unique<MonitorEntry>();
    entry->deviceId = device->GetId();
    entry->item = item;
    entry->created = GetTickCount64();
    m_monitorEntries[device->GetId()] = std::move(entry);
    if (placed)
        PlaceMarker(row, device);
    m_ownChange = false;

    if (running) {
        if (running->IsEmpty())
            running->Start();
        running->AddDevice(device->GetId(), device->GetIdno().c_str());
    }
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

void CDlgPaneEvent::AddDevicesToMonitor(const std::vector<int>& ids, bool selectFirst)
{
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    bool first = true;
    for (int id : ids) {
        if (!running || !running->HasDevice(id)) {
            if (CVDvsDevice* device = FindById(id)) {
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
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    for (int id : ids) {
        if (uncheckOnly) {
            const int row = MonitorRowOf(id);
            if (row >= 0 && IsMonitorRowChecked(row))
                SetMonitorRowChecked(row, false);
        } else if ((!running || running->HasDevice(id) || MonitorRowOf(id) >= 0)) {
            if (CVDvsDevice* device = FindById(id))
                DropMonitorVehicle(device, false);
        }
    }
}

namespace {

std::vector<int> GroupDevices(int groupId, bool onlineOnly)
{
    std::vector<int> ids;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model)
        return ids;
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

std::vector<int> AllDevices(bool onlineOnly, bool onlineNotZero)
{
    std::vector<int> ids;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model)
        return ids;
    CVMgrDevice::DeviceInfoMap devices;
    model->GetAllDevices(&devices);
    for (const auto& [id, info] : devices) {
        const int online = rec::Get<int32_t>(&info, rec::kDevOnline);
        if ((onlineOnly && online != 1) || (onlineNotZero && online == 0))
            continue;
        ids.push_back(id);
    }
    return ids;
}

} // namespace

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

void CDlgPaneEvent::RemoveMonitorRow(int row)
{
    MonitorEntry* entry = Entry(row);
    if (!entry)
        return;
    const int deviceId = entry->deviceId;
    if (entry->marker) {
        if (m_map)
            m_map->DeleteVehicleMarker(entry->marker);
        entry->marker = nullptr;
        if (CVDvsDevice* device = FindById(deviceId))
            DeviceImage(device, nullptr);
    }
    if (entry->latest)
        PutVehicleRunningObj(entry->latest);
    entry->latest = nullptr;
    if (CVehicleRunning* running = CVehicleRunning::GetInstance())
        running->DelDevice(deviceId);
    m_monitorEntries.erase(deviceId);
    const bool own = m_ownChange;
    m_ownChange = true;
    m_monitor->DeleteItem(row);
    m_ownChange = own;
    StopIfIdle();
}

void CDlgPaneEvent::StopIfIdle()
{
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    if (running && running->IsEmpty())
        running->Stop();
}

void CDlgPaneEvent::RefreshMonitorVehicle(CVDvsDevice* device, int alarm)
{
    if (!device)
        return;
    const int row = MonitorRowOf(device->GetId());
    if (row >= 0)
        UpdateRowMarker(row, device, alarm != 0);
}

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
    if (entry && device && !HasStoredPosition(*entry) && FormatGpsLngLat(alarmStatus, &longitude, &latitude)) {
        // The alarm's status is the newest the client knows of the vehicle:
        // its row and marker take it as a running record.
        if (_IDNVehicleRunning* record = GetVehicleRunningObj()) {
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
    count = std::clamp(count, 0, kMaxInfoChannels);
    static_assert(364 + kMaxInfoChannels * 32 <= sizeof(_IDNAlarmExtInfo));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rec::Text(bytes, 364 + static_cast<size_t>(i) * 32, 32));
    m_map->SetMarkerMenu(entry->marker, device->GetName(), names);
}

void CDlgPaneEvent::DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (m_deviceImage)
        m_deviceImage(device, status);
}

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
        texts.buildTip = [this, deviceId] { return MonitorMarkerTip(FindById(deviceId)); };
        return texts;
    }
    const VehicleTextDevice textDevice = TextDevice(device);
    texts.iconState = GetVehicleIconState(textDevice, status, mapKind);
    if (summary) {
        FormatVehicleSummary(texts.longitude, texts.latitude, status, textDevice, &texts.textA, &texts.textB);
    } else {
        texts.textA =
            FormatVehicleTipHtml(Company(device), LineText(device), texts.deviceTime, texts.longitude, texts.latitude,
                                 theApp.FormatSpeedValue(status.speedOil & 0x3FFF), status, textDevice, mapKind);
    }
    return texts;
}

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
    entry->addressDone = false;
    DeviceImage(device, &status);
    if ((status.status1 & 1u) != 0) {
        entry->lastValid = status;
        if (entry->marker || !m_followers.empty()) {
            const VehicleMarkerTexts texts = MarkerTexts(device, status, false, true);
            if (entry->marker && m_map)
                m_map->UpdateVehicleMarker(entry->marker, texts);
            for (IVehicleFollower* follower : m_followers)
                follower->OnVehicleRunning(device, *record, texts);
        }
    }
    if (entry->latest)
        PutVehicleRunningObj(entry->latest);
    entry->latest = record;
    entry->textsStale = true;
}

void CDlgPaneEvent::WriteMonitorCells(int row, MonitorEntry* entry)
{
    if (!entry || !entry->textsStale || !entry->latest)
        return;
    entry->textsStale = false;
    const _IDNGpsStatus& status = entry->latest->gps;
    m_monitor->SetItemText(row, m_monCol.time, DateTimeText(status));
    const bool sortBySpeed = theUIConfig.UI_VehiRealListSortBySpeed != 0;
    std::string longitude, latitude;
    // A record without a valid position keeps the last valid one's cells
    // (as the setting asks) or clears them.
    const _IDNGpsStatus* position = (status.status1 & 1u) != 0                   ? &status
                                    : theUIConfig.position_display_lastvaliddata ? &entry->lastValid
                                                                                 : nullptr;
    if (position && FormatGpsLngLat(*position, &longitude, &latitude)) {
        m_monitor->SetItemText(row, m_monCol.longitude, Q(longitude));
        m_monitor->SetItemText(row, m_monCol.latitude, Q(latitude));
        if (!sortBySpeed)
            m_monitor->SetItemText(row, m_monCol.speed, SpeedValue(*position));
    } else if (!position) {
        m_monitor->SetItemText(row, m_monCol.longitude, QString());
        m_monitor->SetItemText(row, m_monCol.latitude, QString());
        if (!sortBySpeed)
            m_monitor->SetItemText(row, m_monCol.speed, QString());
    }
    if (m_monCol.status >= 0)
        m_monitor->SetItemText(row, m_monCol.status, Q(GetGpsStatusText(status, false)));
    if (m_monCol.obd >= 0)
        m_monitor->SetItemText(row, m_monCol.obd, Q(GetDevValuesText(status.extended)));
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
    WriteAllMonitorCells();
    return m_monitor;
}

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
    if (entry->marker && m_map && (entry->lastValid.status1 & 1u) != 0) {
        m_map->UpdateVehicleMarker(entry->marker, MarkerTexts(device, entry->lastValid, false, true));
        if (alarm && theUIConfig.map_flash_interval != 0)
            m_map->SetVehicleAlarm(entry->marker, 1);
    }
    DeviceImage(device, &entry->lastValid);
}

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
        for (_IDNVehicleRunning* record : m_runningBatch->Take())
            OnVehicleRunning(record);
    } while (m_drainAgain);
    m_draining = false;
    // Once per frame, the rows in view show their newest records; the
    // others are written when they come into view.
    WriteMonitorCellsInView();
}

void CDlgPaneEvent::AddressTick()
{
    if (!m_monitor || !m_monitor->isVisible() || m_monCol.address < 0)
        return;
    const int count = m_monitor->GetItemCount();
    if (count == 0 || m_addressCursor >= count)
        m_addressCursor = 0;
    for (int i = 0; i < count; ++i) {
        const int row = (m_addressCursor + i) % count;
        MonitorEntry* entry = Entry(row);
        if (!entry || entry->addressDone)
            continue;
        WriteMonitorCells(row, entry);
        const QString longitude = m_monitor->GetItemText(row, m_monCol.longitude);
        const QString latitude = m_monitor->GetItemText(row, m_monCol.latitude);
        if (longitude.isEmpty() || latitude.isEmpty())
            continue;
        entry->addressDone = true;
        if (CMgrParseAddress* parser = CMgrParseAddress::GetInstance())
            parser->Request(entry->deviceId, longitude.toStdString(), latitude.toStdString());
        return;
    }
}

void CDlgPaneEvent::OnAddressParsed(const _tagParsedAddress& parsed)
{
    const int row = MonitorRowOf(parsed.requestId);
    if (row < 0) {
        m_addressCursor = 0;
        return;
    }
    if (parsed.found == 1 && m_monCol.address >= 0)
        m_monitor->SetItemText(row, m_monCol.address, Q(ReadUtf16LEField(parsed.address, sizeof parsed.address / 2)));
    m_addressCursor = row + 1 >= m_monitor->GetItemCount() ? 0 : row + 1;
}

void CDlgPaneEvent::SpeedSortTick()
{
    if (!m_monitor)
        return;
    for (int row = 0; row < m_monitor->GetItemCount(); ++row) {
        MonitorEntry* entry = Entry(row);
        if (!entry)
            continue;
        const bool valid = (entry->lastValid.status1 & 1u) != 0;
        m_monitor->SetItemText(row, m_monCol.speed, valid ? SpeedValue(entry->lastValid) : QString());
    }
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
        m_map->UpdateVehicleMarker(entry->marker, MarkerTexts(device, entry->lastValid, true));
    }
}
