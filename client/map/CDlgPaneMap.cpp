/*
 * Runs a map window inside a pane and links its vehicle markers, drawn shapes and user points to
 * the device model and to a host interface. Setup creates the map hidden, and polled timers show
 * it and load the user points once it reports ready. Menu choices and finished shapes are posted
 * and handled later in event(), while tips and region or click reports are answered at once. The
 * table of live markers, keyed by marker id, is what lets these handlers check an id before using
 * it.
 */
#include "client/map/CDlgPaneMap.h"

#include "base/CodePage.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/services/IPreviewPane.h"
#include "platform/ui/CBeatTimer.h"
#include "platform/ui/CClockTimers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kTimerUserPoints = 1;
constexpr UINT kTimerLoading = 101;
// The size of each list field including its terminating zero: the longitudes at 304 run up to
// 2304, and the latitudes from there up to 4304, where the colour starts.
constexpr size_t kListBytes = 2000;

// Fields of the 4520-byte map-mark record.
constexpr size_t kMarkType = 0;
constexpr size_t kMarkName = 4;
constexpr size_t kMarkNameBytes = 100;
constexpr size_t kMarkLngList = 304;
constexpr size_t kMarkLatList = 2304;
constexpr size_t kMarkColour = 4304;
constexpr size_t kMarkColourBytes = 12;
constexpr size_t kMarkKind = 4316;

int32_t GetInt(const _tagMyMapInfo& mark, size_t offset)
{
    // The record is plain bytes, so the number is copied out rather than read through a cast
    // pointer, which would depend on alignment.
    int32_t v;
    memcpy(&v, mark.raw + offset, 4);
    return v;
}

void PutInt(_tagMyMapInfo* mark, size_t offset, int32_t v)
{
    memcpy(mark->raw + offset, &v, 4);
}

std::string Field(const _tagMyMapInfo& mark, size_t offset, size_t bytes)
{
    const char* at = reinterpret_cast<const char*>(mark.raw + offset);
    // The length is bounded by the field, so a text that fills it without a terminating zero
    // doesn't run on into the next field.
    return std::string(at, strnlen(at, bytes));
}

// Copies a coordinate text into a list field: at most 1999 bytes, cut after
// the last whole value so that no number is shortened.
void PutList(_tagMyMapInfo* mark, size_t offset, const char* text)
{
    std::string list = text ? text : "";
    if (list.size() > kListBytes - 1) {
        list.resize(kListBytes - 1);
        const size_t comma = list.rfind(',');
        list.resize(comma == std::string::npos ? 0 : comma + 1);
    }
    // Only the text is copied, without a terminator, so the rest of the field must already be
    // zero; TabTypeEndCallback passes a newly value-initialised record.
    memcpy(mark->raw + offset, list.data(), list.size());
}

// Reads a real number, then skips one character and everything up to and
// including the next comma.
std::vector<double> ParseList(const std::string& text)
{
    std::vector<double> values;
    const char* at = text.c_str();
    const char* end = at + text.size();
    // A comma at the very end, such as the cut in PutList leaves, adds no value: "1.5,2.5," gives
    // 1.5 and 2.5, since the position is then already at the end.
    while (at < end && *at) {
        values.push_back(atof(at));
        ++at;
        while (at < end && *at && *at != ',')
            ++at;
        if (at < end && *at == ',')
            ++at;
    }
    return values;
}

std::string Number(const char* format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The host of a pane without neighbours: nothing happens, the pane shows
// its own message boxes.
class CNullMapPaneHost : public IMapPaneHost {
public:
    int Layout() override { return 0; }
    void RunCommand(int) override {}
    // Together with the null Preview below, this lets a channel choice pass the test in
    // OnMarkerMenu and end at the start of PlayChannel.
    bool PreviewShown() override { return true; }
    IPreviewPane* Preview() override { return nullptr; }
    void PreviewAllChannels(CVDvsDevice*) override {}
    void TalkBack(CVDvsDevice*) override {}
    void DeviceInfo(CVDvsDevice*) override {}
    void ParamConfig(CVDvsDevice*) override {}
    void Upgrade(CVDvsDevice*) override {}
    void TrackReplay(CVDvsDevice*) override {}
    CPostTarget<MapPointsLoaded> DeviceTree() override { return {}; }
    void AddDrawnMark(const _tagMyMapInfo&) override {}
    void RegionVehicle(int, int) override {}
    // False makes RefreshVehicleMarker stop before it touches a marker.
    bool MonitorRow(CVDvsDevice*, MarkerTexts*) override { return false; }
    std::string MarkerTip(CVDvsDevice*) override { return {}; }
    bool ShowMessage(const std::string&) override { return false; }
};

IMapPaneHost* NullHost()
{
    // One instance serves all panes, which works because it holds no state. With it m_host is
    // never null, and the calls on it need no test.
    static CNullMapPaneHost host;
    return &host;
}

} // namespace

