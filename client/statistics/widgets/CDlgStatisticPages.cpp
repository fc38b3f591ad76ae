/*
 * Builds the statistics window's own pages and runs their queries, from the local device and
 * student models or from the server. A server query follows one path: open a handle, register
 * callbacks, start, then stop and close. Callbacks arrive outside the window's event handling, so
 * they post messages that each page's event() turns into rows; the track pages also take points
 * directly in the callback. A set m_handle means that a query runs, and state messages that come
 * without it are ignored. Rows carry an index into the page's record vector, which links a list
 * row back to its raw data.
 */
#include "client/statistics/widgets/CDlgStatisticPages.h"

#include "common/CAutoLock.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVDvsDevice.h"
#include "client/controls/CXListCtrl.h"
#include "client/statistics/core/DeviceStatistics.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "client/statistics/widgets/StatisticServices.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/core/format/TextFormat.h"
#include "platform/ui/WindowMessage.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

namespace {

// Qt offers an ignored key to the parent widget next, and QWidget::keyPressEvent ignores it. Pages
// skip that base call for these three keys, so the event stays accepted and Escape or Enter does
// not reach the surrounding window.
bool SwallowedKey(QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The code goes through GetErrorCodeText, so callers pass the library's result unchanged, or -1
// where the library gave no code of its own.
void ShowQueryFailure(QWidget* parent, int code)
{
    ShowMessage(LangQ(35011) + Q(GetErrorCodeText(code)), parent);
}

// The day of the week and the milliseconds stay zero from the initialiser.
SYSTEMTIME MakeTime(const QDate& date, const QTime& time)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(date.year());
    t.wMonth = static_cast<WORD>(date.month());
    t.wDay = static_cast<WORD>(date.day());
    t.wHour = static_cast<WORD>(time.hour());
    t.wMinute = static_cast<WORD>(time.minute());
    t.wSecond = static_cast<WORD>(time.second());
    return t;
}

} // namespace

// Ties page numbers to factories. The lambdas ignore their int argument, because each page number
// here stands for one fixed page class or kind.
void RegisterOwnStatisticPages()
{
    // Pairs of page number and information kind: page 34, for example, creates
    // CDlgStatisticDevInfo with kind 4, the student list.
    const std::pair<int, int> devInfo[] = {{29, 1}, {31, 2}, {32, 3}, {34, 4}, {35, 5}};
    // The structured binding is copied into the lambda by an init capture, so each factory keeps
    // its own kind after the loop has ended.
    for (const auto& [page, kind] : devInfo)
        RegisterStatisticPage(page, [kind = kind](const CClientModel& model, int, QWidget* parent) {
            return static_cast<QWidget*>(new CDlgStatisticDevInfo(model, kind, parent));
        });
    RegisterStatisticPage(
        42, [](const CClientModel& model, int, QWidget* parent) { return new CDlgStatisticDevStatus(model, parent); });
    RegisterStatisticPage(46, [](const CClientModel& model, int, QWidget* parent) {
        return new CDlgStatisticMileageSelect(model, parent);
    });
    RegisterStatisticPage(
        43, [](const CClientModel& model, int, QWidget* parent) { return new CDlgStatisticAckAlarm(model, parent); });
    RegisterStatisticPage(47, [](const CClientModel& model, int, QWidget* parent) {
        return new CDlgStatisticFuelConsume(model, parent);
    });
    RegisterStatisticPage(28, [](const CClientModel& model, int, QWidget* parent) {
        return new CDlgStatisticSpeedSelect(model, parent);
    });
    RegisterStatisticPage(45, [](const CClientModel& model, int, QWidget* parent) {
        return new CDlgStatisticTemperatureSelect(model, parent);
    });
}

// ---- Vehicle pages ----------------------------------------------------------------

CStatVehiclePage::CStatVehiclePage(const CClientModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_label(new QLabel(LangQ(kStatTextVehicle), this)), m_box(new QLineEdit(this)),
      m_vehicle(new QPushButton(LangQ(39602), this)), m_query(new QPushButton(LangQ(35007), this)),
      m_export(new QPushButton(LangQ(35016), this)), m_list(new CXListCtrl(this))
{
    // The object names carry the control numbers, and the derived pages reuse these same widgets
    // instead of making their own.
    m_box->setObjectName("box1001");
    m_box->setReadOnly(true);
    m_vehicle->setObjectName("button1004");
    m_query->setObjectName("button1226");
    m_export->setObjectName("button1230");
    m_list->setObjectName("list1041");
    // Export depends on a service that may not be installed. The button's state is decided once,
    // here, while ExportList looks at the service again when it is clicked.
    m_export->setEnabled(static_cast<bool>(GetStatisticServices().exportList));
    m_label->setGeometry(10, 14, 80, 22);
    m_box->setGeometry(95, 12, 200, 24);
    m_vehicle->setGeometry(300, 12, 90, 26);
    m_query->setGeometry(400, 12, 90, 26);
    connect(m_vehicle, &QPushButton::clicked, this, [this] { OnChooseVehicle(); });
}

void CStatVehiclePage::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowedKey(event))
        QWidget::keyPressEvent(event);
}

// Runs the picker modally and takes over its choice only on result 1, so a cancelled picker leaves
// the earlier vehicles in place. The derived pages read m_idnos as the list of vehicles to query,
// and they open this picker themselves while it is empty.
void CStatVehiclePage::OnChooseVehicle()
{
    CDlgStatisticDevList picker(m_model.devices, window());
    picker.SetTarget(this);
    if (RunStatPicker(picker) != 1)
        return;
    m_selKind = picker.GetSelKind();
    m_selId = ShowVehicleSelection(&m_model.devices, m_label, m_box, m_selKind, picker.GetSelId(), m_idnos);
}

// Hands over the list's model as it is now, so what gets exported is the rows on show and not a
// new query. Without an export service it does nothing.
void CStatVehiclePage::ExportList(int titleId)
{
    if (auto& exportList = GetStatisticServices().exportList)
        exportList(m_list->model(), LangQ(titleId), this);
}

// ---- Device information --------------------------------------------------------------

CDlgStatisticDevInfo::CDlgStatisticDevInfo(const CClientModel& model, int kind, QWidget* parent)
    : CStatVehiclePage(model, parent), m_kind(kind), m_filter1(new QLineEdit(this)), m_filter2(new QLineEdit(this))
{
    // The kind becomes part of the object name, since one class serves several pages that would
    // otherwise share a name.
    setObjectName(QString("CDlgStatisticDevInfo%1").arg(kind));
    const auto columns = DevInfoColumns(kind);
    InitStatColumns(m_list, columns);
    // resizeEvent needs the column count to know which column takes the spare width.
    m_visibleColumns = static_cast<int>(columns.size());
    m_filter1->setObjectName("edit1350");
    m_filter2->setObjectName("edit1352");
    auto* label1 = new QLabel(LangQ(80099), this);
    auto* label2 = new QLabel(LangQ(80101), this);
    label1->setGeometry(10, 14, 80, 22);
    m_filter1->setGeometry(95, 12, 120, 24);
    label2->setGeometry(225, 14, 80, 22);
    m_filter2->setGeometry(300, 12, 90, 24);
    // Kind 4 filters students by two text boxes; the other kinds choose vehicles. Both sets of
    // controls occupy the same place at the top, so exactly one of them may be visible.
    const bool students = kind == 4;
    for (QWidget* w : std::initializer_list<QWidget*>{label1, label2, m_filter1, m_filter2})
        w->setVisible(students);
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_box, m_vehicle})
        w->setVisible(!students);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(DevInfoTitle(m_kind)); });
}

// Places the export button at the bottom and gives the list what lies between it and the top 50
// pixels. With a height of 600 and a button 26 high, y is 569 and the list gets 514. The lower
// bound of 0 keeps a very small window from producing a negative height.
void CDlgStatisticDevInfo::resizeEvent(QResizeEvent*)
{
    const QSize button = StatButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    m_list->setGeometry(0, 50, width(), std::max(0, y - 5 - 50));
    FillLastColumn(m_list, m_visibleColumns);
}

void CDlgStatisticDevInfo::ShowRows(const std::vector<std::vector<std::string>>& rows)
{
    // Painting is held back while the rows are replaced, so the list is redrawn once and not for
    // each row.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    for (const auto& row : rows)
        AddStatRow(m_list, row);
    m_list->setUpdatesEnabled(true);
}

