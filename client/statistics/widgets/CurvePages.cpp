/*
 * Builds the pages that plot one vehicle's day and drives their track query from the button press
 * to the drawn curve. OnQuery opens the library handle and hooks two static callbacks, which
 * append to m_records under m_recordLock or post a state; event() hands the posts to OnPosted on
 * the user-interface thread. There the derived page's ProcessRecords turns the buffer into samples
 * for the curve window. A non-empty m_handle marks a query as running. The curve window exists
 * only after the first resize, so users of Window() must allow for null.
 */
#include "client/statistics/widgets/CurvePages.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/statistics/widgets/ChartPainter.h"
#include "client/statistics/widgets/CurvePrinting.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/TimePickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

namespace {

// The size is tested before the append, so a buffer holding 0, 50 or 100 records posts. A page
// that keeps its records is woken by the 1st, 51st and 101st; a page that empties its buffer is
// woken again by the first record after each drain.
constexpr size_t kPostEvery = 50;

} // namespace

// Each factory ignores its int argument and gives the new page to parent, which deletes it as its
// Qt child.
void RegisterCurveStatisticPages()
{
    RegisterStatisticPage(17, [](const CClientModel& model, IStatisticServices& services, int, QWidget* parent) {
        return new CDlgStatisticSpeedCurve(model, services, parent);
    });
    RegisterStatisticPage(44, [](const CClientModel& model, IStatisticServices& services, int, QWidget* parent) {
        return new CDlgStatisticTemperatureCurve(model, services, parent);
    });
    RegisterStatisticPage(48, [](const CClientModel& model, IStatisticServices& services, int, QWidget* parent) {
        return new CDlgStatisticOBDCurve(model, services, parent);
    });
}

// ---- Views ---------------------------------------------------------------------------

CDlgStatisticCurveView::CDlgStatisticCurveView(CWndDrawCurve* window, QWidget* parent)
    : QWidget(parent), m_window(window)
{
    // Reparenting makes this view the owner of the curve window. Qt hides a widget when its parent
    // changes, hence the explicit show().
    m_window->setParent(this);
    m_window->show();
}

void CDlgStatisticCurveView::resizeEvent(QResizeEvent*)
{
    m_window->setGeometry(rect());
}

CDlgStatisticSpeedCurveView::CDlgStatisticSpeedCurveView(QWidget* parent)
    : CDlgStatisticCurveView(new CWndDrawSpeedCurve, parent)
{
    setObjectName("CDlgStatisticSpeedCurveView");
}
CDlgStatisticTemperatureCurveView::CDlgStatisticTemperatureCurveView(QWidget* parent)
    : CDlgStatisticCurveView(new CWndDrawTemperatureCurve, parent)
{
    setObjectName("CDlgStatisticTemperatureCurveView");
}
CDlgStatisticOBDCurveView::CDlgStatisticOBDCurveView(QWidget* parent)
    : CDlgStatisticCurveView(new CWndDrawOBDCurve, parent)
{
    setObjectName("CDlgStatisticOBDCurveView");
}

// ---- Page ----------------------------------------------------------------------------

