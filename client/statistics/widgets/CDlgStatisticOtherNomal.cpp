/*
 * Serves several list queries with one page class: m_kind, with m_variant, picks the columns, the
 * record layout, the inputs shown and the way rows are built. OnQuery saves the range and the
 * vehicles, and StartPageQuery runs one page of that query; records and states come on the
 * library's thread and are posted to the interface thread, where OnQueryRow lists a record and
 * OnQueryState ends the page. The next and previous buttons rerun the saved range with another
 * m_page. Row data ties the list to m_records, and for merged rows to m_mileage.
 */
#include "client/statistics/widgets/CDlgStatisticOtherNomal.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Drops the time of day, so that a record and a range end on the same day compare equal.
QDate DateOf(const SYSTEMTIME& t)
{
    return QDate(t.wYear, t.wMonth, t.wDay);
}

// The event items of a user-log type: (text id, item data).
std::vector<std::pair<int, int>> LogEvents(int type)
{
    switch (type) {
    case 1:
        return {{80208, 1}, {80209, 2}, {80210, 3}, {80211, 4}};
    // Text ids and data do not run in step here: 80225 stands second and carries 13, the loop
    // gives 80218 to 80223 the data 2 to 7, and 80224 carries 8.
    case 2: {
        std::vector<std::pair<int, int>> events = {{80217, 1}, {80225, 13}};
        for (int i = 0; i < 6; ++i)
            events.push_back({80218 + i, 2 + i});
        events.push_back({80224, 8});
        return events;
    }
    case 3: {
        std::vector<std::pair<int, int>> events;
        for (int i = 0; i < 10; ++i)
            events.push_back({80227 + i, 1 + i});
        events.push_back({80237, 11});
        return events;
    }
    // Also reached with -1, which OnLogTypeChange passes for the first log type: the event box
    // then keeps just its first entry.
    default:
        return {};
    }
}

} // namespace

void RegisterOtherStatisticPages()
{
    // Each instance is registered under its own tree kind, all with the same page class. The
    // factory captures the instance by value, so it does not depend on the loop's reference when
    // it is called later.
    for (const otherstat::Instance& instance : otherstat::Instances())
        RegisterStatisticPage(instance.treeKind, [instance](const CClientModel& model, IStatisticServices& services,
                                                            int, QWidget* parent) {
            return static_cast<QWidget*>(new CDlgStatisticOtherNomal(model, services, instance.queryKind,
                                                                     instance.variant, instance.titleId, parent));
        });
}