// Answers from the models in memory, so there is no handle, no callback and nothing to stop: the
// rows are complete when this returns.
void CDlgStatisticDevInfo::OnQuery()
{
    if (m_kind == 4) {
        std::vector<FormatStudent> students;
        // The students are copied into a local map first, and the rows are built from that copy.
        // While the manager is busy the copy is skipped, the map stays empty and no student
        // reaches the row builder.
        CMgrStudentInfo::StudentMap map;
        if (!m_model.students.IsBusy())
            m_model.students.CopyTo(&map);
        for (const auto& [number, record] : map) {
            FormatStudent student;
            // The record starts with four text fields of 32 bytes each, read at offsets 0, 32, 64
            // and 96.
            for (int i = 0; i < 4; ++i)
                student.texts[i] = rec::Text(&record, static_cast<size_t>(32 * i));
            students.push_back(std::move(student));
        }
        ShowRows(BuildStudentRows(students, m_filter1->text().toStdString(), m_filter2->text().toStdString()));
        return;
    }
    // With no vehicle chosen the click only opens the picker. The user clicks again to run the
    // query with the new choice.
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    ShowRows(BuildDevInfoRows(m_kind, m_model.devices, m_idnos));
}

// ---- Device status ------------------------------------------------------------------------

CDlgStatisticDevStatus::CDlgStatisticDevStatus(const CClientModel& model, QWidget* parent)
    : CStatVehiclePage(model, parent), m_devices(model.devices), m_next(new QPushButton(LangQ(37011), this)),
      m_prev(new QPushButton(LangQ(37012), this)), m_pageText(new QLabel(this))
{
    setObjectName("CDlgStatisticDevStatus");
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_pageText->setObjectName("text1162");
    // The shared page-button helpers work on this group, so it must be filled before
    // EnablePageButtons is called below.
    m_buttons = {m_next, m_prev, m_export, m_pageText};
    InitStatColumns(m_list, DevStatusColumns());
    m_pageText->setText(Q(FormatPageText(kPageSize, 0)));
    // The download has no pages: every row stays in one list and the page
    // buttons stay disabled.
    EnablePageButtons(m_buttons, false);
    m_pageText->hide();
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(80285); });
}

CDlgStatisticDevStatus::~CDlgStatisticDevStatus()
{
    StopDownload();
}

void CDlgStatisticDevStatus::hideEvent(QHideEvent* event)
{
    // A hidden page lets go of its device copy unless a query still adds
    // rows; the next row takes a fresh one.
    if (!m_handle)
        m_devices.Release();
    // The base handler still runs, after the decision about the device copy.
    CStatVehiclePage::hideEvent(event);
}

void CDlgStatisticDevStatus::resizeEvent(QResizeEvent*)
{
    LayoutPagedList(this, m_buttons, m_list, 50);
    // The status list has a fixed set of columns, so the filling column is given by number and not
    // taken from a counted member.
    FillLastColumn(m_list, 20);
}

// Finds the record through the index stored in the row, with both the row and the index checked.
// The pointer refers into m_records and becomes invalid when a row is added or a new download
// clears the vector.
const _IDNLastStatusInfo* CDlgStatisticDevStatus::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

// The query button is a toggle: while a download runs, a click stops it and starts nothing new.
void CDlgStatisticDevStatus::OnQuery()
{
    if (m_handle) {
        StopDownload();
        return;
    }
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    // The library gets the vehicle ids as one block of 32-byte slots. Three vehicles take 96
    // bytes, and the third id starts at offset 64. At most 31 bytes are copied into a slot that
    // was zeroed before, so each id keeps a closing zero.
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    StartDownload();
    // The caption changes to the stop text only when the start succeeded; after a failure the
    // button must go on offering a query.
    if (m_handle)
        m_query->setText(LangQ(35020));
}

// Opens, registers the callback and then starts, in that order, so the callback is in place before
// the first record can come. The old rows and records go together, because the row data are
// indexes into m_records.
void CDlgStatisticDevStatus::StartDownload()
{
    m_list->DeleteAllItems();
    m_records.clear();
    VADERID_HANDLE handle = nullptr;
    int result = VADERID_DEVOpenLastStatusInfoDown(&handle);
    if (result == 0 && handle) {
        VADERID_DEVRegLastStatusInfobDownCB(handle, this, &CDlgStatisticDevStatus::OnLastStatusCB);
        result = VADERID_DEVStartLastStatusInfoDown(handle, m_idnoArray.data(), static_cast<int>(m_idnos.size()));
        // A handle that opened but did not start is stopped and closed here. It never reaches
        // m_handle, so StopDownload would not release it.
        if (result != 0) {
            VADERID_DEVStopLastStatusInfoDown(handle);
            VADERID_DEVCloseLastStatusInfoDown(handle);
        }
    }
    EnablePageButtons(m_buttons, false);
    if (result != 0 || !handle) {
        // A null handle with result 0 has no error code, so -1 is shown in its place.
        ShowQueryFailure(this, result ? result : -1);
        return;
    }
    // Set last, and still in time for early records: they arrive as posted messages, which are
    // handled after this function has returned to the event loop.
    m_handle = handle;
}

// Ends the download on request, at its end, after an error and in the destructor. The first call
// clears m_handle, so a repeated call returns at once, and rows still waiting in the message queue
// are dropped by event().
void CDlgStatisticDevStatus::StopDownload()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    VADERID_DEVStopLastStatusInfoDown(m_handle);
    VADERID_DEVCloseLastStatusInfoDown(m_handle);
    m_handle = nullptr;
    // Showing and enabling are separate steps: the buttons may appear once there are rows, but the
    // line below keeps them disabled.
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    EnablePageButtons(m_buttons, false);
}

// The meaning of the second argument depends on the type: a record for 1, an error number for 2,
// nothing for 3. Other types are ignored. The page's widgets are not touched here; everything goes
// through a posted message.
void CDlgStatisticDevStatus::OnLastStatusCB(int type, const void* recordOrCode, void* user)
{
    auto* page = static_cast<CDlgStatisticDevStatus*>(user);
    if (type == 1) {
        if (!recordOrCode)
            return;
        // The record is copied because the message is handled later. The posted message owns the
        // copy and frees it through the given function; when posting fails, ownership stays here
        // and the copy is deleted at once.
        auto* block = new _IDNLastStatusInfo;
        std::memcpy(block, recordOrCode, sizeof(_IDNLastStatusInfo));
        if (!PostWindowMessage(page, WM_STAT_QUERY_ROW, reinterpret_cast<WPARAM>(block), 0, [block] { delete block; }))
            delete block;
    } else if (type == 2) {
        // The pointer argument is really a number in this case, so it is converted as a value and
        // never dereferenced. The library's type 2 becomes state 1, the value that event() reports
        // as a failure.
        PostWindowMessage(page, WM_STAT_QUERY_STATE, 1, static_cast<LPARAM>(reinterpret_cast<intptr_t>(recordOrCode)));
    } else if (type == 3) {
        PostWindowMessage(page, WM_STAT_QUERY_STATE, 3, 0);
    }
}

// Turns the callback's messages into list changes on the window's thread. Window messages end
// here, whether used or not, and other events go on to QWidget.
bool CDlgStatisticDevStatus::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (!m_handle)
            return true; // after the stop: the event frees what it carries
        if (message->Message() == WM_STAT_QUERY_ROW) {
            // AddRow copies the record into m_records, since the message frees its block after
            // this.
            AddRow(*reinterpret_cast<const _IDNLastStatusInfo*>(message->WParam()));
        } else if (message->Message() == WM_STAT_QUERY_STATE) {
            // State 1 shows the error first; then both states end the same way, by stopping and
            // closing the download.
            if (message->WParam() == 1)
                ShowQueryFailure(this, static_cast<int>(message->LParam()));
            StopDownload();
        }
        return true;
    }
    return QWidget::event(event);
}

