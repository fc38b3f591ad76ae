/*
 * Reads vector map data through GDAL into plain structs and finds the feature nearest to a
 * position. A path ending in .gst is expanded into its tables, each opened as a data source of its
 * own; another path is opened directly. Geometry is flattened into parts, and an index then files
 * a layer's features by bounding box into a hashed grid of 0.01 degree cells, so that a query
 * measures the candidates near it. Indexes refer to the loaded layers without copying them, so the
 * layers must be complete before the indexes are built and must outlive them.
 */
#include "mapcanvas/MapLayers.h"

#include "base/ondemand/GdalCalls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;
constexpr int kMaxGeosetTables = 4096;
constexpr size_t kMaxGeosetLineBytes = 4096;

// GDAL's drivers must be registered before the first open; call_once makes loads starting on
// several threads wait for that one registration.
void RegisterOgr()
{
    static std::once_flag once;
    std::call_once(once, [] { gdalcall::GDALAllRegister(); });
}

void AddPoints(OGRGeometryH geometry, std::vector<MapLonLat>* part)
{
    const int count = gdalcall::OGR_G_GetPointCount(geometry);
    part->reserve(part->size() + count);
    for (int i = 0; i < count; ++i)
        part->push_back({gdalcall::OGR_G_GetX(geometry, i), gdalcall::OGR_G_GetY(geometry, i)});
}

// Flattens a geometry into the feature's parts.
void AddGeometry(OGRGeometryH geometry, MapFeature* feature, int depth = 0)
{
    // The depth limit bounds the recursion for collections nested in collections; whatever lies
    // deeper than 8 levels adds no parts.
    if (!geometry || depth > 8)
        return;
    // Flattening the type drops its Z and M variants, so a 3D line takes the same case as a flat
    // one.
    switch (gdalcall::OGR_GT_Flatten(gdalcall::OGR_G_GetGeometryType(geometry))) {
    case wkbPoint:
        feature->kind = MapFeature::Kind::Point;
        feature->parts.push_back({{gdalcall::OGR_G_GetX(geometry, 0), gdalcall::OGR_G_GetY(geometry, 0)}});
        return;
    case wkbLineString:
        feature->kind = MapFeature::Kind::Line;
        feature->parts.emplace_back();
        AddPoints(geometry, &feature->parts.back());
        return;
    case wkbPolygon:
        feature->kind = MapFeature::Kind::Area;
        // Each ring becomes a part of its own, the outer ring first and then the holes.
        for (int i = 0; i < gdalcall::OGR_G_GetGeometryCount(geometry); ++i) {
            feature->parts.emplace_back();
            AddPoints(gdalcall::OGR_G_GetGeometryRef(geometry, i), &feature->parts.back());
        }
        return;
    default:
        // Multi-geometries and collections add their members' parts to the same feature. Kind is
        // set anew by each member, so in a mixed collection the last one decides it for all parts.
        for (int i = 0; i < gdalcall::OGR_G_GetGeometryCount(geometry); ++i)
            AddGeometry(gdalcall::OGR_G_GetGeometryRef(geometry, i), feature, depth + 1);
        return;
    }
}

// Stops at the first field of string type even when it is unset or null; the name is then empty,
// and later text fields are not tried.
std::string FirstTextField(OGRFeatureH feature)
{
    OGRFeatureDefnH definition = gdalcall::OGR_F_GetDefnRef(feature);
    for (int i = 0; i < gdalcall::OGR_FD_GetFieldCount(definition); ++i)
        if (gdalcall::OGR_Fld_GetType(gdalcall::OGR_FD_GetFieldDefn(definition, i)) == OFTString)
            return gdalcall::OGR_F_IsFieldSetAndNotNull(feature, i) ? gdalcall::OGR_F_GetFieldAsString(feature, i) : "";
    return {};
}

bool LoadDataSource(const std::string& path, std::vector<MapVectorLayer>* layers, std::string* error)
{
    RegisterOgr();
    GDALDatasetH source =
        gdalcall::GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!source) {
        *error = "cannot read " + path;
        return false;
    }
    for (int l = 0; l < gdalcall::GDALDatasetGetLayerCount(source); ++l) {
        OGRLayerH layer = gdalcall::GDALDatasetGetLayer(source, l);
        MapVectorLayer out;
        out.name = gdalcall::OGR_L_GetName(layer);
        gdalcall::OGR_L_ResetReading(layer);
        // OGR hands over each feature to be destroyed here, while its geometry stays the feature's
        // own. Coordinates and name are therefore copied before OGR_F_Destroy. A feature that
        // yields no parts is dropped.
        while (OGRFeatureH feature = gdalcall::OGR_L_GetNextFeature(layer)) {
            MapFeature one;
            AddGeometry(gdalcall::OGR_F_GetGeometryRef(feature), &one);
            one.name = FirstTextField(feature);
            if (!one.parts.empty())
                out.features.push_back(std::move(one));
            gdalcall::OGR_F_Destroy(feature);
        }
        layers->push_back(std::move(out));
    }
    gdalcall::GDALClose(source);
    return true;
}

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 would be as signed chars.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Just the text is lowered, so the tail must be passed in lower case.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == tail;
}

} // namespace

