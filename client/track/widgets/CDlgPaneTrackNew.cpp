/*
 * Queries the recorded track of one vehicle over a chosen time span, then replays it step by step
 * or draws it whole on a map, with a list of its points underneath. OnPlay checks the input, drops
 * earlier results and starts the query; TrackDataCB fills m_store, and QueryMsgCB posts states
 * that OnQueryState turns into drawing. m_playType picks the way from there: 0 replays one track
 * on timer 0, 1 draws at once, 2 keeps up to three tracks and replays the newest on timer 1.
 * ReplayStep advances m_index through the m_count stored points. Close the query before destroying
 * the pane, because its callbacks hold a raw pointer to it.
 */
#include "client/track/widgets/CDlgPaneTrackNew.h"

#include "base/CodePage.h"
#include "client/controls/CPPToolTip.h"
#include "client/controls/CSplitterControl.h"
#include "client/controls/CXListCtrl.h"
#include "client/controls/CXTButtonEx.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/device/CDlgDevList.h"
#include "client/export/CExportData.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IAddressMap.h"
#include "client/track/widgets/CTrackPointList.h"
#include "common/CommonHelpers.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/MiravelViewer.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

// Width in pixels of the query column at the left edge; LayoutPane places the line, the map and
// the list to the right of it.
constexpr int kColumnWidth = 250;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// An invalid date is passed on with valid set to false rather than rejected here, so the span
// check in OnPlay can choose the message.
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

} // namespace

// Builds the controls and wires them, but inserts no list columns and lays nothing out:
// OnInitDialog does both. The map may be null, and the methods here test it before they call it. A
// setTimer function, when given, replaces the real timers (see SetTimer).
CDlgPaneTrackNew::CDlgPaneTrackNew(const CClientModel& model, ITrackMapView* map, TrackPaneTimerSeam setTimer,
                                   IAddressMap* addressMap, QWidget* parent)
    : QWidget(parent), m_model(model), m_map(map), m_setTimer(std::move(setTimer)), m_texts(m_model)
{
    m_texts.SetMap(m_map);
    m_column = new CTrackQueryColumn(this);
    m_ui = m_column->Ui();
    QObject::connect(m_ui.modeGroup, &QButtonGroup::idClicked, this, [this](int id) { m_texts.SetAlarmMode(id); });
    // Icon buttons of the theme folder; a button whose icon cannot be
    // loaded shows its caption instead. The HTML tooltip names each one.
    m_toolTip = new CPPToolTip;
    m_toolTip->Create(this, false);
    m_toolTip->SetDefaultDirection(0);
    m_toolTip->SetDefaultBehaviour(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    const std::pair<CXTButtonEx*, std::pair<int, const char*>> looks[] = {{m_ui.play, {39605, "track_search.ico"}},
                                                                          {m_ui.pause, {39606, "track_pause.ico"}},
                                                                          {m_ui.stop, {39608, "track_stop.ico"}},
                                                                          {m_ui.remove, {39609, "track_del.ico"}},
                                                                          {m_ui.exportList, {39634, "ExportData.ico"}}};
    for (const auto& [button, look] : looks) {
        SetButtonLook(button, look.second, look.first);
        // eventFilter passes the button's events on to the HTML tooltip, so a button added without
        // this line would never show one.
        button->installEventFilter(this);
    }
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::VLine);
    m_mapHolder = new QWidget(this);
    m_list = new CXListCtrl(this);
    // A point's row is written whole as it is added and its address found
    // again by its key (CTrackPointList): the list sorts on a title's
    // click and keeps that order as points come.
    m_list->SetSortable(true);
    m_rows = std::make_unique<CTrackPointList>(m_list, m_texts, addressMap, this);
    m_splitter = new CSplitterControl(this);
    m_splitter->Create(0, QRect(0, 0, 100, 10), this, 1346);
    m_splitter->SetOnMoved([this](int delta) { OnSplitterMoved(delta); });
    // A placeholder range only; LayoutPane replaces it with the real heights of the map and the
    // list.
    m_splitter->SetRange(50, 50);
    // Both timers lead to the same step. ReplayStep finds out from m_playType which of them is
    // running, so at most the one that belongs to the current play type should be started.
    for (int id = 0; id < 2; ++id) {
        m_timers[id] = new QTimer(this);
        QObject::connect(m_timers[id], &QTimer::timeout, this, [this] { ReplayStep(); });
    }
    ConnectControls();
}

