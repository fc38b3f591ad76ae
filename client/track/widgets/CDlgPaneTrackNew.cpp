#include "client/track/widgets/CDlgPaneTrackNew.h"

#include "client/device/CDlgDevList.h"
#include "client/statistics/CExportData.h"
#include "client/controls/CPPToolTip.h"
#include "client/controls/CSplitterControl.h"
#include "client/controls/CXTButtonEx.h"
#include "client/core/CUIConfig.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CModelFormatLookup.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "base/CodePage.h"
#include "client/controls/CtrlMessage.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/MiravelViewer.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/WindowMessage.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kColumnWidth = 250;
// The item data of column 0 that holds a row's key.
constexpr int kRowKeyRole = Qt::UserRole + 17;

// An address found for a row of the point list.
struct TrackAddress {
    uint64_t generation;
    int key;
    std::string address;
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Html(const std::string& text)
{
    return QString(Q(text)).toHtmlEscaped().toStdString();
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

TrackPickerValue DateValue(const QDate& date)
{
    TrackPickerValue v;
    v.valid = date.isValid();
    v.year = date.year(), v.month = date.month(), v.day = date.day();
    return v;
}

TrackPickerValue TimeValue(const QTime& time)
{
    TrackPickerValue v;
    v.valid = time.isValid();
    v.hour = time.hour(), v.minute = time.minute(), v.second = time.second();
    return v;
}

std::string DevText(const CVDvsDevice* device, size_t offset)
{
    return device ? rec::Text(&device->GetInfo(), offset) : std::string();
}

void AlarmTexts(const _IDNTrackPoint& point, const CVDvsDevice* device, std::string* title, std::string* description)
{
    FormatDevice format;
    if (device)
        format = MakeFormatDevice(*device);
    GetAlarmDescText(point.alarm, title, description, device ? &format : nullptr, ModelFormatLookup());
}

_IDNVehicleRunning RowOf(const _IDNTrackPoint& point)
{
    _IDNVehicleRunning row;
    memcpy(row.idNo, point.alarm.idNo, sizeof row.idNo);
    row.gps = point.alarm.gps;
    return row;
}

} // namespace

CDlgPaneTrackNew::CDlgPaneTrackNew(const CClientModel& model, ITrackMapView* map, TrackPaneTimerSeam setTimer,
                                   QWidget* parent)
    : QWidget(parent), m_model(model), m_map(map), m_setTimer(std::move(setTimer))
{
    m_column = new QWidget(this);
    auto* grid = new QGridLayout(m_column);
    grid->setContentsMargins(4, 4, 4, 4);
    int row = 0;
    auto label = [this](int id) { return new QLabel(LangText(id), m_column); };
    grid->addWidget(label(20006), row, 0);
    m_vehicleName = new QLineEdit(m_column);
    m_vehicleName->setReadOnly(true);
    grid->addWidget(m_vehicleName, row++, 1);
    m_vehicle = new QPushButton(LangText(39602), m_column);
    grid->addWidget(m_vehicle, row++, 1);
    grid->addWidget(label(35005), row, 0);
    m_beginDate = new CDatePicker(m_column);
    m_beginTime = new CTimePicker(m_column);
    grid->addWidget(m_beginDate, row++, 1);
    grid->addWidget(m_beginTime, row++, 1);
    grid->addWidget(label(35006), row, 0);
    m_endDate = new CDatePicker(m_column);
    m_endTime = new CTimePicker(m_column);
    grid->addWidget(m_endDate, row++, 1);
    grid->addWidget(m_endTime, row++, 1);
    for (QDateEdit* d : {m_beginDate, m_endDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    for (QTimeEdit* t : {m_beginTime, m_endTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    m_beginTime->setTime(QTime(0, 0, 0));
    m_endTime->setTime(QTime(23, 59, 59));
    grid->addWidget(label(39641), row, 0);
    m_type = new QComboBox(m_column);
    for (int id : {39646, 39647, 39648})
        m_type->addItem(LangText(id));
    grid->addWidget(m_type, row++, 1);
    auto* modes = new QButtonGroup(this);
    const int modeTexts[3] = {39642, 39643, 39644};
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(LangText(modeTexts[i]), m_column);
        modes->addButton(m_modes[i], i + 1);
        grid->addWidget(m_modes[i], row++, 0, 1, 2);
    }
    m_modes[1]->setChecked(true);
    QObject::connect(modes, &QButtonGroup::idClicked, this, [this](int id) { m_alarmMode = id; });
    m_showInfo = new QCheckBox(LangText(39664), m_column);
    grid->addWidget(m_showInfo, row++, 0, 1, 2);
    grid->addWidget(label(80181), row, 0);
    m_display = new QComboBox(m_column);
    m_display->addItem(LangText(80182));
    m_display->addItem(LangText(80183));
    grid->addWidget(m_display, row++, 1);
    grid->addWidget(label(39663), row, 0);
    auto* distanceRow = new QHBoxLayout;
    m_distance = new QComboBox(m_column);
    for (const char* item : {"0.0", "0.1", "0.5", "1", "3", "5", "10", "30", "50"})
        m_distance->addItem(QString::fromLatin1(item));
    m_unit = new QLabel(m_column);
    distanceRow->addWidget(m_distance);
    distanceRow->addWidget(m_unit);
    grid->addLayout(distanceRow, row++, 1);
    grid->addWidget(label(39661), row, 0);
    auto* parkingRow = new QHBoxLayout;
    m_parking = new QLineEdit(QStringLiteral("3"), m_column);
    m_parking->setValidator(new QIntValidator(0, 100000, m_parking));
    parkingRow->addWidget(m_parking);
    parkingRow->addWidget(label(39662));
    grid->addLayout(parkingRow, row++, 1);
    m_mileageLabel = label(39631);
    m_mileage = new QLineEdit(m_column);
    m_mileage->setReadOnly(true);
    grid->addWidget(m_mileageLabel, row, 0);
    grid->addWidget(m_mileage, row++, 1);
    grid->addWidget(label(39660), row, 0);
    m_progress = new QLineEdit(m_column);
    m_progress->setReadOnly(true);
    grid->addWidget(m_progress, row++, 1);
    grid->addWidget(label(39610), row, 0);
    m_speedBox = new QComboBox(m_column);
    for (const char* item : {"1x", "2x", "4x", "8x", "16x", "32x"})
        m_speedBox->addItem(QString::fromLatin1(item));
    grid->addWidget(m_speedBox, row++, 1);
    auto* buttons = new QHBoxLayout;
    // Icon buttons of the theme folder; a button whose icon cannot be
    // loaded shows its caption instead. The HTML tooltip names each one.
    m_toolTip = new CPPToolTip;
    m_toolTip->Create(this, false);
    m_toolTip->SetDefaultDirection(0);
    m_toolTip->SetDefaultBehaviour(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    auto button = [this, buttons](int text, const char* icon) {
        auto* b = new CXTButtonEx(m_column);
        SetButtonLook(b, icon, text);
        b->installEventFilter(this);
        buttons->addWidget(b);
        return b;
    };
    m_play = button(39605, "track_search.ico");
    m_pause = button(39606, "track_pause.ico");
    m_stop = button(39608, "track_stop.ico");
    m_delete = button(39609, "track_del.ico");
    m_export = button(39634, "ExportData.ico");
    grid->addLayout(buttons, row++, 0, 1, 2);
    m_markerEdit = new QLineEdit(QStringLiteral("3"), m_column);
    m_markerEdit->hide();
    m_save = new QPushButton(m_column);
    m_save->hide();
    grid->setRowStretch(row, 1);
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::VLine);
    m_mapHolder = new QWidget(this);
    m_list = new CXListCtrl(this);
    m_splitter = new CSplitterControl(this);
    m_splitter->Create(0, QRect(0, 0, 100, 10), this, 1346);
    m_splitter->SetRange(50, 50);
    for (int id = 0; id < 2; ++id) {
        m_timers[id] = new QTimer(this);
        QObject::connect(m_timers[id], &QTimer::timeout, this, [this] { ReplayStep(); });
    }
    QObject::connect(m_play, &QPushButton::clicked, this, [this] { OnPlay(); });
    QObject::connect(m_pause, &QPushButton::clicked, this, [this] { OnPause(); });
    QObject::connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
    QObject::connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(m_export, &QPushButton::clicked, this, [this] { OnExportList(); });
    QObject::connect(m_vehicle, &QPushButton::clicked, this, [this] { OnSelectVehicle(); });
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnSaveGpsFile(); });
    QObject::connect(m_type, &QComboBox::currentIndexChanged, this, [this] { OnPlayTypeChanged(); });
    QObject::connect(m_speedBox, &QComboBox::currentIndexChanged, this, [this] { OnSpeedChanged(); });
    QObject::connect(m_showInfo, &QCheckBox::toggled, this, [this](bool on) {
        if (m_map)
            m_map->ShowPointInfo(m_current, on ? 1 : 0);
    });
    QObject::connect(m_markerEdit, &QLineEdit::editingFinished, this, [this] { OnMarkerCountKillFocus(); });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnListDblClick(); });
}

