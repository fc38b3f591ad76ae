#include "CDlgStatisticPages.h"

#include "CDlgStatistic.h"
#include "CDlgStatisticDevList.h"
#include "CMgrStudentInfo.h"
#include "CVDvsDevice.h"
#include "CXListCtrl.h"
#include "DeviceStatistics.h"
#include "FormatLookup.h"
#include "LangMessageBox.h"
#include "LangTexts.h"
#include "MessageBoxService.h"
#include "StatisticServices.h"
#include "StatisticTree.h"
#include "TextFormat.h"
#include "WindowMessage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

namespace {

bool SwallowedKey(QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void ShowQueryFailure(QWidget* parent, int code)
{
    ShowMessage(LangQ(35011) + Q(GetErrorCodeText(code)), parent);
}

QSize ButtonSize(QPushButton* button)
{
    return button->sizeHint().expandedTo(QSize(90, 26));
}

} // namespace

void RegisterOwnStatisticPages()
{
    const std::pair<int, int> devInfo[] = {{29, 1}, {31, 2}, {32, 3}, {34, 4}, {35, 5}};
    for (const auto& [page, kind] : devInfo)
        RegisterStatisticPage(page, [kind = kind](int, QWidget* parent) {
            return static_cast<QWidget*>(new CDlgStatisticDevInfo(kind, parent));
        });
    RegisterStatisticPage(42, [](int, QWidget* parent) { return new CDlgStatisticDevStatus(parent); });
    RegisterStatisticPage(46, [](int, QWidget* parent) { return new CDlgStatisticMileageSelect(parent); });
}

// ---- Vehicle pages ----------------------------------------------------------------

CStatVehiclePage::CStatVehiclePage(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(LangQ(kStatTextVehicle), this)), m_box(new QLineEdit(this)),
      m_vehicle(new QPushButton(LangQ(39602), this)), m_query(new QPushButton(LangQ(35007), this)),
      m_export(new QPushButton(LangQ(35016), this)), m_list(new CXListCtrl(this))
{
    m_box->setObjectName("box1001");
    m_box->setReadOnly(true);
    m_vehicle->setObjectName("button1004");
    m_query->setObjectName("button1226");
    m_export->setObjectName("button1230");
    m_list->setObjectName("list1041");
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

void CStatVehiclePage::OnChooseVehicle()
{
    CDlgStatisticDevList picker(window());
    picker.SetTarget(this);
    if (RunStatPicker(picker) != 1)
        return;
    m_selKind = picker.GetSelKind();
    m_selId = ShowVehicleSelection(CVMgrDevice::GetInstance(), m_label, m_box, m_selKind, picker.GetSelId(), m_idnos);
}

void CStatVehiclePage::ExportList(int titleId)
{
    if (auto& exportList = GetStatisticServices().exportList)
        exportList(m_list->model(), LangQ(titleId), this);
}

// ---- Device information --------------------------------------------------------------

CDlgStatisticDevInfo::CDlgStatisticDevInfo(int kind, QWidget* parent)
    : CStatVehiclePage(parent), m_kind(kind), m_filter1(new QLineEdit(this)), m_filter2(new QLineEdit(this))
{
    setObjectName(QString("CDlgStatisticDevInfo%1").arg(kind));
    const auto columns = DevInfoColumns(kind);
    InitStatColumns(m_list, columns);
    m_visibleColumns = static_cast<int>(columns.size());
    m_filter1->setObjectName("edit1350");
    m_filter2->setObjectName("edit1352");
    auto* label1 = new QLabel(LangQ(80099), this);
    auto* label2 = new QLabel(LangQ(80101), this);
    label1->setGeometry(10, 14, 80, 22);
    m_filter1->setGeometry(95, 12, 120, 24);
    label2->setGeometry(225, 14, 80, 22);
    m_filter2->setGeometry(300, 12, 90, 24);
    const bool students = kind == 4;
    for (QWidget* w : std::initializer_list<QWidget*>{label1, label2, m_filter1, m_filter2})
        w->setVisible(students);
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_box, m_vehicle})
        w->setVisible(!students);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(DevInfoTitle(m_kind)); });
}