CDlgStatisticCurvePage::CDlgStatisticCurvePage(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_vehicleLabel(new QLabel(LangQ(89006), this)),
      m_box(new QLineEdit(this)), m_vehicle(new QPushButton(LangQ(39602), this)),
      m_dayLabel(new QLabel(LangQ(39603), this)), m_day(new CDatePicker(QDate::currentDate(), this)),
      m_start(new CTimePicker(QTime(0, 0, 0), this)), m_toLabel(new QLabel(LangQ(27031), this)),
      m_end(new CTimePicker(QTime(23, 59, 59), this)), m_query(new QPushButton(LangQ(65006), this)),
      m_zoomIn(new QPushButton(LangQ(65000), this)), m_zoomOut(new QPushButton(LangQ(65001), this)),
      m_later(new QPushButton(LangQ(65002), this)), m_earlier(new QPushButton(LangQ(65003), this)),
      m_print(new QPushButton(LangQ(65004), this)), m_hint(new QLabel(LangQ(65005), this))
{
    m_box->setObjectName("box1258");
    MakeVehicleBox(m_box);
    m_vehicle->setObjectName("button1004");
    m_day->setObjectName("date1222");
    m_start->setObjectName("time1224");
    m_end->setObjectName("time1225");
    m_query->setObjectName("button1014");
    m_zoomIn->setObjectName("button1016");
    m_zoomOut->setObjectName("button1017");
    m_later->setObjectName("button1019");
    m_earlier->setObjectName("button1018");
    m_print->setObjectName("button1015");
    m_hint->setObjectName("static1260");
    m_hint->hide();
    m_day->setDisplayFormat("yyyy-MM-dd");
    m_day->setCalendarPopup(true);
    for (QTimeEdit* time : {m_start, m_end})
        time->setDisplayFormat("HH:mm");
    m_vehicleLabel->setGeometry(10, 14, 60, 22);
    m_box->setGeometry(75, 12, 160, 24);
    m_vehicle->setGeometry(240, 12, 90, 26);
    m_dayLabel->setGeometry(345, 14, 70, 22);
    m_day->setGeometry(420, 12, 110, 24);
    m_start->setGeometry(535, 12, 70, 24);
    m_toLabel->setGeometry(610, 14, 25, 22);
    m_end->setGeometry(640, 12, 70, 24);
    m_query->setGeometry(720, 11, 90, 26);
    int x = 10;
    // The five buttons land at x = 10, 105, 200, 295 and 390. The next slot, 485, is where the OBD
    // page puts its value list, so another button here would cover that list.
    for (QPushButton* b : {m_zoomIn, m_zoomOut, m_earlier, m_later, m_print}) {
        b->setGeometry(x, 44, 90, 26);
        x += 95;
    }
    connect(m_vehicle, &QPushButton::clicked, this, [this] { OnChooseVehicle(); });
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    // Wraps a curve window action as a click handler. The window is looked up at each click, not
    // captured, because it does not exist yet while the constructor runs. Focus then moves from
    // the button to the curve window.
    auto button = [this](QPushButton* b, void (CWndDrawCurve::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (CWndDrawCurve* window = Window()) {
                (window->*action)();
                window->setFocus();
            }
        });
    };
    button(m_zoomIn, &CWndDrawCurve::ZoomIn);
    button(m_zoomOut, &CWndDrawCurve::ZoomOut);
    button(m_earlier, &CWndDrawCurve::ShiftEarlier);
    button(m_later, &CWndDrawCurve::ShiftLater);
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (CWndDrawCurve* window = Window()) {
            PrintCurveWindow(*window);
            window->setFocus();
        }
    });
}

CDlgStatisticCurvePage::~CDlgStatisticCurvePage()
{
    // The query ends before the records its callbacks fill go.
    m_handle.Reset();
    // The lock is taken only after the handle is closed, so a data callback still appending its
    // record is not blocked during the close.
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_records.clear();
}

// Maps the control numbers used in the object names, such as 1016 for "button1016", to the
// buttons; an unknown number gives null.
QPushButton* CDlgStatisticCurvePage::Button(int id) const
{
    switch (id) {
    case 1004:
        return m_vehicle;
    case 1014:
        return m_query;
    case 1015:
        return m_print;
    case 1016:
        return m_zoomIn;
    case 1017:
        return m_zoomOut;
    case 1018:
        return m_earlier;
    case 1019:
        return m_later;
    default:
        return nullptr;
    }
}

// The library's thread may be appending, so even this read takes the lock. On the OBD page the
// count covers records already drawn, on the other pages only those still waiting.
size_t CDlgStatisticCurvePage::BufferedRecords() const
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_records.size();
}

int CDlgStatisticCurvePage::ButtonsBottom() const
{
    return m_zoomIn->geometry().bottom() + 1;
}

void CDlgStatisticCurvePage::keyPressEvent(QKeyEvent* event)
{
    // A swallowed key stops here because the event stays accepted. The QWidget handler ignores it,
    // which lets it travel on to the parent.
    if (!IsStatSwallowedKey(event))
        QWidget::keyPressEvent(event);
}

void CDlgStatisticCurvePage::resizeEvent(QResizeEvent*)
{
    // The view is made on the first resize because MakeView is virtual: called from the base
    // constructor, it would not reach the derived page's override.
    if (!m_view) {
        m_view = MakeView();
        m_view->show();
    }
    // The buttons sit at y = 44 and are 26 high, so ButtonsBottom() is 70 and the view starts at
    // 75. A page 400 high gives it 325; a page shorter than 75 gives it 0 instead of a negative
    // height.
    const int top = ButtonsBottom() + 5;
    m_view->setGeometry(0, top, width(), std::max(0, height() - top));
    m_hint->setGeometry(0, 60, width(), 20);
}

