/*
 * Offers Qt map windows through plain functions with handles, where 0 mostly means success. A call
 * checks its handle with Live or LiveTrack, parses its text arguments and then changes the
 * CMapCanvas behind the map. User actions travel the other way: the canvas calls the functions set
 * by Wire, which pass them on to the callbacks stored in the map. Maps own their user points and
 * tracks, and destroying a map frees both. The handle sets have no lock, so these functions belong
 * on the user-interface thread, like the widgets they touch.
 */
#include "platform/miravel/map/MiravelMap.h"

#include "base/CPrivateProfile.h"
#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MapGeo.h"
#include "platform/miravel/MiravelViewer.h"

#include <QActionGroup>
#include <QPointer>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

// The handle for one shape; shape is the number the canvas gave it, used to find it again.
struct MiravelUserPoint {
    HMAP map = nullptr;
    int shape = 0;
};

// Keeps its map because the track functions are given only the track. The handle is the canvas's
// number for it.
struct MiravelTrack {
    HMAP map = nullptr;
    int handle = 0;
};

struct MiravelMap {
    int kind = 0;
    // The widgets belong to Qt's parent tree, and a host that goes away deletes them. QPointer
    // then turns null, which Live notices through canvas.
    QPointer<QWidget> host;
    QPointer<QWidget> window;
    QPointer<CMapCanvas> canvas;
    bool ready = false;
    void* menuUser = nullptr;
    MapMarkerMenuCB menuCallback = nullptr;
    void* tipUser = nullptr;
    MapMarkerTipCB tipCallback = nullptr;
    void* tabUser = nullptr;
    MapTabTypeEndCB tabCallback = nullptr;
    void* regionUser = nullptr;
    MapRegionSelectCB regionCallback = nullptr;
    // Owned here: MAP_DestroyMapWnd deletes whatever the caller has not released.
    std::set<MiravelUserPoint*> points;
    std::set<MiravelTrack*> tracks;
};

namespace {

constexpr size_t kMaxLogLines = 200000;

std::mutex g_logLock;
std::vector<std::string> g_log;
// The call log is kept from the first clear on (tests); a program that never
// asks for it spends nothing on it. Before, every marker update of a
// running fleet formatted its texts into a line and kept it.
std::atomic<bool> g_logOn{false};
// Every live map, user point and track: a stale handle is refused, not used.
std::set<HMAP> g_maps;
// Track calls come without a map, so this set alone tells a live track handle from a freed one.
std::set<MiravelTrack*> g_tracks;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    if (!g_logOn.load(std::memory_order_relaxed))
        return;
    va_list args, again;
    va_start(args, format);
    // The arguments are walked twice, once to measure and once to write, and a va_list cannot be
    // reused after vsnprintf has consumed it.
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size passed is one more than the line's length, for the terminator that vsnprintf writes
    // into the string's own final zero.
    if (length > 0)
        vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    std::lock_guard<std::mutex> lock(g_logLock);
    // A full log keeps its oldest lines and drops new ones, so its memory stays bounded.
    if (g_log.size() < kMaxLogLines)
        g_log.push_back(std::move(line));
}

// Makes a null text an empty one, since %s and the string conversions need a real pointer.
const char* S(const char* text)
{
    return text ? text : "";
}

bool Live(HMAP map)
{
    // The order matters: the pointer is looked up by value before it is followed, so a handle of a
    // destroyed map is never read. A map whose widgets went with their host is still in the set
    // but no longer live.
    return map && g_maps.count(map) && map->canvas;
}