void CDlgStatisticDevStatus::AddRow(const _IDNLastStatusInfo& record)
{
    // The count before the insertion is the new row's zero-based position, which the formatter
    // needs.
    const int index = m_list->GetItemCount();
    // The record names its vehicle by id, which is looked up in the page's own device copy. The
    // pointer may be null for an unknown vehicle, and it is passed on like that.
    CVDvsDevice* device =
        m_devices.Get().FindDeviceByIdnoField(reinterpret_cast<const char*>(record.data + lst::kIdno));
    const int row = AddStatRow(m_list, FormatDevStatusRow(record, DeviceTextsOf(device), index));
    // The record goes in before its index is stored: for the third record the vector then holds 3
    // entries and the row gets index 2.
    m_records.push_back(record);
    m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
}

// ---- Mileage -------------------------------------------------------------------------------

CDlgStatisticMileageSelect::CDlgStatisticMileageSelect(const CClientModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_label(new QLabel(LangQ(kStatTextVehicle), this)), m_box(new QLineEdit(this)),
      m_vehicle(new QPushButton(LangQ(39602), this)), m_timeLabel(new QLabel(LangQ(39603), this)),
      m_beginDate(new CDatePicker(QDate::currentDate(), this)), m_endDate(new CDatePicker(QDate::currentDate(), this)),
      m_beginTime(new CTimePicker(QTime(0, 0, 0), this)), m_endTime(new CTimePicker(QTime(23, 59, 59), this)),
      m_obd(new QCheckBox("OBD", this)), m_query(new QPushButton(LangQ(65006), this)),
      m_export(new QPushButton(LangQ(35016), this)), m_list(new CXListCtrl(this))
{
    setObjectName("CDlgStatisticMileageSelect");
    m_box->setObjectName("box1258");
    m_box->setReadOnly(true);
    m_vehicle->setObjectName("button1004");
    m_obd->setObjectName("check1699");
    m_query->setObjectName("button1014");
    m_export->setObjectName("button1230");
    m_list->setObjectName("list1041");
    // The default range is the whole of today, from 00:00:00 to 23:59:59, and both ends use the
    // same fixed format.
    for (QDateEdit* date : {m_beginDate, m_endDate}) {
        date->setDisplayFormat("yyyy-MM-dd");
        date->setCalendarPopup(true);
    }
    for (QTimeEdit* time : {m_beginTime, m_endTime})
        time->setDisplayFormat("HH:mm:ss");
    m_label->setGeometry(10, 14, 80, 22);
    m_box->setGeometry(95, 12, 200, 24);
    m_vehicle->setGeometry(300, 12, 90, 26);
    m_timeLabel->setGeometry(10, 46, 80, 22);
    m_beginDate->setGeometry(95, 44, 110, 24);
    m_beginTime->setGeometry(210, 44, 90, 24);
    m_endDate->setGeometry(310, 44, 110, 24);
    m_endTime->setGeometry(425, 44, 90, 24);
    m_obd->setGeometry(525, 44, 70, 24);
    m_query->setGeometry(600, 43, 90, 26);
    m_export->setEnabled(static_cast<bool>(GetStatisticServices().exportList));
    // Eight columns, filled by ShowResult: five from ResultHead and three distances. The two must
    // stay in the same order. A derived page with other columns clears this set and builds its
    // own.
    InitStatColumns(m_list, {{kStatTextVehicle, 110},
                             {39789, 140},
                             {80161, 100},
                             {35005, 130},
                             {35006, 130},
                             {80201, 100},
                             {80202, 100},
                             {80203, 100}});
    connect(m_vehicle, &QPushButton::clicked, this, [this] { OnChooseVehicle(); });
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (auto& exportList = GetStatisticServices().exportList)
            exportList(m_list->model(), LangQ(m_titleId), this);
    });
}

// The derived parts are already destroyed here, so the query is ended without StopQuery, whose
// hooks for derived pages could no longer reach them.
CDlgStatisticMileageSelect::~CDlgStatisticMileageSelect()
{
    CloseQuietly();
}

void CDlgStatisticMileageSelect::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowedKey(event))
        QWidget::keyPressEvent(event);
}

void CDlgStatisticMileageSelect::resizeEvent(QResizeEvent*)
{
    const QSize button = StatButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    // m_listTop is a member because derived pages may need more input rows above the list.
    m_list->setGeometry(0, m_listTop, width(), std::max(0, y - 5 - m_listTop));
    // The detail pages show more columns than the mileage row: their last
    // one fills, never the address column in the middle.
    FillLastColumn(m_list, m_visibleColumns);
}

// The id is stored even if the model does not know it; the name and the box then keep their
// earlier text, and ResultHead shows the number in place of a name.
void CDlgStatisticMileageSelect::SetDevice(int deviceId)
{
    m_deviceId = deviceId;
    if (CVDvsDevice* device = m_model.devices.FindDevice(deviceId)) {
        m_deviceName = device->GetName();
        m_box->setText(Q(m_deviceName));
    }
}

void CDlgStatisticMileageSelect::SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    m_beginDate->setDate(QDate(begin.wYear, begin.wMonth, begin.wDay));
    m_beginTime->setTime(QTime(begin.wHour, begin.wMinute, begin.wSecond));
    m_endDate->setDate(QDate(end.wYear, end.wMonth, end.wDay));
    m_endTime->setTime(QTime(end.wHour, end.wMinute, end.wSecond));
}

// Chooses one vehicle, through the installed picker service if there is one. The value -1 stands
// for no choice, and the chosen id counts only when the device copy taken at the start contains
// it.
void CDlgStatisticMileageSelect::OnChooseVehicle()
{
    CVMgrDevice copy;
    m_model.devices.CopyTo(&copy);
    int chosen = -1;
    if (auto& pick = GetStatisticServices().pickVehicle) {
        chosen = pick(window(), m_model.devices, &copy);
    } else {
        // Without the device picker of the command dialogs, the statistics'
        // own picker chooses; only a device counts.
        CDlgStatisticDevList picker(m_model.devices, window());
        if (RunStatPicker(picker) == 1 && picker.GetSelKind() == 2)
            chosen = picker.GetSelId();
    }
    if (chosen >= 0 && copy.FindDevice(chosen))
        SetDevice(chosen);
}

// Locks the inputs while a query runs. The query button stays enabled, because it is also the way
// to stop; only its caption switches. EnableOwnInputs lets a derived page lock its extra boxes in
// the same step.
void CDlgStatisticMileageSelect::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_vehicle, m_beginDate, m_endDate, m_beginTime, m_endTime})
        w->setEnabled(enable);
    EnableOwnInputs(enable);
    m_query->setText(LangQ(enable ? 65006 : 65008));
}

