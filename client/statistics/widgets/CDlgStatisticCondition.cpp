/*
 * Holds the vehicle choice and time range of a query and turns them into StatQueryParams when
 * GetQueryParams is called. The same object lays out the result list: InitColumns fixes the column
 * count, then AddRow filters each record and FormatRow writes it. Edits to the box, dates and
 * times set m_changed through their signals. An accepted query saves its range, which
 * RestoreCondition later puts back together with the vehicle selection.
 */
#include "client/statistics/widgets/CDlgStatisticCondition.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangMessageBox.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Joins a date and a time into one SYSTEMTIME. An invalid half is filled with out-of-range marks
// (year 65535, month and day 255, or 255 in each time field) rather than zeros, since a zero hour
// is a real time.
SYSTEMTIME ToSystemTime(const QDate& date, const QTime& time)
{
    SYSTEMTIME t{};
    if (date.isValid()) {
        t.wYear = static_cast<WORD>(date.year());
        t.wMonth = static_cast<WORD>(date.month());
        t.wDay = static_cast<WORD>(date.day());
    } else {
        t.wYear = 0xFFFF;
        t.wMonth = t.wDay = 255;
    }
    if (time.isValid()) {
        t.wHour = static_cast<WORD>(time.hour());
        t.wMinute = static_cast<WORD>(time.minute());
        t.wSecond = static_cast<WORD>(time.second());
    } else {
        t.wHour = t.wMinute = t.wSecond = 255;
    }
    return t;
}

} // namespace

CDlgStatisticConditionBase::CDlgStatisticConditionBase(const CClientModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_label(new QLabel(LangQ(kStatTextVehicle), this)), m_box(new QLineEdit(this)),
      m_vehicle(new QPushButton(LangQ(39602), this)), m_query(new QPushButton(LangQ(35007), this)),
      m_timeLabel(new QLabel(LangQ(16112), this)), m_hint(new QLabel(LangQ(62043), this)),
      m_beginDate(new CDatePicker(QDate::currentDate(), this)), m_endDate(new CDatePicker(QDate::currentDate(), this)),
      m_beginTime(new CTimePicker(QTime(0, 0, 0), this)), m_endTime(new CTimePicker(QTime(23, 59, 59), this))
{
    m_box->setObjectName("box1001");
    MakeVehicleBox(m_box);
    m_vehicle->setObjectName("button1004");
    m_query->setObjectName("button1014");
    m_beginDate->setObjectName("date1222");
    m_endDate->setObjectName("date1223");
    m_beginTime->setObjectName("time1224");
    m_endTime->setObjectName("time1225");
    for (QDateEdit* date : {m_beginDate, m_endDate}) {
        date->setDisplayFormat("yyyy-MM-dd");
        date->setCalendarPopup(true);
        connect(date, &QDateEdit::dateChanged, this, [this] { Changed(); });
    }
    for (QTimeEdit* time : {m_beginTime, m_endTime}) {
        time->setDisplayFormat("HH:mm:ss");
        connect(time, &QTimeEdit::timeChanged, this, [this] { Changed(); });
    }
    connect(m_box, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(m_vehicle, &QPushButton::clicked, this, [this] { OnChooseVehicle(); });
    // The handler is empty until SetQueryHandler runs, and calling an empty std::function throws,
    // hence the test.
    connect(m_query, &QPushButton::clicked, this, [this] {
        if (m_onQuery)
            m_onQuery();
    });
    // Derived dialogs cast layout() back to QGridLayout and place their own controls in row 1 from
    // column 7 on, so those cells must stay free. Column 10 takes the spare width and keeps the
    // rest packed to the left.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 2);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_box, 0, 1);
    grid->addWidget(m_vehicle, 0, 2);
    grid->addWidget(m_timeLabel, 1, 0);
    grid->addWidget(m_beginDate, 1, 1);
    grid->addWidget(m_beginTime, 1, 2);
    grid->addWidget(new QLabel("-", this), 1, 3);
    grid->addWidget(m_endDate, 1, 4);
    grid->addWidget(m_endTime, 1, 5);
    grid->addWidget(m_query, 1, 6);
    grid->addWidget(m_hint, 0, 7, 1, 3);
    grid->setColumnStretch(10, 1);
    setFixedHeight(GetHeight());
}

void CDlgStatisticConditionBase::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter neither close nor press anything.
    if (IsStatSwallowedKey(event))
        return;
    QWidget::keyPressEvent(event);
}

bool CDlgStatisticConditionBase::AddressOn() const
{
    return theUIConfig.UI_ParseAddress_HisAlarmOpen != 0;
}

// The id kept is the one ShowVehicleSelection returns, not the one passed in, so later queries
// carry that result in selId.
void CDlgStatisticConditionBase::SetVehicleSelection(int kind, int id)
{
    m_selKind = kind;
    m_selId = ShowVehicleSelection(&m_model.devices, m_label, m_box, kind, id, m_idnos);
}

// The picker hands the chosen idnos to this object through SetDeviceIdnos in its OnOK, before it
// closes; only the kind and id are fetched here. Any result but 1 leaves the present selection
// alone.
void CDlgStatisticConditionBase::OnChooseVehicle()
{
    CDlgStatisticDevList picker(m_model.devices, window());
    picker.SetTarget(this);
    if (RunStatPicker(picker) == 1)
        SetVehicleSelection(picker.GetSelKind(), picker.GetSelId());
}

// Setting a value that differs from the one shown fires the change signals, so this marks the
// condition as changed. RestoreControls has to undo that.
void CDlgStatisticConditionBase::SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    m_beginDate->setDate(QDate(begin.wYear, begin.wMonth, begin.wDay));
    m_beginTime->setTime(QTime(begin.wHour, begin.wMinute, begin.wSecond));
    m_endDate->setDate(QDate(end.wYear, end.wMonth, end.wDay));
    m_endTime->setTime(QTime(end.wHour, end.wMinute, end.wSecond));
}