CDlgPaneTrackNew::~CDlgPaneTrackNew()
{
    m_address.Stop();
    // The query's callbacks never reach a destroyed pane.
    CloseTrackQuery();
    FreeTracks();
    // The tooltip is a window of its own.
    delete m_toolTip;
    m_toolTip = nullptr;
    if (m_mapWindow)
        m_mapWindow->setParent(nullptr);
}

void CDlgPaneTrackNew::SetMapView(ITrackMapView* map)
{
    if (m_mapWindow)
        m_mapWindow->setParent(nullptr);
    m_map = map;
    m_mapWindow = m_map ? m_map->Window() : nullptr;
    if (m_mapWindow)
        m_mapWindow->setParent(m_mapHolder);
    LayoutPane();
}

void CDlgPaneTrackNew::OnInitDialog()
{
    const bool mileage = theUIConfig.UI_StatisticControl_LiChengStatistic != 0;
    m_mileageLabel->setVisible(mileage);
    m_mileage->setVisible(mileage);
    m_showInfo->setVisible(theUIConfig.track_show_point != 0 && theApp.GetMapType() == 1);
    SetMileageUnit(theApp.GetSpeedUnit());
    SetPlayButtons(1, 0, 1);
    if (m_list->GetColumnCount() == 0) {
        const bool lookups = theUIConfig.UI_ParseAddress_GpsTrackOpen != 0;
        struct Column {
            int text, width;
        };
        const Column columns[] = {{39649, 80},
                                  {39650, 80},
                                  {20001, 130},
                                  {20007, 80},
                                  {39631, mileage ? 80 : 0},
                                  {20008, 80},
                                  {20009, 75},
                                  {80071, lookups ? 300 : 0},
                                  {39645, 100},
                                  {20013, 800}};
        int i = 0;
        for (const Column& c : columns)
            m_list->InsertColumn(i++, LangText(c.text), 0, c.width);
        // The time and the mileage show whole: a full date and time, and a
        // mileage of a million kilometres.
        const QFontMetrics metrics(m_list->font());
        for (const auto& [column, sample] :
             {std::pair<int, const char*>{2, "2026-12-31 23:59:59"}, {4, "1000000.00km"}})
            if (m_list->columnWidth(column) > 0)
                m_list->setColumnWidth(column, std::max(m_list->columnWidth(column),
                                                        metrics.horizontalAdvance(QString::fromLatin1(sample)) + 16));
        m_list->InsertColumn(10, QStringLiteral("Relation"), 0, 0);
        m_list->InsertColumn(11, QStringLiteral("Status"), 0, 0);
        m_list->SetHiddenColumns(10, 11);
        m_list->setRootIsDecorated(false);
    }
    LayoutPane();
}

void CDlgPaneTrackNew::SetMileageUnit(int unit)
{
    m_unit->setText(LangText(unit == 1 ? 39036 : 39037));
}

void CDlgPaneTrackNew::OnDeviceSelected(CVDvsDevice* device, int channel)
{
    if (device)
        SetDevice(device->GetId(), channel);
}

void CDlgPaneTrackNew::SetAlarmMode(int mode)
{
    if (mode >= 1 && mode <= 3) {
        m_alarmMode = mode;
        m_modes[mode - 1]->setChecked(true);
    }
}

void CDlgPaneTrackNew::SetDevice(int deviceId, int channel)
{
    m_deviceId = deviceId;
    m_channel = channel;
    ShowDeviceName();
}

void CDlgPaneTrackNew::ShowDeviceName()
{
    if (CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId)) {
        m_deviceName = device->GetName();
        m_idno = device->GetIdno();
        m_vehicleName->setText(Q(m_deviceName));
    }
}

void CDlgPaneTrackNew::SetTimer(int id, int ms)
{
    if (m_setTimer) {
        m_setTimer(id, ms);
        return;
    }
    if (ms > 0)
        m_timers[id]->start(ms);
    else
        m_timers[id]->stop();
}

void CDlgPaneTrackNew::ResetTexts()
{
    m_progress->clear();
    m_mileage->clear();
}

QString CDlgPaneTrackNew::ProgressText() const
{
    return m_progress->text();
}
QString CDlgPaneTrackNew::MileageText() const
{
    return m_mileage->text();
}