CDlgPaneMap::CDlgPaneMap(const CClientModel& model, int mode, QWidget* parent)
    : QWidget(parent), m_model(model), m_mode(mode), m_host(NullHost()),
      m_timers(std::make_unique<CClockTimers>([this](UINT id) { OnTimer(id); }))
{
    setObjectName(QStringLiteral("CDlgPaneMap"));
    m_mapHost = new QWidget(this);
    m_mapHost->setObjectName(QStringLiteral("MapHost1038"));
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("MapBackground1039"));
    m_background->setScaledContents(true);
    m_loading = new QLabel(this);
    m_loading->setObjectName(QStringLiteral("MapLoading1333"));
    m_refresh = new QPushButton(QString::fromUtf8("\xE5\x88\xB7\xE6\x96\xB0"), this);
    m_refresh->setObjectName(QStringLiteral("MapRefresh1014"));
    m_refresh->hide();
    for (int i = 0; i < 3; ++i) {
        m_testEdits[i] = new QLineEdit(this);
        m_testEdits[i]->setObjectName(QStringLiteral("MapTestEdit%1").arg(1000 + i));
        m_testEdits[i]->hide();
    }
    // The button number is captured by value because the loop variable is gone by the time a click
    // arrives. RunTest switches on the same numbers.
    for (int button = 1004; button <= 1007; ++button) {
        auto* test = new QPushButton(this);
        test->setObjectName(QStringLiteral("MapTestButton%1").arg(button));
        test->hide();
        connect(test, &QPushButton::clicked, this, [this, button] { RunTest(button); });
    }
    // The pane's timers run every half second or slower: a fifth of a
    // second is close enough, on every other beat of the window's 100-ms
    // polls, so it wakes nobody on its own.
    auto* poll = new CBeatTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { m_timers->Poll(); });
    poll->StartOnBeat(200);
}

void CDlgPaneMap::SetHost(IMapPaneHost* host)
{
    // Null puts the do-nothing host back, so a host that goes away before the pane can be detached
    // this way.
    m_host = host ? host : NullHost();
}

CDlgPaneMap::~CDlgPaneMap()
{
    // User points are deleted through the map handle, so they have to go before the map window is
    // destroyed. Entries of hidden points are null and are skipped.
    for (auto& [name, point] : m_points)
        if (point)
            MAP_DeleteUserPoint(m_map, point);
    m_points.clear();
    if (m_map)
        MAP_DestroyMapWnd(m_map);
    m_map = nullptr;
}

CClockTimers& CDlgPaneMap::Timers()
{
    return *m_timers;
}

int CDlgPaneMap::PumpTimers()
{
    // Runs the same poll as the beat timer, so a caller can have due timers handled without
    // waiting for the next beat.
    return m_timers->Poll();
}

void CDlgPaneMap::OnInitDialog()
{
    std::string page;
    // The map type is needed for creating the window below; centre and zoom are only kept here and
    // applied in OnTimer, once the map is ready.
    theApp.ReadMapConfig(theUIConfig, &m_mapType, &page, &m_lng, &m_lat, &m_zoom);
    m_mapHost->hide();
    const QString common = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/";
    m_background->setPixmap(QPixmap(common + "map_bk.bmp"));
    m_background->show();
    // The label is the movie's parent and deletes it with itself; setMovie alone doesn't take
    // ownership.
    auto* movie = new QMovie(common + "load_map.gif", {}, m_loading);
    m_loading->setMovie(movie);
    movie->start();
    m_loading->show();
    m_refresh->hide();
    m_timers->SetTimer(kTimerLoading, 1000);
    // The MAP_ calls return 0 for success. On failure the handle is set to null, which the view
    // methods and the destructor test for.
    if (MAP_CreateMapWnd(m_mapType, m_mapHost, &m_map) == 0) {
        MAP_SetMarkerMenuCB(m_map, this, &CDlgPaneMap::MarkerMenuCallback);
        MAP_SetMarkerTipCB(m_map, this, &CDlgPaneMap::MarkerTipCallback);
        MAP_SetTabTypeEndCB(m_map, this, &CDlgPaneMap::TabTypeEndCallback);
        if (theUIConfig.map_search_vehicle_support)
            MAP_SetRegionSelectCB(m_map, &CDlgPaneMap::RegionSelectCallback, this, 0);
    } else
        m_map = nullptr;
    // Only these modes show user points. They are loaded from a timer rather than here because the
    // map becomes ready some time after its window is created.
    if (m_mode == kModeMain || m_mode == kModeTrack || m_mode == kModeStatistics) {
        MAP_SetMapInfo(m_map, theApp.GetMapInfo().c_str(), "0", m_mode == kModeMain ? 1 : 0);
        m_timers->SetTimer(kTimerUserPoints, 5000);
    }
    // Places the child widgets and fits the new map at once; the null event is fine because the
    // handler doesn't use its argument.
    resizeEvent(nullptr);
}