// Checks come first and cost nothing: the page's own inputs, the vehicle, the time range, then a
// query that may still be running. Old results are cleared only after these, so a refused range or
// a declined stop leaves the list as it was.
void CDlgStatisticMileageSelect::OnQuery()
{
    if (!ReadInputs())
        return;
    const bool obd = m_obd->isChecked();
    // A vehicle that was never chosen, or is no longer in the model, opens the picker. Cancelling
    // it does not end the method here; the lookup further down does.
    if (!m_model.devices.FindDevice(m_deviceId))
        OnChooseVehicle();
    SYSTEMTIME begin{}, end{};
    const QDate bd = m_beginDate->date(), ed = m_endDate->date();
    const QTime bt = m_beginTime->time(), et = m_endTime->time();
    // The third member of SYSTEMTIME is the day of the week, which is left 0, so the day of the
    // month comes fourth.
    begin = {static_cast<WORD>(bd.year()),
             static_cast<WORD>(bd.month()),
             0,
             static_cast<WORD>(bd.day()),
             static_cast<WORD>(bt.hour()),
             static_cast<WORD>(bt.minute()),
             static_cast<WORD>(bt.second()),
             0};
    end = {static_cast<WORD>(ed.year()),
           static_cast<WORD>(ed.month()),
           0,
           static_cast<WORD>(ed.day()),
           static_cast<WORD>(et.hour()),
           static_cast<WORD>(et.minute()),
           static_cast<WORD>(et.second()),
           0};
    const int refused = CheckQueryRange(begin, end, true);
    // The result 0 means that the range is accepted. A 1 puts the focus on the begin date and
    // another value on the begin time.
    if (refused) {
        ShowLangMessage(35009, this);
        (refused == 1 ? static_cast<QWidget*>(m_beginDate) : m_beginTime)->setFocus();
        return;
    }
    // While a query runs the same button asks whether to stop it. Either answer returns, so a new
    // query needs another click.
    if (m_handle) {
        if (AskLangOkCancel(65007, this) == IDOK)
            StopQuery();
        return;
    }
    // The accumulator is reset before the track query starts, because points reach it straight
    // from the data callback as soon as the query runs. The OBD choice is fixed here for the whole
    // query.
    m_acc.Reset(obd);
    ResetResults();
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device)
        return;
    char idno[260] = {};
    const std::string_view raw = device->GetIdnoRaw();
    // The buffer is zeroed and at most 31 bytes are copied, so the id is always terminated.
    std::memcpy(idno, raw.data(), std::min<size_t>(raw.size(), 31));
    VADERID_HANDLE handle = nullptr;
    int result = VADERID_VTOpenVehiTrack(&handle);
    if (result == 0 && handle) {
        // Both callbacks are registered before the start, so neither a point nor the end message
        // can come before its receiver is set.
        VADERID_VTSetVTrackMsgCB(handle, this, &CDlgStatisticMileageSelect::OnTrackMsgCB);
        VADERID_VTSetVTrackDataCB(handle, this, &CDlgStatisticMileageSelect::OnTrackDataCB);
        m_deviceName = device->GetName();
        const VADERID_SYSTEMTIME vBegin = ToVaderTime(begin), vEnd = ToVaderTime(end);
        result = VADERID_VTStartVehiTrack(handle, idno, &vBegin, &vEnd, 1, 0, 0, 2);
        // A failed start is undone on the spot, since the handle has not been stored yet and
        // StopQuery would not see it.
        if (result != 0) {
            VADERID_VTStopVehiTrack(handle);
            VADERID_VTCloseVehiTrack(handle);
        }
    }
    if (result != 0 || !handle) {
        ShowQueryFailure(this, result ? result : -1);
        return;
    }
    m_handle = handle;
    EnableControls(false);
}

// The handle is cleared before the hooks run, so from then on the page counts as idle and a late
// state message does nothing. AfterStop comes before the inputs are unlocked again.
void CDlgStatisticMileageSelect::StopQuery()
{
    if (!m_handle)
        return;
    VADERID_VTStopVehiTrack(m_handle);
    VADERID_VTCloseVehiTrack(m_handle);
    m_handle = nullptr;
    AfterStop();
    EnableControls(true);
}

// Same release as StopQuery but with no hook and no change to the controls, which makes it fit for
// destructors. Clearing the handle lets a derived destructor and the base destructor both call it.
void CDlgStatisticMileageSelect::CloseQuietly()
{
    if (!m_handle)
        return;
    VADERID_VTStopVehiTrack(m_handle);
    VADERID_VTCloseVehiTrack(m_handle);
    m_handle = nullptr;
}

// The base page has only its list to clear; pages that keep points override this and must then
// clear the list as well.
void CDlgStatisticMileageSelect::ResetResults()
{
    m_list->DeleteAllItems();
}

// Called directly from the data callback, not through a message. The page reads the accumulated
// result only after StopQuery.
void CDlgStatisticMileageSelect::OnTrackPoint(const _IDNTrackPoint& point)
{
    m_acc.AddTrackPoint(point);
}

// Only the two numbers travel, packed into the message itself, so nothing has to be freed.
void CDlgStatisticMileageSelect::OnTrackMsgCB(int type, int code, void* user)
{
    PostWindowMessage(static_cast<CDlgStatisticMileageSelect*>(user), WM_TRACK_QUERY_STATE, static_cast<WPARAM>(type),
                      code);
}

void CDlgStatisticMileageSelect::OnTrackDataCB(const _IDNTrackPoint* point, void* user)
{
    if (point)
        static_cast<CDlgStatisticMileageSelect*>(user)->OnTrackPoint(*point);
}

// Handles the end of the track query and passes other window messages to OnPageMessage. A state
// message without a running query fails both conditions and is simply consumed.
bool CDlgStatisticMileageSelect::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (message->Message() == WM_TRACK_QUERY_STATE && m_handle) {
            const int type = static_cast<int>(message->WParam());
            if (type == 1) {
                ShowQueryFailure(this, static_cast<int>(message->LParam()));
                StopQuery();
            } else {
                // Type 1 is a failure; any other type counts as the end. The query is stopped
                // before the accumulator is read, and a row appears only if there is a result and
                // the page wants one.
                StopQuery();
                if (m_acc.HasResult() && ShowsResultRow())
                    ShowResult();
            }
        } else if (message->Message() != WM_TRACK_QUERY_STATE) {
            OnPageMessage(message->Message());
        }
        return true;
    }
    return QWidget::event(event);
}

// Builds the five leading cells that the result pages share: name, company, line, and the times of
// the first and last point. It reads those points without a check, so it may be called only when
// the accumulator has a result. An unknown vehicle shows its number and leaves company and line
// empty.
std::vector<std::string> CDlgStatisticMileageSelect::ResultHead() const
{
    std::vector<std::string> row(5);
    if (CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId)) {
        const StatDeviceTexts texts = DeviceTextsOf(device);
        row[0] = texts.name;
        row[1] = texts.company;
        row[2] = texts.line;
    } else {
        row[0] = std::to_string(m_deviceId);
    }
    row[3] = FormatPackedTime(trk::Get<uint32_t>(m_acc.First(), trk::kRecordTime));
    row[4] = FormatPackedTime(trk::Get<uint32_t>(m_acc.Last(), trk::kRecordTime));
    return row;
}

void CDlgStatisticMileageSelect::ShowResult()
{
    std::vector<std::string> row = ResultHead();
    // The stored mileage is divided by 1000 to get the unit of ResultKm: a raw value of 12500 is
    // shown as 12.5 before formatting. The total comes from the accumulator, not from subtracting
    // the two cells.
    row.push_back(FormatDistance(trk::Get<uint32_t>(m_acc.First(), trk::kMileage) / 1000.0));
    row.push_back(FormatDistance(trk::Get<uint32_t>(m_acc.Last(), trk::kMileage) / 1000.0));
    row.push_back(FormatDistance(m_acc.ResultKm()));
    AddStatRow(m_list, row);
}

// ---- Fuel consumption -------------------------------------------------------------------

CDlgStatisticFuelConsume::CDlgStatisticFuelConsume(const CClientModel& model, QWidget* parent)
    : CDlgStatisticMileageSelect(model, parent), m_consumptionBox(new QLineEdit("10", this)),
      m_priceBox(new QLineEdit("7", this))
{
    setObjectName("CDlgStatisticFuelConsume");
    // The list starts lower than on the mileage page, to make room for the row with the
    // consumption and price boxes.
    m_listTop = 125;
    m_titleId = 84500;
    m_consumptionBox->setObjectName("edit1259");
    m_priceBox->setObjectName("edit1261");
    const std::pair<int, int> labels[] = {{84501, 10}, {84502, 180}, {84503, 260}, {84504, 430}};
    // The labels belong to the page as their parent, so no pointer is kept. The two unit labels
    // behind the boxes are narrower than the captions before them.
    for (const auto& [id, x] : labels)
        (new QLabel(LangQ(id), this))->setGeometry(x, 84, id == 84502 || id == 84504 ? 70 : 90, 22);
    m_consumptionBox->setGeometry(100, 82, 75, 24);
    m_priceBox->setGeometry(350, 82, 75, 24);
    ObdBox()->setText(LangQ(84505));
    // The base constructor has already made the mileage columns. They are removed first, so that
    // InitStatColumns builds this page's set from nothing and does not mix the two.
    m_list->clear();
    m_list->setColumnCount(0);
    InitStatColumns(m_list, {{kStatTextVehicle, 110},
                             {39789, 140},
                             {80161, 100},
                             {35005, 130},
                             {35006, 130},
                             {80203, 100},
                             {84556, 100},
                             {84557, 100}});
}