void CDlgStatisticDevInfo::resizeEvent(QResizeEvent*)
{
    const QSize button = ButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    m_list->setGeometry(0, 50, width(), std::max(0, y - 5 - 50));
    FillLastColumn(m_list, m_visibleColumns);
}

void CDlgStatisticDevInfo::ShowRows(const std::vector<std::vector<std::string>>& rows)
{
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    for (const auto& row : rows)
        AddStatRow(m_list, row);
    m_list->setUpdatesEnabled(true);
}

void CDlgStatisticDevInfo::OnQuery()
{
    if (m_kind == 4) {
        std::vector<FormatStudent> students;
        CMgrStudentInfo* store = CMgrStudentInfo::GetInstance();
        CMgrStudentInfo::StudentMap map;
        if (store && !store->IsBusy())
            store->CopyTo(&map);
        for (const auto& [number, record] : map) {
            FormatStudent student;
            for (int i = 0; i < 4; ++i)
                student.texts[i] = rec::Text(&record, static_cast<size_t>(32 * i));
            students.push_back(std::move(student));
        }
        ShowRows(BuildStudentRows(students, m_filter1->text().toStdString(), m_filter2->text().toStdString()));
        return;
    }
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model)
        return;
    ShowRows(BuildDevInfoRows(m_kind, *model, m_idnos));
}

// ---- Device status ------------------------------------------------------------------------

CDlgStatisticDevStatus::CDlgStatisticDevStatus(QWidget* parent)
    : CStatVehiclePage(parent), m_next(new QPushButton(LangQ(37011), this)),
      m_prev(new QPushButton(LangQ(37012), this)), m_pageText(new QLabel(this))
{
    setObjectName("CDlgStatisticDevStatus");
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_pageText->setObjectName("text1162");
    m_buttons = {m_next, m_prev, m_export, m_pageText};
    InitStatColumns(m_list, DevStatusColumns());
    m_pageText->setText(Q(FormatPageText(kPageSize, 0)));
    // The download has no pages: every row stays in one list and the page
    // buttons stay disabled.
    EnablePageButtons(m_buttons, false);
    m_pageText->hide();
    CopyDeviceModel(&m_devices);
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(80285); });
}

CDlgStatisticDevStatus::~CDlgStatisticDevStatus()
{
    StopDownload();
}

void CDlgStatisticDevStatus::resizeEvent(QResizeEvent*)
{
    const QSize button = ButtonSize(m_next);
    const int y = height() - 5 - button.height();
    int x = 0;
    for (QPushButton* b : {m_next, m_prev, m_export}) {
        b->setGeometry(x, y, button.width(), button.height());
        x += button.width() + 5;
    }
    m_pageText->setGeometry(x, y, std::max(0, width() - x - 5), button.height());
    m_list->setGeometry(0, 50, width(), std::max(0, y - 5 - 50));
    FillLastColumn(m_list, 20);
}

const _IDNLastStatusInfo* CDlgStatisticDevStatus::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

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
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    StartDownload();
    if (m_handle)
        m_query->setText(LangQ(35020));
}

void CDlgStatisticDevStatus::StartDownload()
{
    m_list->DeleteAllItems();
    m_records.clear();
    VADERID_HANDLE handle = nullptr;
    int result = VADERID_DEVOpenLastStatusInfoDown(&handle);
    if (result == 0 && handle) {
        VADERID_DEVRegLastStatusInfobDownCB(handle, this, &CDlgStatisticDevStatus::OnLastStatusCB);
        result = VADERID_DEVStartLastStatusInfoDown(handle, m_idnoArray.data(), static_cast<int>(m_idnos.size()));
        if (result != 0) {
            VADERID_DEVStopLastStatusInfoDown(handle);
            VADERID_DEVCloseLastStatusInfoDown(handle);
        }
    }
    EnablePageButtons(m_buttons, false);
    if (result != 0 || !handle) {
        ShowQueryFailure(this, result ? result : -1);
        return;
    }
    m_handle = handle;
}