// ---- Timers ----------------------------------------------------------------------------

void CDlgPaneMap::OnTimer(UINT id)
{
    // Until the map is ready both timers just keep ticking, so each of the steps below waits for
    // it without a timeout.
    if (!MAP_IsMapReady(m_map))
        return;
    if (id == kTimerLoading) {
        // Loading takes two ticks with a ready map. The first sets the view and the second, about
        // a second later, uncovers the map, so the operator doesn't see it jump from its initial
        // position.
        if (!m_readySeen) {
            m_readySeen = true;
            // The configured start view is left out for map type 1 and when all vehicles are to be
            // positioned.
            if (!theUIConfig.position_all_vehicle_support && m_mapType != 1) {
                SetMapZoom(m_zoom);
                SetMapCenter(m_lng, m_lat);
            }
            return;
        }
        m_timers->KillTimer(kTimerLoading);
        m_mapHost->show();
        m_background->hide();
        m_loading->hide();
        m_refresh->hide();
        return;
    }
    if (id == kTimerUserPoints) {
        // A failed load leaves the timer running, so it is tried again at the next tick;
        // LoadUserPoints starts from an empty table each time.
        if (LoadUserPoints())
            m_timers->KillTimer(kTimerUserPoints);
        if (m_mode == kModeMain && theUIConfig.position_all_vehicle_support)
            m_host->DeviceTree().Post(MapPointsLoaded{});
    }
}

// ---- Layout ----------------------------------------------------------------------------

void CDlgPaneMap::resizeEvent(QResizeEvent*)
{
    // One pixel is left free on each side for the frame that paintEvent draws; child widgets would
    // otherwise cover it.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    m_mapHost->setGeometry(inner);
    m_background->setGeometry(inner);
    MAP_FitHostWnd(m_map);
    const QPoint centre = rect().center();
    m_loading->setGeometry(centre.x() - 16, centre.y() - 16, 32, 32);
    m_refresh->setGeometry(centre.x() - 50, centre.y() + 4, 100, 16);
}

void CDlgPaneMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(127, 157, 185));
    // A one-pixel outline reaches one pixel past the given width and height. For a pane of 200 by
    // 100 the rectangle is 199 by 99, which puts the right edge on column 199, the last visible
    // one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- View ------------------------------------------------------------------------------

bool CDlgPaneMap::GetMapCenter(std::string* longitude, std::string* latitude)
{
    // On any failure the outputs keep their old values; they are written only after the map has
    // delivered both texts.
    if (!m_map || !MAP_IsMapReady(m_map))
        return false;
    char lng[kMapTextBytes], lat[kMapTextBytes];
    if (MAP_GetCenterLngLat(m_map, lng, lat) != 0)
        return false;
    *longitude = lng;
    *latitude = lat;
    return true;
}

bool CDlgPaneMap::GetMapZoom(std::string* zoom)
{
    if (!m_map || !MAP_IsMapReady(m_map))
        return false;
    char text[kMapTextBytes];
    if (MAP_GetZoom(m_map, text) != 0)
        return false;
    *zoom = text;
    return true;
}

// Returns 1 for success and 0 for failure or a map that isn't ready, the reverse of the MAP_ calls
// it wraps. The coordinates are passed on unchanged, unlike in CenterOnGpsPosition.
int CDlgPaneMap::SetMapCenter(const std::string& longitude, const std::string& latitude)
{
    if (!m_map || !MAP_IsMapReady(m_map))
        return 0;
    return MAP_SetCenterLngLat(m_map, longitude.c_str(), latitude.c_str()) == 0 ? 1 : 0;
}

int CDlgPaneMap::SetMapZoom(const std::string& zoom)
{
    if (!m_map || !MAP_IsMapReady(m_map))
        return 0;
    return MAP_SetZoom(m_map, zoom.c_str()) == 0 ? 1 : 0;
}

void CDlgPaneMap::CenterOnGpsPosition(const std::string& longitude, const std::string& latitude)
{
    std::string lng, lat;
    // A GPS position goes through the same correction as the markers in UpdateVehicleMarker, so
    // that the centre and the marker of one position coincide.
    theApp.FixLngLatText(longitude, latitude, &lng, &lat);
    MAP_SetCenterLngLat(m_map, lng.c_str(), lat.c_str());
}