void CDlgStatisticCurvePage::SetDevice(int deviceId)
{
    m_deviceId = deviceId;
    // The name and the box change only when the model knows the device. The id is stored either
    // way, and OnQuery looks it up again before using it.
    if (CVDvsDevice* device = m_model.devices.FindDevice(deviceId)) {
        m_vehicleName = Q(device->GetName());
        m_box->setText(m_vehicleName);
    }
}

void CDlgStatisticCurvePage::SetDay(const QDate& day)
{
    m_day->setDate(day);
}

void CDlgStatisticCurvePage::SetTimes(const QTime& start, const QTime& end)
{
    m_start->setTime(start);
    m_end->setTime(end);
}

void CDlgStatisticCurvePage::OnChooseVehicle()
{
    // The lower-case window() is Qt's top-level widget, used as the dialog parent, not the curve
    // window that Window() returns. A negative result leaves the current vehicle in place.
    const int chosen = ChooseStatVehicle(m_services, m_model.devices, window());
    if (chosen >= 0)
        SetDevice(chosen);
}

// The query button is left out because it must stay usable to stop the query; only its caption
// changes. The OBD page's value list is not touched either, so another value can be picked while
// records arrive.
void CDlgStatisticCurvePage::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_vehicle, m_day, m_start, m_end, m_zoomIn, m_zoomOut, m_later,
                                                      m_earlier, m_print})
        w->setEnabled(enable);
    m_query->setText(LangQ(enable ? 65006 : 65008));
}

// Serves both roles of the query button: with a handle open it offers to stop the query, otherwise
// it validates the input and starts one. The handle is built in a local variable and moved to
// m_handle only after a successful start, so a failure leaves the page idle with its controls
// enabled.
void CDlgStatisticCurvePage::OnQuery()
{
    // Without a known vehicle the picker opens first. If the choice is cancelled, the device
    // lookup further down still finds nothing and the method returns quietly.
    if (!m_handle && !m_model.devices.FindDevice(m_deviceId))
        OnChooseVehicle();
    const QTime start = m_start->time(), end = m_end->time();
    // Both times are applied to the same day, so a window across midnight cannot be expressed:
    // 22:00 to 02:00 is refused, while equal times pass.
    if (start > end) {
        ShowLangMessage(35009, this);
        m_start->setFocus();
        return;
    }
    if (m_handle) {
        if (AskLangOkCancel(65007, this) == IDOK) {
            StopQuery();
            std::lock_guard<std::mutex> lock(m_recordLock);
            m_records.clear();
        }
        return;
    }
    CVDvsDevice* device = m_model.devices.FindDevice(m_deviceId);
    CWndDrawCurve* window = Window();
    if (!device || !window)
        return;
    const QString name = Q(device->GetName());
    window->Reset(true);
    window->Painter().SetTitle(name);
    window->SetTitleText(name);
    window->setFocus();
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_records.clear();
    }
    // Runs after the buffer is emptied and before the track starts, so a page can reset its
    // position in the buffer with no new record there yet.
    OnQueryStarting();
    char idno[260] = {};
    const std::string_view raw = device->GetIdnoRaw();
    // At most 31 bytes go into the zeroed array, so the id handed to the library is always
    // zero-terminated, even when the raw id is longer or has no terminator.
    std::memcpy(idno, raw.data(), std::min<size_t>(raw.size(), 31));
    const QDate day = m_day->date();
    const VADERID_SYSTEMTIME vBegin = ToVaderTime(MakeStatTime(day, start)), vEnd = ToVaderTime(MakeStatTime(day, end));
    CVehiTrackHandle handle;
    int result = VADERID_VTOpenVehiTrack(handle.Receive());
    if (result == 0 && handle) {
        // Both callbacks are set before the start call, so no early point or state can be missed.
        // They carry this page as a raw pointer, so the handle must be closed before the page
        // goes.
        VADERID_VTSetVTrackMsgCB(handle.Get(), this, &CDlgStatisticCurvePage::OnTrackMsgCB);
        VADERID_VTSetVTrackDataCB(handle.Get(), this, &CDlgStatisticCurvePage::OnTrackDataCB);
        m_vehicleName = name;
        result = VADERID_VTStartVehiTrack(handle.Get(), idno, &vBegin, &vEnd, 1, 0, 0, 1);
        if (result != 0)
            handle.Reset();
    }
    if (result != 0 || !handle) {
        // An open call that reports 0 but gives no handle has no error code of its own, so -1 is
        // used for the message.
        ShowMessage(Q(GetErrorMessage(result ? result : -1)), this);
        return;
    }
    m_handle = std::move(handle);
    EnableControls(false);
}