// OnQuery calls this before anything else, so a refused entry starts no query and leaves the old
// result on show. The boxes are read in order and the first bad one ends the check.
bool CDlgStatisticFuelConsume::ReadInputs()
{
    // An entry that is no number is refused and shows its kept value again.
    const std::pair<QLineEdit*, float*> inputs[] = {{m_consumptionBox, &m_consumption}, {m_priceBox, &m_price}};
    for (const auto& [box, value] : inputs) {
        bool ok = false;
        const float entered = box->text().trimmed().toFloat(&ok);
        if (!ok) {
            ShowLangMessage(89100, this);
            box->setText(QString::number(static_cast<double>(*value)));
            box->setFocus();
            return false;
        }
        *value = entered;
    }
    return true;
}

// Consumption is given per 100 km: with 10 and a distance of 250 km the fuel is 10 * 250 / 100 =
// 25.000, and at a price of 7 the cost is 175.000. The cells follow ResultHead in the order of
// this page's last three columns.
void CDlgStatisticFuelConsume::ShowResult()
{
    std::vector<std::string> row = ResultHead();
    const double km = Accumulator().ResultKm();
    const double fuel = static_cast<double>(m_consumption) * km / 100.0;
    char text[64];
    row.push_back(FormatDistance(km));
    std::snprintf(text, sizeof(text), "%0.3f", fuel);
    row.push_back(text);
    std::snprintf(text, sizeof(text), "%0.3f", static_cast<double>(m_price) * fuel);
    row.push_back(text);
    AddStatRow(m_list, row);
}

// ---- Acknowledged alarms --------------------------------------------------------------------

CDlgStatisticAckAlarm::CDlgStatisticAckAlarm(const CClientModel& model, QWidget* parent)
    : CStatVehiclePage(model, parent), m_devices(model.devices),
      m_beginDate(new CDatePicker(QDate::currentDate(), this)), m_endDate(new CDatePicker(QDate::currentDate(), this)),
      m_beginTime(new CTimePicker(QTime(0, 0, 0), this)), m_endTime(new CTimePicker(QTime(23, 59, 59), this)),
      m_kind(new QComboBox(this)), m_next(new QPushButton(LangQ(37011), this)),
      m_prev(new QPushButton(LangQ(37012), this)), m_pageText(new QLabel(this))
{
    setObjectName("CDlgStatisticAckAlarm");
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_pageText->setObjectName("text1162");
    m_pageText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_kind->setObjectName("combo1476");
    m_buttons = {m_next, m_prev, m_export, m_pageText};
    for (QDateEdit* date : {m_beginDate, m_endDate}) {
        date->setDisplayFormat("yyyy-MM-dd");
        date->setCalendarPopup(true);
    }
    for (QTimeEdit* time : {m_beginTime, m_endTime})
        time->setDisplayFormat("HH:mm:ss");
    auto* timeLabel = new QLabel(LangQ(16112), this);
    auto* kindLabel = new QLabel(LangQ(80409), this);
    timeLabel->setGeometry(10, 46, 80, 22);
    m_beginDate->setGeometry(95, 44, 110, 24);
    m_beginTime->setGeometry(210, 44, 90, 24);
    m_endDate->setGeometry(310, 44, 110, 24);
    m_endTime->setGeometry(425, 44, 90, 24);
    kindLabel->setGeometry(530, 14, 110, 22);
    m_kind->setGeometry(640, 12, 150, 24);
    // The texts run downwards from 80412 to 80410, while the item index runs from 0 to 2.
    // StartPageQuery sends that index to the server, so the order of the items matters.
    for (int i = 0; i < 3; ++i)
        m_kind->addItem(LangQ(80412 - i));
    m_kind->setCurrentIndex(0);
    // The button comes from the base page. It moves down beside the time range and keeps its size.
    m_query->move(530, 43);
    const std::vector<StatColumn> columns = {{80003, 70},  {kStatTextVehicle, 80}, {39789, 140}, {80161, 100},
                                             {20001, 130}, {20002, 100},           {20004, 200}, {20008, 76},
                                             {20009, 70},  {20013, 1300}};
    InitStatColumns(m_list, columns);
    m_list->setHeaderLabels([&] {
        QStringList labels;
        for (int c = 0; c < m_list->columnCount(); ++c)
            labels << m_list->headerItem()->text(c);
        labels[10] = "Relation";
        labels[11] = "Status";
        return labels;
    }());
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt emits customContextMenuRequested only under this policy; without it ShowMenu would not be
    // called.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    UpdatePageText();
    EnablePageButtons(m_buttons, false);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextPage(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(80408); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
}

// Both library requests hold this page as their user pointer, so the query and a pending
// acknowledgement are ended before the page goes away.
CDlgStatisticAckAlarm::~CDlgStatisticAckAlarm()
{
    StopQuery();
    ReleaseAck();
}

void CDlgStatisticAckAlarm::hideEvent(QHideEvent* event)
{
    // A hidden page lets go of its device copy unless a query still adds
    // rows; the next row takes a fresh one.
    if (!m_handle)
        m_devices.Release();
    CStatVehiclePage::hideEvent(event);
}

void CDlgStatisticAckAlarm::resizeEvent(QResizeEvent*)
{
    LayoutPagedList(this, m_buttons, m_list, 80);
}

void CDlgStatisticAckAlarm::UpdatePageText()
{
    m_pageText->setText(Q(FormatPageText(kPageSize, m_page)));
}

void CDlgStatisticAckAlarm::SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    m_beginDate->setDate(QDate(begin.wYear, begin.wMonth, begin.wDay));
    m_beginTime->setTime(QTime(begin.wHour, begin.wMinute, begin.wSecond));
    m_endDate->setDate(QDate(end.wYear, end.wMonth, end.wDay));
    m_endTime->setTime(QTime(end.wHour, end.wMinute, end.wSecond));
}

// As on the status page, the pointer is good only until m_records changes, so callers use it at
// once and do not keep it.
const _IDNAckAlarmInfo* CDlgStatisticAckAlarm::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

// Starts a new query at page 0, or stops the running one. The vehicles and the range are saved in
// members, because the later pages must be asked for with the same values even if the user changes
// the pickers in between.
void CDlgStatisticAckAlarm::OnQuery()
{
    if (m_handle) {
        StopQuery();
        return;
    }
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    const SYSTEMTIME begin = MakeTime(m_beginDate->date(), m_beginTime->time());
    const SYSTEMTIME end = MakeTime(m_endDate->date(), m_endTime->time());
    if (const int refused = CheckQueryRange(begin, end, false)) {
        ShowLangMessage(35009, this);
        (refused == 1 ? static_cast<QWidget*>(m_beginDate) : m_beginTime)->setFocus();
        return;
    }
    m_begin = begin;
    m_end = end;
    // Same layout as on the status page: zeroed slots of 32 bytes with at most 31 bytes of id in
    // each.
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    m_idnoCount = static_cast<int>(m_idnos.size());
    // Tells PageButtonsAfterStop that this is a fresh query and not a turn of the page.
    m_paging = false;
    m_page = 0;
    StartPageQuery();
    if (m_handle)
        m_query->setText(LangQ(35020));
}

// Asks for the one page given by m_page, with the saved vehicles and range. Paging replaces the
// list: the rows and records of the page before are dropped first.
void CDlgStatisticAckAlarm::StartPageQuery()
{
    m_list->DeleteAllItems();
    m_records.clear();
    VADERID_HANDLE handle = nullptr;
    int result = VADERID_OpenAckAlarmQuery(&handle, m_page, kPageSize);
    if (result == 0 && handle) {
        VADERID_SetAckAlarmQueryMsgCB(handle, this, &CDlgStatisticAckAlarm::OnQueryMsgCB);
        VADERID_SetAckAlarmQueryDataCB(handle, this, &CDlgStatisticAckAlarm::OnQueryDataCB);
        const VADERID_SYSTEMTIME begin = ToVaderTime(m_begin), end = ToVaderTime(m_end);
        result = VADERID_StartAckAlarmQuery(handle, m_idnoArray.data(), m_idnoCount, nullptr, 0, m_kind->currentIndex(),
                                            &begin, &end);
        if (result != 0) {
            VADERID_StopAckAlarmQuery(handle);
            VADERID_CloseAckAlarmQuery(handle);
        }
    }
    // Paging stays locked while the query runs; event() sets the buttons again when it ends.
    EnablePageButtons(m_buttons, false);
    if (result != 0 || !handle) {
        ShowQueryFailure(this, result ? result : -1);
        // No end message follows a start that failed, so the button state for a failure with 0
        // rows is worked out here. Otherwise the user would be left with both buttons disabled.
        const PageButtonState state = PageButtonsAfterStop(true, m_paging, m_lastNext, m_page, 0, kPageSize);
        m_prev->setEnabled(state.previous);
        m_next->setEnabled(state.next);
        return;
    }
    m_handle = handle;
}