// ---- Markers -----------------------------------------------------------------------------

int CDlgPaneMap::AddVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device, int noMenu)
{
    // The caller gets the record even if the marker can't be placed. Its markerId is then 0, and
    // UpdateVehicleMarker tries again with the next data. DeleteVehicleMarker frees the record.
    auto* created = new _tagVehicleMarker{device ? device->GetId() : 0, 0, noMenu};
    *record = created;
    return PlaceVehicleMarker(created, device, noMenu);
}

int CDlgPaneMap::AddPlainVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device)
{
    // The 1 stored as noMenu also holds for a later placement by UpdateVehicleMarker. The result
    // is 1 whether or not the marker could be placed now.
    auto* created = new _tagVehicleMarker{device ? device->GetId() : 0, 0, 1};
    *record = created;
    PlaceVehicleMarker(created, device, 1);
    return 1;
}

int CDlgPaneMap::PlaceVehicleMarker(_tagVehicleMarker* record, CVDvsDevice* device, int noMenu)
{
    if (!device)
        return 0;
    // The address of the record serves as marker id. It is unique while the record lives, and
    // OnRegionSelect turns it back into the pointer, so a record must not be copied or moved while
    // its marker exists.
    const intptr_t id = reinterpret_cast<intptr_t>(record);
    record->markerId = id;
    if (MAP_CreateMarker(m_map, id) != 0) {
        record->markerId = 0;
        return 0;
    }
    // The device id is stored beside the marker id so that a callback can find the vehicle without
    // reading a record that may be gone.
    m_liveMarkers[id] = record->deviceId;
    MAP_SetMarkerName(m_map, id, device->GetName().c_str());
    if (noMenu)
        return 1;
    std::vector<std::string> names;
    for (int i = 0; i < device->GetChannelCount(); ++i)
        names.push_back(device->GetChannelName(i));
    AddChannelMenu(id, names);
    MAP_AddMarkerMenu(m_map, id, 1, GetLangText(25023).c_str(), 0);
    MAP_AddMarkerMenu(m_map, id, 2, GetLangText(34006).c_str(), 1);
    // The position in this array becomes the item number that OnMarkerMenu tests: 0 device
    // information, 1 parameters, 2 upgrade, 3 track replay. A change of order has to be made in
    // both places.
    const int items[] = {39781, 60014, 16079, 39630};
    for (int i = 0; i < 4; ++i)
        MAP_AddMarkerMenuItem(m_map, id, 2, i, GetLangText(items[i]).c_str());
    return 1;
}

void CDlgPaneMap::AddChannelMenu(intptr_t id, const std::vector<std::string>& names)
{
    const int channels = static_cast<int>(names.size());
    MAP_AddMarkerMenu(m_map, id, 0, GetLangText(16081).c_str(), 1);
    for (int i = 0; i < channels; ++i)
        MAP_AddMarkerMenuItem(m_map, id, 0, i, names[i].c_str());
    // The "all channels" item takes the number after the last channel. With 4 channels the items 0
    // to 3 are the channels and 4 is all of them; a single channel gets no such item.
    if (channels > 1)
        MAP_AddMarkerMenuItem(m_map, id, 0, channels, GetLangText(80112).c_str());
}

void CDlgPaneMap::SetMarkerChannels(_tagVehicleMarker* record, const std::string& name,
                                    const std::vector<std::string>& channelNames)
{
    // A record that was never placed has id 0 and is left alone; its menu is built when
    // UpdateVehicleMarker places it.
    if (!record || !record->markerId || !m_liveMarkers.count(record->markerId))
        return;
    MAP_SetMarkerName(m_map, record->markerId, name.c_str());
    if (record->noMenu)
        return;
    // The menu is built again whole, with its title and the "all channels"
    // item, so that a marker never keeps a channel menu without them.
    MAP_ClearMarkerMenu(m_map, record->markerId, 0, 0);
    AddChannelMenu(record->markerId, channelNames);
}

void CDlgPaneMap::UpdateVehicleMarker(_tagVehicleMarker* record, const std::string&, const std::string& longitude,
                                      const std::string& latitude, const std::string& speed, const std::string& time,
                                      int heading, const std::string& summary, int iconState,
                                      const std::string& details)
{
    if (!record)
        return;
    // Makes up for a placement that failed earlier, for instance because the device or the map
    // wasn't there. If it fails again, this update is dropped and the next one tries once more.
    if (!record->markerId) {
        CVDvsDevice* device = m_model.devices.FindDevice(record->deviceId);
        if (!device)
            return;
        PlaceVehicleMarker(record, device, record->noMenu);
        if (!record->markerId)
            return;
    }
    std::string lng, lat;
    theApp.FixLngLatText(longitude, latitude, &lng, &lat);
    MAP_UpdateMarker(m_map, record->markerId, lng.c_str(), lat.c_str(), HeadingSector(heading), iconState,
                     speed.c_str(), time.c_str(), summary.c_str(), details.c_str());
}