void CDlgPaneTrackNew::ConnectControls()
{
    QObject::connect(m_ui.play, &QPushButton::clicked, this, [this] { OnPlay(); });
    QObject::connect(m_ui.pause, &QPushButton::clicked, this, [this] { OnPause(); });
    QObject::connect(m_ui.stop, &QPushButton::clicked, this, [this] { OnStop(); });
    QObject::connect(m_ui.remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(m_ui.exportList, &QPushButton::clicked, this, [this] { OnExportList(); });
    QObject::connect(m_ui.vehicle, &QPushButton::clicked, this, [this] { OnSelectVehicle(); });
    QObject::connect(m_ui.save, &QPushButton::clicked, this, [this] { OnSaveGpsFile(); });
    QObject::connect(m_ui.type, &QComboBox::currentIndexChanged, this, [this] { OnPlayTypeChanged(); });
    QObject::connect(m_ui.speedBox, &QComboBox::currentIndexChanged, this, [this] { OnSpeedChanged(); });
    // m_current is read when the box is toggled, not when it is connected, so the switch acts on
    // the track drawn last.
    QObject::connect(m_ui.showInfo, &QCheckBox::toggled, this, [this](bool on) {
        if (m_map)
            m_map->ShowPointInfo(m_current, on ? 1 : 0);
    });
    QObject::connect(m_ui.markerEdit, &QLineEdit::editingFinished, this, [this] { OnMarkerCountKillFocus(); });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnListDblClick(); });
}

std::string CDlgPaneTrackNew::BuildPointInfoText(const std::string& company, const std::string& line,
                                                 const std::string& time, const std::string& longitude,
                                                 const std::string& latitude, const std::string& speed,
                                                 const _IDNGpsStatus& status, const CVDvsDevice* device) const
{
    return m_texts.BuildPointInfoText(company, line, time, longitude, latitude, speed, status, device);
}

std::string CDlgPaneTrackNew::BuildPointLabelTexts(const std::string& name, const std::string& sim,
                                                   const std::string& longitude, const std::string& latitude,
                                                   const _IDNGpsStatus& status, std::string* info) const
{
    return m_texts.BuildPointLabelTexts(name, sim, longitude, latitude, status, info);
}

// The order matters. The row helper and the query stop first, since the query's callbacks write to
// m_store; the tracks are freed while the map can still be called. The child widgets still exist
// here, as QWidget deletes them only after this body, so CloseTrackQuery may touch the play
// button.
CDlgPaneTrackNew::~CDlgPaneTrackNew()
{
    m_rows->Stop();
    // The query's callbacks never reach a destroyed pane.
    CloseTrackQuery();
    FreeTracks();
    // The tooltip is a window of its own.
    delete m_toolTip;
    // eventFilter tests this pointer, so it must not keep the address of the deleted tooltip.
    m_toolTip = nullptr;
    // LayoutPane made the map's window a child of m_mapHolder. Without this release Qt would
    // delete it along with the pane's children, although the map owns it.
    if (m_mapWindow)
        m_mapWindow->setParent(nullptr);
}

size_t CDlgPaneTrackNew::PendingAddressLookups()
{
    return m_rows->PendingLookups();
}

// Applies the settings to the controls, creates the columns and lays the pane out. The columns are
// inserted only into a list that has none, so a second call refreshes the controls without
// doubling the columns.
void CDlgPaneTrackNew::OnInitDialog()
{
    const bool mileage = theUIConfig.UI_StatisticControl_LiChengStatistic != 0;
    m_ui.mileageLabel->setVisible(mileage);
    m_ui.mileage->setVisible(mileage);
    m_ui.showInfo->setVisible(theUIConfig.track_show_point != 0 && theApp.GetMapType() == 1);
    SetMileageUnit(theApp.GetSpeedUnit());
    SetPlayButtons(1, 0, 1);
    if (m_list->GetColumnCount() == 0) {
        const bool lookups = theUIConfig.UI_ParseAddress_GpsTrackOpen != 0;
        struct Column {
            int text, width;
        };
        // The order fixes the column numbers used elsewhere: 2 is the time and 4 the mileage in
        // the widening below, and OnListDblClick reads the point's number from column 0. A column
        // that is switched off stays in place with width 0, so the others keep their numbers.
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
        // Widens a column only when the sample text plus 16 pixels needs more than it has, and
        // never narrows one. A mileage column of width 0 is skipped, otherwise it would appear
        // although it is switched off.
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
    m_ui.unit->setText(LangText(unit == 1 ? 39036 : 39037));
}

// A null device leaves the present choice as it is.
void CDlgPaneTrackNew::OnDeviceSelected(CVDvsDevice* device, int channel)
{
    if (device)
        SetDevice(device->GetId(), channel);
}

// Modes run from 1 to 3 and the buttons from 0 to 2, so mode 3 checks modes[2]; other values are
// ignored. setChecked does not raise the group's idClicked signal, so m_texts must be told here as
// well.
void CDlgPaneTrackNew::SetAlarmMode(int mode)
{
    if (mode >= 1 && mode <= 3) {
        m_texts.SetAlarmMode(mode);
        m_ui.modes[mode - 1]->setChecked(true);
    }
}

void CDlgPaneTrackNew::SetDevice(int deviceId, int channel)
{
    m_deviceId = deviceId;
    m_channel = channel;
    ShowDeviceName();
}

// Copies the name and the device number that StartTrackQuery sends. When the model does not know
// the id, the former name and number stay; OnPlay looks the id up again before it starts a query.
void CDlgPaneTrackNew::ShowDeviceName()
{
    if (CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId)) {
        m_deviceName = device->GetName();
        m_idno = device->GetIdno();
        m_ui.vehicleName->setText(Q(m_deviceName));
    }
}