// Releases the query and restores the caption. On page 0 it also refreshes the page text, which
// OnQuery does not do, and disables the way back.
void CDlgStatisticAckAlarm::StopQuery()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    VADERID_StopAckAlarmQuery(m_handle);
    VADERID_CloseAckAlarmQuery(m_handle);
    m_handle = nullptr;
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    if (m_page == 0) {
        UpdatePageText();
        m_prev->setEnabled(false);
    }
}

// Counts up first, since StartPageQuery reads m_page. The paging flags record that the user moved
// forward, which PageButtonsAfterStop takes into account when the query ends.
void CDlgStatisticAckAlarm::OnNextPage()
{
    if (m_handle)
        return;
    ++m_page;
    m_paging = true;
    m_lastNext = true;
    StartPageQuery();
    UpdatePageText();
    // The new page was asked for with the saved range, so the pickers are set back to it and match
    // the rows on show.
    SetRange(m_begin, m_end);
}

void CDlgStatisticAckAlarm::OnPrevPage()
{
    // Page 0 has nothing before it, so m_page never drops below zero.
    if (m_handle || m_page == 0)
        return;
    --m_page;
    m_paging = true;
    m_lastNext = false;
    StartPageQuery();
    UpdatePageText();
}

void CDlgStatisticAckAlarm::OnQueryMsgCB(int type, int code, void* user)
{
    PostWindowMessage(static_cast<CDlgStatisticAckAlarm*>(user), WM_STAT_QUERY_STATE, static_cast<WPARAM>(type), code);
}

// The length is checked before the copy, because sizeof(_IDNAckAlarmInfo) bytes are read from the
// record. A longer record is accepted and its extra bytes are left out.
void CDlgStatisticAckAlarm::OnQueryDataCB(const void* record, int length, void* user)
{
    if (!record || length < static_cast<int>(sizeof(_IDNAckAlarmInfo)))
        return; // a short record is dropped
    auto* block = new _IDNAckAlarmInfo;
    std::memcpy(block, record, sizeof(_IDNAckAlarmInfo));
    // The message owns the copied block from here on; only a failed post leaves it to be deleted
    // in this function.
    if (!PostWindowMessage(static_cast<CDlgStatisticAckAlarm*>(user), WM_STAT_QUERY_ROW,
                           reinterpret_cast<WPARAM>(block), 0, [block] { delete block; }))
        delete block;
}

// Posts the library's message itself, without a copy, because the reply's result refers to data
// that must stay alive until event() has read it. It is released once: by the posted message, or
// here when the post fails.
void CDlgStatisticAckAlarm::OnAckResultCB(_IDNMngCmdMsg* message, void* user)
{
    if (!PostWindowMessage(static_cast<CDlgStatisticAckAlarm*>(user), WM_STAT_ACK_REPLY,
                           reinterpret_cast<WPARAM>(message), 0, [message] { VADERID_MCReleaseMsg(message); }))
        VADERID_MCReleaseMsg(message);
}

bool CDlgStatisticAckAlarm::event(QEvent* event)
{
    CWindowMessageEvent* message = AsWindowMessage(event);
    if (!message)
        return QWidget::event(event);
    switch (message->Message()) {
    case WM_STAT_QUERY_STATE: {
        const int type = static_cast<int>(message->WParam());
        // Only types 1 (failure) and 3 (end) finish a query. Other types, and states that arrive
        // after a stop, change nothing.
        if (!m_handle || (type != 1 && type != 3))
            break;
        if (type == 1)
            ShowQueryFailure(this, static_cast<int>(message->LParam()));
        StopQuery();
        // StopQuery has just changed the buttons itself, so the final state is set after it. The
        // row count goes in next to the page size, so that a full page can be told from a short
        // one.
        const PageButtonState state =
            PageButtonsAfterStop(type == 1, m_paging, m_lastNext, m_page, m_list->GetItemCount(), kPageSize);
        m_prev->setEnabled(state.previous);
        m_next->setEnabled(state.next);
        break;
    }
    case WM_STAT_QUERY_ROW:
        // Rows that were still queued when the query stopped are skipped, and the message frees
        // their block.
        if (m_handle)
            AddRow(*reinterpret_cast<const _IDNAckAlarmInfo*>(message->WParam()));
        break;
    case WM_STAT_ACK_REPLY: {
        const auto* reply = reinterpret_cast<const _IDNMngCmdMsg*>(message->WParam());
        // Only the pending request's reply changes rows; the event releases
        // the message in every case.
        if (reply->command != m_ackHandle || reply->errorCode != 0)
            break;
        // The reply passes an array of alarm numbers as an address and a count in its first two
        // result values. A null address makes the loop below do nothing.
        const auto* numbers = reinterpret_cast<const uint32_t*>(reply->result[0]);
        const size_t count = reply->result[1];
        for (size_t i = 0; numbers && i < count; ++i)
            for (int row = 0; row < m_list->GetItemCount(); ++row) {
                // Each confirmed number is searched among the rows on show. If the reply holds 7
                // and 9, the row whose ackValues[0] is 7 gets ackValues[1] = 1 and loses its
                // warning, then the search starts again for 9. A number with no row is passed
                // over.
                const int index = m_list->GetRowData(row);
                if (index < 0 || static_cast<size_t>(index) >= m_records.size())
                    continue;
                _IDNAckAlarmInfo& record = m_records[static_cast<size_t>(index)];
                if (record.ackValues[0] == numbers[i]) {
                    record.ackValues[1] = 1;
                    m_list->SetRowWarning(row, FALSE);
                    break;
                }
            }
        break;
    }
    default:
        break;
    }
    return true;
}

// Fills the ten cells of one alarm and links the row to its record. A vehicle that the device copy
// does not know shows the raw id from the record; its company and line stay empty.
void CDlgStatisticAckAlarm::AddRow(const _IDNAckAlarmInfo& record)
{
    const int index = m_list->GetItemCount();
    CVDvsDevice* device = m_devices.Get().FindDeviceByIdnoField(record.alarm.idNo);
    const StatDeviceTexts texts = DeviceTextsOf(device);
    std::vector<std::string> row(10);
    row[0] = std::to_string(index + 1);
    if (device) {
        row[1] = texts.name;
        row[2] = texts.company;
        row[3] = texts.line;
    } else {
        row[1] = rec::Text(record.alarm.idNo, 0);
    }
    row[4] = FormatPackedTime(record.alarm.alarmTime);
    static const CModelFormatLookup lookup;
    // The vehicle's own format data is used only when the device was found; otherwise the
    // description is made with a null pointer.
    GetAlarmDescText(record.alarm, &row[5], &row[6], device ? &texts.format : nullptr, lookup);
    ConditionRowPosition(record.alarm, &row[7], &row[8]);
    row[9] = GetGpsStatusText(record.alarm.gps, true);
    const int at = AddStatRow(m_list, row);
    m_records.push_back(record);
    m_list->SetRowData(at, static_cast<int>(m_records.size()) - 1);
    // An alarm with ackValues[1] equal to 0 is still open and is marked. The reply handler takes
    // the mark away once the server has confirmed it.
    m_list->SetRowWarning(at, record.ackValues[1] == 0 ? TRUE : FALSE);
}

// Decides what the menu offers, apart from showing it. An empty list offers nothing; the single
// command needs a current row that is still open; the command for all appears as soon as there are
// rows, even if none is open.
std::vector<int> CDlgStatisticAckAlarm::ContextCommands() const
{
    if (m_list->GetItemCount() == 0)
        return {};
    std::vector<int> commands;
    QTreeWidgetItem* current = m_list->currentItem();
    const _IDNAckAlarmInfo* record = current ? RowRecord(m_list->indexOfTopLevelItem(current)) : nullptr;
    if (record && record->ackValues[1] == 0)
        commands.push_back(kCmdAckSelected);
    commands.push_back(kCmdAckAll);
    return commands;
}