std::vector<std::string> ReadGeosetTables(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Keyed by table number, so the result is ordered by number whatever the order of the lines; a
    // repeated number keeps its last file.
    std::map<int, std::string> tables;
    // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, leaving the folder empty.
    // "maps/city.gst" gives "maps/".
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    std::string line;
    while (std::getline(in, line) && tables.size() < kMaxGeosetTables) {
        if (line.size() > kMaxGeosetLineBytes)
            continue;
        // "\TABLE\<n>\FILE" = "<name>"
        int number = 0;
        char name[kMaxGeosetLineBytes];
        // The width 4095 leaves room for the terminator in the buffer. Both patterns are needed
        // because sscanf matches literal text case-sensitively.
        if (sscanf(line.c_str(), " \"\\TABLE\\%d\\FILE\" = \"%4095[^\"]\"", &number, name) != 2 &&
            sscanf(line.c_str(), " \"\\table\\%d\\file\" = \"%4095[^\"]\"", &number, name) != 2)
            continue;
        std::string file = name;
        std::replace(file.begin(), file.end(), '\\', '/');
        tables[number] = (!file.empty() && file[0] == '/') ? file : folder + file;
    }
    std::vector<std::string> out;
    for (auto& [number, file] : tables)
        out.push_back(file);
    return out;
}

bool LoadMapLayers(const std::string& path, std::vector<MapVectorLayer>* layers, std::string* error)
{
    if (!EndsWith(path, ".gst"))
        return LoadDataSource(path, layers, error);
    const std::vector<std::string> tables = ReadGeosetTables(path);
    if (tables.empty()) {
        *error = "no table in " + path;
        return false;
    }
    // Stops at the first table that fails; layers appended by earlier tables stay in the output.
    for (const std::string& table : tables)
        if (!LoadDataSource(table, layers, error))
            return false;
    return true;
}

// ---- Nearest feature ----------------------------------------------------------------

struct CMapLayerIndex::Impl {
    // The grid holds positions in layer.features, not copies, so the layer must stay alive and its
    // feature list unchanged while the index is in use.
    static constexpr double kCell = 0.01; // degrees
    const MapVectorLayer& layer;
    std::unordered_map<long long, std::vector<int>> cells;

    explicit Impl(const MapVectorLayer& l) : layer(l) {}
    // Masking cy to 32 bits keeps the sign bits of a negative row out of the column's half of the
    // key.
    static long long CellKey(long long cx, long long cy) { return (cx << 32) ^ (cy & 0xffffffffLL); }
    // floor, not truncation, keeps cells equally wide across zero: -0.005 degrees falls into cell
    // -1 and 0.005 into cell 0.
    static long long CellOf(double degrees) { return static_cast<long long>(std::floor(degrees / kCell)); }
};

CMapLayerIndex::CMapLayerIndex(const MapVectorLayer& layer) : m_impl(std::make_unique<Impl>(layer))
{
    constexpr long long kMaxCellsPerFeature = 400;
    for (size_t f = 0; f < layer.features.size(); ++f) {
        // The box starts inverted, so a feature without a usable vertex still has x0 > x1 and is
        // skipped below, as is one with an infinite coordinate.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& part : layer.features[f].parts)
            for (const MapLonLat& v : part) {
                x0 = std::min(x0, v.lng), x1 = std::max(x1, v.lng);
                y0 = std::min(y0, v.lat), y1 = std::max(y1, v.lat);
            }
        if (x0 > x1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            continue;
        // Filing by bounding box lets a line be found in a cell it crosses without a vertex there.
        // Longitudes 114.005 to 114.025 and latitudes 22.505 to 22.515 give columns 11400 to 11402
        // and rows 2250 to 2251, six cells.
        const long long cx0 = Impl::CellOf(x0), cx1 = Impl::CellOf(x1), cy0 = Impl::CellOf(y0), cy1 = Impl::CellOf(y1);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerFeature) {
            m_impl->cells[Impl::CellKey(LLONG_MIN / 4, 0)].push_back(static_cast<int>(f)); // large: always tried
            continue;
        }
        for (long long cx = cx0; cx <= cx1; ++cx)
            for (long long cy = cy0; cy <= cy1; ++cy)
                m_impl->cells[Impl::CellKey(cx, cy)].push_back(static_cast<int>(f));
    }
}

CMapLayerIndex::~CMapLayerIndex() = default;