CDlgStatisticOtherNomal::CDlgStatisticOtherNomal(const CClientModel& model, IStatisticServices& services, int queryKind,
                                                 int variant, int titleId, QWidget* parent)
    : CStatVehiclePage(model, services, parent), m_kind(queryKind), m_variant(variant), m_titleId(titleId),
      m_pageSize(otherstat::PageSize(queryKind)), m_devices(model.devices),
      m_beginDate(new CDatePicker(QDate::currentDate(), this)), m_endDate(new CDatePicker(QDate::currentDate(), this)),
      m_beginTime(new CTimePicker(QTime(0, 0, 0), this)), m_endTime(new CTimePicker(QTime(23, 59, 59), this)),
      m_next(new QPushButton(LangQ(37011), this)), m_prev(new QPushButton(LangQ(37012), this)),
      m_pageText(new QLabel(this)), m_controlType(new QComboBox(this)), m_logType(new QComboBox(this)),
      m_logEvent(new QComboBox(this))
{
    setObjectName(QString("CDlgStatisticOtherNomal%1_%2").arg(queryKind).arg(variant));
    m_beginDate->setObjectName("picker1222");
    m_endDate->setObjectName("picker1223");
    m_beginTime->setObjectName("picker1224");
    m_endTime->setObjectName("picker1225");
    m_beginDate->setDisplayFormat("yyyy-MM-dd");
    m_endDate->setDisplayFormat("yyyy-MM-dd");
    m_beginTime->setDisplayFormat("HH:mm:ss");
    m_endTime->setDisplayFormat("HH:mm:ss");
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_pageText->setObjectName("text1162");
    m_controlType->setObjectName("combo1361");
    m_logType->setObjectName("combo1363");
    m_logEvent->setObjectName("combo1365");
    m_buttons = {m_next, m_prev, m_export, m_pageText};

    auto* timeLabel = new QLabel(LangQ(16112), this);
    timeLabel->setGeometry(10, 48, 80, 22);
    m_beginDate->setGeometry(95, 46, 110, 24);
    m_beginTime->setGeometry(210, 46, 85, 24);
    m_endDate->setGeometry(300, 46, 110, 24);
    m_endTime->setGeometry(415, 46, 85, 24);
    m_query->move(510, 45);
    auto* controlLabel = new QLabel(LangQ(80213), this);
    auto* typeLabel = new QLabel(LangQ(80213), this);
    auto* eventLabel = new QLabel(LangQ(80214), this);
    controlLabel->setGeometry(610, 14, 80, 22);
    m_controlType->setGeometry(690, 12, 140, 24);
    typeLabel->setGeometry(10, 14, 80, 22);
    m_logType->setGeometry(95, 12, 140, 24);
    eventLabel->setGeometry(245, 14, 80, 22);
    m_logEvent->setGeometry(325, 12, 170, 24);
    for (QWidget* w :
         std::initializer_list<QWidget*>{controlLabel, m_controlType, typeLabel, m_logType, eventLabel, m_logEvent})
        w->hide();
    m_logInputs = {typeLabel, m_logType, eventLabel, m_logEvent};

    const std::vector<StatColumn> columns = otherstat::Columns(queryKind);
    InitStatColumns(m_list, columns);
    if (queryKind == 5) {
        m_controlType->addItem(LangQ(16076));
        m_controlType->setCurrentIndex(0);
        controlLabel->show();
        m_controlType->show();
    } else if (queryKind == 21) {
        // The hidden time pickers keep 00:00:00 and 23:59:59, so the range covers whole days. The
        // paging widgets come back in StopQuery once the list has rows.
        for (QWidget* w : std::initializer_list<QWidget*>{m_beginTime, m_endTime, m_next, m_prev, m_pageText})
            w->hide();
    } else if (queryKind == 22) {
        m_beginTime->hide();
        m_endTime->hide();
    } else if (queryKind == 23) {
        m_logType->addItem(LangQ(80212), 0);
        m_logType->addItem(LangQ(80205), 1);
        m_logType->addItem(LangQ(80206), 2);
        m_logType->addItem(LangQ(80207), 3);
        m_logType->setCurrentIndex(0);
        // The signal is connected further down, so the event box has to be filled by a direct call
        // here.
        OnLogTypeChange();
        // This kind is queried by log type and event: the vehicle inputs go, and OnQuery does not
        // ask for a vehicle.
        for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_box, m_vehicle})
            w->hide();
        for (QWidget* w : m_logInputs)
            w->show();
    }
    UpdatePageText();
    EnablePageButtons(m_buttons, false);
    m_export->setEnabled(m_services.CanExportList());
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextPage(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_logType, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnLogTypeChange(); });
}

CDlgStatisticOtherNomal::~CDlgStatisticOtherNomal()
{
    // The handle's close joins the query's thread: no callback posts to the
    // page after this.
    StopQuery();
    ClearRows();
}

void CDlgStatisticOtherNomal::hideEvent(QHideEvent* event)
{
    // A hidden page lets go of its device copy unless a query still adds
    // rows; the next row takes a fresh one.
    if (!m_handle)
        m_devices.Release();
    CStatVehiclePage::hideEvent(event);
}

void CDlgStatisticOtherNomal::resizeEvent(QResizeEvent*)
{
    LayoutPagedList(this, m_buttons, m_list, 80);
    FillLastColumn(m_list, static_cast<int>(otherstat::Columns(m_kind).size()));
}

otherstat::DeviceLookup CDlgStatisticOtherNomal::Lookup()
{
    // The function holds the page's pointer and must not outlive the page. The device copy is
    // fetched at each lookup, not here.
    return [this](const std::string& idno) { return DeviceTextsOf(m_devices.Get().FindDeviceByIdno(idno)); };
}