void CDlgStatisticConditionBase::SaveControls()
{
    m_savedBegin = ToSystemTime(m_beginDate->date(), m_beginTime->time());
    m_savedEnd = ToSystemTime(m_endDate->date(), m_endTime->time());
}

// Puts back the range of the last SaveControls call. The flag is kept aside because SetRange would
// set it through the signals, although the operator edited nothing.
void CDlgStatisticConditionBase::RestoreControls()
{
    const bool changed = m_changed;
    SetRange(m_savedBegin, m_savedEnd);
    m_changed = changed;
}

// Fills the parameters from the controls. The out structure is written only after the range check
// passes, so a refused call leaves the caller's values as they were.
bool CDlgStatisticConditionBase::GetQueryParams(StatQueryParams* out)
{
    if (m_idnos.empty())
        OnChooseVehicle();
    const SYSTEMTIME begin = ToSystemTime(m_beginDate->date(), m_beginTime->time());
    const SYSTEMTIME end = ToSystemTime(m_endDate->date(), m_endTime->time());
    // The full date-times are compared: a range over midnight is a range.
    const int refused = CheckQueryRange(begin, end, false);
    // Both refusals show the same message. Code 1 puts the focus on the begin date, any other
    // nonzero code on the begin time.
    if (refused) {
        ShowLangMessage(35009, this);
        (refused == 1 ? static_cast<QWidget*>(m_beginDate) : m_beginTime)->setFocus();
        return false;
    }
    // Saved only once the range is accepted, so RestoreControls never brings back a refused range.
    SaveControls();
    out->onlyLatest = OnlyLatestOfKind(m_kind, theUIConfig);
    out->idnos.clear();
    // Each idno is cut to at most 31 characters: one of 40 loses its last 9, a shorter one is
    // copied whole.
    for (const std::string& idno : m_idnos)
        out->idnos.push_back(idno.substr(0, 31));
    out->begin = begin;
    out->end = end;
    // GetEventChoice is virtual: it gives -1 here, while the dialog with the event radios gives 0
    // to 2 and so can affect the types asked for.
    out->types = AlarmTypesOfKind(m_kind, GetEventChoice());
    out->selKind = m_selKind;
    out->selId = m_selId;
    return true;
}

void CDlgStatisticConditionBase::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_beginDate, m_endDate, m_beginTime, m_endTime, m_vehicle})
        w->setEnabled(enable);
}

// Must run before rows are added, because FormatRow passes m_columns on and it starts at 0. The
// address setting is read here, so a later change to it reaches the columns only when this runs
// again.
int CDlgStatisticConditionBase::InitColumns(CXListCtrl* list)
{
    const auto columns = ConditionColumns(m_kind, AddressOn());
    InitStatColumns(list, columns);
    m_columns = columns.size();
    return static_cast<int>(m_columns);
}

// Checks the record against the kind and the unload switches first. On false nothing was inserted,
// so rowIndex is still free for the next record.
bool CDlgStatisticConditionBase::AddRow(CVMgrDevice& model, const _IDNAlarmInfo& record, int rowIndex, CXListCtrl* list)
{
    if (!AcceptConditionRecord(m_kind, m_switches, record))
        return false;
    FormatRow(model.FindDeviceByIdnoField(record.idNo), record, rowIndex, list);
    return true;
}

// The device comes from the caller, while the other names are looked up in this dialog's own
// m_model.
void CDlgStatisticConditionBase::FormatRow(const CVDvsDevice* device, const _IDNAlarmInfo& record, int rowIndex,
                                           CXListCtrl* list)
{
    const CModelFormatLookup lookup(m_model);
    const auto texts =
        FormatConditionRow(m_kind, DeviceTextsOf(device), record, rowIndex, lookup, m_columns, CurrentFormatSettings());
    InsertStatRow(list, rowIndex, texts);
}

void CDlgStatisticConditionBase::RestoreCondition(int selKind, int selId, int)
{
    m_selKind = selKind;
    SetVehicleSelection(selKind, selId);
    RestoreControls();
}