ITrackMapView::Track CDlgPaneTrackNew::TrackOfType(int type, int slot) const
{
    switch (type) {
    case 0:
        return m_track0;
    case 1:
        return m_track1;
    default:
        return slot >= 0 && slot < 3 ? m_track2[slot] : nullptr;
    }
}

void CDlgPaneTrackNew::EnableQueryControls(int enable)
{
    const bool on = enable != 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_vehicle, m_beginDate, m_beginTime, m_endDate, m_endTime, m_modes[0],
                                         m_modes[1], m_modes[2], m_distance, m_parking, m_markerEdit, m_display})
        w->setEnabled(on);
}

void CDlgPaneTrackNew::SetPlayButtons(int stopDisabled, int pauseEnabled, int pauseLook)
{
    m_stop->setEnabled(stopDisabled == 0);
    m_pause->setEnabled(pauseEnabled != 0);
    SetButtonLook(m_pause, pauseLook ? "track_pause.ico" : "track_play.ico", pauseLook ? 39606 : 39607);
}

void CDlgPaneTrackNew::SetButtonLook(CXTButtonEx* button, const char* icon, int text)
{
    const QString file = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/" + icon;
    const bool loaded = button->SetIconFile(QSize(32, 32), file) == 0;
    button->setText(loaded ? QString() : LangText(text));
    button->setAccessibleName(LangText(text));
    m_toolTip->AddTool(button, LangText(text).toHtmlEscaped());
}

void CDlgPaneTrackNew::FreeTracks()
{
    if (m_map) {
        for (ITrackMapView::Track t : {m_track0, m_track1, m_track2[0], m_track2[1], m_track2[2]})
            if (t)
                m_map->FreeTrack(t);
    }
    m_track0 = m_track1 = m_track2[0] = m_track2[1] = m_track2[2] = nullptr;
    m_active2 = m_current = nullptr;
}

void CDlgPaneTrackNew::OnPlay()
{
    m_lookup = AddressLookupState{};
    // The lookups of the rows before are of no use any more.
    m_address.Cancel();
    ++m_addressGeneration;
    if (!m_model.devices.FindDevice(m_deviceId)) {
        OnSelectVehicle();
        return;
    }
    const int span = CheckTrackSpan(DateValue(m_beginDate->date()), TimeValue(m_beginTime->time()),
                                    DateValue(m_endDate->date()), TimeValue(m_endTime->time()));
    if (span) {
        ShowLangMessage(span, this);
        return;
    }
    if (!m_showInfo->isHidden())
        SendViewerOptions();
    const int type = std::max(0, m_type->currentIndex());
    m_playType = type;
    // Without a drawn track ("do not draw"), play still starts afresh: the
    // store and the list never mix two queries.
    const bool drawing = m_display->currentIndex() == 0;
    if (type == 0) {
        if (m_track0 && AskLangOkCancel(39638, this) != IDOK)
            return;
        FreeTracks();
        KillTimer(0);
        m_index = 0, m_count = 0, m_finished0 = false;
        m_list->DeleteAllItems();
        m_store.Clear();
        SetPlayButtons(0, 1, 1);
        EnableQueryControls(0);
    } else if (type == 1) {
        if (m_track1 && AskLangOkCancel(39639, this) != IDOK)
            return;
        FreeTracks();
        m_index = 0, m_count = 0;
        m_list->DeleteAllItems();
        m_store.Clear();
        EnableQueryControls(0);
    } else {
        if (m_track2[2]) {
            if (AskLangOkCancel(39640, this) != IDOK)
                return;
            m_finished2 = false;
            FreeTracks();
        }
        KillTimer(1);
        ResetTexts();
        m_finished2 = false;
        m_count = 0, m_index = 0;
        m_store.Clear();
        EnableQueryControls(0);
        SetPlayButtons(0, 1, 1);
    }
    (void)drawing;
    StartTrackQuery();
    if (m_query)
        m_play->setEnabled(false);
}

void CDlgPaneTrackNew::StartTrackQuery()
{
    if (m_query)
        return;
    char idno[260] = {};
    Utf8ToAnsiField(m_idno, idno, sizeof idno);
    const VADERID_SYSTEMTIME begin =
        MakeTrackRequestTime(DateValue(m_beginDate->date()), TimeValue(m_beginTime->time()));
    const VADERID_SYSTEMTIME end = MakeTrackRequestTime(DateValue(m_endDate->date()), TimeValue(m_endTime->time()));
    const int distance = DistanceFilterMetres(m_distance->currentText().toStdString(), theApp.GetSpeedUnit());
    const int parking = ParkingIntervalSeconds(m_parking->text().toStdString());
    void* handle = nullptr;
    int result = VADERID_VTOpenVehiTrack(&handle);
    if (result == 0 && handle) {
        VADERID_VTSetVTrackMsgCB(handle, this, &CDlgPaneTrackNew::QueryMsgCB);
        VADERID_VTSetVTrackDataCB(handle, this, &CDlgPaneTrackNew::TrackDataCB);
        result = VADERID_VTStartVehiTrack(handle, idno, &begin, &end, static_cast<uint32_t>(m_alarmMode),
                                          static_cast<uint32_t>(distance), static_cast<uint16_t>(parking & 0xFFFF), 0);
        if (result != 0) {
            VADERID_VTStopVehiTrack(handle);
            VADERID_VTCloseVehiTrack(handle);
            handle = nullptr;
        }
    }
    if (result != 0 || !handle) {
        // Nothing runs: the operator learns why and the pane is idle again.
        EnableQueryControls(1);
        SetPlayButtons(1, 0, 1);
        m_play->setEnabled(true);
        ShowMessage(Format("%s:%s", GetLangText(39620).c_str(), GetErrorMessage(result ? result : 1).c_str()).c_str(),
                    this);
        return;
    }
    m_query = handle;
}

void CDlgPaneTrackNew::CloseTrackQuery()
{
    if (m_query) {
        VADERID_VTStopVehiTrack(m_query);
        VADERID_VTCloseVehiTrack(m_query);
        m_query = nullptr;
    }
    m_play->setEnabled(true);
}

void CDlgPaneTrackNew::TrackDataCB(const _IDNTrackPoint* point, void* user)
{
    static_cast<CDlgPaneTrackNew*>(user)->m_store.Add(point);
}

void CDlgPaneTrackNew::QueryMsgCB(int type, int code, void* user)
{
    PostWindowMessage(static_cast<CDlgPaneTrackNew*>(user), WM_TRACK_QUERY_STATE, static_cast<WPARAM>(type), code);
}