void CDlgStatisticAckAlarm::ShowMenu(const QPoint& at)
{
    const std::vector<int> commands = ContextCommands();
    if (commands.empty())
        return;
    QMenu menu(this);
    for (int command : commands) {
        QAction* action = menu.addAction(LangQ(command == kCmdAckSelected ? 80407 : 80413));
        // The command number is captured by value, because the loop variable is gone by the time
        // the action fires.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        if (command == kCmdAckSelected)
            menu.addSeparator();
    }
    // The position in the signal is relative to the list's viewport, not to the page, so it is
    // mapped from there.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

// Drops the pending request, if there is one. A late reply then no longer matches m_ackHandle and
// changes no row. The numbers are cleared after the handle is released, since the request was
// given a pointer to them.
void CDlgStatisticAckAlarm::ReleaseAck()
{
    if (m_ackHandle)
        VADERID_MCReleaseHandle(m_ackHandle);
    m_ackHandle = nullptr;
    m_ackNumbers.clear();
}

// Collects the alarm numbers for the chosen command and sends them as one request. The rows do not
// change here, only when the reply arrives.
void CDlgStatisticAckAlarm::OnCommand(int command)
{
    std::vector<uint32_t> numbers;
    if (command == kCmdAckSelected) {
        QTreeWidgetItem* current = m_list->currentItem();
        const _IDNAckAlarmInfo* record = current ? RowRecord(m_list->indexOfTopLevelItem(current)) : nullptr;
        if (!record)
            return;
        numbers.push_back(record->ackValues[0]);
    } else if (command == kCmdAckAll) {
        // One request takes at most 100 open alarms. With 130 open rows the first command covers
        // 100, and after the reply a second one finds the other 30.
        for (int row = 0; row < m_list->GetItemCount() && numbers.size() < 100; ++row)
            if (const _IDNAckAlarmInfo* record = RowRecord(row); record && record->ackValues[1] == 0)
                numbers.push_back(record->ackValues[0]);
    } else {
        return;
    }
    // One request at a time: the earlier one is given up before the new one starts, and this
    // happens even if no open alarm was found.
    ReleaseAck();
    if (numbers.empty())
        return;
    // The numbers move into a member, so that the array handed to the library stays alive after
    // this method returns.
    m_ackNumbers = std::move(numbers);
    VADERID_MCAckAlarmInfo(m_ackNumbers.data(), static_cast<int>(m_ackNumbers.size()), nullptr, this,
                           &CDlgStatisticAckAlarm::OnAckResultCB, &m_ackHandle);
}

// ---- Speed and temperature detail ---------------------------------------------------------

namespace {

// One address on its way from the lookup to a row. The generation tells which query asked, and the
// point is an index into m_points, which has a meaning only within that generation.
struct DetailAddress {
    uint64_t generation;
    int point;
    std::string address;
};

// Reads an integer box: false (after the message, the kept value shown
// again) when the entry is no integer.
bool ReadIntBox(QWidget* page, QLineEdit* box, int* value)
{
    bool ok = false;
    // Parsed into a local first, so the caller's value changes only when the whole entry is an
    // integer.
    const int entered = box->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowLangMessage(89100, page);
        box->setText(QString::number(*value));
        box->setFocus();
        return false;
    }
    *value = entered;
    return true;
}

} // namespace

CDlgStatisticSpeedSelect::CDlgStatisticSpeedSelect(const CClientModel& model, QWidget* parent)
    : CDlgStatisticMileageSelect(model, parent), m_fromBox(new QLineEdit("0", this)),
      m_toBox(new QLineEdit("160", this))
{
    setObjectName("CDlgStatisticSpeedSelect");
    m_titleId = 80072;
    ObdBox()->hide();
    m_fromBox->setObjectName("edit1344");
    m_toBox->setObjectName("edit1345");
    auto* label = new QLabel(LangQ(20007), this);
    label->setObjectName("label1343");
    label->setGeometry(530, 14, 60, 22);
    m_fromBox->setGeometry(595, 12, 60, 24);
    (new QLabel("-", this))->setGeometry(660, 14, 10, 22);
    m_toBox->setGeometry(675, 12, 60, 24);
    InitColumns({});
    // The gate takes its settings once, when the page is created; a later change of these settings
    // does not reach an open page.
    m_gate.SetSettings({theUIConfig.UI_ParseAddress_GpsTrackType, theUIConfig.UI_ParseAddress_GpsTrackJGTime,
                        theUIConfig.UI_ParseAddress_GpsTrackJGDistense, theUIConfig.UI_ParseAddress_GpsTrackJGMiddle});
    const auto lookup = CAddressWorker::LookupOfType(theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(),
                                                     GetStatisticServices().addressMap);
    // The answer comes back through a posted message, so the list is changed only in event(). The
    // query's generation travels along, which lets event() discard an address that belongs to an
    // earlier query.
    m_address.SetLookup(lookup, [this](uint64_t generation, int point, std::string address) {
        auto* result = new DetailAddress{generation, point, std::move(address)};
        PostWindowMessage(this, WM_STAT_ADDRESS, reinterpret_cast<WPARAM>(result), 0, [result] { delete result; });
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRowDblClk(); });
}

CDlgStatisticSpeedSelect::~CDlgStatisticSpeedSelect()
{
    // The query thread calls this page's point handler: it stops first.
    CloseQuietly();
    // The lookup's callback posts to this page, so it must end while the page still exists.
    m_address.Stop();
}

// Builds the ten fixed columns and puts a derived page's extra ones behind them, from index 10 on.
// With addresses switched off their column gets width 0 but is not left out, so the fixed cell
// numbers used elsewhere remain right. It can be called again, as it clears the earlier columns
// first.
void CDlgStatisticSpeedSelect::InitColumns(const std::vector<StatColumn>& extra)
{
    std::vector<StatColumn> columns = {{80003, 70},  {kStatTextVehicle, 80},
                                       {39789, 140}, {80161, 100},
                                       {20001, 130}, {20008, 90},
                                       {20009, 90},  {80071, theUIConfig.UI_ParseAddress_HisSpeedOpen ? 300 : 0},
                                       {20076, 60},  {20007, 80}};
    columns.insert(columns.end(), extra.begin(), extra.end());
    m_list->clear();
    m_list->setColumnCount(0);
    InitStatColumns(m_list, columns);
    m_visibleColumns = static_cast<int>(columns.size());
}

bool CDlgStatisticSpeedSelect::ReadInputs()
{
    // The second box is read only if the first was valid, so the user sees one message at a time.
    return ReadIntBox(this, m_fromBox, &m_from) && ReadIntBox(this, m_toBox, &m_to);
}

void CDlgStatisticSpeedSelect::EnableOwnInputs(bool enable)
{
    m_fromBox->setEnabled(enable);
    m_toBox->setEnabled(enable);
}

size_t CDlgStatisticSpeedSelect::PendingPoints()
{
    // The query thread adds to m_pending, so even its size is read under the lock.
    CAutoLock lock(&m_lock);
    return m_pending.size();
}

// Runs on the query's thread, so it only stores the point under the lock and may post a wake-up.
// It replaces the accumulator step of the base page; the points themselves are the result here.
void CDlgStatisticSpeedSelect::OnTrackPoint(const _IDNTrackPoint& point)
{
    size_t before;
    {
        CAutoLock lock(&m_lock);
        before = m_pending.size();
        m_pending.push_back(point);
    }
    // One message at a time: the pass that it starts takes every point
    // waiting by then.
    if (before % 50 == 0 && !m_posted.exchange(true))
        PostWindowMessage(this, WM_TRACK_POINTS_PENDING);
}

// Empties everything that belongs to the last query, called while no query runs. Point indexes
// start again at 0, so the generation must go up here: otherwise a late address for the old point
// 5 would land in the new point 5.
void CDlgStatisticSpeedSelect::ResetResults()
{
    m_address.Cancel();
    ++m_generation;
    m_gate.Reset();
    {
        CAutoLock lock(&m_lock);
        m_pending.clear();
    }
    m_backlog.clear();
    m_list->DeleteAllItems();
    m_points.clear();
}