// An interval of zero or less stops the timer. With a replacement function set, the real timers
// are never started, so a caller can drive the replay itself.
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
    m_ui.progress->clear();
    m_ui.mileage->clear();
}

QString CDlgPaneTrackNew::ProgressText() const
{
    return m_ui.progress->text();
}
QString CDlgPaneTrackNew::MileageText() const
{
    return m_ui.mileage->text();
}

// The slot counts only for types other than 0 and 1; a slot outside 0 to 2 gives null.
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

// Locks what defines a query while one runs or replays. The play button is not in this list
// because its state follows m_query, and the type and speed boxes stay usable so that both can be
// changed during a replay.
void CDlgPaneTrackNew::EnableQueryControls(int enable)
{
    const bool on = enable != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.vehicle, m_ui.beginDate, m_ui.beginTime, m_ui.endDate,
                                                      m_ui.endTime, m_ui.modes[0], m_ui.modes[1], m_ui.modes[2],
                                                      m_ui.distance, m_ui.parking, m_ui.markerEdit, m_ui.display})
        w->setEnabled(on);
}

// The first argument is inverted: 1 disables stop, while 1 enables pause in the second. The pane
// is idle with (1, 0, 1) and replaying with (0, 1, 1). The third picks the picture: nonzero shows
// the pause icon, 0 the play icon.
void CDlgPaneTrackNew::SetPlayButtons(int stopDisabled, int pauseEnabled, int pauseLook)
{
    m_ui.stop->setEnabled(stopDisabled == 0);
    m_ui.pause->setEnabled(pauseEnabled != 0);
    SetButtonLook(m_ui.pause, pauseLook ? "track_pause.ico" : "track_play.ico", pauseLook ? 39606 : 39607);
}

void CDlgPaneTrackNew::SetButtonLook(CXTButtonEx* button, const char* icon, int text)
{
    const QString file = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/" + icon;
    // SetIconFile answers 0 on success. Only a failed load leaves a caption on the button.
    const bool loaded = button->SetIconFile(QSize(32, 32), file) == 0;
    button->setText(loaded ? QString() : LangText(text));
    // Set in both cases, so a button that shows just an icon still has a name for screen readers.
    button->setAccessibleName(LangText(text));
    // The tooltip renders HTML, so the plain caption is escaped first.
    m_toolTip->AddTool(button, LangText(text).toHtmlEscaped());
}

// Frees the tracks of every play type, not only the current one. m_active2 and m_current merely
// point at one of these five tracks, so they are cleared without being freed; left set, they would
// refer to a freed track.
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

// Checks come first and clearing second. An operator who cancels a question returns before the
// tracks, the list and the store are touched, so the earlier result stays. Without a known vehicle
// the picker opens and play has to be pressed again.
void CDlgPaneTrackNew::OnPlay()
{
    m_rows->StartQuery();
    if (!m_model.devices.FindDevice(m_deviceId)) {
        OnSelectVehicle();
        return;
    }
    // A nonzero result is the number of the message text to show, zero means that the span is
    // accepted.
    const int span = CheckTrackSpan(DateValue(m_ui.beginDate->date()), TimeValue(m_ui.beginTime->time()),
                                    DateValue(m_ui.endDate->date()), TimeValue(m_ui.endTime->time()));
    if (span) {
        ShowLangMessage(span, this);
        return;
    }
    // isHidden is true only when the box itself was hidden, as OnInitDialog does. isVisible would
    // also be false while a parent is not on screen.
    if (!m_ui.showInfo->isHidden())
        SendViewerOptions();
    // A combo box without a selection reports index -1, which is taken as type 0.
    const int type = std::max(0, m_ui.type->currentIndex());
    m_playType = type;
    // Without a drawn track ("do not draw"), play still starts afresh: the
    // store and the list never mix two queries.
    const bool drawing = m_ui.display->currentIndex() == 0;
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
        // Slots fill from 0 upwards and are freed together, so a taken slot 2 means that all three
        // are in use. Three plays in a row therefore add tracks side by side; the fourth asks and
        // then starts over with slot 0. The store holds only the newest query in any case.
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
    // m_query is set only when the query really started. After a failure StartTrackQuery has
    // already enabled the button, and it must stay so.
    if (m_query)
        m_ui.play->setEnabled(false);
}