void CDlgPaneTrackNew::OnQueryState(int type, int code)
{
    if (!m_query)
        return;
    if (type == 3) {
        CloseTrackQuery();
        const int stored = m_store.Count();
        if (stored == 0) {
            SetPlayButtons(1, 0, 1);
            EnableQueryControls(1);
            FreeTracks();
            ShowLangMessage(39621, this);
            return;
        }
        m_count = stored;
        _IDNTrackPoint first{}, last{};
        m_store.Get(0, &first);
        m_store.Get(stored - 1, &last);
        const float km =
            static_cast<float>(last.alarm.gps.mileage / 1000.0) - static_cast<float>(first.alarm.gps.mileage / 1000.0);
        if (km > 0)
            m_mileage->setText(Q(FormatDistance(km)));
        m_list->DeleteAllItems();
        _IDNTrackPoint point{};
        if (!m_store.Get(m_index, &point))
            m_store.Get(0, &point), m_index = 0;
        if (m_playType == 0) {
            if (!m_track0) {
                DrawFirstPoint(&m_track0, point);
                ShowTrackArea();
                SetTimer(0, 1000 / m_speed);
            }
        } else if (m_playType == 1) {
            if (!m_track1) {
                DrawFirstPoint(&m_track1, point);
                DrawWholeTrack();
                ShowTrackArea();
            }
        } else {
            int slot = -1;
            for (int i = 0; i < 3 && slot < 0; ++i)
                if (!m_track2[i])
                    slot = i;
            if (slot < 0) {
                ShowLangMessage(39637, this);
                return;
            }
            DrawFirstPoint(&m_track2[slot], point);
            ShowTrackArea();
            m_active2 = m_track2[slot];
            // A slot stays taken even when the viewer made no track.
            if (!m_track2[slot])
                m_track2[slot] = m_active2 = reinterpret_cast<ITrackMapView::Track>(static_cast<intptr_t>(-1 - slot));
            SetTimer(1, 1000 / m_speed);
        }
    } else if (type == 1) {
        EnableQueryControls(1);
        CloseTrackQuery();
        ShowMessage(Q(Format("%s:%s", GetLangText(39620).c_str(), GetErrorMessage(code).c_str())), this);
        if (m_store.Count() == 0)
            SetPlayButtons(1, 0, 1);
    }
}

TrackTextConfig CDlgPaneTrackNew::TextConfig() const
{
    TrackTextConfig c;
    c.ackAlarmOnMapKind1 = theUIConfig.UI_StatisticControl_AckAlarm != 0 && m_map && m_map->MainMapKind() == 1;
    c.isHidden = [](int i) { return theUIConfig.IsAlarmImageHidden(i); };
    c.dispAAC = theUIConfig.UI_DispAAC_Status;
    c.dispSD1 = theUIConfig.UI_DispSDCard_1_Status;
    c.dispSD2 = theUIConfig.UI_DispSDCard_2_Status;
    c.dispHD1 = theUIConfig.UI_DispHardDisk_1_Status;
    c.dispHD2 = theUIConfig.UI_DispHardDisk_2_Status;
    return c;
}

void CDlgPaneTrackNew::GetPointAlarmText(std::string* text, const _IDNTrackPoint& point, int* isAlarm) const
{
    text->clear();
    if (m_alarmMode == 1) {
        *isAlarm = 0;
        return;
    }
    if ((m_alarmMode == 2 && point.value == kTrackKindAlarm) || m_alarmMode == 3) {
        std::string description;
        AlarmTexts(point, nullptr, text, &description);
        *isAlarm = 1;
    }
}

void CDlgPaneTrackNew::AddListRow(CVDvsDevice* device, const _IDNTrackPoint& point)
{
    (void)device;
    const _IDNGpsStatus& status = point.alarm.gps;
    m_list->InsertItem(0, QString());
    std::string speed = FormatGpsSpeedUnit(status);
    std::string statusText = GetDevStatusText(status);
    std::string alarm;
    const bool alarmPath = (m_alarmMode == 2 && point.value == kTrackKindAlarm) || m_alarmMode == 3;
    if (m_alarmMode == 1 || (m_alarmMode == 2 && point.value == kTrackKindReport)) {
        if (GetPointClass(status, TextConfig()) == kPointParking)
            alarm = FormatLangText(39634, "%d", static_cast<int>(status.duration));
    } else if (alarmPath) {
        if (point.alarm.alarmType == 11 || point.alarm.alarmType == 61)
            speed = FormatSpeedFloat(TrackAlarmParam(point) / 100.0);
        std::string title, description;
        AlarmTexts(point, device, &title, &description);
        alarm = title;
        statusText = description;
    }
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    std::string lng, lat;
    FormatGpsLngLat(status, &lng, &lat);
    m_list->SetItemText(0, 0, QString::number(m_index + 1));
    m_list->SetItemText(0, 1, Q(GetGpsDirectionText(status)));
    m_list->SetItemText(0, 2, Q(FormatSystemTime(time)));
    m_list->SetItemText(0, 3, Q(speed));
    m_list->SetItemText(0, 4, Q(FormatGpsMileage(status)));
    m_list->SetItemText(0, 5, Q(lng));
    m_list->SetItemText(0, 6, Q(lat));
    const int key = m_nextRowKey++;
    if (QTreeWidgetItem* item = m_list->topLevelItem(0))
        item->setData(0, kRowKeyRole, key);
    if (theUIConfig.UI_ParseAddress_GpsTrackOpen) {
        struct tm local {};
        local.tm_year = time.wYear - 1900, local.tm_mon = time.wMonth - 1, local.tm_mday = time.wDay;
        local.tm_hour = time.wHour, local.tm_min = time.wMinute, local.tm_sec = time.wSecond, local.tm_isdst = -1;
        const int64_t t = static_cast<int64_t>(mktime(&local));
        AddressLookupConfig config{theUIConfig.UI_ParseAddress_GpsTrackType, theUIConfig.UI_ParseAddress_GpsTrackJGTime,
                                   theUIConfig.UI_ParseAddress_GpsTrackJGDistense};
        // The worker answers in row order, so a row between lookups gets
        // the address of the lookup before it.
        SetUpAddressWorker();
        if (!AddressLookupTriggers(&m_lookup, config, t, lng, lat)) {
            if (theUIConfig.UI_ParseAddress_GpsTrackJGMiddle == 0)
                m_address.AskLast(m_addressGeneration, key);
        } else {
            m_address.Ask(m_addressGeneration, key, TextToDouble(lng), TextToDouble(lat));
        }
    }
    m_list->SetItemText(0, 8, Q(alarm));
    m_list->SetItemText(0, 9, Q(statusText));
}

// The map viewer's options as at start-up, but for the show-point-info
// field, which carries the check box.
void CDlgPaneTrackNew::SendViewerOptions()
{
    ViewerOptionBlock block = theUIConfig.BuildViewerOptions();
    const uint32_t show = m_showInfo->isChecked() ? 1 : 0;
    memcpy(block.data() + kViewerShowPointInfoOffset, &show, sizeof show);
    MAP_SetViewerOptions(block.data());
}

