/*
 * Converts between degrees and Web Mercator map pixels, and holds the calculations that go with a
 * map: tile addresses, distances, the WGS-84 to GCJ-02 shift, labels and fitting an area. Map
 * pixels count from the world's top-left corner, x to the east and y to the south, and double with
 * each zoom level. FitZoom and AreaCentre are built on these conversions. No function keeps state.
 */
#include "mapcanvas/MapGeo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mapgeo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The side of the square world in pixels: 2 to the power of zoom tiles, so 8 tiles at zoom 3.
double WorldSize(int zoom)
{
    return static_cast<double>(kTileSize) * std::ldexp(1.0, zoom);
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement holding the placeholder is not
    // replaced again. An empty placeholder would match without end.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// The two series of the published offset formula, on positions relative to
// (105, 35).
double OffsetLat(double x, double y)
{
    // The result is in metres to the north. At (105, 35) the other terms are 0 and -100 remains.
    // The root takes the absolute value because x is negative west of 105.
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double OffsetLon(double x, double y)
{
    // In metres to the east; 300 at (105, 35).
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

} // namespace

double LonToWorldX(double longitude, int zoom)
{
    // Longitudes are not wrapped: 190 lands beyond the world's right edge.
    return (longitude + 180.0) / 360.0 * WorldSize(zoom);
}

double LatToWorldY(double latitude, int zoom)
{
    // Clamped because the projection runs to infinity at the poles. The equator gives a logarithm
    // of 0 and so the middle of the world.
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * kPi / 180.0;
    const double y = std::log(std::tan(kPi / 4.0 + lat / 2.0));
    return (1.0 - y / kPi) / 2.0 * WorldSize(zoom);
}

double WorldXToLon(double x, int zoom)
{
    return x / WorldSize(zoom) * 360.0 - 180.0;
}

double WorldYToLat(double y, int zoom)
{
    // From pi at the top edge to -pi at the bottom; y = 0 gives about 85.05 degrees north.
    const double n = kPi * (1.0 - 2.0 * y / WorldSize(zoom));
    return std::atan(std::sinh(n)) * 180.0 / kPi;
}

int ClampZoom(int zoom)
{
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

std::string TileUrl(const std::string& urlTemplate, int zoom, int x, int y)
{
    // The zoom is clamped for the shift alone, which is undefined for negative counts; the test
    // below still rejects it. At zoom 2, x and y run from 0 to 3.
    const long long tiles = 1LL << std::clamp(zoom, 0, 30);
    if (urlTemplate.empty() || zoom < 0 || zoom > 30 || x < 0 || y < 0 || x >= tiles || y >= tiles)
        return {};
    std::string url = urlTemplate;
    ReplaceAll(&url, "{z}", std::to_string(zoom));
    ReplaceAll(&url, "{x}", std::to_string(x));
    ReplaceAll(&url, "{y}", std::to_string(y));
    ReplaceAll(&url, "{s}", "a");
    return url;
}

double DistanceMetres(double lng1, double lat1, double lng2, double lat2)
{
    constexpr double kEarthRadiusMetres = 6371008.8;
    const double p1 = lat1 * kPi / 180.0, p2 = lat2 * kPi / 180.0;
    const double dp = p2 - p1, dl = (lng2 - lng1) * kPi / 180.0;
    // The haversine formula, also right across the 180th meridian. One degree of latitude gives
    // about 111195 metres. For opposite points rounding can lift a slightly above 1, hence the max
    // before the root.
    const double a =
        std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * kEarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1.0 - a)));
}

bool IsInsideGcjArea(double longitude, double latitude)
{
    // A plain box with its edges included, so what lies in it is shifted whatever the country.
    return longitude >= 72.004 && longitude <= 137.8347 && latitude >= 0.8293 && latitude <= 55.8271;
}

void WgsToGcj(double longitude, double latitude, double* outLongitude, double* outLatitude)
{
    if (!IsInsideGcjArea(longitude, latitude)) {
        *outLongitude = longitude;
        *outLatitude = latitude;
        return;
    }
    constexpr double kA = 6378245.0;               // Krasovsky semi-major axis
    constexpr double kEe = 0.00669342162296594323; // its first eccentricity squared
    double dLat = OffsetLat(longitude - 105.0, latitude - 35.0);
    double dLon = OffsetLon(longitude - 105.0, latitude - 35.0);
    const double radLat = latitude / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Metres become degrees by the ellipsoid's radius along the meridian here, and by that of the
    // circle of latitude on the next line. At (105, 35) the shift is about 0.0009 degrees south
    // and 0.0033 east.
    dLat = (dLat * 180.0) / ((kA * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    *outLongitude = longitude + dLon;
    *outLatitude = latitude + dLat;
}

std::string DegreeLabel(double value, bool longitude)
{
    char text[48];
    snprintf(text, sizeof text, "%.4f", std::fabs(value));
    std::string s = text;
    // The decimal point stops the stripping: 100 goes from "100.0000" to "100." and then "100",
    // keeping its own zeros.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // The letter carries the sign, as the digits come from the absolute value; the two bytes
    // before it are the degree sign in UTF-8.
    const char* hemisphere = longitude ? (value < 0 ? "W" : "E") : (value < 0 ? "S" : "N");
    return s + "\xC2\xB0" + hemisphere;
}

int FitZoom(double west, double south, double east, double north, int width, int height)
{
    // From the closest level outwards, so the first that fits shows most detail: an area 600
    // pixels wide at level 11 is 300 at level 10, which a canvas of 500 takes. A single point gets
    // the closest level, and an area that fits nowhere the widest.
    for (int zoom = kMaxZoom; zoom > kMinZoom; --zoom) {
        const double dx = std::fabs(LonToWorldX(east, zoom) - LonToWorldX(west, zoom));
        const double dy = std::fabs(LatToWorldY(south, zoom) - LatToWorldY(north, zoom));
        if (dx <= width && dy <= height)
            return zoom;
    }
    return kMinZoom;
}

// Latitudes 0 and 60 give about 35.3, not 30, because Mercator stretches towards the poles. The
// level cancels out of the result.
void AreaCentre(double west, double south, double east, double north, double* longitude, double* latitude)
{
    // The middle in map pixels, so that the area sits centred on the map.
    const int zoom = kMaxZoom;
    *longitude = WorldXToLon((LonToWorldX(west, zoom) + LonToWorldX(east, zoom)) / 2, zoom);
    *latitude = WorldYToLat((LatToWorldY(south, zoom) + LatToWorldY(north, zoom)) / 2, zoom);
}

} // namespace mapgeo