void CDlgStatisticOtherNomal::OnLogTypeChange()
{
    const QSignalBlocker block(m_logEvent);
    m_logEvent->clear();
    m_logEvent->addItem(LangQ(80212), 0);
    // The first entry carries data 0 but counts as -1, and so does a box without a selection
    // (index -1). StartPageQuery applies the same rule to both boxes.
    const int type = m_logType->currentIndex() <= 0 ? -1 : m_logType->currentData().toInt();
    for (const auto& [textId, data] : LogEvents(type))
        m_logEvent->addItem(LangQ(textId), data);
    m_logEvent->setCurrentIndex(0);
}

void CDlgStatisticOtherNomal::UpdatePageText()
{
    m_pageText->setText(Q(FormatPageText(m_pageSize, m_page)));
}

void CDlgStatisticOtherNomal::OnExport()
{
    ExportList(m_titleId);
}

// Checks the range and saves it with the packed vehicles. A refused range saves nothing, so
// m_begin, m_end and the vehicle block stay those of the last accepted query, which the page
// buttons reuse.
bool CDlgStatisticOtherNomal::GetQueryParams()
{
    const SYSTEMTIME begin = MakeStatTime(m_beginDate->date(), m_beginTime->time());
    const SYSTEMTIME end = MakeStatTime(m_endDate->date(), m_endTime->time());
    const int check = CheckQueryRange(begin, end, false);
    if (check != 0) {
        ShowLangMessage(35009, this);
        (check == 1 ? static_cast<QWidget*>(m_beginDate) : static_cast<QWidget*>(m_beginTime))->setFocus();
        return false;
    }
    m_idnoCount = static_cast<int>(m_idnos.size());
    // One zeroed 32-byte field a vehicle, filled with up to 31 bytes so that a zero ends it: the
    // second vehicle starts at 32, and two take 64 bytes.
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    m_begin = begin;
    m_end = end;
    return true;
}

void CDlgStatisticOtherNomal::OnQuery()
{
    if (m_handle) {
        StopQuery();
        return;
    }
    // Kind 23 runs without vehicles; for the other kinds the click opens the chooser and ends
    // there.
    if (m_kind != 23 && m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    m_paging = false;
    m_page = 0;
    if (!GetQueryParams())
        return;
    StartPageQuery();
    m_query->setText(LangQ(35020));
}

// Runs page m_page with the saved range and vehicles. The list holds one page at a time, so the
// former rows go first.
void CDlgStatisticOtherNomal::StartPageQuery()
{
    ClearRows();
    COtherNomalQueryHandle query;
    VADERID_OpenOtherNomalQuery(query.Receive(), m_kind, m_variant, m_page, m_pageSize);
    // The raw handle is taken now because the move into m_handle below empties query, while the
    // start still needs it.
    const VADERID_HANDLE handle = query.Get();
    if (!handle) {
        ShowQueryFailure(this, 1);
        return;
    }
    if (m_kind == 23) {
        const int type = m_logType->currentIndex() <= 0 ? -1 : m_logType->currentData().toInt();
        const int event = m_logEvent->currentIndex() <= 0 ? -1 : m_logEvent->currentData().toInt();
        VADERID_SetOtherNomalQueryUserLogInfo(handle, type, event, -1);
    }
    // Both callbacks are set before the start, as records can come as soon as the query runs.
    VADERID_SetOtherNomalMsgCB(handle, this, &CDlgStatisticOtherNomal::OnQueryMsgCB);
    VADERID_SetOtherNomalDataCB(handle, this, &CDlgStatisticOtherNomal::OnQueryDataCB);
    m_handle = std::move(query);
    const VADERID_SYSTEMTIME begin = ToVaderTime(m_begin), end = ToVaderTime(m_end);
    VADERID_StartOtherNomalQuery(handle, m_idnoArray.empty() ? nullptr : m_idnoArray.data(), m_idnoCount, &begin, &end);
    EnablePageButtons(m_buttons, false);
}

void CDlgStatisticOtherNomal::OnQueryMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgStatisticOtherNomal*>(user), StatQueryState{type, code});
}