// The point list's lookups go to one worker of the pane, which asks the
// source the settings name (the map viewer's two web services, each call
// bounded by the viewer's time-out, or the main window's address map) and
// posts each address found; a failed lookup leaves the cell empty. The
// worker is set up again only when the source changes.
void CDlgPaneTrackNew::SetUpAddressWorker()
{
    const int setup[3] = {theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(), m_addressMapVersion};
    if (std::equal(setup, setup + 3, m_addressSetup))
        return;
    std::copy(setup, setup + 3, m_addressSetup);
    CAddressWorker::Lookup addressMap;
    if (m_addressMap)
        addressMap = [map = m_addressMap](double lng, double lat, std::string* address) {
            *address = map(lng, lat);
            return true;
        };
    m_address.SetLookup(CAddressWorker::LookupOfType(setup[0], setup[1], std::move(addressMap)),
                        [this](uint64_t generation, int key, std::string address) {
                            auto* answer = new TrackAddress{generation, key, std::move(address)};
                            PostWindowMessage(this, WM_TRACK_ADDRESS, reinterpret_cast<WPARAM>(answer), 0,
                                              [answer] { delete answer; });
                        });
}

void CDlgPaneTrackNew::OnAddress(uint64_t generation, int key, const std::string& address)
{
    if (generation != m_addressGeneration)
        return;
    const int row = RowOfKey(key);
    if (row < 0)
        return;
    m_list->SetItemText(row, 7, Q(address));
    m_lookup.lastAddress = address;
}