// Closes the handle and frees the controls, and does nothing when no query runs. The buffer is
// left alone: OnQuery clears it after a cancel, while OnPosted still draws what it holds.
void CDlgStatisticCurvePage::StopQuery()
{
    if (!m_handle)
        return;
    m_handle.Reset();
    EnableControls(true);
}

// Runs on the library's thread, so it touches no widget and leaves the handling to OnPosted.
void CDlgStatisticCurvePage::OnTrackMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgStatisticCurvePage*>(user), StatQueryState{type, code});
}

void CDlgStatisticCurvePage::OnTrackDataCB(const _IDNTrackPoint* point, void* user)
{
    if (!point || !user)
        return;
    auto* page = static_cast<CDlgStatisticCurvePage*>(user);
    // The id and the position block are copied from fixed byte offsets of the point, 4 and 36.
    // This ties the code to the library's structure layout; memcpy keeps it independent of
    // alignment. The last id byte is then forced to zero so that the id is terminated.
    _IDNVehicleRunning record{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(point);
    std::memcpy(record.idNo, bytes + 4, sizeof record.idNo);
    record.idNo[sizeof record.idNo - 1] = '\0';
    std::memcpy(&record.gps, bytes + 36, sizeof record.gps);
    bool post;
    {
        // The size test and the append share one lock, so a drain on the other thread cannot slip
        // between them and lose a wake-up. The post itself is made after the lock is released.
        std::lock_guard<std::mutex> lock(page->m_recordLock);
        post = page->m_records.size() % kPostEvery == 0;
        page->m_records.push_back(record);
    }
    if (post)
        PostTo(page, RecordsWaiting{});
}

bool CDlgStatisticCurvePage::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgStatisticCurvePage::OnPosted(RecordsWaiting)
{
    ProcessRecords();
    if (CWndDrawCurve* window = Window())
        window->update();
}

// Any state ends the query, whatever its type; type 1 also shows the message for its code. A state
// that finds no open handle is ignored, for instance one still queued after the user stopped the
// query.
void CDlgStatisticCurvePage::OnPosted(StatQueryState state)
{
    if (!m_handle)
        return;
    // The handle is closed before the last drain, and drag zoom is enabled only once those
    // remaining records are in the window.
    StopQuery();
    // Records that arrived after the last wake-up are drawn too.
    ProcessRecords();
    if (CWndDrawCurve* window = Window()) {
        window->EnableDragZoom();
        window->update();
    }
    if (state.type == 1)
        ShowMessage(Q(GetErrorMessage(state.code)), this);
}

// ---- Speed and temperature ------------------------------------------------------------

CDlgStatisticSpeedCurve::CDlgStatisticSpeedCurve(const CClientModel& model, IStatisticServices& services,
                                                 QWidget* parent, bool temperature)
    : CDlgStatisticCurvePage(model, services, parent), m_temperature(temperature)
{
    setObjectName(temperature ? "CDlgStatisticTemperatureCurve" : "CDlgStatisticSpeedCurve");
}

CDlgStatisticCurveView* CDlgStatisticSpeedCurve::MakeView()
{
    if (m_temperature)
        return new CDlgStatisticTemperatureCurveView(this);
    return new CDlgStatisticSpeedCurveView(this);
}

// Drains the whole buffer in one pass. The temperature page makes a sample of every record, the
// speed page only of those with bit 0 of status1 set; the others are dropped.
void CDlgStatisticSpeedCurve::ProcessRecords()
{
    CWndDrawCurve* window = Window();
    std::vector<CurveSample> samples;
    // Held from the copy through the clear, so a record arriving meanwhile waits and is not erased
    // unseen.
    std::lock_guard<std::mutex> lock(m_recordLock);
    if (window) {
        samples.reserve(m_records.size());
        for (const _IDNVehicleRunning& record : m_records) {
            const uint32_t time = static_cast<uint32_t>(CurveSecondsOfDay(record.gps));
            if (m_temperature)
                samples.push_back({CurveTemperatureValue(record.gps), time});
            else if (record.gps.status1 & 1u)
                samples.push_back({GetGpsSpeedValue(record.gps, theApp.GetSpeedUnit()), time});
        }
        window->AddSamples(samples);
    }
    // Back at size 0, the buffer makes the next arriving record post a wake-up again.
    m_records.clear();
}

// ---- OBD -----------------------------------------------------------------------------

CDlgStatisticOBDCurve::CDlgStatisticOBDCurve(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : CDlgStatisticCurvePage(model, services, parent), m_values(new QComboBox(this))
{
    setObjectName("CDlgStatisticOBDCurve");
    m_values->setObjectName("combo1700");
    for (int i = 0; i < kCurveObdItems; ++i) {
        const CurveObdItem& item = CurveObdItemAt(i);
        m_values->addItem(LangQ(item.itemId), item.itemId);
    }
    m_values->setCurrentIndex(0);
    m_values->setGeometry(10 + 5 * 95, 44, 180, 26);
    connect(m_values, &QComboBox::currentIndexChanged, this, [this] { ApplyItem(); });
    // The index was set before the signal was connected, so the first item is applied by hand. No
    // curve window exists yet, so this only fills the settings.
    ApplyItem();
}

CDlgStatisticCurveView* CDlgStatisticOBDCurve::MakeView()
{
    return new CDlgStatisticOBDCurveView(this);
}

void CDlgStatisticOBDCurve::resizeEvent(QResizeEvent* event)
{
    // Must be read before the base call, which creates the view.
    const bool first = m_view == nullptr;
    CDlgStatisticCurvePage::resizeEvent(event);
    if (first && m_view) {
        // The new window shows the item in force.
        static_cast<CWndDrawOBDCurve*>(m_view->Window())->ApplyValueSettings();
        // The new window has no samples, so the kept records are gone through again from the
        // first.
        m_processed = 0;
        ProcessRecords();
    }
}

void CDlgStatisticOBDCurve::OnQueryStarting()
{
    m_processed = 0;
    const QTime end = m_end->time();
    // Seconds are ignored and the whole end minute is included: 10:30 gives 36000 + 1800 + 60 =
    // 37860, and 23:59 gives 86400.
    m_timeLimit = end.hour() * 3600 + end.minute() * 60 + 60;
}

void CDlgStatisticOBDCurve::ApplyItem()
{
    const int index = m_values->currentIndex();
    if (index < 0 || index == m_applied)
        return;
    const CurveObdItem* item = FindCurveObdItem(m_values->itemData(index).toInt());
    if (!item)
        return;
    // The settings belong to the window class, not to one window, so they can be written before
    // this page has its window.
    CurveObdSettings& settings = CWndDrawOBDCurve::Settings();
    settings.nameId = item->nameId;
    settings.unitId = CurveObdUnitId(*item, CurveSpeedUnit());
    settings.minimum = 0;
    settings.maximum = item->maximum;
    settings.valueDivisions = item->divisions;
    // Set only after the item was found, so a failed lookup does not count as applied.
    m_applied = index;
    if (CWndDrawCurve* window = Window()) {
        static_cast<CWndDrawOBDCurve*>(window)->ApplyValueSettings();
        // Going back to the first record rebuilds the curve for the new value from the kept
        // buffer, without a new query.
        m_processed = 0;
        ProcessRecords();
        window->update();
    }
}

// Continues at m_processed and never removes records, so each wake-up handles just the new ones.
// Without a window it returns before moving the position, so the records stay waiting.
void CDlgStatisticOBDCurve::ProcessRecords()
{
    CWndDrawCurve* window = Window();
    if (!window)
        return;
    const int itemId = m_values->currentData().toInt();
    const int speedUnit = CurveSpeedUnit();
    std::vector<CurveSample> samples;
    std::lock_guard<std::mutex> lock(m_recordLock);
    // Every record is handled once: passed over (no OBD values, or later
    // than the end of the query) or made a sample.
    for (; m_processed < m_records.size(); ++m_processed) {
        const _IDNGpsStatus& gps = m_records[m_processed].gps;
        if (!CurveObdPresent(gps))
            continue;
        const int time = CurveSecondsOfDay(gps);
        if (time > m_timeLimit)
            continue;
        double value = 0;
        // A record that yields no value for the selected item adds no sample, but still counts as
        // processed.
        if (CurveObdValue(gps, itemId, speedUnit, &value))
            samples.push_back({value, static_cast<uint32_t>(time)});
    }
    window->AddSamples(samples);
}