bool CDlgPaneMap::IsVehicleMarkerInView(const _tagVehicleMarker* record)
{
    return record && record->markerId && m_map && MAP_IsMarkerInView(m_map, record->markerId) != 0;
}

void CDlgPaneMap::DeleteVehicleMarker(_tagVehicleMarker* record)
{
    if (!record)
        return;
    // Removing the id from the table makes a menu choice that is still waiting in the message
    // queue find nothing in OnMarkerMenu.
    if (record->markerId) {
        MAP_DeleteMarker(m_map, record->markerId);
        m_liveMarkers.erase(record->markerId);
    }
    // The selection is held as a device, not as a record, so it is compared by device id and
    // dropped with the marker. The device itself stays.
    if (m_selected && m_selected->GetId() == record->deviceId) {
        m_selected->SetMapSelected(false);
        m_selected = nullptr;
    }
    delete record;
}

void CDlgPaneMap::SetVehicleAlarm(_tagVehicleMarker* record, int on)
{
    // With a flash interval of 0 no alarm state is sent to the map, neither on nor off;
    // ClearAlarmMarking goes without this test.
    if (record && theUIConfig.map_flash_interval && MAP_IsMapReady(m_map))
        MAP_SetMarkerAlarm(m_map, record->markerId, on);
}

void CDlgPaneMap::ClearAlarmMarking()
{
    // Whatever the flash setting is now: a marker set in alarm under an
    // earlier one still goes out.
    if (!m_map)
        return;
    for (const auto& [id, deviceId] : m_liveMarkers)
        MAP_SetMarkerAlarm(m_map, id, 0);
}

void CDlgPaneMap::ClearSelection()
{
    // Changes only the device's flag and the pane's pointer. The highlight on the map is cleared
    // separately by the caller.
    if (m_selected)
        m_selected->SetMapSelected(false);
    m_selected = nullptr;
}

void CDlgPaneMap::SelectVehicleMarker(_tagVehicleMarker* record, int toggle)
{
    if (!record) {
        ClearSelection();
        MAP_SelectMarker(m_map, -1, 0);
        return;
    }
    CVDvsDevice* previous = m_selected;
    // The flag is cleared before anything is redrawn, as the refreshes below are to show the new
    // state. If the same vehicle is selected again without toggle, the flag is set once more
    // further down.
    if (previous)
        previous->SetMapSelected(false);
    CVDvsDevice* device = m_model.devices.FindDevice(record->deviceId);
    // With toggle, a second click on the selected vehicle deselects it: its flag is already off,
    // the map highlight goes, and m_selected ends as null, which OnRegionSelect uses to tell the
    // two clicks apart.
    if (device && device == previous && toggle) {
        MAP_SelectMarker(m_map, 0, 0);
        RefreshVehicleMarker(device);
        m_selected = nullptr;
        return;
    }
    m_selected = device;
    if (device)
        device->SetMapSelected(true);
    MAP_SelectMarker(m_map, record->markerId, theUIConfig.monitor_auto_center ? 1 : 0);
    // Both the vehicle that lost the selection and the one that gained it are redrawn, after both
    // flags have their final values.
    if (previous)
        RefreshVehicleMarker(previous);
    if (device)
        RefreshVehicleMarker(device);
}

void CDlgPaneMap::RefreshVehicleMarker(CVDvsDevice* device)
{
    // Redrawing is needed only on map type 1 with labels controlled by the client; in other setups
    // the selection changes without it.
    if (!device || m_mapType != 1 || !theUIConfig.label_client_control)
        return;
    IMapPaneHost::MarkerTexts texts;
    // The texts come from the host's monitor row. No row, or a row without a marker record, leaves
    // the marker as it is.
    if (!m_host->MonitorRow(device, &texts) || !texts.record)
        return;
    UpdateVehicleMarker(texts.record, texts.name, texts.longitude, texts.latitude, texts.speed, texts.time,
                        texts.heading, texts.summary, texts.iconState, texts.details);
}

// ---- Callbacks and their messages ------------------------------------------------------

void CDlgPaneMap::MarkerMenuCallback(intptr_t id, int menu, int item, void* user)
{
    // The choice is only posted, so its handling, which can open windows or delete markers, runs
    // after the map's callback has returned. Only the low 16 bits of the menu number count:
    // 0x10002 becomes menu 2.
    PostTo(static_cast<CDlgPaneMap*>(user), MarkerMenuChoice{id, menu & 0xFFFF, item});
}