// Rows are added at the top, so the keys fall from the first row down; a
// list in another order is searched through.
int CDlgPaneTrackNew::RowOfKey(int key) const
{
    auto keyAt = [this](int row) { return m_list->topLevelItem(row)->data(0, kRowKeyRole).toInt(); };
    int low = 0, high = m_list->topLevelItemCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int found = keyAt(middle);
        if (found == key)
            return middle;
        if (found > key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (keyAt(row) == key)
            return row;
    return -1;
}

bool CDlgPaneTrackNew::LabelMode() const
{
    return m_map && m_map->MainMapKind() == 1 && theUIConfig.label_client_control != 0;
}

std::string CDlgPaneTrackNew::BuildPointInfoText(const std::string& company, const std::string& line,
                                                 const std::string& time, const std::string& longitude,
                                                 const std::string& latitude, const std::string& speed,
                                                 const _IDNGpsStatus& status, const CVDvsDevice* device) const
{
    (void)longitude, (void)latitude;
    const bool plain = m_map && m_map->MainMapKind() == 1;
    std::string out;
    auto add = [&](int label, const std::string& value) {
        if (plain)
            out += GetLangText(label) + ":" + value + "\n";
        else
            out += "<span class ='b'>" + Html(GetLangText(label)) + ":" + "</span>" + value + "<br/>";
    };
    auto text = [&](const std::string& value) { return plain ? value : Html(value); };
    auto indent = [&](int label) {
        std::string s;
        const size_t n = 2 * (QString(Q(GetLangText(label) + ":")).size());
        for (size_t i = 0; i < n; ++i)
            s += "&nbsp";
        return s;
    };
    if (theUIConfig.show_company)
        add(39789, text(company));
    if (theUIConfig.show_line)
        add(80161, text(line));
    add(16112, text(time));
    const bool miles = theApp.GetSpeedUnit() == 1;
    if (theUIConfig.UI_StatisticControl_LiChengStatistic && (!plain || theUIConfig.show_mileage_summary)) {
        const double km = status.mileage / 1000.0;
        add(39631, Format("%0.2f", miles ? km / 1.6093 : km) + GetLangText(miles ? 39036 : 39037));
    }
    if (plain && theUIConfig.UI_StatisticControl_LiChengStatistic && theUIConfig.show_mileage_daily) {
        const double km = (status.values[0] >> 14) / 10.0;
        add(80406, Format("%0.2f", miles ? km / 1.6093 : km) + GetLangText(miles ? 39036 : 39037));
    }
    add(20007, text(speed));
    if (plain)
        return out;
    const std::string driver = DevText(device, rec::kDevDriver), phone = DevText(device, rec::kDevPhone);
    add(26019, Html(driver) + (!driver.empty() && !phone.empty() ? "(" + Html(phone) + ")" : std::string()));
    if (theUIConfig.UI_ShowDeviceTemplate)
        add(20072, Html(Format("%0.2f %s", status.deviceValue / 100.0, GetLangText(69202).c_str())));
    if (theUIConfig.UI_ShowCarTemplate)
        add(20074, Html(Format("%0.2f %s", status.vehicleValue / 100.0, GetLangText(69202).c_str())));
    std::string a, b, c;
    GetAbnormalTexts(&a, &b, &c, status, TextConfig());
    std::string abnormal;
    if (!a.empty() && !b.empty() && !c.empty()) {
        abnormal = Html(a) + "," + Html(b) + "<br/>" + indent(26018) + Html(c);
    } else {
        for (const std::string* part : {&a, &b, &c}) {
            if (part->empty())
                continue;
            if (!abnormal.empty())
                abnormal += ',';
            abnormal += Html(*part);
        }
        if (abnormal.empty())
            abnormal = Html(GetLangText(26017));
    }
    add(26018, abnormal);
    std::string aac, bit7, bits10, storage;
    GetStatusFieldTexts(&aac, &bit7, &bits10, &storage, status, TextConfig());
    std::string fields = Html(aac) + "," + Html(bits10);
    if (!bit7.empty()) {
        fields += "<br/>" + indent(27035) + Html(bit7);
        if (!storage.empty())
            fields += "," + Html(storage);
    } else if (!storage.empty()) {
        fields += "<br/>" + indent(27035) + Html(storage);
    }
    add(27035, fields);
    return out;
}

std::string CDlgPaneTrackNew::BuildPointLabelTexts(const std::string& name, const std::string& sim,
                                                   const std::string& longitude, const std::string& latitude,
                                                   const _IDNGpsStatus& status, std::string* info) const
{
    SYSTEMTIME t{};
    DecodeDevTime(&t, status);
    const bool miles = theApp.GetSpeedUnit() == 1;
    double speed = (status.speedOil & 0x3FFF) / 10.0;
    if (miles)
        speed /= 1.6093;
    std::string a, b, c;
    GetAbnormalTexts(&a, &b, &c, status, TextConfig());
    std::string abnormal;
    for (const std::string* part : {&a, &b, &c})
        if (!part->empty())
            abnormal += (abnormal.empty() ? "" : ",") + *part;
    if (abnormal.empty())
        abnormal = GetLangText(26017);
    *info = Format("%s:%s   %s:%s\r\n%s:%s   %s:%0.2f%s\r\n%s:%s   %s:%s\r\n%s:%s\r\n%s:%04d-%02d-%02d %02d:%02d:%02d",
                   PadRight(GetLangText(39784), 6).c_str(), PadRight(name, 12).c_str(),
                   PadRight(GetLangText(84301), 6).c_str(), sim.c_str(), PadRight(GetLangText(20008), 6).c_str(),
                   PadRight(longitude, 12).c_str(), PadRight(GetLangText(20007), 6).c_str(), speed,
                   GetLangText(miles ? 39034 : 39033).c_str(), PadRight(GetLangText(20009), 6).c_str(),
                   PadRight(latitude, 12).c_str(), PadRight(GetLangText(20076), 6).c_str(),
                   GetDirectionText(static_cast<int>(status.status2 >> 23)).c_str(),
                   PadRight(GetLangText(26018), 6).c_str(), abnormal.c_str(), PadRight(GetLangText(26020), 6).c_str(),
                   t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    const double rawSpeed = (status.speedOil & 0x3FFF) / 10.0;
    if (theUIConfig.track_point_show_vehiclenumber)
        return Format("%s\n%04d-%02d-%02d\n%02d:%02d:%02d\n%s:%0.2f", name.c_str(), t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond, GetLangText(20007).c_str(), rawSpeed);
    return Format("%04d-%02d-%02d\n%02d:%02d:%02d\n%s:%0.2f", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                  GetLangText(20007).c_str(), rawSpeed);
}

CDlgPaneTrackNew::Prepared CDlgPaneTrackNew::PreparePoint(const _IDNTrackPoint& point, CVDvsDevice* device,
                                                          bool useDevice) const
{
    Prepared p;
    p.row = RowOf(point);
    if (!useDevice) {
        device = m_model.devices.FindDeviceByIdnoField(point.alarm.idNo, sizeof point.alarm.idNo);
    }
    p.device = device;
    const _IDNGpsStatus& status = point.alarm.gps;
    std::string lng, lat;
    FormatGpsLngLat(status, &lng, &lat);
    if (theApp.FixLngLatText(lng, lat, &p.longitude, &p.latitude) != 0 || p.longitude.empty()) {
        p.longitude = lng;
        p.latitude = lat;
    }
    p.sector = HeadingToSector(static_cast<int>(status.status2 >> 23));
    p.speed = FormatGpsSpeedUnit(status);
    SYSTEMTIME t{};
    DecodeDevTime(&t, status);
    p.time = FormatSystemTime(t);
    const std::string company = DevText(device, rec::kDevCompany);
    const std::string line = DevText(device, rec::kDevLine);
    p.info = BuildPointInfoText(company, line, p.time, p.longitude, p.latitude, p.speed, status, device);
    p.label = device ? device->GetName() : std::string();
    if ((m_alarmMode == 2 && point.value == kTrackKindAlarm) || m_alarmMode == 3) {
        std::string speed = p.speed;
        if (point.value == kTrackKindAlarm && (point.alarm.alarmType == 11 || point.alarm.alarmType == 61))
            speed = FormatSpeedFloat(TrackAlarmParam(point) / 100.0);
        const bool plain = m_map && m_map->MainMapKind() == 1;
        p.info = plain ? GetLangText(16112) + ":" + p.time + "\n" + GetLangText(20007) + ":" + speed + "\n"
                       : "<span class ='b'>" + Html(GetLangText(16112)) + ":</span>" + Html(p.time) + "<br/>" +
                             "<span class ='b'>" + Html(GetLangText(20007)) + ":</span>" + Html(speed) + "<br/>";
        std::string description;
        AlarmTexts(point, device, &p.label, &description);
    }
    GetPointAlarmText(&p.alarm, point, &p.isAlarm);
    return p;
}

void CDlgPaneTrackNew::MiddleIcon(const _IDNTrackPoint& point, Prepared* p, int* icon) const
{
    int cls = -1;
    if (m_alarmMode == 3) {
        *icon = kIconAlarm;
    } else if (m_alarmMode == 2) {
        if (point.value == kTrackKindAlarm)
            *icon = kIconAlarm;
        else if (point.value == kTrackKindReport)
            *icon = cls = GetPointClass(point.alarm.gps, TextConfig());
        else
            *icon = 0;
    } else {
        *icon = cls = GetPointClass(point.alarm.gps, TextConfig());
    }
    if (cls == kPointParking) {
        *icon = kIconParking;
        p->alarm = FormatLangText(39634, "%d", static_cast<int>(point.alarm.gps.duration));
        p->isAlarm = 1;
    }
}

void CDlgPaneTrackNew::ShowProgress(int done, int count)
{
    m_progress->setText(QString::asprintf("%d/%d", done, count));
}

void CDlgPaneTrackNew::DrawFirstPoint(ITrackMapView::Track* out, const _IDNTrackPoint& point)
{
    m_index = 0;
    m_paused = false;
    Prepared p = PreparePoint(point, nullptr, false);
    ITrackMapView::Track track = nullptr;
    if (m_map && m_display->currentIndex() == 0)
        track = m_map->CreateTrack();
    if (m_map)
        m_map->SetMarkerMaxCount(track, m_markerCount);
    *out = m_current = track;
    if (m_map) {
        m_map->SetPointIndex(track, 0, 1);
        m_map->AddPoint(track, p.longitude, p.latitude);
        if (LabelMode()) {
            std::string info;
            const std::string label =
                BuildPointLabelTexts(p.device ? p.device->GetName() : std::string(), DevText(p.device, rec::kDevSim),
                                     p.longitude, p.latitude, point.alarm.gps, &info);
            m_map->SetPointText(track, 0, label, info);
        } else {
            m_map->AddPointMarker(track, 0, p.label, p.longitude, p.latitude, p.sector, kIconFirst, "", p.info, 1);
        }
    }
    if (m_playType != 1)
        AddListRow(p.device, point);
    ShowProgress(1, m_count);
}

void CDlgPaneTrackNew::ShowTrackArea()
{
    // The map shows the whole queried track at once: the replay then runs
    // inside the view instead of off its edge.
    if (!m_map || m_display->currentIndex() != 0)
        return;
    double west = 180, east = -180, south = 90, north = -90;
    bool any = false;
    for (const _IDNTrackPoint& point : m_store.Snapshot(m_count)) {
        std::string lng, lat, mlng, mlat;
        FormatGpsLngLat(point.alarm.gps, &lng, &lat);
        if (lng.empty() || lat.empty())
            continue;
        if (theApp.FixLngLatText(lng, lat, &mlng, &mlat) != 0 || mlng.empty())
            mlng = lng, mlat = lat;
        const double x = std::atof(mlng.c_str()), y = std::atof(mlat.c_str());
        if ((x == 0 && y == 0) || std::fabs(x) > 180 || std::fabs(y) > 90)
            continue;
        west = std::min(west, x), east = std::max(east, x);
        south = std::min(south, y), north = std::max(north, y);
        any = true;
    }
    if (any)
        m_map->ShowArea(west, south, east, north);
}

void CDlgPaneTrackNew::DrawWholeTrack()
{
    const std::vector<_IDNTrackPoint> points = m_store.Snapshot(m_count);
    const int count = static_cast<int>(points.size());
    if (count == 0)
        return;
    ITrackMapView::Track track = m_track1;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(points[0].alarm.idNo, sizeof points[0].alarm.idNo);
    for (int i = 0; i < count; ++i) {
        std::string lng, lat, mlng, mlat;
        FormatGpsLngLat(points[static_cast<size_t>(i)].alarm.gps, &lng, &lat);
        if (theApp.FixLngLatText(lng, lat, &mlng, &mlat) != 0 || mlng.empty())
            mlng = lng, mlat = lat;
        if (m_map)
            m_map->AddPoint(track, mlng, mlat);
        m_index = i;
        if (theUIConfig.UI_TrackFastInsertList)
            AddListRow(device, points[static_cast<size_t>(i)]);
    }
    if (m_map)
        m_map->DrawLine(track);
    const bool labels = LabelMode();
    auto mark = [&](int i, int icon, bool last) {
        const _IDNTrackPoint& point = points[static_cast<size_t>(i)];
        Prepared p = PreparePoint(point, device, true);
        int chosen = icon;
        if (!last)
            MiddleIcon(point, &p, &chosen);
        else
            p.alarm.clear();
        if (!m_map)
            return;
        m_map->SetPointIndex(track, i, last ? 1 : 0);
        if (labels) {
            std::string info;
            const std::string label =
                BuildPointLabelTexts(device ? device->GetName() : std::string(), DevText(device, rec::kDevSim),
                                     p.longitude, p.latitude, point.alarm.gps, &info);
            m_map->SetPointText(track, i, label, info);
        } else {
            m_map->AddPointMarker(track, i, p.label, p.longitude, p.latitude, p.sector, chosen, p.alarm, p.info, 1);
        }
    };
    for (int i = 1; i <= count - 2; ++i) {
        m_index = i;
        mark(i, 0, false);
        ShowProgress(i + 1, count);
    }
    m_index = count - 1;
    mark(count - 1, kIconLast, true);
    ShowProgress(count, count);
    EnableQueryControls(1);
}

void CDlgPaneTrackNew::ReplayStep()
{
    const int timer = m_playType == 2 ? 1 : 0;
    if (m_speedChanged) {
        m_speedChanged = false;
        KillTimer(timer);
        SetTimer(timer, 1000 / m_speed);
    }
    ++m_index;
    if (m_index == m_count)
        KillTimer(timer);
    if (m_index > m_count - 1) {
        SetPlayButtons(1, 0, 1);
        EnableQueryControls(1);
        if (m_playType == 2) {
            m_finished2 = true;
            ShowLangMessage(39636, this);
        } else {
            m_finished0 = true;
            ShowLangMessage(39635, this);
        }
        return;
    }
    _IDNTrackPoint point{};
    if (!m_store.Get(m_index, &point))
        return;
    Prepared p = PreparePoint(point, nullptr, false);
    int r = 0;
    if (m_map) {
        m_map->AddPoint(m_current, p.longitude, p.latitude);
        m_map->DrawLine(m_current);
        r = m_map->SetPointIndex(m_current, m_index, m_index == m_count - 1 ? 1 : 0);
    }
    const bool labels = LabelMode();
    std::string labelInfo, labelText;
    if (labels)
        labelText =
            BuildPointLabelTexts(p.device ? p.device->GetName() : std::string(), DevText(p.device, rec::kDevSim),
                                 p.longitude, p.latitude, point.alarm.gps, &labelInfo);
    if (m_map) {
        if (m_index == m_count - 1) {
            if (labels)
                m_map->SetPointText(m_current, m_index, labelText, labelInfo);
            else
                m_map->AddPointMarker(m_current, m_index, p.label, p.longitude, p.latitude, p.sector, kIconLast, "",
                                      p.info, 1);
        } else {
            int icon = 0;
            p.isAlarm = 0;
            GetPointAlarmText(&p.alarm, point, &p.isAlarm);
            MiddleIcon(point, &p, &icon);
            if (labels)
                m_map->SetPointText(m_current, m_index, labelText, labelInfo);
            else
                m_map->AddPointMarker(m_current, r == 0 ? m_index : 1, p.label, p.longitude, p.latitude, p.sector, icon,
                                      p.alarm, p.info, p.isAlarm);
        }
    }
    ShowProgress(m_index + 1, m_count);
    AddListRow(p.device, point);
}

void CDlgPaneTrackNew::OnPause()
{
    if (m_playType == 0 && m_track0) {
        m_paused = !m_paused;
        if (m_paused)
            KillTimer(0);
        else if (!m_finished0)
            SetTimer(0, 1000 / m_speed);
    } else if (m_playType == 2 && m_active2) {
        m_paused = !m_paused;
        if (m_paused)
            KillTimer(1);
        else if (!m_finished2)
            SetTimer(1, 1000 / m_speed);
    }
    SetButtonLook(m_pause, m_paused ? "track_play.ico" : "track_pause.ico", m_paused ? 39607 : 39606);
}

void CDlgPaneTrackNew::OnStop()
{
    KillTimer(0);
    KillTimer(1);
    m_finished0 = m_finished2 = false;
    m_index = 0;
    m_count = 0;
    EnableQueryControls(1);
    m_stop->setEnabled(false);
    SetPlayButtons(1, 0, 1);
}

void CDlgPaneTrackNew::OnSpeedChanged()
{
    m_speed = 1 << std::max(0, m_speedBox->currentIndex());
    m_speedChanged = true;
}

void CDlgPaneTrackNew::OnDelete()
{
    if (m_store.Count() > 0 && AskLangOkCancel(39622, this) == IDOK) {
        FreeTracks();
        if (m_playType == 0)
            KillTimer(0);
        else if (m_playType == 2)
            KillTimer(1);
        m_index = 0, m_count = 0;
        m_list->DeleteAllItems();
        ResetTexts();
        m_store.Clear();
        SetPlayButtons(1, 0, 1);
    }
    EnableQueryControls(1);
}

void CDlgPaneTrackNew::OnPlayTypeChanged()
{
    const int type = std::max(0, m_type->currentIndex());
    if (type == m_playType)
        return;
    FreeTracks();
    if (m_playType == 0)
        KillTimer(0);
    else if (m_playType == 2)
        KillTimer(1);
    m_index = 0, m_count = 0;
    m_list->DeleteAllItems();
    ResetTexts();
    if (m_playType == 1)
        m_pause->setEnabled(false);
    m_store.Clear();
    SetPlayButtons(1, 0, 1);
    EnableQueryControls(1);
    m_playType = type;
}

void CDlgPaneTrackNew::OnMarkerCountKillFocus()
{
    const int value = TextToInt(m_markerEdit->text());
    if (value < 2 || value > 1024) {
        ShowMessage(Q(Format("%s %d~%d", GetLangText(80031).c_str(), 2, 1024)), this);
        m_markerEdit->setText(QString::number(theApp.GetVMarkCount()));
        m_markerEdit->setFocus();
        return;
    }
    theApp.SetVMarkCount(value);
    m_markerCount = value;
}

void CDlgPaneTrackNew::OnListDblClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const int n = TextToInt(item->text(0));
    if (n < 1 || n > m_store.Count())
        return;
    if (LabelMode()) {
        _IDNTrackPoint point{};
        if (m_store.Get(n - 1, &point) && TrackPositionValid(point) && m_map) {
            std::string lng, lat;
            FormatGpsLngLat(point.alarm.gps, &lng, &lat);
            m_map->SetCenter(lng, lat);
        }
        return;
    }
    ITrackMapView::Track track = m_playType == 0 ? m_track0 : m_playType == 1 ? m_track1 : m_active2;
    if (!track)
        return;
    ShowPointOnMap(n - 1);
    if (m_map && m_map->MainMapKind() != 1)
        m_map->SelectPoint(m_current, 1);
}

void CDlgPaneTrackNew::ShowPointOnMap(int index)
{
    _IDNTrackPoint point{};
    if (!m_store.Get(index, &point) || !m_map)
        return;
    Prepared p = PreparePoint(point, nullptr, false);
    int icon = 0;
    p.isAlarm = 0;
    GetPointAlarmText(&p.alarm, point, &p.isAlarm);
    MiddleIcon(point, &p, &icon);
    if (m_map->MainMapKind() == 1)
        m_map->SelectPoint(m_current, index);
    else
        m_map->AddPointMarker(m_current, 1, p.label, p.longitude, p.latitude, p.sector, icon, p.alarm, p.info,
                              p.isAlarm);
}

void CDlgPaneTrackNew::OnExportList()
{
    CExportData exporter;
    exporter.Export(m_list->model(), LangText(39630), this);
}

void CDlgPaneTrackNew::OnSelectVehicle()
{
    CDlgDevList picker(m_model.devices, this);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(false);
    picker.SetShowChannels(false);
    if (picker.DoModal() == IDOK)
        SetDevice(picker.GetDevId(), picker.GetChannel());
}

std::string CDlgPaneTrackNew::SaveGpsFile(const QString& path)
{
    // Every byte goes to a temporary file that replaces the target only
    // when all were written: a failed save leaves nothing behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FormatLangText(39625, "%s", path.toStdString().c_str()) + " " + file.errorString().toStdString();
    const std::vector<_IDNTrackPoint> points = m_store.Snapshot();
    for (const _IDNTrackPoint& point : points) {
        if (file.write(reinterpret_cast<const char*>(&point), sizeof point) != static_cast<qint64>(sizeof point)) {
            file.cancelWriting();
            return FormatLangText(39625, "%s", path.toStdString().c_str()) + " " + file.errorString().toStdString();
        }
    }
    if (!file.commit())
        return FormatLangText(39625, "%s", path.toStdString().c_str()) + " " + file.errorString().toStdString();
    return std::string();
}

void CDlgPaneTrackNew::OnSaveGpsFile()
{
    QString path = GetMessageBoxService().SaveFileName(this, QString(), QString(), LangText(80532) + " (*.gps)");
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".gps"), Qt::CaseInsensitive))
        path += QStringLiteral(".gps");
    const std::string error = SaveGpsFile(path);
    ShowMessage(error.empty() ? LangText(80531) : Q(error), this);
}

