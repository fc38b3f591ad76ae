// Makes the demo's layer set from the demo fleet's routes, for the client's
// address map: a shapefile of roads (one line per bus line's route, named
// after the line), a MapInfo table of districts (one box around each
// line's route) and a geoset naming both. With a language the fleet and
// the names are the demo's of that language (the fleet `simserver
// --demo-fleet VEHICLES --lang LANGUAGE` writes), so the addresses read
// in it.
//
//   MakeDemoLayers FOLDER [VEHICLES [english|chinese]]
#include "simserver/CSimFleet.h"
#include "simserver/SimDemoFleet.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// A new layer with a text field "name", whose texts the file keeps in the
// given encoding (the readers recode them to UTF-8).
OGRLayerH NewLayer(GDALDatasetH* source, const char* driverName, const std::string& path, const char* layerName,
                   OGRwkbGeometryType type, const char* encoding)
{
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver)
        return nullptr;
    remove(path.c_str());
    *source = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!*source)
        return nullptr;
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(wgs84, "WGS84");
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    const std::string option = std::string("ENCODING=") + encoding;
    char* options[] = {const_cast<char*>(option.c_str()), nullptr};
    OGRLayerH layer = GDALDatasetCreateLayer(*source, layerName, wgs84, type, options);
    OSRDestroySpatialReference(wgs84);
    if (!layer)
        return nullptr;
    OGRFieldDefnH field = OGR_Fld_Create("name", OFTString);
    OGR_Fld_SetWidth(field, 64);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    return layer;
}

bool AddFeature(OGRLayerH layer, OGRGeometryH geometry, const std::string& name)
{
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldString(feature, 0, name.c_str());
    OGR_F_SetGeometryDirectly(feature, geometry);
    const bool ok = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
    OGR_F_Destroy(feature);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: MakeDemoLayers FOLDER [VEHICLES [english|chinese]]\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const int vehicles = argc > 2 ? atoi(argv[2]) : 1000;
    DemoFleetNames names = DemoFleetNames::kNumbered;
    if (argc > 3) {
        const std::string language = argv[3];
        if (language != "english" && language != "chinese") {
            fprintf(stderr, "MakeDemoLayers: the language is english or chinese\n");
            return 2;
        }
        names = language == "chinese" ? DemoFleetNames::kChinese : DemoFleetNames::kEnglish;
    }
    CSimFleet fleet;
    std::string error;
    if (!fleet.LoadJson(MakeDemoFleet(vehicles, 25, names), &error)) {
        fprintf(stderr, "MakeDemoLayers: %s\n", error.c_str());
        return 1;
    }
    GDALAllRegister();
    GDALDatasetH roadsSource = nullptr, areasSource = nullptr;
    OGRLayerH roads = NewLayer(&roadsSource, "ESRI Shapefile", folder + "roads.shp", "roads", wkbLineString, "UTF-8");
    OGRLayerH areas =
        NewLayer(&areasSource, "MapInfo File", folder + "districts.tab", "districts", wkbPolygon, "CP936");
    if (!roads || !areas) {
        fprintf(stderr, "MakeDemoLayers: cannot write the layers in %s\n", folder.c_str());
        return 1;
    }
    const std::string groupPrefix = "Line ";
    for (const SimCompany& company : fleet.Companies()) {
        std::map<int, std::string> groupNames;
        for (const SimGroup& group : company.groups)
            groupNames[group.id] = group.name;
        std::map<int, std::vector<std::pair<double, double>>> groupPoints;
        for (const SimDevice& device : company.devices) {
            // A road per line: the route its buses share, once.
            if (device.route.size() < 2 || groupPoints.count(device.group))
                continue;
            OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
            for (auto [lng, lat] : device.route)
                OGR_G_AddPoint_2D(line, lng, lat);
            const std::string name =
                groupNames.count(device.group) ? groupNames[device.group] : groupPrefix + std::to_string(device.group);
            AddFeature(roads, line, DemoRoadName(names, name));
            groupPoints[device.group] = device.route;
        }
        // A district per line: the box around its route, half a kilometre
        // wide on either side.
        for (const auto& [group, points] : groupPoints) {
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (auto [x, y] : points) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
            x0 -= 0.005, y0 -= 0.005, x1 += 0.005, y1 += 0.005;
            OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
            OGR_G_AddPoint_2D(ring, x0, y0);
            OGR_G_AddPoint_2D(ring, x1, y0);
            OGR_G_AddPoint_2D(ring, x1, y1);
            OGR_G_AddPoint_2D(ring, x0, y1);
            OGR_G_AddPoint_2D(ring, x0, y0);
            OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
            OGR_G_AddGeometryDirectly(polygon, ring);
            const std::string name = groupNames.count(group) ? groupNames[group] : groupPrefix + std::to_string(group);
            AddFeature(areas, polygon, ", " + DemoDistrictName(names, name));
        }
    }
    GDALClose(roadsSource);
    GDALClose(areasSource);
    std::ofstream gst(folder + "demo.gst", std::ios::binary);
    gst << "!GEOSET\r\nbegin_metadata\r\n\"\\TABLE\\1\\FILE\" = \"roads.shp\"\r\n"
           "\"\\TABLE\\2\\FILE\" = \"districts.tab\"\r\nend_metadata\r\n";
    return gst.good() ? 0 : 1;
}
