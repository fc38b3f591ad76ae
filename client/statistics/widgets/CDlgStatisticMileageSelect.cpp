/*
 * Queries one vehicle's track over a time range and lists its mileage as a single row. OnQuery
 * checks the inputs, resets the accumulator and starts the library's track query; points then go
 * into the accumulator on the query's thread, while state messages are posted to the interface
 * thread. An end message stops the query, which joins that thread, and the accumulator is read for
 * the row after that. m_handle marks a running query. Derived pages hook in through the virtual
 * methods for inputs, points, reset, stop and result.
 */
#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

CDlgStatisticMileageSelect::CDlgStatisticMileageSelect(const CClientModel& model, IStatisticServices& services,
                                                       QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_label(new QLabel(LangQ(kStatTextVehicle), this)),
      m_box(new QLineEdit(this)), m_vehicle(new QPushButton(LangQ(39602), this)),
      m_timeLabel(new QLabel(LangQ(39603), this)), m_beginDate(new CDatePicker(QDate::currentDate(), this)),
      m_endDate(new CDatePicker(QDate::currentDate(), this)), m_beginTime(new CTimePicker(QTime(0, 0, 0), this)),
      m_endTime(new CTimePicker(QTime(23, 59, 59), this)), m_obd(new QCheckBox("OBD", this)),
      m_query(new QPushButton(LangQ(65006), this)), m_export(new QPushButton(LangQ(35016), this)),
      m_list(new CXListCtrl(this))
{
    setObjectName("CDlgStatisticMileageSelect");
    m_box->setObjectName("box1258");
    MakeVehicleBox(m_box);
    m_vehicle->setObjectName("button1004");
    m_obd->setObjectName("check1699");
    m_query->setObjectName("button1014");
    m_export->setObjectName("button1230");
    m_list->setObjectName("list1041");
    // Result rows come whole and are found again by their row data (the
    // addresses): the list sorts on a title's click.
    m_list->SetSortable(true);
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
    m_export->setEnabled(m_services.CanExportList());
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
    // m_titleId is read at the click, not here: a derived constructor sets its own value after
    // this one has run.
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_services.CanExportList())
            m_services.ExportList(m_list->model(), LangQ(m_titleId), this);
    });
}

CDlgStatisticMileageSelect::~CDlgStatisticMileageSelect()
{
    // The query's thread is joined: no callback reaches the page after this.
    CloseQuietly();
}

void CDlgStatisticMileageSelect::keyPressEvent(QKeyEvent* event)
{
    // A swallowed key stays accepted and goes no further; the others get QWidget's usual handling.
    if (!IsStatSwallowedKey(event))
        QWidget::keyPressEvent(event);
}

void CDlgStatisticMileageSelect::resizeEvent(QResizeEvent*)
{
    // Laid out from the bottom up: at a height of 600 with a button 26 high, y is 569 and the list
    // gets 569 - 5 - 80 = 484. A page too low gives the list height 0 instead of a negative one.
    const QSize button = StatButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    m_list->setGeometry(0, m_listTop, width(), std::max(0, y - 5 - m_listTop));
    // The detail pages show more columns than the mileage row: their last
    // one fills, never the address column in the middle.
    FillLastColumn(m_list, m_visibleColumns);
}