void CDlgStatisticDevStatus::StopDownload()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    VADERID_DEVStopLastStatusInfoDown(m_handle);
    VADERID_DEVCloseLastStatusInfoDown(m_handle);
    m_handle = nullptr;
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    EnablePageButtons(m_buttons, false);
}

void CDlgStatisticDevStatus::OnLastStatusCB(int type, const void* recordOrCode, void* user)
{
    auto* page = static_cast<CDlgStatisticDevStatus*>(user);
    if (type == 1) {
        if (!recordOrCode)
            return;
        auto* block = new _IDNLastStatusInfo;
        std::memcpy(block, recordOrCode, sizeof(_IDNLastStatusInfo));
        if (!PostWindowMessage(page, WM_STAT_QUERY_ROW, reinterpret_cast<WPARAM>(block), 0, [block] { delete block; }))
            delete block;
    } else if (type == 2) {
        PostWindowMessage(page, WM_STAT_QUERY_STATE, 1, static_cast<LPARAM>(reinterpret_cast<intptr_t>(recordOrCode)));
    } else if (type == 3) {
        PostWindowMessage(page, WM_STAT_QUERY_STATE, 3, 0);
    }
}

bool CDlgStatisticDevStatus::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (!m_handle)
            return true; // after the stop: the event frees what it carries
        if (message->Message() == WM_STAT_QUERY_ROW) {
            AddRow(*reinterpret_cast<const _IDNLastStatusInfo*>(message->WParam()));
        } else if (message->Message() == WM_STAT_QUERY_STATE) {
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
    const int index = m_list->GetItemCount();
    CVDvsDevice* device = m_devices.FindDeviceByIdnoField(reinterpret_cast<const char*>(record.data + lst::kIdno));
    const int row = AddStatRow(m_list, FormatDevStatusRow(record, DeviceTextsOf(device), index));
    m_records.push_back(record);
    m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
}

// ---- Mileage -------------------------------------------------------------------------------

CDlgStatisticMileageSelect::CDlgStatisticMileageSelect(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(LangQ(kStatTextVehicle), this)), m_box(new QLineEdit(this)),
      m_vehicle(new QPushButton(LangQ(39602), this)), m_timeLabel(new QLabel(LangQ(39603), this)),
      m_beginDate(new QDateEdit(QDate::currentDate(), this)), m_endDate(new QDateEdit(QDate::currentDate(), this)),
      m_beginTime(new QTimeEdit(QTime(0, 0, 0), this)), m_endTime(new QTimeEdit(QTime(23, 59, 59), this)),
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
            exportList(m_list->model(), LangQ(84100), this);
    });
}

CDlgStatisticMileageSelect::~CDlgStatisticMileageSelect()
{
    if (m_handle) {
        VADERID_VTStopVehiTrack(m_handle);
        VADERID_VTCloseVehiTrack(m_handle);
        m_handle = nullptr;
    }
}

void CDlgStatisticMileageSelect::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowedKey(event))
        QWidget::keyPressEvent(event);
}

void CDlgStatisticMileageSelect::resizeEvent(QResizeEvent*)
{
    const QSize button = ButtonSize(m_export);
    const int y = height() - 5 - button.height();
    m_export->setGeometry(5, y, button.width(), button.height());
    m_list->setGeometry(0, 80, width(), std::max(0, y - 5 - 80));
    FillLastColumn(m_list, 8);
}

void CDlgStatisticMileageSelect::SetDevice(int deviceId)
{
    m_deviceId = deviceId;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (CVDvsDevice* device = model ? model->FindDevice(deviceId) : nullptr) {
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
    CVMgrDevice copy;
    CopyDeviceModel(&copy);
    int chosen = -1;
    if (auto& pick = GetStatisticServices().pickVehicle) {
        chosen = pick(window(), &copy);
    } else {
        // Without the device picker of the command dialogs, the statistics'
        // own picker chooses; only a device counts.
        CDlgStatisticDevList picker(window());
        if (RunStatPicker(picker) == 1 && picker.GetSelKind() == 2)
            chosen = picker.GetSelId();
    }
    if (chosen >= 0 && copy.FindDevice(chosen))
        SetDevice(chosen);
}

void CDlgStatisticMileageSelect::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_vehicle, m_beginDate, m_endDate, m_beginTime, m_endTime})
        w->setEnabled(enable);
    m_query->setText(LangQ(enable ? 65006 : 65008));
}