void CDlgPaneTrackNew::LayoutPane()
{
    const int columnWidth = kColumnWidth;
    m_column->setGeometry(0, 0, columnWidth, height());
    m_line->setGeometry(columnWidth, 0, 2, height());
    const int x = columnWidth + 7;
    const int right = width() - 1;
    const int w = std::max(0, right - x);
    const int bottom = height();
    m_list->setGeometry(x, bottom - 136, w, 136);
    m_splitter->setGeometry(x, bottom - 141, w, 5);
    m_splitter->show();
    m_mapHolder->setGeometry(x, 0, w, std::max(0, bottom - 141));
    if (m_map && m_map->Window()) {
        QWidget* map = m_map->Window();
        if (map->parentWidget() != m_mapHolder) {
            map->setParent(m_mapHolder);
            m_mapWindow = map;
        }
        map->setGeometry(0, 0, m_mapHolder->width(), m_mapHolder->height());
        map->show();
    }
    m_splitter->SetRange(m_mapHolder->height(), m_list->height());
}

void CDlgPaneTrackNew::OnSplitterMoved(int delta)
{
    CSplitterControl::StretchHeight(m_mapHolder, delta, CSplitterControl::CW_TOPALIGN);
    CSplitterControl::StretchHeight(m_list, delta, CSplitterControl::CW_BOTTOMALIGN);
    if (m_map && m_map->Window())
        m_map->Window()->setGeometry(0, 0, m_mapHolder->width(), m_mapHolder->height());
}