bool ParseDouble(const char* text, double* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const double value = strtod(text, &end);
    // Infinity and NaN are refused, as no position or zoom can use them. Text after the number is
    // ignored, so "12.5abc" gives 12.5. On failure the output keeps its old value.
    if (end == text || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Comma-separated degrees; a piece that is no number ends the list.
std::vector<double> ParseList(const char* text)
{
    std::vector<double> values;
    if (!text)
        return values;
    const char* at = text;
    while (*at) {
        char* end = nullptr;
        const double value = strtod(at, &end);
        // An empty piece stops the list too: "1,,2" gives only 1, while the closing comma of
        // "1,2," does no harm.
        if (end == at || !std::isfinite(value))
            break;
        values.push_back(value);
        at = end;
        // Skips what follows the number up to the next comma, so "1x,2" gives 1 and 2.
        while (*at && *at != ',')
            ++at;
        if (*at == ',')
            ++at;
    }
    return values;
}

void WriteText(char* out, const std::string& text)
{
    if (!out)
        return;
    // The caller's buffer must have room for kMapTextBytes; longer text is cut so that the
    // terminator still fits.
    const size_t n = std::min(text.size(), kMapTextBytes - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

uint32_t OptionInt(const std::string& block, size_t offset)
{
    if (block.size() < offset + 4)
        return 0;
    uint32_t v = 0;
    // Puts the value together from its lowest byte up, which works at any offset and on any byte
    // order: 2C 01 00 00 gives 300. The cast to uint8_t keeps bytes from 0x80 up from being
    // sign-extended.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(block[offset + i])) << (8 * i);
    return v;
}

QString OptionFont(const std::string& block, size_t offset)
{
    if (block.size() < offset + 64)
        return {};
    // The field holds 32 UTF-16 units, low byte first. The 33rd stays zero and ends a name that
    // fills the whole field.
    char16_t units[33] = {};
    for (int i = 0; i < 32; ++i)
        units[i] = static_cast<char16_t>(static_cast<uint8_t>(block[offset + 2 * i]) |
                                         (static_cast<uint8_t>(block[offset + 2 * i + 1]) << 8));
    return QString::fromUtf16(units);
}

QColor OptionColour(uint32_t bgr)
{
    // Red sits in the lowest byte: 0x00FF8000 is red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The viewer's option block on a canvas: sizes, colours and fonts of the
// vehicle, map-mark and track labels, lines and the flash interval.
void ApplyOptions(CMapCanvas* canvas)
{
    const std::string block = MiravelViewerOptions();
    // The block is empty until the options are set; the canvas then keeps its own style. This runs
    // once, when a map is created, so options set later reach new maps only.
    if (block.size() != kMapViewerOptionBytes)
        return;
    CMapCanvas::Style style;
    const int markerSize = static_cast<int>(OptionInt(block, 4));
    // The block holds a size and the style wants a radius, so 10 becomes 5. A size outside 5 to 64
    // leaves the style's default; huge unsigned values turn negative in the cast and fail the same
    // test.
    if (markerSize > 4 && markerSize <= 64)
        style.markerRadius = markerSize / 2.0;
    style.labelColour = OptionColour(OptionInt(block, 8));
    {
        QFont f;
        f.setUnderline(OptionInt(block, 36) != 0);
        f.setBold(OptionInt(block, 24) != 0);
        f.setItalic(OptionInt(block, 28) != 0);
        f.setStrikeOut(OptionInt(block, 32) != 0);
        const QString family = OptionFont(block, 40);
        if (!family.isEmpty())
            f.setFamily(family);
        const int size = static_cast<int>(OptionInt(block, 12));
        // Sizes outside 1 to 71 fall back to 8 points, as for the two fonts below; QFont does not
        // accept a point size of 0.
        f.setPointSize(size > 0 && size < 72 ? size : 8);
        style.labelFont = f;
    }
    const int travelWidth = static_cast<int>(OptionInt(block, 20));
    // Widths outside 1 to 19 are replaced by 2, and for the track line below by 3.
    style.travelPen = QPen(OptionColour(OptionInt(block, 16)), travelWidth > 0 && travelWidth < 20 ? travelWidth : 2);
    // From here the map marks' fields follow the same pattern, with their font name at 136.
    style.pointKind = static_cast<int>(OptionInt(block, 104));
    const int pointSize = static_cast<int>(OptionInt(block, 108));
    if (pointSize > 2 && pointSize <= 64)
        style.pointRadius = pointSize / 2.0;
    QFont pointFont;
    const QString pointFamily = OptionFont(block, 136);
    if (!pointFamily.isEmpty())
        pointFont.setFamily(pointFamily);
    const int pointLabelSize = static_cast<int>(OptionInt(block, 112));
    pointFont.setPointSize(pointLabelSize > 0 && pointLabelSize < 72 ? pointLabelSize : 8);
    pointFont.setBold(OptionInt(block, 120) != 0);
    pointFont.setItalic(OptionInt(block, 124) != 0);
    pointFont.setStrikeOut(OptionInt(block, 128) != 0);
    pointFont.setUnderline(OptionInt(block, 132) != 0);
    style.pointLabelFont = pointFont;
    style.pointLabelColour = OptionColour(OptionInt(block, 116));
    // The tracks' fields, with their font name at 240.
    const int trackWidth = static_cast<int>(OptionInt(block, 208));
    style.trackPen = QPen(OptionColour(OptionInt(block, 204)), trackWidth > 0 && trackWidth < 20 ? trackWidth : 3);
    const int trackSize = static_cast<int>(OptionInt(block, 212));
    if (trackSize > 2 && trackSize <= 64)
        style.trackMarkerRadius = trackSize / 2.0;
    style.trackLabelColour = OptionColour(OptionInt(block, 216));
    QFont trackFont;
    const QString trackFamily = OptionFont(block, 240);
    if (!trackFamily.isEmpty())
        trackFont.setFamily(trackFamily);
    const int trackLabelSize = static_cast<int>(OptionInt(block, 220));
    trackFont.setPointSize(trackLabelSize > 0 && trackLabelSize < 72 ? trackLabelSize : 8);
    trackFont.setBold(OptionInt(block, 224) != 0);
    trackFont.setItalic(OptionInt(block, 228) != 0);
    trackFont.setStrikeOut(OptionInt(block, 232) != 0);
    trackFont.setUnderline(OptionInt(block, 236) != 0);
    style.trackLabelFont = trackFont;
    style.labelsFromClient = OptionInt(block, 308) != 0;
    // Set in one go once all fields are read, so the canvas gets a complete style.
    canvas->SetStyle(style);
    canvas->SetFlashIntervalMs(static_cast<int>(OptionInt(block, 304)));
}

bool Chinese()
{
    const std::string language = MiravelViewerLanguage();
    // No language set counts as Chinese. Searching for "hin" matches both "Chinese" and "chinese",
    // and a name starting with "zh" covers language codes.
    return language.empty() || language.find("hin") != std::string::npos || language.find("zh") == 0;
}

void AddTools(HMAP map, QToolBar* bar)
{
    struct ToolEntry {
        CMapCanvas::Tool tool;
        const char* english;
        const char* chinese;
    };
    static const ToolEntry kTools[] = {
        {CMapCanvas::Tool::Pan, "Pan", "\xE5\xB9\xB3\xE7\xA7\xBB"},
        {CMapCanvas::Tool::ZoomIn, "Zoom in", "\xE6\x94\xBE\xE5\xA4\xA7"},
        {CMapCanvas::Tool::ZoomOut, "Zoom out", "\xE7\xBC\xA9\xE5\xB0\x8F"},
        {CMapCanvas::Tool::Point, "Point", "\xE6\xA0\x87\xE7\x82\xB9"},
        {CMapCanvas::Tool::Rectangle, "Rectangle", "\xE7\x9F\xA9\xE5\xBD\xA2"},
        {CMapCanvas::Tool::Polygon, "Polygon", "\xE5\xA4\x9A\xE8\xBE\xB9\xE5\xBD\xA2"},
        {CMapCanvas::Tool::Circle, "Circle", "\xE5\x9C\x86"},
        {CMapCanvas::Tool::Line, "Line", "\xE7\xBA\xBF\xE8\xB7\xAF"},
        {CMapCanvas::Tool::Ruler, "Ruler", "\xE6\xB5\x8B\xE8\xB7\x9D"},
        {CMapCanvas::Tool::Region, "Find vehicles", "\xE5\x9C\xB0\xE5\x9B\xBE\xE6\x9F\xA5\xE8\xBD\xA6"},
    };
    // The group is exclusive by default, so checking one tool unchecks the one before.
    auto* group = new QActionGroup(bar);
    // Read once per tool bar; a language set later does not rename the buttons of an existing map.
    const bool chinese = Chinese();
    for (const ToolEntry& entry : kTools) {
        QAction* action = bar->addAction(QString::fromUtf8(chinese ? entry.chinese : entry.english));
        action->setCheckable(true);
        action->setChecked(entry.tool == CMapCanvas::Tool::Pan);
        // MAP_ReleaseMapTab finds a button by this name, so the form "tool" plus number must stay
        // the same in both places.
        action->setObjectName(QStringLiteral("tool%1").arg(static_cast<int>(entry.tool)));
        group->addAction(action);
        const CMapCanvas::Tool tool = entry.tool;
        // With the bar as context the connection ends when the bar is deleted. The map is captured
        // as a bare pointer, which is why Live is asked first.
        QObject::connect(action, &QAction::triggered, bar, [map, tool] {
            if (Live(map))
                map->canvas->SetTool(tool);
        });
    }
}

// The functions read the callback when the event happens, not when they are wired. A callback set,
// changed or cleared later therefore takes effect at once, and a null one means the event is
// ignored.
void Wire(HMAP map)
{
    CMapCanvas* canvas = map->canvas;
    canvas->onMarkerMenu = [map](intptr_t id, int menu, int item) {
        if (map->menuCallback)
            map->menuCallback(id, menu, item, map->menuUser);
    };
    canvas->markerTip = [map](intptr_t id) {
        std::string tip;
        if (map->tipCallback)
            map->tipCallback(id, &tip, map->tipUser);
        // Built with its length, so the text is not cut at a zero byte inside it.
        return QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size()));
    };
    canvas->onDrawn = [map](int kind, const std::string& text1, const std::string& text2) {
        if (map->tabCallback)
            map->tabCallback(kind, text1.c_str(), text2.c_str(), map->tabUser);
    };
    // A single click uses the region callback too, with 0 as second argument where a region
    // selection passes 1. A click on empty map reports marker 0, a number no marker can have.
    canvas->onMarkerClick = [map](intptr_t id) {
        if (map->regionCallback)
            map->regionCallback(id, 0, 1, 0, map->regionUser, nullptr);
    };
    canvas->onEmptyClick = [map] {
        if (map->regionCallback)
            map->regionCallback(0, 0, 0, 0, map->regionUser, nullptr);
    };
    canvas->onRegion = [map](const std::vector<intptr_t>& inside) {
        const int n = static_cast<int>(inside.size());
        // Calls once per marker with the total and a position counted from 1: three markers give
        // (3, 1), (3, 2) and (3, 3). A region with no markers makes no call. Map and callback are
        // checked again each round, because the callback just made may have changed them.
        for (int i = 1; i <= n && Live(map) && map->regionCallback; ++i)
            map->regionCallback(inside[i - 1], 1, n, i, map->regionUser, nullptr);
    };
}

MiravelTrack* LiveTrack(HMAPTRACK track)
{
    // Membership is tested before track->map is read, since a freed track must not be followed.
    if (!track || !g_tracks.count(track) || !Live(track->map))
        return nullptr;
    return track;
}

} // namespace

// ---- Map windows ---------------------------------------------------------------------

int MAP_CreateMapWnd(int kind, QWidget* host, HMAP* map)
{
    Log("MAP_CreateMapWnd %d", kind);
    if (!map)
        return 1;
    *map = nullptr;
    // The output is already null at this point, so a refused call leaves no old handle with the
    // caller.
    if (!host || (kind != 0 && kind != 1 && kind != 2 && kind != 4))
        return 1;
    auto* created = new MiravelMap;
    created->kind = kind;
    created->host = host;
    created->window = new QWidget(host);
    created->window->setObjectName(QStringLiteral("MiravelMap"));
    auto* layout = new QVBoxLayout(created->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(created->window);
    bar->setObjectName(QStringLiteral("MiravelTools"));
    bar->setIconSize(QSize(16, 16));
    layout->addWidget(bar);
    created->canvas = new CMapCanvas(created->window);
    created->canvas->setObjectName(QStringLiteral("MiravelCanvas"));
    // The stretch factor gives the canvas all the space the tool bar does not need.
    layout->addWidget(created->canvas, 1);
    AddTools(created, bar);
    Wire(created);
    ApplyOptions(created->canvas);
    created->canvas->Tiles()->SetCacheFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                             "/ZUQClient/MapTiles");
    created->window->setGeometry(host->rect());
    created->window->show();
    created->ready = true;
    // Registered last: until then Live refuses the map, so no call can work on a half-built one.
    g_maps.insert(created);
    *map = created;
    return 0;
}

int MAP_DestroyMapWnd(HMAP map)
{
    Log("MAP_DestroyMapWnd");
    // Asks the set and not Live, so that a map whose widgets went with their host can still be
    // freed.
    if (!map || !g_maps.count(map))
        return 1;
    // Taken out first, so that anything triggered while the window is torn down finds the map no
    // longer live.
    g_maps.erase(map);
    for (MiravelTrack* track : map->tracks) {
        // Removing the track from the global set makes a handle the caller still holds fail in
        // LiveTrack.
        g_tracks.erase(track);
        delete track;
    }
    for (MiravelUserPoint* point : map->points)
        delete point;
    // Deletes the tool bar and the canvas with it. The pointer is null when the host has deleted
    // the window already, and deleting null does nothing. The map goes last because the canvas
    // functions refer to it.
    delete map->window.data();
    delete map;
    return 0;
}

int MAP_FitHostWnd(HMAP map)
{
    if (!Live(map) || !map->host)
        return 1;
    // Nothing here follows the host's size by itself; the caller calls this after the host was
    // resized.
    map->window->setGeometry(map->host->rect());
    return 0;
}

int MAP_IsMapReady(HMAP map)
{
    return Live(map) && map->ready ? 1 : 0;
}

int MAP_SetMapInfo(HMAP map, const char* settingsPath, const char* reserved, int isMain)
{
    Log("MAP_SetMapInfo %s %s %d", S(settingsPath), S(reserved), isMain);
    if (!Live(map) || !settingsPath)
        return 1;
    char text[kMapTextBytes * 4];
    double lng = 0, lat = 0;
    // The empty default makes a missing key fail in ParseDouble, so the map keeps its current
    // view.
    GetPrivateProfileStringA("MAP", "LONGITUDE", "", text, sizeof text, settingsPath);
    const bool hasLng = ParseDouble(text, &lng);
    GetPrivateProfileStringA("MAP", "LATITUDE", "", text, sizeof text, settingsPath);
    // The centre moves only when both coordinates are readable; half a position is ignored.
    if (hasLng && ParseDouble(text, &lat))
        map->canvas->SetCenter(lng, lat);
    GetPrivateProfileStringA("MAP", "ZOOM", "", text, sizeof text, settingsPath);
    double zoom = 0;
    if (ParseDouble(text, &zoom))
        map->canvas->SetZoom(static_cast<int>(std::lround(zoom)));
    GetPrivateProfileStringA("MAP", "TILEURL", "", text, sizeof text, settingsPath);
    // Set even when the key is missing, in which case an empty template replaces the one before.
    map->canvas->Tiles()->SetTemplate(text);
    map->canvas->update();
    return 0;
}

int MAP_GetCenterLngLat(HMAP map, char* longitude, char* latitude)
{
    if (!Live(map) || !longitude || !latitude)
        return 1;
    char text[64];
    // Six decimals are about a tenth of a metre on the ground.
    snprintf(text, sizeof text, "%.6f", map->canvas->Center().lng);
    WriteText(longitude, text);
    snprintf(text, sizeof text, "%.6f", map->canvas->Center().lat);
    WriteText(latitude, text);
    return 0;
}

int MAP_SetCenterLngLat(HMAP map, const char* longitude, const char* latitude)
{
    Log("MAP_SetCenterLngLat %s %s", S(longitude), S(latitude));
    double lng = 0, lat = 0;
    if (!Live(map) || !ParseDouble(longitude, &lng) || !ParseDouble(latitude, &lat))
        return 1;
    map->canvas->SetCenter(lng, lat);
    return 0;
}

int MAP_GetZoom(HMAP map, char* zoom)
{
    if (!Live(map) || !zoom)
        return 1;
    WriteText(zoom, std::to_string(map->canvas->Zoom()));
    return 0;
}

int MAP_SetZoom(HMAP map, const char* zoom)
{
    Log("MAP_SetZoom %s", S(zoom));
    double value = 0;
    if (!Live(map) || !ParseDouble(zoom, &value))
        return 1;
    // Clamped before rounding so that the result fits an int: "1e300" becomes 100 and "11.6"
    // becomes 12.
    map->canvas->SetZoom(static_cast<int>(std::lround(std::clamp(value, -100.0, 100.0))));
    return 0;
}

// ---- Markers ----------------------------------------------------------------------------

int MAP_CreateMarker(HMAP map, intptr_t id)
{
    Log("MAP_CreateMarker %lld", static_cast<long long>(id));
    // 0 and -1 are kept free because MAP_SelectMarker accepts them without looking for a marker,
    // and 0 also reports a click on empty map.
    if (!Live(map) || id == 0 || id == -1)
        return 1;
    return map->canvas->CreateMarker(id) ? 0 : 1;
}

int MAP_DeleteMarker(HMAP map, intptr_t id)
{
    Log("MAP_DeleteMarker %lld", static_cast<long long>(id));
    if (!Live(map))
        return 1;
    return map->canvas->DeleteMarker(id) ? 0 : 1;
}

int MAP_SetMarkerName(HMAP map, intptr_t id, const char* name)
{
    Log("MAP_SetMarkerName %lld %s", static_cast<long long>(id), S(name));
    CMapCanvas::Marker* marker = Live(map) ? map->canvas->FindMarker(id) : nullptr;
    if (!marker)
        return 1;
    // The marker is changed directly, so the canvas has to be told to repaint.
    marker->name = QString::fromUtf8(S(name));
    map->canvas->update();
    return 0;
}

int MAP_AddMarkerMenu(HMAP map, intptr_t id, int menu, const char* title, int hasItems)
{
    Log("MAP_AddMarkerMenu %lld %d %s %d", static_cast<long long>(id), menu, S(title), hasItems);
    CMapCanvas::Marker* marker = Live(map) ? map->canvas->FindMarker(id) : nullptr;
    if (!marker || menu < 0 || menu > 2)
        return 1;
    // Adding a menu that exists already replaces its title and flag but leaves its items.
    CMapCanvas::MarkerMenu& entry = marker->menus[menu];
    entry.exists = true;
    entry.title = QString::fromUtf8(S(title));
    entry.hasItems = hasItems != 0;
    return 0;
}

int MAP_AddMarkerMenuItem(HMAP map, intptr_t id, int menu, int item, const char* text)
{
    Log("MAP_AddMarkerMenuItem %lld %d %d %s", static_cast<long long>(id), menu, item, S(text));
    CMapCanvas::Marker* marker = Live(map) ? map->canvas->FindMarker(id) : nullptr;
    // The menu must have been added first. An item number used before gets the new text.
    if (!marker || menu < 0 || menu > 2 || !marker->menus[menu].exists)
        return 1;
    marker->menus[menu].items[item] = QString::fromUtf8(S(text));
    return 0;
}

int MAP_ClearMarkerMenu(HMAP map, intptr_t id, int menu, int reserved)
{
    Log("MAP_ClearMarkerMenu %lld %d %d", static_cast<long long>(id), menu, reserved);
    CMapCanvas::Marker* marker = Live(map) ? map->canvas->FindMarker(id) : nullptr;
    if (!marker || menu < 0 || menu > 2)
        return 1;
    // Resets the whole entry, exists included, so the menu must be added again before it takes
    // items.
    marker->menus[menu] = {};
    return 0;
}

int MAP_UpdateMarker(HMAP map, intptr_t id, const char* longitude, const char* latitude, int sector, int state,
                     const char* speed, const char* time, const char* summary, const char* details)
{
    Log("MAP_UpdateMarker %lld %s %s %d %d %s %s %s %s", static_cast<long long>(id), S(longitude), S(latitude), sector,
        state, S(speed), S(time), S(summary), S(details));
    double lng = 0, lat = 0;
    // Both coordinates must parse before the canvas is touched, so a bad position leaves the
    // marker as it was.
    if (!Live(map) || !ParseDouble(longitude, &lng) || !ParseDouble(latitude, &lat))
        return 1;
    const QString texts[4] = {QString::fromUtf8(S(speed)), QString::fromUtf8(S(time)), QString::fromUtf8(S(summary)),
                              QString::fromUtf8(S(details))};
    return map->canvas->UpdateMarker(id, lng, lat, sector, state, texts) ? 0 : 1;
}

int MAP_SetMarkerAlarm(HMAP map, intptr_t id, int on)
{
    Log("MAP_SetMarkerAlarm %lld %d", static_cast<long long>(id), on);
    if (!Live(map) || !map->canvas->FindMarker(id))
        return 1;
    map->canvas->SetMarkerAlarm(id, on != 0);
    return 0;
}

int MAP_SelectMarker(HMAP map, intptr_t id, int centre)
{
    Log("MAP_SelectMarker %lld %d", static_cast<long long>(id), centre);
    if (!Live(map))
        return 1;
    // 0 and -1 skip the look-up and go to the canvas as they are; any other number must belong to
    // a marker.
    if (id != 0 && id != -1 && !map->canvas->FindMarker(id))
        return 1;
    map->canvas->SelectMarker(id, centre != 0);
    return 0;
}

int MAP_CenterVehicle2(HMAP map, intptr_t id, int reserved)
{
    Log("MAP_CenterVehicle2 %lld %d", static_cast<long long>(id), reserved);
    if (!Live(map) || !map->canvas->FindMarker(id))
        return 1;
    map->canvas->SetFollowed(id);
    map->canvas->CenterMarker(id);
    return 0;
}

int MAP_IsMarkerInView(HMAP map, intptr_t id)
{
    // Here 0 means no, not success, so a dead map, an unknown marker and one without a position
    // all count as out of view.
    if (!Live(map))
        return 0;
    const CMapCanvas::Marker* marker = map->canvas->FindMarker(id);
    if (!marker || !marker->placed)
        return 0;
    const QPointF at = map->canvas->ToScreen(marker->pos.lng, marker->pos.lat);
    // Tests the marker's position alone; a symbol that reaches into the view from outside does not
    // count.
    return QRectF(map->canvas->rect()).contains(at) ? 1 : 0;
}

int MAP_ShowTravelLine(HMAP map, intptr_t id)
{
    Log("MAP_ShowTravelLine %lld", static_cast<long long>(id));
    CMapCanvas::Marker* marker = Live(map) ? map->canvas->FindMarker(id) : nullptr;
    if (!marker)
        return 1;
    marker->travelLine = true;
    // Starts the line at the present position, so that the next one can already form a segment.
    // Calling again while the line has points adds nothing.
    if (marker->placed && marker->travel.empty())
        marker->travel.push_back(marker->pos);
    return 0;
}

// ---- Callbacks ------------------------------------------------------------------------------

int MAP_SetMarkerMenuCB(HMAP map, void* user, MapMarkerMenuCB callback)
{
    Log("MAP_SetMarkerMenuCB");
    if (!Live(map))
        return 1;
    // The user pointer is handed back unchanged with each call and is not owned; a null callback
    // switches the reports off.
    map->menuUser = user;
    map->menuCallback = callback;
    return 0;
}

int MAP_SetMarkerTipCB(HMAP map, void* user, MapMarkerTipCB callback)
{
    Log("MAP_SetMarkerTipCB");
    if (!Live(map))
        return 1;
    map->tipUser = user;
    map->tipCallback = callback;
    return 0;
}

int MAP_SetTabTypeEndCB(HMAP map, void* user, MapTabTypeEndCB callback)
{
    Log("MAP_SetTabTypeEndCB");
    if (!Live(map))
        return 1;
    map->tabUser = user;
    map->tabCallback = callback;
    return 0;
}

int MAP_ReleaseMapTab(HMAP map)
{
    Log("MAP_ReleaseMapTab");
    if (!Live(map))
        return 1;
    // Setting a button checked from code does not emit triggered, so the canvas is switched here
    // and the button below separately.
    map->canvas->SetTool(CMapCanvas::Tool::Pan);
    if (QWidget* window = map->window)
        for (QAction* action : window->findChildren<QAction*>(QStringLiteral("tool0")))
            action->setChecked(true);
    return 0;
}

int MAP_SetRegionSelectCB(HMAP map, MapRegionSelectCB callback, void* user, int reserved)
{
    Log("MAP_SetRegionSelectCB %d", reserved);
    if (!Live(map))
        return 1;
    map->regionCallback = callback;
    map->regionUser = user;
    return 0;
}

// ---- User points ----------------------------------------------------------------------------

int MAP_CreateUserPoint(HMAP map, HMAPPOINT* point)
{
    Log("MAP_CreateUserPoint");
    if (!point)
        return 1;
    *point = nullptr;
    if (!Live(map))
        return 1;
    // The shape has no position yet; MAP_SetUserPoint fills it. The handle stays valid until
    // MAP_DeleteUserPoint or the end of the map.
    auto* created = new MiravelUserPoint{map, map->canvas->AddShape()};
    map->points.insert(created);
    *point = created;
    return 0;
}

int MAP_SetUserPoint(HMAP map, HMAPPOINT point, int kind, const char* name, const char* longitudes,
                     const char* latitudes, int style, const char* colour, const char* text)
{
    Log("MAP_SetUserPoint %d %s %s %s %d %s %s", kind, S(name), S(longitudes), S(latitudes), style, S(colour), S(text));
    // The point must belong to this very map: its shape number means nothing on another canvas.
    if (!Live(map) || !point || !map->points.count(point))
        return 1;
    CMapCanvas::Shape* shape = map->canvas->FindShape(point->shape);
    if (!shape)
        return 1;
    const std::vector<double> lngs = ParseList(longitudes), lats = ParseList(latitudes);
    // Longitudes and latitudes pair up by place, so lists of different length are refused. The
    // shape is changed only after this, and a refused call leaves it as it was.
    if (lngs.empty() || lngs.size() != lats.size())
        return 1;
    shape->kind = kind;
    shape->name = QString::fromUtf8(S(name));
    shape->style = style;
    shape->points.clear();
    for (size_t i = 0; i < lngs.size(); ++i)
        shape->points.push_back({lngs[i], lats[i]});
    unsigned rgb = 0;
    // Six hex digits with red first, the reverse of the option block's order: "FF8000" is red 255,
    // green 128, blue 0. A missing or unreadable colour gives an invalid QColor.
    shape->colour = colour && sscanf(colour, "%6x", &rgb) == 1
                        ? QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)
                        : QColor();
    map->canvas->update();
    return 0;
}

int MAP_LocateUserPoint(HMAP map, HMAPPOINT point)
{
    Log("MAP_LocateUserPoint");
    if (!Live(map) || !point || !map->points.count(point))
        return 1;
    map->canvas->LocateShape(point->shape);
    return 0;
}

int MAP_DeleteUserPoint(HMAP map, HMAPPOINT point)
{
    Log("MAP_DeleteUserPoint");
    // Erasing is check and removal in one: a handle deleted before is no longer in the set and
    // fails here without being read.
    if (!Live(map) || !point || !map->points.erase(point))
        return 1;
    map->canvas->DeleteShape(point->shape);
    delete point;
    return 0;
}

// ---- Tracks ----------------------------------------------------------------------------------

int MAP_TKCreateTrack(HMAP map, HMAPTRACK* track)
{
    Log("MAP_TKCreateTrack");
    if (!track)
        return 1;
    *track = nullptr;
    if (!Live(map))
        return 1;
    auto* created = new MiravelTrack{map, map->canvas->CreateTrack()};
    map->tracks.insert(created);
    // Entered in both sets: the map's to be freed with it, the global one to check handles.
    // Whoever removes a track must clear both.
    g_tracks.insert(created);
    *track = created;
    return 0;
}

int MAP_TKFreeTrack(HMAPTRACK track)
{
    Log("MAP_TKFreeTrack");
    MiravelTrack* live = LiveTrack(track);
    if (!live)
        return 1;
    // The canvas part goes first, while live still leads to its map and number.
    live->map->canvas->FreeTrack(live->handle);
    live->map->tracks.erase(live);
    g_tracks.erase(live);
    delete live;
    return 0;
}

int MAP_TKAddPoint(HMAPTRACK track, const char* longitude, const char* latitude)
{
    Log("MAP_TKAddPoint %s %s", S(longitude), S(latitude));
    MiravelTrack* live = LiveTrack(track);
    double lng = 0, lat = 0;
    if (!live || !ParseDouble(longitude, &lng) || !ParseDouble(latitude, &lat))
        return 1;
    // Adds the point without a repaint, so a long track can be loaded first and shown by one
    // MAP_TKDrawLine.
    live->map->canvas->FindTrack(live->handle)->points.push_back({lng, lat});
    return 0;
}

int MAP_TKDrawLine(HMAPTRACK track)
{
    Log("MAP_TKDrawLine");
    MiravelTrack* live = LiveTrack(track);
    if (!live)
        return 1;
    CMapCanvas::Track* t = live->map->canvas->FindTrack(live->handle);
    // Marks the points present now as drawn. With three points the count is 3, and MAP_TKAddPoint
    // leaves it there when two more arrive; another call here raises it to 5.
    t->drawnCount = t->points.size();
    live->map->canvas->update();
    return 0;
}

int MAP_TKSetPointIndex(HMAPTRACK track, int index, int endFlag)
{
    Log("MAP_TKSetPointIndex %d %d", index, endFlag);
    (void)track;
    return 0;
}

int MAP_TKAddPointMarker(HMAPTRACK track, int slot, const char* label, const char* longitude, const char* latitude,
                         int sector, int icon, const char* alarmText, const char* info, int keep)
{
    Log("MAP_TKAddPointMarker %d %s %s %s %d %d %s %s %d", slot, S(label), S(longitude), S(latitude), sector, icon,
        S(alarmText), S(info), keep);
    MiravelTrack* live = LiveTrack(track);
    CMapCanvas::TrackMarker marker;
    // The position is parsed into a local marker, so a bad one never reaches the canvas.
    if (!live || !ParseDouble(longitude, &marker.pos.lng) || !ParseDouble(latitude, &marker.pos.lat))
        return 1;
    marker.label = QString::fromUtf8(S(label));
    marker.alarmText = QString::fromUtf8(S(alarmText));
    marker.info = QString::fromUtf8(S(info));
    // Keeps the low three bits, so the sector is always 0 to 7: 9 becomes 1 and -1 becomes 7.
    marker.sector = sector & 7;
    marker.icon = icon;
    marker.keep = keep != 0;
    live->map->canvas->AddTrackMarker(live->handle, slot, marker);
    return 0;
}

int MAP_TKSetPointText(HMAPTRACK track, int index, const char* label, const char* info)
{
    Log("MAP_TKSetPointText %d %s %s", index, S(label), S(info));
    MiravelTrack* live = LiveTrack(track);
    if (!live)
        return 1;
    CMapCanvas::Track* t = live->map->canvas->FindTrack(live->handle);
    // Texts can be set only for points already added; a second text for the same point replaces
    // the first.
    if (index < 0 || static_cast<size_t>(index) >= t->points.size())
        return 1;
    t->texts[index] = {QString::fromUtf8(S(label)), QString::fromUtf8(S(info))};
    live->map->canvas->update();
    return 0;
}

int MAP_TKSelectPoint(HMAPTRACK track, int slot)
{
    Log("MAP_TKSelectPoint %d", slot);
    MiravelTrack* live = LiveTrack(track);
    if (!live)
        return 1;
    CMapCanvas::Track* t = live->map->canvas->FindTrack(live->handle);
    // The slot is stored even when nothing is found for it; the view then stays where it is.
    t->selected = slot;
    auto marker = t->markers.find(slot);
    // A marker in the slot wins over the track point of the same number, and its position may
    // differ from that point's.
    if (marker != t->markers.end())
        live->map->canvas->SetCenter(marker->second.pos.lng, marker->second.pos.lat);
    else if (slot >= 0 && static_cast<size_t>(slot) < t->points.size())
        live->map->canvas->SetCenter(t->points[slot].lng, t->points[slot].lat);
    return 0;
}

int MAP_TKShowPointInfo(HMAPTRACK track, int show)
{
    Log("MAP_TKShowPointInfo %d", show);
    MiravelTrack* live = LiveTrack(track);
    if (!live)
        return 1;
    live->map->canvas->FindTrack(live->handle)->showInfo = show != 0;
    live->map->canvas->update();
    return 0;
}

int MAP_TKSetMarkerMaxCount(HMAPTRACK track, int count)
{
    Log("MAP_TKSetMarkerMaxCount %d", count);
    MiravelTrack* live = LiveTrack(track);
    // A negative count is refused and the earlier bound stays.
    if (!live || count < 0)
        return 1;
    live->map->canvas->FindTrack(live->handle)->maxMarkers = count;
    return 0;
}

// ---- Tests -------------------------------------------------------------------------------------

std::vector<std::string> MiravelMapCallLog()
{
    std::lock_guard<std::mutex> lock(g_logLock);
    // Returns a copy made under the lock, so the caller can read it while new lines arrive.
    return g_log;
}

void MiravelClearMapCallLog()
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.clear();
    // Logging starts here, so a test has to clear the log before the calls it wants to see.
    g_logOn = true;
}

CMapCanvas* MiravelMapCanvas(HMAP map)
{
    return Live(map) ? map->canvas.data() : nullptr;
}

int MiravelTrackOnCanvas(HMAPTRACK track)
{
    MiravelTrack* live = LiveTrack(track);
    // 0 stands for a handle that is not live.
    return live ? live->handle : 0;
}