// Opens a query, registers the callbacks, starts it and keeps the handle only on success. A second
// call while one is running does nothing, so a single query at a time writes to the store.
void CDlgPaneTrackNew::StartTrackQuery()
{
    if (m_query)
        return;
    char idno[260] = {};
    // The library takes the device number as ANSI text in a fixed buffer, whereas the model's
    // string is UTF-8.
    Utf8ToAnsiField(m_idno, idno, sizeof idno);
    const VADERID_SYSTEMTIME begin =
        MakeTrackRequestTime(DateValue(m_ui.beginDate->date()), TimeValue(m_ui.beginTime->time()));
    const VADERID_SYSTEMTIME end =
        MakeTrackRequestTime(DateValue(m_ui.endDate->date()), TimeValue(m_ui.endTime->time()));
    const int distance = DistanceFilterMetres(m_ui.distance->currentText().toStdString(), theApp.GetSpeedUnit());
    const int parking = ParkingIntervalSeconds(m_ui.parking->text().toStdString());
    CVehiTrackHandle handle;
    int result = VADERID_VTOpenVehiTrack(handle.Receive());
    if (result == 0 && handle) {
        // Both callbacks are registered before the start, so that no early point or state is
        // missed. They receive the pane itself as user data, which is why the query must be closed
        // before the pane goes.
        VADERID_VTSetVTrackMsgCB(handle.Get(), this, &CDlgPaneTrackNew::QueryMsgCB);
        VADERID_VTSetVTrackDataCB(handle.Get(), this, &CDlgPaneTrackNew::TrackDataCB);
        result = VADERID_VTStartVehiTrack(handle.Get(), idno, &begin, &end, static_cast<uint32_t>(m_texts.AlarmMode()),
                                          static_cast<uint32_t>(distance), static_cast<uint16_t>(parking & 0xFFFF), 0);
        if (result != 0)
            handle.Reset();
    }
    if (result != 0 || !handle) {
        // Nothing runs: the operator learns why and the pane is idle again.
        EnableQueryControls(1);
        SetPlayButtons(1, 0, 1);
        m_ui.play->setEnabled(true);
        // Opening can report 0 and still give no handle. Code 1 then stands in, because 0 would
        // ask for the text of a success.
        ShowMessage(
            FormatText("%s:%s", GetLangText(39620).c_str(), GetErrorMessage(result ? result : 1).c_str()).c_str(),
            this);
        return;
    }
    // From here on OnQueryState accepts states. A state posted during the start is delivered later
    // through event(), when m_query is already set.
    m_query = std::move(handle);
}

// Releases the query and makes play available again; OnQueryState and the destructor both end a
// query through here.
void CDlgPaneTrackNew::CloseTrackQuery()
{
    m_query.Reset();
    m_ui.play->setEnabled(true);
}

// Only stores the point. No widget, list or map is touched, since the drawing waits for the end of
// the query.
void CDlgPaneTrackNew::TrackDataCB(const _IDNTrackPoint* point, void* user)
{
    static_cast<CDlgPaneTrackNew*>(user)->m_store.Add(point);
}

// Called by the library, so it does no work on the pane but posts the state, which event() then
// delivers on the pane's own thread.
void CDlgPaneTrackNew::QueryMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgPaneTrackNew*>(user), QueryState{type, code});
}