// Runs on the library's thread. Of the page it reads just m_kind, which this code sets in the
// constructor alone, and it posts a copy cut to the kind's size: if the layout takes 40 bytes, a
// record of 48 is posted as 40 and one of 32 is dropped.
void CDlgStatisticOtherNomal::OnQueryDataCB(int, const void* record, int length, void* user)
{
    auto* page = static_cast<CDlgStatisticOtherNomal*>(user);
    const size_t bytes = otherstat::RecordBytes(page->m_kind);
    // A record shorter than the kind's layout is dropped, never read past.
    if (!record || bytes == 0 || length < 0 || static_cast<size_t>(length) < bytes)
        return;
    PostTo(page,
           std::vector<uint8_t>(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + bytes));
}

bool CDlgStatisticOtherNomal::event(QEvent* event)
{
    return DeliverPosted(event) || CStatVehiclePage::event(event);
}

// After a stop what comes is dropped.
void CDlgStatisticOtherNomal::OnPosted(std::vector<uint8_t> record)
{
    if (m_handle)
        OnQueryRow(record);
}

void CDlgStatisticOtherNomal::OnPosted(StatQueryState state)
{
    if (m_handle)
        OnQueryState(state.type, state.code);
}

// Kind 22 with variant 2 merges records by vehicle, kind 21 puts a summary row on top, and the
// rest get a row for each record.
void CDlgStatisticOtherNomal::OnQueryRow(const std::vector<uint8_t>& record)
{
    if (m_kind == 22 && m_variant == 2) {
        AddMileageByVehicle(record);
        return;
    }
    if (m_kind == 21) {
        // The summary row goes in ahead of the first record, with row data -1 because it has no
        // record. The item count passed below is taken before the new row is added, so with the
        // summary at row 0 the first record gets number 1.
        if (m_list->GetItemCount() == 0)
            m_list->SetRowData(AddStatRow(m_list, otherstat::DamageSummaryRow()), -1);
        const int row = AddStatRow(m_list, otherstat::DamageRatioRow(record.data(), m_list->GetItemCount()));
        m_records.push_back(record);
        m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
        return;
    }
    const int row = AddStatRow(
        m_list, otherstat::FormatRow(m_kind, record.data(), m_list->GetItemCount(), Lookup(), theApp.GetSpeedUnit()));
    m_records.push_back(record);
    m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
}

void CDlgStatisticOtherNomal::AddMileageByVehicle(const std::vector<uint8_t>& record)
{
    const std::string idno = otherstat::RecordIdno(record.data(), 22);
    // The vehicle's row, from the last to the first, ignoring case.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        const int index = m_list->GetRowData(row);
        if (index < 0 || static_cast<size_t>(index) >= m_records.size())
            continue;
        if (QString::fromStdString(otherstat::RecordIdno(m_records[static_cast<size_t>(index)].data(), 22))
                .compare(QString::fromStdString(idno), Qt::CaseInsensitive) != 0)
            continue;
        // m_mileage runs parallel to m_records, so the row's index serves both. The merged values
        // live here; m_records keeps the vehicle's first record, whose identity number the search
        // compares.
        otherstat::VehicleMileage& merged = m_mileage[static_cast<size_t>(index)];
        otherstat::MergeMileage(&merged, record.data());
        const std::vector<std::string> columns = otherstat::MileageColumns(merged, theApp.GetSpeedUnit());
        // The mileage texts start at column 4: the first goes to 4, the second to 5. Columns 0 to
        // 3 keep what the vehicle's first record gave.
        for (size_t i = 0; i < columns.size(); ++i)
            m_list->SetItemText(row, 4 + static_cast<int>(i), Q(columns[i]));
        return;
    }
    const int row = AddStatRow(
        m_list, otherstat::FormatRow(22, record.data(), m_list->GetItemCount(), Lookup(), theApp.GetSpeedUnit()));
    m_records.push_back(record);
    m_mileage.resize(m_records.size());
    m_mileage.back() = otherstat::MileageOf(record.data());
    m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
}

