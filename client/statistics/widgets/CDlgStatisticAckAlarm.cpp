/*
 * Lists the alarms of chosen vehicles page by page and sends acknowledgements for them. OnQuery
 * fixes the range and the vehicle numbers, StartPageQuery opens one library session per page, and
 * the session's callbacks copy what they get and post it to the window's thread, where the
 * OnPosted overloads act on it. m_handle doubles as the running flag: posted rows and states count
 * only while it is held. Each row's data is its index in m_records, so rows and records are
 * emptied together. An acknowledgement runs beside this: OnCommand sends the numbers, and the
 * posted reply finds its rows by number.
 */
#include "client/statistics/widgets/CDlgStatisticAckAlarm.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangMessageBox.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/core/TrackStatistics.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

CDlgStatisticAckAlarm::CDlgStatisticAckAlarm(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : CStatVehiclePage(model, services, parent), m_devices(model.devices),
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
    // The box index itself goes to VADERID_StartAckAlarmQuery, so the order of the entries
    // matters: index 0 shows text 80412, 1 shows 80411 and 2 shows 80410.
    for (int i = 0; i < 3; ++i)
        m_kind->addItem(LangQ(80412 - i));
    m_kind->setCurrentIndex(0);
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
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    UpdatePageText();
    EnablePageButtons(m_buttons, false);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextPage(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(80408); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
}

CDlgStatisticAckAlarm::~CDlgStatisticAckAlarm()
{
    // No reply is posted from here on (one arriving now is released by the
    // callback); the query's thread is joined before the page's members go.
    m_live.Release();
    // StopQuery still writes to the list and the buttons. That works here because Qt deletes child
    // widgets in QWidget's own destructor, which runs after this body.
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

// Shows a range in the four pickers without starting a query. Milliseconds are dropped, as the
// pickers work in whole seconds here.
void CDlgStatisticAckAlarm::SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    m_beginDate->setDate(QDate(begin.wYear, begin.wMonth, begin.wDay));
    m_beginTime->setTime(QTime(begin.wHour, begin.wMinute, begin.wSecond));
    m_endDate->setDate(QDate(end.wYear, end.wMonth, end.wDay));
    m_endTime->setTime(QTime(end.wHour, end.wMinute, end.wSecond));
}

// Goes from row to record through the row data and checks both the row and the stored index, so a
// bad row gives null. The pointer is into m_records and holds only until that vector grows or is
// cleared.
const _IDNAckAlarmInfo* CDlgStatisticAckAlarm::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

// One button both starts and stops: while a query runs, a click only ends it. With no vehicle
// chosen the click leads to the choice and returns without querying.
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
    const SYSTEMTIME begin = MakeStatTime(m_beginDate->date(), m_beginTime->time());
    const SYSTEMTIME end = MakeStatTime(m_endDate->date(), m_endTime->time());
    // Any nonzero answer refuses the range. Answer 1 puts the focus on the begin date, any other
    // on the begin time.
    if (const int refused = CheckQueryRange(begin, end, false)) {
        ShowLangMessage(35009, this);
        (refused == 1 ? static_cast<QWidget*>(m_beginDate) : m_beginTime)->setFocus();
        return;
    }
    // The range is kept apart from the pickers, because later pages query with m_begin and m_end.
    // Edits made between two pages thus cannot mix two ranges in one result.
    m_begin = begin;
    m_end = end;
    // The library gets the vehicle numbers as one block of 32-byte slots. The block starts zeroed
    // and at most 31 bytes are copied, so each slot ends in a zero: the second number starts at
    // byte 32, and a number of 40 characters is cut to 31.
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    m_idnoCount = static_cast<int>(m_idnos.size());
    m_paging = false;
    m_page = 0;
    StartPageQuery();
    // StartPageQuery leaves m_handle empty when it fails, so the caption changes only for a query
    // that really runs.
    if (m_handle)
        m_query->setText(LangQ(35020));
}

