// A small layer set for the address tests (header only): a road along
// latitude 22.5 from 113.9 to 114.3 ("Test Road") and a district over the
// simulator's test fleets ("Test District", 113-116 east, 21-24 north),
// written as GeoJSON with a geoset naming both. The simulator's reverse
// geocoding and the client's address map read it alike.
#pragma once

#include <fstream>
#include <string>

// Writes the set into folder (which exists); the geoset's path.
inline std::string WriteGeocodeTestLayers(const std::string& folder)
{
    auto write = [&](const char* file, const char* name, const char* geometry) {
        std::ofstream(folder + "/" + file)
            << R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
            << R"("properties":{"name":")" << name << R"("},"geometry":)" << geometry << "}]}";
    };
    write("roads.geojson", "Test Road", R"({"type":"LineString","coordinates":[[113.9,22.5],[114.3,22.5]]})");
    write("districts.geojson", "Test District",
          R"({"type":"Polygon","coordinates":[[[113,21],[116,21],[116,24],[113,24],[113,21]]]})");
    const std::string geoset = folder + "/test.gst";
    std::ofstream(geoset) << "!GEOSET\r\n\"\\TABLE\\1\\FILE\" = \"roads.geojson\"\r\n"
                             "\"\\TABLE\\2\\FILE\" = \"districts.geojson\"\r\n";
    return geoset;
}