namespace {

// Metres from p to the segment a-b on a local flat projection.
double SegmentMetres(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    // t is where the perpendicular from p meets the line, as a fraction of a-b; clamping moves it
    // to the nearer end when it falls outside. For p (3,4), a (0,0), b (10,0), t is 0.3 and the
    // distance 4. A segment of zero length measures to a.
    double t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Even-odd test: each edge crossed by a ray going east flips the result. An edge counts when its
// ends lie on different sides of y, which also leaves out horizontal edges and so avoids a
// division by zero.
bool InsideRing(double x, double y, const std::vector<MapLonLat>& ring)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if (((ring[i].lat > y) != (ring[j].lat > y)) &&
            x < (ring[j].lng - ring[i].lng) * (y - ring[i].lat) / (ring[j].lat - ring[i].lat) + ring[i].lng)
            inside = !inside;
    return inside;
}

double FeatureMetres(const MapFeature& feature, double lng, double lat)
{
    // Degrees of longitude shrink with the cosine of the latitude: at 60 degrees one is about
    // 55,660 metres. Using the query's latitude for the whole feature suits short distances.
    const double kx = kMetresPerDegree * std::cos(lat * kPi / 180.0), ky = kMetresPerDegree;
    // Stays at this huge value when every part is empty, so such a feature cannot pass a normal
    // distance limit.
    double best = 1e300;
    for (const auto& part : feature.parts) {
        if (part.empty())
            continue;
        if (feature.kind == MapFeature::Kind::Area && part.size() >= 3 && InsideRing(lng, lat, part))
            return 0;
        if (part.size() == 1) {
            best = std::min(best, std::hypot((part[0].lng - lng) * kx, (part[0].lat - lat) * ky));
            continue;
        }
        for (size_t i = 1; i < part.size(); ++i)
            best = std::min(best, SegmentMetres(lng * kx, lat * ky, part[i - 1].lng * kx, part[i - 1].lat * ky,
                                                part[i].lng * kx, part[i].lat * ky));
    }
    return best;
}

} // namespace

const MapFeature* CMapLayerIndex::Nearest(double lng, double lat, double metres) const
{
    // Written as !(metres >= 0) so that NaN is refused along with negative distances.
    if (!std::isfinite(lng) || !std::isfinite(lat) || !(metres >= 0))
        return nullptr;
    const double dLat = metres / kMetresPerDegree;
    // The floor of 0.01 keeps the longitude reach finite near the poles, where the cosine goes to
    // zero.
    const double dLng = metres / (kMetresPerDegree * std::max(0.01, std::cos(lat * kPi / 180.0)));
    const long long cx0 = Impl::CellOf(lng - dLng), cx1 = Impl::CellOf(lng + dLng);
    const long long cy0 = Impl::CellOf(lat - dLat), cy1 = Impl::CellOf(lat + dLat);
    const MapFeature* best = nullptr;
    double bestMetres = metres;
    auto tryCell = [&](long long key) {
        auto it = m_impl->cells.find(key);
        if (it == m_impl->cells.end())
            return;
        for (int f : it->second) {
            const MapFeature& feature = m_impl->layer.features[f];
            const double d = FeatureMetres(feature, lng, lat);
            // The first hit may lie exactly at the limit. On equal distances the lower position in
            // the layer wins, so the answer doesn't depend on the order of cells; this matters
            // where several areas contain the point and all measure 0. A feature met again in
            // another cell changes nothing.
            if (d <= bestMetres && (!best || d < bestMetres || f < best - m_impl->layer.features.data())) {
                best = &feature;
                bestMetres = d;
            }
        }
    };
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= 10000)
        for (long long cx = cx0; cx <= cx1; ++cx)
            for (long long cy = cy0; cy <= cy1; ++cy)
                tryCell(Impl::CellKey(cx, cy));
    tryCell(Impl::CellKey(LLONG_MIN / 4, 0));
    return best;
}

// ---- Address map -----------------------------------------------------------------------

CMapAddressLookup::CMapAddressLookup() = default;
CMapAddressLookup::~CMapAddressLookup() = default;

bool CMapAddressLookup::Load(const std::string& setPath, const std::vector<std::string>& layerNames, double metres,
                             std::string* error)
{
    // Indexes go before the layers they refer to. m_layers is then filled completely before any
    // index is built, since a growing vector would move the layers.
    m_indexes.clear();
    m_layers.clear();
    m_metres = metres;
    std::string reason;
    bool complete = true;
    // The reason goes to a local string because the loader writes through its pointer without a
    // null check, while error may be null here.
    if (!layerNames.empty() && !LoadMapLayers(setPath, &m_layers, &reason)) {
        complete = false;
        if (error)
            *error = reason;
    }
    for (const std::string& name : layerNames) {
        const MapVectorLayer* found = nullptr;
        // Names are compared without regard to case, and the first matching layer wins.
        for (const MapVectorLayer& layer : m_layers)
            if (Lower(layer.name) == Lower(name)) {
                found = &layer;
                break;
            }
        if (!found) {
            complete = false;
            if (error)
                *error += (error->empty() ? "" : "; ") + std::string("no layer ") + name;
        }
        // A name without a layer still takes a slot, so LayerCount gives the number of configured
        // names, not of layers read.
        m_indexes.push_back(found ? std::make_unique<CMapLayerIndex>(*found) : nullptr);
    }
    return complete;
}

// Names are joined without a separator; a layer with nothing in range, or a nearest feature
// without a name, adds nothing.
std::string CMapAddressLookup::Lookup(double lng, double lat) const
{
    std::string address;
    for (const auto& index : m_indexes)
        if (index)
            if (const MapFeature* feature = index->Nearest(lng, lat, m_metres))
                address += feature->name;
    return address;
}

size_t CMapAddressLookup::LayerCount() const
{
    return m_indexes.size();
}