// Opens a session for the page in m_page with the stored range and vehicles. The handle stays
// local until the start succeeds, so a failed attempt leaves the page idle.
void CDlgStatisticAckAlarm::StartPageQuery()
{
    m_list->DeleteAllItems();
    m_records.clear();
    CAckAlarmQueryHandle handle;
    int result = VADERID_OpenAckAlarmQuery(handle.Receive(), m_page, kPageSize);
    if (result == 0 && handle) {
        // Both callbacks are set before the start, since the session's thread may report as soon
        // as it runs.
        VADERID_SetAckAlarmQueryMsgCB(handle.Get(), this, &CDlgStatisticAckAlarm::OnQueryMsgCB);
        VADERID_SetAckAlarmQueryDataCB(handle.Get(), this, &CDlgStatisticAckAlarm::OnQueryDataCB);
        const VADERID_SYSTEMTIME begin = ToVaderTime(m_begin), end = ToVaderTime(m_end);
        result = VADERID_StartAckAlarmQuery(handle.Get(), m_idnoArray.data(), m_idnoCount, nullptr, 0,
                                            m_kind->currentIndex(), &begin, &end);
        if (result != 0)
            handle.Reset();
    }
    EnablePageButtons(m_buttons, false);
    if (result != 0 || !handle) {
        // A zero result without a handle is a failure too and is reported as -1.
        ShowQueryFailure(this, result ? result : -1);
        SetPageButtonsAfterStop(m_buttons, true, m_paging, m_lastNext, m_page, 0, kPageSize);
        return;
    }
    // The session may have posted rows before this line. They wait in the event queue until
    // control returns to it, and by then m_handle is set, so OnPosted accepts them.
    m_handle = std::move(handle);
}

// Ends a running query and keeps the rows listed so far; it does nothing when none runs. Rows
// still in the event queue find m_handle empty afterwards and are dropped.
void CDlgStatisticAckAlarm::StopQuery()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    m_handle.Reset();
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    // Nothing comes before page 0, so the back button goes off here, after ShowPageButtons has had
    // its turn.
    if (m_page == 0) {
        UpdatePageText();
        m_prev->setEnabled(false);
    }
}

// Pages forward with the stored vehicles and range, and is refused while a query runs. m_lastNext
// records the direction for SetPageButtonsAfterStop.
void CDlgStatisticAckAlarm::OnNextPage()
{
    if (m_handle)
        return;
    ++m_page;
    m_paging = true;
    m_lastNext = true;
    StartPageQuery();
    UpdatePageText();
    // Puts the pickers back to the range just queried, in case they were edited since.
    SetRange(m_begin, m_end);
}

void CDlgStatisticAckAlarm::OnPrevPage()
{
    if (m_handle || m_page == 0)
        return;
    --m_page;
    m_paging = true;
    m_lastNext = false;
    StartPageQuery();
    UpdatePageText();
}

// Runs on the query's thread and only posts. The plain page pointer is enough here, because the
// query handle joins that thread before the page goes.
void CDlgStatisticAckAlarm::OnQueryMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgStatisticAckAlarm*>(user), QueryState{type, code});
}

// Copies the record before posting, so the row does not depend on the library's buffer after the
// return. A longer record is accepted and its first sizeof(_IDNAckAlarmInfo) bytes are used.
void CDlgStatisticAckAlarm::OnQueryDataCB(const void* record, int length, void* user)
{
    if (!record || length < static_cast<int>(sizeof(_IDNAckAlarmInfo)))
        return; // a short record is dropped
    auto block = std::make_unique<_IDNAckAlarmInfo>();
    std::memcpy(block.get(), record, sizeof(_IDNAckAlarmInfo));
    PostTo(static_cast<CDlgStatisticAckAlarm*>(user), std::move(block));
}

void CDlgStatisticAckAlarm::OnAckResultCB(_IDNMngCmdMsg* message, void* user)
{
    // The command manager's thread is not the page's: the reply reaches the
    // page only while it is a live target, else it is released here.
    if (message)
        PostToLiveTarget<CDlgStatisticAckAlarm>(user, CMngCmdMsgPtr(message));
}

bool CDlgStatisticAckAlarm::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

// Types 1 and 3 both end the query, and type 1 also shows its code as a failure. Other types, and
// states that arrive after a stop, change nothing.
void CDlgStatisticAckAlarm::OnPosted(QueryState state)
{
    if (!m_handle || (state.type != 1 && state.type != 3))
        return;
    if (state.type == 1)
        ShowQueryFailure(this, state.code);
    StopQuery();
    // Called after StopQuery, so that the outcome and the final row count decide the buttons last.
    SetPageButtonsAfterStop(m_buttons, state.type == 1, m_paging, m_lastNext, m_page, m_list->GetItemCount(),
                            kPageSize);
}