// Type 3 ends the query with its points ready and type 1 reports a failure with its code; other
// types are ignored. A state that arrives after the query was closed is dropped by the first test.
void CDlgPaneTrackNew::OnQueryState(int type, int code)
{
    if (!m_query)
        return;
    if (type == 3) {
        // Closed before the points are counted, so that the count, the first and last points and
        // the drawing all rest on a store that no longer grows.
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
        // The distance is the difference of the device's running mileage, divided by 1000:
        // readings of 152300 and 158800 give 158.8 - 152.3 = 6.5 km. A result of zero or less sets
        // no text.
        const float km =
            static_cast<float>(last.alarm.gps.mileage / 1000.0) - static_cast<float>(first.alarm.gps.mileage / 1000.0);
        if (km > 0)
            m_ui.mileage->setText(Q(FormatDistance(km, theApp.GetSpeedUnit())));
        m_list->DeleteAllItems();
        _IDNTrackPoint point{};
        if (!m_store.Get(m_index, &point))
            m_store.Get(0, &point), m_index = 0;
        if (m_playType == 0) {
            if (!m_track0) {
                DrawFirstPoint(&m_track0, point);
                ShowTrackArea();
                // The interval is a second divided by the speed: 1000 ms at speed 1, 250 ms at
                // speed 4. The first point is already drawn, so the first tick goes to the second
                // one.
                SetTimer(0, 1000 / m_speed);
            }
        } else if (m_playType == 1) {
            if (!m_track1) {
                DrawFirstPoint(&m_track1, point);
                // Must follow DrawFirstPoint, which creates m_track1 and marks point 0; the
                // whole-track drawing marks only the points after it.
                DrawWholeTrack();
                ShowTrackArea();
            }
        } else {
            // Takes the lowest free slot, so earlier tracks of this play type stay on the map
            // beside the new one.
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
            // The newest track becomes the one that pause and a double click in the list refer to.
            m_active2 = m_track2[slot];
            // A slot stays taken even when the viewer made no track.
            if (!m_track2[slot])
                m_track2[slot] = m_active2 = reinterpret_cast<ITrackMapView::Track>(static_cast<intptr_t>(-1 - slot));
            SetTimer(1, 1000 / m_speed);
        }
    } else if (type == 1) {
        EnableQueryControls(1);
        CloseTrackQuery();
        ShowMessage(Q(FormatText("%s:%s", GetLangText(39620).c_str(), GetErrorMessage(code).c_str())), this);
        if (m_store.Count() == 0)
            SetPlayButtons(1, 0, 1);
    }
}

// The map viewer's options as at start-up, but for the show-point-info
// field, which carries the check box.
void CDlgPaneTrackNew::SendViewerOptions()
{
    // Changes a local block, so the stored settings keep their own value. The field is copied as
    // four raw bytes at its offset, which needs no alignment of the block.
    ViewerOptionBlock block = theUIConfig.BuildViewerOptions();
    const uint32_t show = m_ui.showInfo->isChecked() ? 1 : 0;
    memcpy(block.data() + kViewerShowPointInfoOffset, &show, sizeof show);
    MAP_SetViewerOptions(block.data());
}

void CDlgPaneTrackNew::ShowProgress(int done, int count)
{
    m_ui.progress->setText(QString::asprintf("%d/%d", done, count));
}

// Creates the track and shows point 0 as its start, then hands the track to the caller's slot and
// to m_current, which the replay draws on. It also resets the index and the pause state for the
// new run. With drawing switched off in the display box no track is created, and both receive
// null.
void CDlgPaneTrackNew::DrawFirstPoint(ITrackMapView::Track* out, const _IDNTrackPoint& point)
{
    m_index = 0;
    m_paused = false;
    CTrackPointTexts::Prepared p = m_texts.PreparePoint(point, nullptr, false);
    ITrackMapView::Track track = nullptr;
    // Index 0 of the display box means that the track is drawn.
    if (m_map && m_ui.display->currentIndex() == 0)
        track = m_map->CreateTrack();
    if (m_map)
        m_map->SetMarkerMaxCount(track, m_markerCount);
    *out = m_current = track;
    if (m_map) {
        m_map->SetPointIndex(track, 0, 1);
        m_map->AddPoint(track, p.longitude, p.latitude);
        if (m_texts.LabelMode()) {
            std::string info;
            const std::string label = m_texts.LabelTextsOf(p, point, &info);
            m_map->SetPointText(track, 0, label, info);
        } else {
            m_map->AddPointMarker(track, 0, p.label, p.longitude, p.latitude, p.sector, CTrackPointTexts::kIconFirst,
                                  "", p.info, 1);
        }
    }
    // DrawWholeTrack adds its own rows starting with point 0, so a row added here for type 1 would
    // appear twice. Rows are numbered from 1, points from 0.
    if (m_playType != 1)
        m_rows->AddRow(p.device, point, m_index + 1);
    ShowProgress(1, m_count);
}