void CDlgStatisticMileageSelect::SetDevice(int deviceId)
{
    // The id is kept even when the model lacks the device; OnQuery then finds none and asks for a
    // vehicle.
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

void CDlgStatisticMileageSelect::OnChooseVehicle()
{
    const int chosen = ChooseStatVehicle(m_services, m_model.devices, window());
    if (chosen >= 0)
        SetDevice(chosen);
}

void CDlgStatisticMileageSelect::EnableControls(bool enable)
{
    // The query button is left out because it is also the way to stop a query; just its text
    // changes.
    for (QWidget* w : std::initializer_list<QWidget*>{m_vehicle, m_beginDate, m_endDate, m_beginTime, m_endTime})
        w->setEnabled(enable);
    EnableOwnInputs(enable);
    m_query->setText(LangQ(enable ? 65006 : 65008));
}

void CDlgStatisticMileageSelect::OnQuery()
{
    if (!ReadInputs())
        return;
    const bool obd = m_obd->isChecked();
    // A vehicle not yet chosen, or gone from the model, is asked for here. If the choice is
    // cancelled, the lookup further down finds no device and no query starts.
    if (!m_model.devices.FindDevice(m_deviceId))
        OnChooseVehicle();
    SYSTEMTIME begin{}, end{};
    const QDate bd = m_beginDate->date(), ed = m_endDate->date();
    const QTime bt = m_beginTime->time(), et = m_endTime->time();
    // SYSTEMTIME's fields run year, month, day of the week, day, hour, minute, second,
    // milliseconds: the two zeros are the weekday and the milliseconds.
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
    if (refused) {
        ShowLangMessage(35009, this);
        (refused == 1 ? static_cast<QWidget*>(m_beginDate) : m_beginTime)->setFocus();
        return;
    }
    if (m_handle) {
        if (AskLangOkCancel(65007, this) == IDOK)
            StopQuery();
        return;
    }
    // The reset must come before the start, as the query's thread writes to the accumulator from
    // then on. The running case has returned above, so no thread uses it now.
    m_acc.Reset(obd);
    ResetResults();
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    if (!device)
        return;
    // At most 31 bytes go into a zeroed buffer, so a zero ends the number.
    char idno[260] = {};
    const std::string_view raw = device->GetIdnoRaw();
    std::memcpy(idno, raw.data(), std::min<size_t>(raw.size(), 31));
    CVehiTrackHandle handle;
    int result = VADERID_VTOpenVehiTrack(handle.Receive());
    if (result == 0 && handle) {
        VADERID_VTSetVTrackMsgCB(handle.Get(), this, &CDlgStatisticMileageSelect::OnTrackMsgCB);
        VADERID_VTSetVTrackDataCB(handle.Get(), this, &CDlgStatisticMileageSelect::OnTrackDataCB);
        m_deviceName = device->GetName();
        const VADERID_SYSTEMTIME vBegin = ToVaderTime(begin), vEnd = ToVaderTime(end);
        result = VADERID_VTStartVehiTrack(handle.Get(), idno, &vBegin, &vEnd, 1, 0, 0, 2);
        if (result != 0)
            handle.Reset();
    }
    // Also catches an open that reports 0 but gives no handle, shown as -1.
    if (result != 0 || !handle) {
        ShowQueryFailure(this, result ? result : -1);
        return;
    }
    // An end message may be posted before this line, but event() delivers it after OnQuery has
    // returned, when the handle is in place.
    m_handle = std::move(handle);
    EnableControls(false);
}

void CDlgStatisticMileageSelect::StopQuery()
{
    if (!m_handle)
        return;
    // The order matters: closing joins the query's thread, so AfterStop and whatever follows read
    // results that no longer change.
    m_handle.Reset();
    AfterStop();
    EnableControls(true);
}

// Leaves out AfterStop and the control updates, since it runs from destructors. A derived
// destructor and the base's both call it; the second call finds no handle and returns.
void CDlgStatisticMileageSelect::CloseQuietly()
{
    if (!m_handle)
        return;
    m_handle.Reset();
}

void CDlgStatisticMileageSelect::ResetResults()
{
    m_list->DeleteAllItems();
}

void CDlgStatisticMileageSelect::OnTrackPoint(const _IDNTrackPoint& point)
{
    m_acc.AddTrackPoint(point);
}

void CDlgStatisticMileageSelect::OnTrackMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgStatisticMileageSelect*>(user), StatQueryState{type, code});
}

// Points are not posted but handled right on the query's thread, so an OnTrackPoint override must
// not touch widgets or state that the interface thread uses during a query.
void CDlgStatisticMileageSelect::OnTrackDataCB(const _IDNTrackPoint* point, void* user)
{
    if (point)
        static_cast<CDlgStatisticMileageSelect*>(user)->OnTrackPoint(*point);
}

bool CDlgStatisticMileageSelect::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgStatisticMileageSelect::OnPosted(StatQueryState state)
{
    if (!m_handle)
        return;
    if (state.type == 1) {
        ShowQueryFailure(this, state.code);
        StopQuery();
    } else {
        // A type other than 1 counts as the end. The stop comes first so that the accumulator is
        // at rest when it is read; without a result no row is added.
        StopQuery();
        if (m_acc.HasResult() && ShowsResultRow())
            ShowResult();
    }
}

std::vector<std::string> CDlgStatisticMileageSelect::ResultHead() const
{
    std::vector<std::string> row(5);
    if (CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId)) {
        const StatDeviceTexts texts = DeviceTextsOf(device);
        row[0] = texts.name;
        row[1] = texts.company;
        row[2] = texts.line;
    } else {
        // A device that has left the model meanwhile is named by its id.
        row[0] = std::to_string(m_deviceId);
    }
    row[3] = FormatPackedTime(trk::Get<uint32_t>(m_acc.First(), trk::kRecordTime));
    row[4] = FormatPackedTime(trk::Get<uint32_t>(m_acc.Last(), trk::kRecordTime));
    return row;
}

void CDlgStatisticMileageSelect::ShowResult()
{
    std::vector<std::string> row = ResultHead();
    // Dividing by 1000.0 keeps the fraction: 12500 becomes 12.5. The three texts fill columns 5 to
    // 7, after the head's 0 to 4.
    row.push_back(FormatDistance(trk::Get<uint32_t>(m_acc.First(), trk::kMileage) / 1000.0, theApp.GetSpeedUnit()));
    row.push_back(FormatDistance(trk::Get<uint32_t>(m_acc.Last(), trk::kMileage) / 1000.0, theApp.GetSpeedUnit()));
    row.push_back(FormatDistance(m_acc.ResultKm(), theApp.GetSpeedUnit()));
    AddStatRow(m_list, row);
}