// Answered directly rather than posted, because the text must be filled in before the callback
// returns. An unknown id or device leaves it unchanged.
void CDlgPaneMap::MarkerTipCallback(intptr_t id, std::string* tip, void* user)
{
    auto* pane = static_cast<CDlgPaneMap*>(user);
    const auto found = pane->m_liveMarkers.find(id);
    if (!tip || found == pane->m_liveMarkers.end())
        return;
    if (CVDvsDevice* device = pane->m_model.devices.FindDevice(found->second))
        *tip = pane->m_host->MarkerTip(device);
}

void CDlgPaneMap::TabTypeEndCallback(int kind, const char* text1, const char* text2, void* user)
{
    // The texts are copied because the handler runs later, when the map's pointers may no longer
    // be valid. The message owns the record from the post on.
    auto record = std::make_unique<_tagMyMapInfo>();
    PutList(record.get(), kMarkLngList, text1);
    PutList(record.get(), kMarkLatList, text2);
    PutInt(record.get(), kMarkKind, kind);
    PostTo(static_cast<CDlgPaneMap*>(user), std::move(record));
}

void CDlgPaneMap::RegionSelectCallback(intptr_t id, int inRegion, int n, int i, void* user, void*)
{
    static_cast<CDlgPaneMap*>(user)->OnRegionSelect(id, inRegion, n, i);
}