void CDlgPaneTrackNew::ShowTrackArea()
{
    // The map shows the whole queried track at once: the replay then runs
    // inside the view instead of off its edge.
    if (!m_map || m_ui.display->currentIndex() != 0)
        return;
    // Starts with an inverted box, so the first usable point replaces all four limits. Points at
    // (113.9, 22.5) and (114.1, 22.6) give west 113.9, south 22.5, east 114.1 and north 22.6.
    double west = 180, east = -180, south = 90, north = -90;
    bool any = false;
    for (const _IDNTrackPoint& point : m_store.Snapshot(m_count)) {
        std::string lng, lat, mlng, mlat;
        FormatGpsLngLat(point.alarm.gps, &lng, &lat);
        if (lng.empty() || lat.empty())
            continue;
        // When the conversion fails or gives an empty text, the position is used as the device
        // sent it.
        if (theApp.FixLngLatText(lng, lat, &mlng, &mlat) != 0 || mlng.empty())
            mlng = lng, mlat = lat;
        const double x = std::atof(mlng.c_str()), y = std::atof(mlat.c_str());
        // Positions at exactly 0, 0 or outside the range of degrees are left out, since a single
        // one would stretch the area far beyond the track.
        if ((x == 0 && y == 0) || std::fabs(x) > 180 || std::fabs(y) > 90)
            continue;
        west = std::min(west, x), east = std::max(east, x);
        south = std::min(south, y), north = std::max(north, y);
        any = true;
    }
    if (any)
        m_map->ShowArea(west, south, east, north);
}

// Works in two passes over one copy of the points: first all positions and list rows, then a
// single line through them, and last the markers. Drawing the line once at the end spares a redraw
// for every point, which the replay cannot avoid.
void CDlgPaneTrackNew::DrawWholeTrack()
{
    const std::vector<_IDNTrackPoint> points = m_store.Snapshot(m_count);
    const int count = static_cast<int>(points.size());
    if (count == 0)
        return;
    ITrackMapView::Track track = m_track1;
    // Looked up once from the first point and reused, because the query asked for a single device
    // number.
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(points[0].alarm.idNo, sizeof points[0].alarm.idNo);
    for (int i = 0; i < count; ++i) {
        std::string lng, lat, mlng, mlat;
        FormatGpsLngLat(points[static_cast<size_t>(i)].alarm.gps, &lng, &lat);
        if (theApp.FixLngLatText(lng, lat, &mlng, &mlat) != 0 || mlng.empty())
            mlng = lng, mlat = lat;
        if (m_map)
            m_map->AddPoint(track, mlng, mlat);
        m_index = i;
        // The rows depend on a setting; without it the track is drawn and the list stays empty.
        if (theUIConfig.UI_TrackFastInsertList)
            m_rows->AddRow(device, points[static_cast<size_t>(i)], m_index + 1);
    }
    if (m_map)
        m_map->DrawLine(track);
    const bool labels = m_texts.LabelMode();
    // Marks one point as a label or as a marker with an icon. Middle points may get another icon
    // from MiddleIcon, while the last one keeps the icon passed in and carries no alarm text.
    auto mark = [&](int i, int icon, bool last) {
        const _IDNTrackPoint& point = points[static_cast<size_t>(i)];
        CTrackPointTexts::Prepared p = m_texts.PreparePoint(point, device, true);
        int chosen = icon;
        if (!last)
            m_texts.MiddleIcon(point, &p, &chosen);
        else
            p.alarm.clear();
        if (!m_map)
            return;
        m_map->SetPointIndex(track, i, last ? 1 : 0);
        if (labels) {
            std::string info;
            const std::string label = m_texts.LabelTextsOf(p, point, &info);
            m_map->SetPointText(track, i, label, info);
        } else {
            m_map->AddPointMarker(track, i, p.label, p.longitude, p.latitude, p.sector, chosen, p.alarm, p.info, 1);
        }
    };
    // Leaves out both ends: of five points, 1 to 3 are marked here, 0 was marked by DrawFirstPoint
    // and 4 follows below. With one or two points the loop does not run.
    for (int i = 1; i <= count - 2; ++i) {
        m_index = i;
        mark(i, 0, false);
        ShowProgress(i + 1, count);
    }
    m_index = count - 1;
    mark(count - 1, CTrackPointTexts::kIconLast, true);
    ShowProgress(count, count);
    EnableQueryControls(1);
}

