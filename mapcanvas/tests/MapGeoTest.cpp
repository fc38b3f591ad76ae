/*
 * Checks the map's coordinate arithmetic (tile addresses, Mercator pixels, fitted zooms, the GCJ
 * shift, distances) against worked numbers, and the loading and searching of vector layers against
 * small files. The arithmetic tests call free functions with longitude before latitude and share
 * no state. The layer tests write their input into a QTemporaryDir, load it through LoadMapLayers
 * and search the result with a CMapLayerIndex. That folder is deleted when its test ends, so
 * everything read from it has to be loaded within the test.
 */
#include "mapcanvas/MapGeo.h"

#include "mapcanvas/MapLayers.h"

#include <QTemporaryDir>

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

#include <cmath>
#include <fstream>

TEST(MapGeo, TileUrlsFromTheTemplate)
{
    // Placeholders may stand in any order and repeat, and a template without them comes back
    // unchanged. Zoom 2 has columns 0 to 3, so x = 4 and x = -1 both give an empty address.
    struct Case {
        const char* templ;
        int z, x, y;
        const char* url;
    } cases[] = {
        {"http://127.0.0.1:9/tiles/{z}/{x}/{y}.png", 3, 6, 2, "http://127.0.0.1:9/tiles/3/6/2.png"},
        {"http://{s}.t/{z}/{y}/{x}?k={z}", 1, 0, 1, "http://a.t/1/1/0?k=1"},
        {"http://h/{z}/{x}/{y}", 2, 4, 0, ""}, // outside the world at zoom 2
        {"http://h/{z}/{x}/{y}", 2, -1, 0, ""},
        {"", 2, 1, 1, ""},
        {"http://h/fixed.png", 5, 1, 1, "http://h/fixed.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapgeo::TileUrl(c.templ, c.z, c.x, c.y), c.url) << c.templ;
}

TEST(MapGeo, MercatorRoundTripsAndKnownPixels)
{
    // The world is 256 pixels wide at zoom 0 and doubles with each zoom: at zoom 1 it is 512, so
    // longitude 0 falls on 256.
    EXPECT_DOUBLE_EQ(mapgeo::LonToWorldX(-180, 1), 0);
    EXPECT_DOUBLE_EQ(mapgeo::LonToWorldX(0, 1), 256);
    EXPECT_NEAR(mapgeo::LatToWorldY(0, 1), 256, 1e-9);
    EXPECT_NEAR(mapgeo::LatToWorldY(mapgeo::kMaxLatitude, 0), 0, 1e-6);
    for (int zoom : {1, 5, 10, 18})
        for (double lng : {-179.5, -10.0, 0.0, 114.05, 179.9})
            for (double lat : {-80.0, -1.0, 0.0, 22.5, 84.0}) {
                EXPECT_NEAR(mapgeo::WorldXToLon(mapgeo::LonToWorldX(lng, zoom), zoom), lng, 1e-9);
                EXPECT_NEAR(mapgeo::WorldYToLat(mapgeo::LatToWorldY(lat, zoom), zoom), lat, 1e-9);
            }
    EXPECT_EQ(mapgeo::ClampZoom(0), 1);
    EXPECT_EQ(mapgeo::ClampZoom(25), 18);
    // Tile of Shenzhen at zoom 10.
    EXPECT_EQ(static_cast<int>(mapgeo::LonToWorldX(114.05, 10) / 256), 836);
    // Rows count from the north: at zoom 10 the equator is at row 512 of 1024, so a northern place
    // gets a smaller number.
    EXPECT_EQ(static_cast<int>(mapgeo::LatToWorldY(22.55, 10) / 256), 446);
}

TEST(MapGeo, AnAreaFitsAtTheLargestZoomThatHoldsIt)
{
    // A city track of about 0.1 degree in 800 x 600 pixels: zoom 12 holds
    // it (about 290 px), zoom 13 too (580 px), zoom 14 not (1165 px).
    EXPECT_EQ(13, mapgeo::FitZoom(114.00, 22.50, 114.10, 22.55, 800, 600));
    // An area without extent would fit at every zoom, so the upper limit decides.
    EXPECT_EQ(18, mapgeo::FitZoom(114.05, 22.55, 114.05, 22.55, 800, 600)); // one point
    // At zoom 1 this area is still about 509 pixels wide; the lowest zoom is returned although it
    // does not fit.
    EXPECT_EQ(1, mapgeo::FitZoom(-179, -80, 179, 80, 100, 100));
    double lng = 0, lat = 0;
    mapgeo::AreaCentre(114.00, 22.50, 114.10, 22.60, &lng, &lat);
    EXPECT_NEAR(114.05, lng, 1e-9);
    EXPECT_NEAR(22.55, lat, 0.001);
    // The centre is halfway in Mercator pixels, not in degrees, hence the looser tolerance on the
    // latitude above.
    const double mid = (mapgeo::LatToWorldY(22.50, 10) + mapgeo::LatToWorldY(22.60, 10)) / 2;
    EXPECT_NEAR(mid, mapgeo::LatToWorldY(lat, 10), 1e-6);
}

TEST(MapGeo, OffsetFormulaAndItsArea)
{
    double lng = 0, lat = 0;
    mapgeo::WgsToGcj(116.4, 39.9, &lng, &lat);
    EXPECT_NEAR(lng, 116.40624, 2e-5);
    EXPECT_NEAR(lat, 39.90140, 2e-5);
    // Each point lies outside the area, the first four just past one of its four limits, and must
    // come back exactly as given.
    for (auto [x, y] : {std::pair{72.0, 30.0}, {137.9, 30.0}, {100.0, 0.8}, {100.0, 55.9}, {-73.9, 40.7}}) {
        mapgeo::WgsToGcj(x, y, &lng, &lat);
        EXPECT_EQ(lng, x);
        EXPECT_EQ(lat, y);
    }
    // The limits themselves still count as inside.
    EXPECT_TRUE(mapgeo::IsInsideGcjArea(72.004, 0.8293));
    EXPECT_TRUE(mapgeo::IsInsideGcjArea(137.8347, 55.8271));
}

TEST(MapGeo, DistancesAndLabels)
{
    // One degree along a great circle of a sphere with radius 6371 km.
    EXPECT_NEAR(mapgeo::DistanceMetres(0, 0, 0, 1), 111195, 5);
    EXPECT_NEAR(mapgeo::DistanceMetres(114, 22.5, 114, 22.5), 0, 1e-9);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \xB0 escape.
    EXPECT_EQ(mapgeo::DegreeLabel(114.25, true), "114.25\xC2\xB0"
                                                 "E");
    EXPECT_EQ(mapgeo::DegreeLabel(-22.5, false), "22.5\xC2\xB0"
                                                 "S");
}

namespace {

// A GeoJSON file of two layers' worth of features.
std::string WriteGeoJson(const QString& folder, const char* name, const char* body)
{
    const std::string path = (folder + "/" + name).toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << body;
    return path;
}

} // namespace

TEST(MapLayers, ReadsGeoJsonAndFindsTheNearestFeature)
{
    QTemporaryDir dir;
    const std::string path = WriteGeoJson(dir.path(), "roads.geojson", R"({"type":"FeatureCollection","features":[
 {"type":"Feature","properties":{"id":1,"name":"Shennan Road"},"geometry":{"type":"LineString","coordinates":[[114.0,22.5],[114.1,22.5]]}},
 {"type":"Feature","properties":{"name":"Depot"},"geometry":{"type":"Point","coordinates":[114.2,22.6]}},
 {"type":"Feature","properties":{"name":"Park"},"geometry":{"type":"Polygon","coordinates":[[[114.3,22.3],[114.4,22.3],[114.4,22.4],[114.3,22.3]]]}}]})");
    std::vector<MapVectorLayer> layers;
    std::string error;
    ASSERT_TRUE(LoadMapLayers(path, &layers, &error)) << error;
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].features.size(), 3u);
    EXPECT_EQ(layers[0].features[0].name, "Shennan Road"); // the first text field, not the number
    CMapLayerIndex index(layers[0]);
    const MapFeature* near = index.Nearest(114.05, 22.5003, 50); // about 33 m off the road
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->name, "Shennan Road");
    EXPECT_EQ(index.Nearest(114.05, 22.501, 50), nullptr); // 111 m off
    // The nearest edge is about 1 km away, so a 1 m limit finds the park only because a point
    // inside a polygon counts as a hit.
    ASSERT_NE(index.Nearest(114.39, 22.31, 1), nullptr);   // inside the park
    // The limit is inclusive: 0 still finds a point at exactly this place.
    EXPECT_EQ(index.Nearest(114.2, 22.6, 0)->name, "Depot");
    EXPECT_FALSE(LoadMapLayers(dir.path().toStdString() + "/missing.tab", &layers, &error));
}

TEST(MapLayers, GeosetNamesItsTables)
{
    QTemporaryDir dir;
    WriteGeoJson(
        dir.path(), "a.geojson",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"n":"A"},"geometry":{"type":"Point","coordinates":[1,2]}}]})");
    const std::string gst = (dir.path() + "/set.gst").toStdString();
    // Table 2 is written before table 1 to show that the tables are ordered by their number, not
    // by their line.
    std::ofstream(gst) << "!GEOSET\r\nbegin_metadata\r\n\"\\TABLE\\2\\FILE\" = \"missing.tab\"\r\n"
                          "\"\\TABLE\\1\\FILE\" = \"a.geojson\"\r\nend_metadata\r\n";
    const std::vector<std::string> tables = ReadGeosetTables(gst);
    // A table is listed whether or not its file exists; only loading notices the missing one.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], dir.path().toStdString() + "/a.geojson");
    std::vector<MapVectorLayer> layers;
    std::string error;
    EXPECT_FALSE(LoadMapLayers(gst, &layers, &error)); // table 2 is missing
    EXPECT_EQ(layers.size(), 1u);                      // table 1 was read
}