void CDlgStatisticOtherNomal::FillMissingDays()
{
    // Every day of the range gets a row, in date order: a day without a
    // record reads 0, 0 and the number of chosen vehicles.
    std::map<QDate, std::vector<uint8_t>> days;
    // emplace keeps the first record of a day and ignores later ones. The map holds copies, so
    // m_records can be cleared and rebuilt from it below.
    for (const auto& record : m_records)
        days.emplace(DateOf(otherstat::ReadTime(record.data())), record);
    // For a range of 3 to 5 May with one record on the 4th, the 3rd and the 5th are filled in,
    // giving three days below the summary row.
    for (QDate day = DateOf(m_begin); day.isValid() && day <= DateOf(m_end); day = day.addDays(1)) {
        if (!days.count(day)) {
            SYSTEMTIME t{};
            t.wYear = static_cast<WORD>(day.year());
            t.wMonth = static_cast<WORD>(day.month());
            t.wDay = static_cast<WORD>(day.day());
            days.emplace(day, otherstat::MakeDayRecord(t, 0, 0, m_idnoCount));
        }
    }
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    m_records.clear();
    // The summary must be the first row added: its average is written to row 0 below, once the
    // days have been gone through.
    m_list->SetRowData(AddStatRow(m_list, otherstat::DamageSummaryRow()), -1);
    std::vector<std::array<int32_t, 3>> abc;
    for (const auto& [day, record] : days) {
        const int row = AddStatRow(m_list, otherstat::DamageRatioRow(record.data(), m_list->GetItemCount()));
        m_records.push_back(record);
        m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
        // The day's three numbers, read from bytes 16, 20 and 24, feed the average; filled-in days
        // count as well.
        abc.push_back({otherstat::ReadI32(record.data() + 16), otherstat::ReadI32(record.data() + 20),
                       otherstat::ReadI32(record.data() + 24)});
    }
    char average[64];
    std::snprintf(average, sizeof average, "%.2f%%", otherstat::DamageAverage(abc));
    m_list->SetItemText(0, 2, QString::fromLatin1(average));
    m_list->setUpdatesEnabled(true);
}

void CDlgStatisticOtherNomal::OnQueryState(int type, int code)
{
    if (type == 1) {
        ShowQueryFailure(this, code);
        StopQuery();
        // StopQuery disables the page buttons, so their state for this page has to be set after
        // it.
        SetPageButtonsAfterStop(m_buttons, true, m_paging, m_lastNext, m_page, 0, m_pageSize);
    } else if (type == 3) {
        StopQuery();
        int rows = m_list->GetItemCount();
        if (m_kind == 21) {
            FillMissingDays();
            // Filling the days changes the number of rows, so it is taken again, from the records
            // to leave the summary out: three days give 3, where the list holds 4.
            rows = static_cast<int>(m_records.size());
        }
        SetPageButtonsAfterStop(m_buttons, false, m_paging, m_lastNext, m_page, rows, m_pageSize);
    }
}

void CDlgStatisticOtherNomal::StopQuery()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    m_handle.Reset();
    if (m_list->GetItemCount() > 0) {
        ShowPageButtons(m_buttons, true);
        if (m_kind == 21)
            for (QWidget* w : std::initializer_list<QWidget*>{m_next, m_prev, m_pageText})
                w->show();
    }
    // After a stop by the user the buttons stay disabled, since later state posts are dropped;
    // after an end or a failure OnQueryState sets them.
    EnablePageButtons(m_buttons, false);
    m_export->setEnabled(m_services.CanExportList());
    if (m_page == 0) {
        UpdatePageText();
        m_prev->setEnabled(false);
    }
}

void CDlgStatisticOtherNomal::OnNextPage()
{
    if (m_handle)
        return;
    ++m_page;
    m_paging = true;
    m_lastNext = true;
    StartPageQuery();
    UpdatePageText();
    // The page was queried with the saved range, so pickers changed since then are set back to it.
    m_beginDate->setDate(DateOf(m_begin));
    m_endDate->setDate(DateOf(m_end));
    m_beginTime->setTime(QTime(m_begin.wHour, m_begin.wMinute, m_begin.wSecond));
    m_endTime->setTime(QTime(m_end.wHour, m_end.wMinute, m_end.wSecond));
}

void CDlgStatisticOtherNomal::OnPrevPage()
{
    if (m_handle || m_page == 0)
        return;
    --m_page;
    m_paging = true;
    m_lastNext = false;
    StartPageQuery();
    UpdatePageText();
}

// Rows refer to m_records by index and m_mileage shares those indexes, so the three are emptied
// together.
void CDlgStatisticOtherNomal::ClearRows()
{
    m_list->DeleteAllItems();
    m_records.clear();
    m_mileage.clear();
}