// One tick of the replay: moves to the next point, adds it to the line, marks it and adds its row.
// With five points, ticks 1 to 4 draw the points 1 to 4, and the fifth tick finds m_index equal to
// m_count and ends the replay.
void CDlgPaneTrackNew::ReplayStep()
{
    const int timer = m_playType == 2 ? 1 : 0;
    // A running timer keeps its interval until it is restarted, so a speed chosen during a replay
    // takes effect at the next tick.
    if (m_speedChanged) {
        m_speedChanged = false;
        KillTimer(timer);
        SetTimer(timer, 1000 / m_speed);
    }
    ++m_index;
    // Stopped before the closing message is shown, so no further step runs while the operator
    // reads it.
    if (m_index == m_count)
        KillTimer(timer);
    if (m_index > m_count - 1) {
        SetPlayButtons(1, 0, 1);
        EnableQueryControls(1);
        if (m_playType == 2) {
            // The flag keeps OnPause from starting the timer again on a replay that has run out.
            m_finished2 = true;
            ShowLangMessage(39636, this);
        } else {
            m_finished0 = true;
            ShowLangMessage(39635, this);
        }
        return;
    }
    _IDNTrackPoint point{};
    // A point that cannot be read is passed over; the timer goes on and the next tick tries the
    // following one.
    if (!m_store.Get(m_index, &point))
        return;
    CTrackPointTexts::Prepared p = m_texts.PreparePoint(point, nullptr, false);
    int r = 0;
    if (m_map) {
        m_map->AddPoint(m_current, p.longitude, p.latitude);
        m_map->DrawLine(m_current);
        // The answer decides the marker's index below: 0 uses the point's own index, anything else
        // uses index 1.
        r = m_map->SetPointIndex(m_current, m_index, m_index == m_count - 1 ? 1 : 0);
    }
    const bool labels = m_texts.LabelMode();
    std::string labelInfo, labelText;
    if (labels)
        labelText = m_texts.LabelTextsOf(p, point, &labelInfo);
    if (m_map) {
        if (m_index == m_count - 1) {
            if (labels)
                m_map->SetPointText(m_current, m_index, labelText, labelInfo);
            else
                m_map->AddPointMarker(m_current, m_index, p.label, p.longitude, p.latitude, p.sector,
                                      CTrackPointTexts::kIconLast, "", p.info, 1);
        } else {
            int icon = 0;
            // Cleared first so that the flag given to the marker comes from this point's alarm
            // text alone.
            p.isAlarm = 0;
            m_texts.GetPointAlarmText(&p.alarm, point, &p.isAlarm);
            m_texts.MiddleIcon(point, &p, &icon);
            if (labels)
                m_map->SetPointText(m_current, m_index, labelText, labelInfo);
            else
                m_map->AddPointMarker(m_current, r == 0 ? m_index : 1, p.label, p.longitude, p.latitude, p.sector, icon,
                                      p.alarm, p.info, p.isAlarm);
        }
    }
    ShowProgress(m_index + 1, m_count);
    m_rows->AddRow(p.device, point, m_index + 1);
}

// Pause only stops the timer. m_index stays where it is, so going on continues with the next point
// at the speed set by then. Type 1 has nothing to pause.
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
    // The icon shows what the next press will do: play while paused, pause while running.
    SetButtonLook(m_ui.pause, m_paused ? "track_play.ico" : "track_pause.ico", m_paused ? 39607 : 39606);
}

// Ends the replay but keeps the tracks, the list and the stored points, so the points seen so far
// can still be double-clicked or saved. Both timers are stopped, whichever type was running.
void CDlgPaneTrackNew::OnStop()
{
    KillTimer(0);
    KillTimer(1);
    m_finished0 = m_finished2 = false;
    m_index = 0;
    m_count = 0;
    EnableQueryControls(1);
    m_ui.stop->setEnabled(false);
    SetPlayButtons(1, 0, 1);
}

void CDlgPaneTrackNew::OnSpeedChanged()
{
    // Each entry of the box doubles the speed: index 0 gives 1, index 3 gives 8, which means a
    // tick every 125 ms. No selection counts as index 0.
    m_speed = 1 << std::max(0, m_ui.speedBox->currentIndex());
    // Only noted here; ReplayStep restarts the timer, so changing the speed never starts a paused
    // or finished replay.
    m_speedChanged = true;
}

// After the operator agrees, removes the tracks of all slots together with the list, the texts and
// the stored points, so nothing in the list refers to a missing point.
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
    // m_playType still names the old type until the last line, and the timer to stop is chosen by
    // it. Setting it earlier would leave the old timer running.
    const int type = std::max(0, m_ui.type->currentIndex());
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
        m_ui.pause->setEnabled(false);
    m_store.Clear();
    SetPlayButtons(1, 0, 1);
    EnableQueryControls(1);
    m_playType = type;
}