bool CDlgPaneTrackNew::event(QEvent* event)
{
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (message->Message() == WM_TRACK_QUERY_STATE) {
            OnQueryState(static_cast<int>(message->WParam()), static_cast<int>(message->LParam()));
            return true;
        }
        if (message->Message() == WM_TRACK_ADDRESS) {
            const auto* answer = reinterpret_cast<const TrackAddress*>(message->WParam());
            OnAddress(answer->generation, answer->key, answer->address);
            return true;
        }
    }
    if (event->type() == CCtrlMessageEvent::Type()) {
        auto* message = static_cast<CCtrlMessageEvent*>(event);
        if (message->Message() == WM_NOTIFY && message->WParam() == 1346) {
            const auto* record = reinterpret_cast<const CSplitterControl::SPC_NMHDR*>(message->LParam());
            if (record && record->hdr.code == CSplitterControl::SPN_SIZED)
                OnSplitterMoved(record->delta);
            return true;
        }
    }
    return QWidget::event(event);
}

bool CDlgPaneTrackNew::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons' mouse and keys reach the HTML tooltip; the platform's
    // own tooltip stays off.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (m_toolTip)
        m_toolTip->RelayMessage(watched, event);
    return QWidget::eventFilter(watched, event);
}

void CDlgPaneTrackNew::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter never close the pane or press a default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlgPaneTrackNew::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPane();
}