bool CDlgStatisticSpeedSelect::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        // Handled before the base class, because OnPageMessage gets only the message number and
        // could not reach the address. The row is found by the point index stored in it.
        if (message->Message() == WM_STAT_ADDRESS) {
            const auto* result = reinterpret_cast<const DetailAddress*>(message->WParam());
            if (result->generation == m_generation)
                for (int row = 0; row < m_list->GetItemCount(); ++row)
                    if (m_list->GetRowData(row) == result->point) {
                        m_list->SetItemText(row, kAddressColumn, Q(result->address));
                        break;
                    }
            return true;
        }
    }
    return CDlgStatisticMileageSelect::event(event);
}

// Reached whether or not a query still runs, so points that were received before the end are still
// formatted after it.
void CDlgStatisticSpeedSelect::OnPageMessage(UINT message)
{
    if (message == WM_TRACK_POINTS_PENDING)
        FormatPendingPoints();
}

// The value that the range filter compares. Derived pages override it to filter by something else
// along the same path.
double CDlgStatisticSpeedSelect::PointValue(const _IDNTrackPoint& point) const
{
    return GetGpsSpeedValue(point.alarm.gps);
}

// The pointer refers into m_points and is valid until the next point is added or the results are
// reset.
const _IDNTrackPoint* CDlgStatisticSpeedSelect::RowPoint(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_points.size() ? &m_points[static_cast<size_t>(index)] : nullptr;
}

// True while received points are not yet in the list. That can still be so after the query itself
// has ended, so both stores are checked.
bool CDlgStatisticSpeedSelect::IsFormatting()
{
    return !m_backlog.empty() || PendingPoints() > 0;
}

// Moves the received points into m_backlog and formats them for a short time, so that a long track
// does not block the window. What is left is continued by another message.
void CDlgStatisticSpeedSelect::FormatPendingPoints()
{
    // Cleared before the swap on purpose. If it were cleared afterwards, a point arriving in
    // between would see a message as already posted, post none, and wait in m_pending with nobody
    // to fetch it.
    m_posted = false;
    // The query thread waits only for the swap, never for the formatting.
    {
        std::vector<_IDNTrackPoint> points;
        {
            CAutoLock lock(&m_lock);
            points.swap(m_pending);
        }
        // New points go behind the ones left from the last pass, which keeps the rows in the order
        // of arrival.
        m_backlog.insert(m_backlog.end(), points.begin(), points.end());
    }
    if (m_backlog.empty())
        return;
    const bool addresses = theUIConfig.UI_ParseAddress_HisSpeedOpen != 0 && m_address.HasLookup();
    QElapsedTimer spent;
    spent.start();
    m_list->setUpdatesEnabled(false);
    // The clock is read only after each group of 16 points. If a group takes 4 ms, the checks see
    // 0, 4 and 8, so three groups or 48 points are done and the loop ends at 12 ms. At least one
    // group is done on every pass, so the backlog always shrinks.
    while (!m_backlog.empty() && spent.elapsed() < 10) {
        for (int n = 0; n < 16 && !m_backlog.empty(); ++n) {
            FormatPoint(m_backlog.front(), addresses);
            m_backlog.pop_front();
        }
    }
    m_list->setUpdatesEnabled(true);
    // The rest comes on the next turn, after the window's own events.
    if (!m_backlog.empty() && !m_posted.exchange(true))
        PostWindowMessage(this, WM_TRACK_POINTS_PENDING);
}

// Filters one point and adds its row. Both limits belong to the range: with 0 to 160 a value of
// 160 is listed and 160.5 is not. A point outside is neither numbered nor kept, so the row numbers
// have no gaps.
void CDlgStatisticSpeedSelect::FormatPoint(const _IDNTrackPoint& point, bool addresses)
{
    const double value = PointValue(point);
    if (value < m_from || value > m_to)
        return;
    const int index = m_list->GetItemCount();
    // Sized by the visible columns, so an extra column of a derived page has its cell. The address
    // cell is left empty and is filled when a lookup answers.
    std::vector<std::string> row(static_cast<size_t>(m_visibleColumns));
    row[0] = std::to_string(index + 1);
    const char* idno = reinterpret_cast<const char*>(&point) + trk::kIdno;
    if (CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(idno)) {
        const StatDeviceTexts texts = DeviceTextsOf(device);
        row[1] = texts.name;
        row[2] = texts.company;
        row[3] = texts.line;
    } else {
        row[1] = rec::Text(idno, 0);
    }
    SYSTEMTIME time{};
    DecodeDevTime(&time, point.alarm.gps);
    row[4] = FormatDateTime(time);
    // Keeps whether the point has a usable position; without one no address is asked for, and the
    // two coordinate texts must not be parsed.
    const bool valid = FormatGpsLngLat(point.alarm.gps, &row[5], &row[6]) != 0;
    row[8] = GetGpsDirectionText(point.alarm.gps);
    row[9] = FormatGpsSpeedUnit(point.alarm.gps);
    AddExtraColumns(point, &row);
    const int at = AddStatRow(m_list, row);
    // The point is stored before its index goes to the row, and the lookup uses the same index to
    // find the row again.
    m_points.push_back(point);
    const int pointIndex = static_cast<int>(m_points.size()) - 1;
    m_list->SetRowData(at, pointIndex);
    if (addresses && valid) {
        // Positions are stored in millionths of a degree: 116397000 is 116.397.
        const double lng = point.alarm.gps.longitude / 1000000.0, lat = point.alarm.gps.latitude / 1000000.0;
        // The gate limits how many points cause a lookup of their own. A point it turns down goes
        // to AskLast only when the middle setting is 0; otherwise its address stays empty.
        if (m_gate.Decide(PackedTimeSeconds(point.alarm.gps.dateTime), lng, lat))
            m_address.Ask(m_generation, pointIndex, std::stod(row[5]), std::stod(row[6]));
        else if (m_gate.Settings().middle == 0)
            m_address.AskLast(m_generation, pointIndex);
    }
}

// Opens the map for the current row, with the position, time and speed as the list shows them.
// Nothing happens when maps are switched off, no row is current, or the row has no coordinates.
void CDlgStatisticSpeedSelect::OnRowDblClk()
{
    if (theUIConfig.map_hide_all)
        return;
    QTreeWidgetItem* current = m_list->currentItem();
    const int row = current ? m_list->indexOfTopLevelItem(current) : -1;
    const _IDNTrackPoint* point = RowPoint(row);
    if (!point)
        return;
    const QString longitude = m_list->GetItemText(row, 5), latitude = m_list->GetItemText(row, 6);
    if (longitude.isEmpty() || latitude.isEmpty())
        return;
    // The device may be null for a vehicle that the model does not know; the map is opened all the
    // same.
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(reinterpret_cast<const char*>(point) + trk::kIdno);
    OpenStatisticVehicleMap(this, longitude, latitude, m_list->GetItemText(row, 4), m_list->GetItemText(row, 9), device,
                            point->alarm.gps);
}

CDlgStatisticTemperatureSelect::CDlgStatisticTemperatureSelect(const CClientModel& model, QWidget* parent)
    : CDlgStatisticSpeedSelect(model, parent)
{
    setObjectName("CDlgStatisticTemperatureSelect");
    m_titleId = 84051;
    // The speed page's constructor has already set up its own range, so the kept limits and the
    // texts in the boxes are both replaced and must agree.
    m_from = -100;
    m_to = 100;
    FromBox()->setText("-100");
    ToBox()->setText("100");
    // The range caption is a local of the speed page's constructor, so it is found again by its
    // object name.
    if (auto* label = findChild<QLabel*>("label1343"))
        label->setText(LangQ(84052));
    // Builds the columns a second time, now with the temperature as column 10, which raises the
    // visible count to 11.
    InitColumns({{84052, 80}});
}

// The temperature is stored as a signed number of hundredths: 2550 is 25.5 and -550 is -5.5. Read
// as unsigned, values below zero would come out as large positive ones and fail the range filter.
double CDlgStatisticTemperatureSelect::PointValue(const _IDNTrackPoint& point) const
{
    return trk::Get<int16_t>(point, trk::kTemperature) / 100.0;
}

// Writes cell 10, the first one behind the fixed columns. It exists only because this page's
// constructor passed one extra column to InitColumns.
void CDlgStatisticTemperatureSelect::AddExtraColumns(const _IDNTrackPoint& point, std::vector<std::string>* row) const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%0.2f", PointValue(point));
    (*row)[10] = text;
}