void CDlgStatisticMileageSelect::OnQuery()
{
    const bool obd = m_obd->isChecked();
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model || !model->FindDevice(m_deviceId))
        OnChooseVehicle();
    SYSTEMTIME begin{}, end{};
    const QDate bd = m_beginDate->date(), ed = m_endDate->date();
    const QTime bt = m_beginTime->time(), et = m_endTime->time();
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
    m_acc.Reset(obd);
    m_list->DeleteAllItems();
    CVDvsDevice* device = model ? model->FindDevice(m_deviceId) : nullptr;
    if (!device)
        return;
    char idno[260] = {};
    const std::string_view raw = device->GetIdnoRaw();
    std::memcpy(idno, raw.data(), std::min<size_t>(raw.size(), 31));
    VADERID_HANDLE handle = nullptr;
    int result = VADERID_VTOpenVehiTrack(&handle);
    if (result == 0 && handle) {
        VADERID_VTSetVTrackMsgCB(handle, this, &CDlgStatisticMileageSelect::OnTrackMsgCB);
        VADERID_VTSetVTrackDataCB(handle, this, &CDlgStatisticMileageSelect::OnTrackDataCB);
        m_deviceName = device->GetName();
        const VADERID_SYSTEMTIME vBegin = ToVaderTime(begin), vEnd = ToVaderTime(end);
        result = VADERID_VTStartVehiTrack(handle, idno, &vBegin, &vEnd, 1, 0, 0, 2);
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

void CDlgStatisticMileageSelect::StopQuery()
{
    if (!m_handle)
        return;
    VADERID_VTStopVehiTrack(m_handle);
    VADERID_VTCloseVehiTrack(m_handle);
    m_handle = nullptr;
    EnableControls(true);
}

void CDlgStatisticMileageSelect::OnTrackMsgCB(int type, int code, void* user)
{
    PostWindowMessage(static_cast<CDlgStatisticMileageSelect*>(user), WM_TRACK_QUERY_STATE, static_cast<WPARAM>(type),
                      code);
}

void CDlgStatisticMileageSelect::OnTrackDataCB(const _IDNTrackPoint* point, void* user)
{
    if (point)
        static_cast<CDlgStatisticMileageSelect*>(user)->m_acc.AddTrackPoint(*point);
}

bool CDlgStatisticMileageSelect::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (message->Message() == WM_TRACK_QUERY_STATE && m_handle) {
            const int type = static_cast<int>(message->WParam());
            if (type == 1) {
                ShowQueryFailure(this, static_cast<int>(message->LParam()));
                StopQuery();
            } else {
                StopQuery();
                if (m_acc.HasResult())
                    ShowResult();
            }
        }
        return true;
    }
    return QWidget::event(event);
}

void CDlgStatisticMileageSelect::ShowResult()
{
    std::vector<std::string> row(8);
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (CVDvsDevice* device = model ? model->FindDevice(m_deviceId) : nullptr) {
        const StatDeviceTexts texts = DeviceTextsOf(device);
        row[0] = texts.name;
        row[1] = texts.company;
        row[2] = texts.line;
    } else {
        row[0] = std::to_string(m_deviceId);
    }
    row[3] = FormatPackedTime(trk::Get<uint32_t>(m_acc.First(), trk::kRecordTime));
    row[4] = FormatPackedTime(trk::Get<uint32_t>(m_acc.Last(), trk::kRecordTime));
    row[5] = FormatDistance(trk::Get<uint32_t>(m_acc.First(), trk::kMileage) / 1000.0);
    row[6] = FormatDistance(trk::Get<uint32_t>(m_acc.Last(), trk::kMileage) / 1000.0);
    row[7] = FormatDistance(m_acc.ResultKm());
    AddStatRow(m_list, row);
}
