// Geometry of the map canvas: Web Mercator tile maths, XYZ tile addresses,
// great-circle distances and the public GCJ-02 offset formula that turns a
// receiver's WGS-84 position into the frame of the published street maps.
// Plain functions without state; any thread.
#pragma once

#include <string>

namespace mapgeo {

constexpr int kTileSize = 256;
constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 18;
// Web Mercator cuts the poles off here.
constexpr double kMaxLatitude = 85.05112878;

// World pixel of a position at a zoom level (the world is kTileSize << zoom
// pixels wide); x grows east, y grows south.
double LonToWorldX(double longitude, int zoom);
double LatToWorldY(double latitude, int zoom);
double WorldXToLon(double x, int zoom);
double WorldYToLat(double y, int zoom);
int ClampZoom(int zoom);
// The largest zoom at which the area west ... east, south ... north fits in
// width x height pixels (kMinZoom when none does), and the area's centre.
int FitZoom(double west, double south, double east, double north, int width, int height);
void AreaCentre(double west, double south, double east, double north, double* longitude, double* latitude);

// The address of one tile: {z}, {x} and {y} of the template replaced,
// {s} by "a"; every other text kept as it stands. Empty for an empty
// template or a tile outside the world.
std::string TileUrl(const std::string& urlTemplate, int zoom, int x, int y);

// Metres between two positions along the great circle (mean earth radius).
double DistanceMetres(double lng1, double lat1, double lng2, double lat2);

// The GCJ-02 offset of the published formula (Krasovsky ellipsoid). Outside
// the rectangle longitude 72.004 ... 137.8347, latitude 0.8293 ... 55.8271
// the position comes back unchanged.
bool IsInsideGcjArea(double longitude, double latitude);
void WgsToGcj(double longitude, double latitude, double* outLongitude, double* outLatitude);

// Degrees as the grid's label: "114.25°E", "22.5°N", trailing zeros cut.
std::string DegreeLabel(double value, bool longitude);

} // namespace mapgeo