bool CDlgPaneMap::event(QEvent* event)
{
    // Posted messages are taken out first; everything else goes the normal way through QWidget.
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgPaneMap::OnMarkerMenu(intptr_t id, int menu, int item)
{
    // The record may have been deleted while the message waited: only a
    // marker still on the map is looked at, through its device id.
    auto live = m_liveMarkers.find(id);
    if (live == m_liveMarkers.end())
        return;
    CVDvsDevice* device = m_model.devices.FindDevice(live->second);
    if (!device)
        return;
    if (menu == 0) {
        const int channels = device->GetChannelCount();
        // A number equal to the channel count is allowed, since it stands for all channels. The
        // count is read now, not when the menu was built.
        if (item < 0 || item > channels)
            return;
        // The command is run before PreviewShown is asked, so that the answer is about the layout
        // as it is after the change.
        if (m_host->Layout() == 1)
            m_host->RunCommand(32772);
        if (!m_host->PreviewShown())
            return;
        if (item == channels) {
            m_host->PreviewAllChannels(device);
            return;
        }
        PlayChannel(device->GetId(), item);
        return;
    }
    if (menu == 1)
        m_host->TalkBack(device);
    else if (menu == 2 && item == 0)
        m_host->DeviceInfo(device);
    else if (menu == 2 && item == 1)
        m_host->ParamConfig(device);
    else if (menu == 2 && item == 2)
        m_host->Upgrade(device);
    else if (menu == 2 && item == 3)
        m_host->TrackReplay(device);
}

void CDlgPaneMap::PlayChannel(int deviceId, int channel)
{
    IPreviewPane* preview = m_host->Preview();
    if (!preview)
        return;
    const bool mainStream = theApp.GetDblClkMainStream() != 0;
    int number = 0;
    // The preferred stream is looked for first, then the other one. The second search is skipped
    // after a hit, so number belongs to the cell that was found.
    const bool shown = preview->FindCell(deviceId, channel, mainStream, &number) ||
                       preview->FindCell(deviceId, channel, !mainStream, &number);
    // A channel can be playing without a cell being found for it; the message then comes without a
    // cell number.
    if (shown || preview->IsChannelPlaying(deviceId, channel, -1)) {
        // Already playing: where (the number of the cell of the current
        // page, as its title shows it and the device tree names it).
        const std::string text =
            shown ? FormatLangText(16047, "This channel already plays in cell %d.", number) : GetLangText(91165);
        if (!m_host->ShowMessage(text))
            ShowMessage(QString::fromStdString(text), this);
        return;
    }
    if (preview->PlayInFreeCell(deviceId, channel, mainStream))
        return;
    // No free cell: the selected cell's video gives way, after the notice
    // when it is on.
    if (theApp.GetPreVideoCoverTip()) {
        // With the notice on, the operator's answer decides and the cover setting isn't consulted.
        // With both settings off, the channel isn't played.
        if (preview->AskVideoCover())
            preview->PlayInSelectedCell(deviceId, channel, mainStream);
    } else if (theApp.GetPreVideoCover()) {
        preview->PlayInSelectedCell(deviceId, channel, mainStream);
    }
}

// Unit 2 keeps the fraction, while the others first cut the text to whole metres. "1234.5" gives
// "1234.50 m" for unit 2, "0.77 mile" for unit 3 and "1.23 km" for any other value.
std::string CDlgPaneMap::FormatRulerDistance(const std::string& metres, int unit)
{
    if (unit == 2)
        return Number("%.2f m", atof(metres.c_str()));
    const double whole = static_cast<double>(atoll(metres.c_str()));
    if (unit == 3)
        return Number("%.2f mile", whole / 1000.0 / 1.609344);
    return Number("%.2f km", whole / 1000.0);
}

void CDlgPaneMap::OnShapeDrawn(_tagMyMapInfo* record)
{
    // The kind of drawing decides what happens: 1 becomes a mark of type 1, kinds 2, 3 and 11
    // become type 5, and 6 stays 6. Kind 5 is the ruler and yields a message instead of a mark;
    // other kinds only release the tool.
    const int kind = GetInt(*record, kMarkKind);
    int type = 0;
    if (kind == 1)
        type = 1;
    else if (kind == 2 || kind == 3 || kind == 11)
        type = 5;
    else if (kind == 6)
        type = 6;
    if (type) {
        // The type is written into the record first because the host receives the whole record and
        // the map later reads the type from it in SetPoint.
        PutInt(record, kMarkType, type);
        m_host->AddDrawnMark(*record);
    } else if (kind == 5) {
        // For the ruler the first text of the callback is the distance in metres, so it is read
        // from the field that otherwise holds the longitudes.
        const std::string text =
            FormatRulerDistance(Field(*record, kMarkLngList, kListBytes), theUIConfig.map_distance_unit);
        if (!m_host->ShowMessage(text))
            ShowMessage(QString::fromStdString(text), this);
    }
    // The posted owner keeps the record and frees it after this handler.
    MAP_ReleaseMapTab(m_map);
}

void CDlgPaneMap::OnRegionSelect(intptr_t id, int inRegion, int n, int i)
{
    // One callback serves three cases: a marker inside a drawn region (inRegion set), a click on a
    // marker (n not 0) and a click that hit none (n is 0).
    auto live = m_liveMarkers.find(id);
    if (inRegion) {
        if (live != m_liveMarkers.end())
            m_host->RegionVehicle(live->second, i);
        // The last report of a region is followed by the pair -1, -1, even if its own marker is no
        // longer live. With n = 3 this comes after i = 3, and the result window then shows its
        // count.
        if (i == n)
            m_host->RegionVehicle(-1, -1);
        return;
    }
    if (n) {
        if (live == m_liveMarkers.end())
            return;
        // The id may be turned back into a record only because the lookup above has shown that the
        // marker still exists.
        SelectVehicleMarker(reinterpret_cast<_tagVehicleMarker*>(id), 1);
        // A vehicle picked on the map is the operator's vehicle everywhere:
        // the tree and the device information follow (a second click, which
        // deselects it, leaves them).
        if (m_selected && m_selected->GetId() == live->second)
            m_host->VehiclePicked(m_selected);
        return;
    }
    // Without a hit the current selection is dropped. The flag goes off before the refresh so that
    // the marker is redrawn unselected.
    if (m_selected) {
        CVDvsDevice* device = m_selected;
        device->SetMapSelected(false);
        MAP_SelectMarker(m_map, -1, 0);
        RefreshVehicleMarker(device);
        m_selected = nullptr;
    }
}

// ---- User points --------------------------------------------------------------------------

bool CDlgPaneMap::FixCoordinateLists(const std::string& longitudes, const std::string& latitudes, std::string* outLng,
                                     std::string* outLat)
{
    const std::vector<double> lngs = ParseList(longitudes), lats = ParseList(latitudes);
    outLng->clear();
    outLat->clear();
    // Longitudes and latitudes belong together by position, so lists of different length can't be
    // paired and give empty outputs.
    if (lngs.size() != lats.size())
        return false;
    for (size_t i = 0; i < lngs.size(); ++i) {
        double lng = 0, lat = 0;
        theApp.FixLngLat(lngs[i], lats[i], &lng, &lat);
        std::string a(i ? 1 : 0, ','), b(i ? 1 : 0, ',');
        a += Number("%.6f", lng);
        b += Number("%.6f", lat);
        // Both lists stop at the same point, which keeps them paired, and each stays below 2000
        // bytes. At 1990 bytes, another ",116.397128" of 11 would make 2001, so neither half of
        // that point is added; the result is still true.
        if (outLng->size() + a.size() >= kListBytes || outLat->size() + b.size() >= kListBytes)
            break;
        *outLng += a;
        *outLat += b;
    }
    return true;
}

int CDlgPaneMap::SetPoint(HMAPPOINT point, const _tagMyMapInfo& mark)
{
    std::string lngs = Field(mark, kMarkLngList, kListBytes), lats = Field(mark, kMarkLatList, kListBytes);
    // The correction is applied only to the texts sent to the map; the stored mark keeps its
    // original coordinates.
    if (theApp.GetGpsFix()) {
        std::string fixedLng, fixedLat;
        FixCoordinateLists(lngs, lats, &fixedLng, &fixedLat);
        lngs = fixedLng;
        lats = fixedLat;
    }
    // The lists go whole: a list of many points is longer than any name.
    const std::string name = AnsiToUtf8(Field(mark, kMarkName, kMarkNameBytes));
    const std::string colour = Field(mark, kMarkColour, kMarkColourBytes);
    return MAP_SetUserPoint(m_map, point, GetInt(mark, kMarkKind), name.c_str(), lngs.c_str(), lats.c_str(),
                            GetInt(mark, kMarkType), colour.c_str(), "");
}

bool CDlgPaneMap::LoadUserPoints()
{
    // Everything is removed first, so a reload or a retry after a partial load doesn't leave a
    // point on the map twice.
    for (auto& [name, point] : m_points)
        if (point)
            MAP_DeleteUserPoint(m_map, point);
    m_points.clear();
    const CVMgrMyMapInfomation::MarkMap marks = m_model.mapMarks.GetMapTabList();
    for (const auto& [name, mark] : marks) {
        HMAPPOINT point = nullptr;
        if (MAP_CreateUserPoint(m_map, &point) != 0)
            return false;
        const int result = SetPoint(point, mark);
        const int kind = GetInt(mark, kMarkKind);
        // Bit kind - 1 of the display setting says whether a kind is shown: kind 5 is tested with
        // 1 << 4 = 16. The range test comes first because the shift is only meaningful for 1 to
        // 32.
        if (kind < 1 || kind > 32 || !(theUIConfig.map_custom_object_display & (1 << (kind - 1)))) {
            MAP_DeleteUserPoint(m_map, point);
            point = nullptr;
        }
        // Tested after the display check, so the point may already be deleted and null. Points
        // stored before the failure stay until the next attempt clears them.
        if (result != 0) {
            if (point)
                MAP_DeleteUserPoint(m_map, point);
            return false;
        }
        // A kind that isn't displayed is stored with a null point. The name has to be in the
        // table, or ShowUserPoint couldn't show it later.
        m_points[name] = point;
    }
    return true;
}

void CDlgPaneMap::ShowUserPoint(const std::string& name, int show)
{
    auto entry = m_points.find(name);
    if (entry == m_points.end())
        return;
    // Hiding deletes the point from the map but keeps its name with a null entry, from which it
    // can be shown again.
    if (!show) {
        if (entry->second)
            MAP_DeleteUserPoint(m_map, entry->second);
        entry->second = nullptr;
        return;
    }
    if (entry->second)
        return;
    // The const reference keeps the list alive to the end of the method even if the call returns a
    // temporary, so the iterator found below stays valid.
    const CVMgrMyMapInfomation::MarkMap& marks = m_model.mapMarks.GetMapTabList();
    const auto mark = marks.find(name);
    if (mark == marks.end())
        return;
    HMAPPOINT point = nullptr;
    if (MAP_CreateUserPoint(m_map, &point) != 0)
        return;
    // The handle is stored only when the point is complete; otherwise it is deleted and the entry
    // stays null, so a later call can try again.
    if (SetPoint(point, mark->second) == 0)
        entry->second = point;
    else
        MAP_DeleteUserPoint(m_map, point);
}

void CDlgPaneMap::LocateUserPoint(const std::string& name)
{
    auto entry = m_points.find(name);
    // A hidden point has a null entry and can't be located.
    if (entry != m_points.end() && entry->second)
        MAP_LocateUserPoint(m_map, entry->second);
}

void CDlgPaneMap::ReloadUserPoints()
{
    // The load is left to OnTimer, which waits for a ready map and repeats it until it succeeds.
    // Until then the old points stay.
    m_timers->SetTimer(kTimerUserPoints, 500);
}

// ---- Hidden test controls -------------------------------------------------------------------

void CDlgPaneMap::RunTest(int button)
{
    std::string a, b;
    // The first two edits hold longitude and latitude, the third the zoom. The reading buttons
    // show nothing while the map isn't ready.
    switch (button) {
    case 1004:
        SetMapCenter(m_testEdits[0]->text().toStdString(), m_testEdits[1]->text().toStdString());
        break;
    case 1005:
        SetMapZoom(m_testEdits[2]->text().toStdString());
        break;
    case 1006:
        if (GetMapCenter(&a, &b))
            ShowMessage(QString::fromStdString(a + "," + b), this);
        break;
    case 1007:
        if (GetMapZoom(&a))
            ShowMessage(QString::fromStdString(a), this);
        break;
    }
}