void CDlgStatisticAckAlarm::OnPosted(std::unique_ptr<_IDNAckAlarmInfo> row)
{
    if (m_handle)
        AddRow(*row);
}

void CDlgStatisticAckAlarm::OnPosted(CMngCmdMsgPtr posted)
{
    const _IDNMngCmdMsg* reply = posted.get();
    // Only the pending request's reply changes rows; the reply is released
    // as its owner goes in every case.
    if (reply->command != m_ackHandle.Get() || reply->errorCode != 0)
        return;
    // result[0] carries the address of the acknowledged numbers and result[1] their count. The
    // array is read only while the reply is held.
    const auto* numbers = reinterpret_cast<const uint32_t*>(reply->result[0]);
    const size_t count = reply->result[1];
    for (size_t i = 0; numbers && i < count; ++i)
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            const int index = m_list->GetRowData(row);
            if (index < 0 || static_cast<size_t>(index) >= m_records.size())
                continue;
            _IDNAckAlarmInfo& record = m_records[static_cast<size_t>(index)];
            // For numbers 7 and 9 the first row whose ackValues[0] is 7 loses its mark, then the
            // first with 9. If the operator has paged on meanwhile, numbers no longer listed match
            // nothing. The record changes with the row, so ContextCommands stops offering it.
            if (record.ackValues[0] == numbers[i]) {
                record.ackValues[1] = 1;
                m_list->SetRowWarning(row, FALSE);
                break;
            }
        }
}

// Builds the ten cells of a row and ties it to its record. The first cell counts from 1 on every
// page, as StartPageQuery empties the list. A vehicle the model does not know shows the number
// from the record, with company and line left empty.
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
    const CModelFormatLookup lookup(m_model);
    const FormatSettings settings = CurrentFormatSettings();
    GetAlarmDescText(record.alarm, &row[5], &row[6], device ? &texts.format : nullptr, lookup, settings);
    ConditionRowPosition(record.alarm, &row[7], &row[8]);
    row[9] = GetGpsStatusText(record.alarm.gps, true, settings);
    const int at = AddStatRow(m_list, row);
    // The record goes in first, so that the row data is its index: the first record gets 0, the
    // next 1.
    m_records.push_back(record);
    m_list->SetRowData(at, static_cast<int>(m_records.size()) - 1);
    m_list->SetRowWarning(at, record.ackValues[1] == 0 ? TRUE : FALSE);
}

// Offers the single acknowledgement only for a current row still unacknowledged. The command for
// all is there whenever the list has rows, even if none is pending; OnCommand then sends nothing.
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
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        if (command == kCmdAckSelected)
            menu.addSeparator();
    }
    // The position comes in viewport coordinates, hence the mapping through the viewport. exec
    // returns only once the menu is closed, so a local menu is enough.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

// The request goes before the numbers, because the library was given a pointer into m_ackNumbers.
void CDlgStatisticAckAlarm::ReleaseAck()
{
    m_ackHandle.Reset();
    m_ackNumbers.clear();
}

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
        // Collects at most 100 unacknowledged numbers in list order.
        for (int row = 0; row < m_list->GetItemCount() && numbers.size() < 100; ++row)
            if (const _IDNAckAlarmInfo* record = RowRecord(row); record && record->ackValues[1] == 0)
                numbers.push_back(record->ackValues[0]);
    } else {
        return;
    }
    // Drops an earlier request first, so a late reply to it no longer matches m_ackHandle.
    ReleaseAck();
    if (numbers.empty())
        return;
    // The numbers move into a member because the call gets their address; a local vector would be
    // gone when this method returns.
    m_ackNumbers = std::move(numbers);
    VADERID_MCAckAlarmInfo(m_ackNumbers.data(), static_cast<int>(m_ackNumbers.size()), nullptr, m_live.User(),
                           &CDlgStatisticAckAlarm::OnAckResultCB, m_ackHandle.Receive());
}