// Accepts 2 to 1024, both included. A refused entry is replaced by the application's present value
// and gets the focus back; an accepted one applies to tracks created afterwards, as DrawFirstPoint
// hands it to each new track.
void CDlgPaneTrackNew::OnMarkerCountKillFocus()
{
    const int value = TextToInt(m_ui.markerEdit->text());
    if (value < 2 || value > 1024) {
        ShowMessage(Q(FormatText("%s %d~%d", GetLangText(80031).c_str(), 2, 1024)), this);
        m_ui.markerEdit->setText(QString::number(theApp.GetVMarkCount()));
        m_ui.markerEdit->setFocus();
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
    // The number in column 0 identifies the point, not the row's position, because the list can be
    // sorted by any title. It counts from 1, so the text 5 means stored point 4.
    const int n = TextToInt(item->text(0));
    if (n < 1 || n > m_store.Count())
        return;
    // With labels the map is only centred on the point, and no marker is added or selected.
    if (m_texts.LabelMode()) {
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
    // ShowPointOnMap has placed the marker at index 1 on these maps, so index 1 is what gets
    // selected. On map kind 1 it has already selected the point itself.
    if (m_map && m_map->MainMapKind() != 1)
        m_map->SelectPoint(m_current, 1);
}

// Map kind 1 selects the point by its index in the track. Other kinds get a fresh marker at index
// 1, with the same icon and alarm text as during the replay.
void CDlgPaneTrackNew::ShowPointOnMap(int index)
{
    _IDNTrackPoint point{};
    if (!m_store.Get(index, &point) || !m_map)
        return;
    CTrackPointTexts::Prepared p = m_texts.PreparePoint(point, nullptr, false);
    int icon = 0;
    p.isAlarm = 0;
    m_texts.GetPointAlarmText(&p.alarm, point, &p.isAlarm);
    m_texts.MiddleIcon(point, &p, &icon);
    if (m_map->MainMapKind() == 1)
        m_map->SelectPoint(m_current, index);
    else
        m_map->AddPointMarker(m_current, 1, p.label, p.longitude, p.latitude, p.sector, icon, p.alarm, p.info,
                              p.isAlarm);
}

// Exports the rows of the list, not the store: in the middle of a replay that is only the points
// shown so far.
void CDlgPaneTrackNew::OnExportList()
{
    CExportData exporter;
    exporter.Export(m_list->model(), LangText(39630), this);
}

// Only a confirmed choice changes the vehicle. No query is started here, not even when OnPlay
// opened the picker.
void CDlgPaneTrackNew::OnSelectVehicle()
{
    CDlgDevList picker(m_model.devices, this);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(false);
    picker.SetShowChannels(false);
    if (picker.DoModal() == IDOK)
        SetDevice(picker.GetDevId(), picker.GetChannel());
}

// Returns an empty string on success, otherwise a message with the path and the system's reason.
std::string CDlgPaneTrackNew::SaveGpsFile(const QString& path)
{
    // Every byte goes to a temporary file that replaces the target only
    // when all were written: a failed save leaves nothing behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FormatLangText(39625, "%s", path.toStdString().c_str()) + " " + file.errorString().toStdString();
    const std::vector<_IDNTrackPoint> points = m_store.Snapshot();
    // The file is the records one after another as they lie in memory, without a header. Any
    // change to the layout of _IDNTrackPoint therefore changes the file format.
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
    // Adds the ending only when it is missing, in any case of letters: "trip" becomes "trip.gps"
    // and "trip.GPS" stays.
    if (!path.endsWith(QStringLiteral(".gps"), Qt::CaseInsensitive))
        path += QStringLiteral(".gps");
    const std::string error = SaveGpsFile(path);
    ShowMessage(error.empty() ? LangText(80531) : Q(error), this);
}

// Splits the space right of the query column into map, splitter and list, counted from the bottom.
// In a pane of 1000 by 600, x is 257 and the width 742; the list takes 136 pixels from 464, the
// splitter 5 from 459 and the map the 459 above. The list's height is fixed here, so a height
// dragged with the splitter lasts until the next layout.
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
        // Adopts the map's window the first time it is seen under another parent, and remembers it
        // for the destructor to release. Changing the parent hides a widget in Qt, hence the
        // show() below.
        if (map->parentWidget() != m_mapHolder) {
            map->setParent(m_mapHolder);
            m_mapWindow = map;
        }
        map->setGeometry(0, 0, m_mapHolder->width(), m_mapHolder->height());
        map->show();
    }
    // Must come last: the splitter may move by as much as the map and the list now have to give.
    m_splitter->SetRange(m_mapHolder->height(), m_list->height());
}

// The holder keeps its top edge and the list its bottom edge, so both meet at the moved bar. The
// map's window is in no Qt layout and has to be resized by hand to follow its holder.
void CDlgPaneTrackNew::OnSplitterMoved(int delta)
{
    CSplitterControl::StretchHeight(m_mapHolder, delta, CSplitterControl::CW_TOPALIGN);
    CSplitterControl::StretchHeight(m_list, delta, CSplitterControl::CW_BOTTOMALIGN);
    if (m_map && m_map->Window())
        m_map->Window()->setGeometry(0, 0, m_mapHolder->width(), m_mapHolder->height());
}

// Posted query states arrive here first; only events that are not such posts go on to QWidget.
bool CDlgPaneTrackNew::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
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
        // An accepted key is not passed on to the parent, where a dialog would act on it.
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
