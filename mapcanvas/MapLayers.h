// Vector layers of the map: features read through GDAL/OGR (MapInfo .tab
// and .mif, shapefiles, GeoJSON, and a MapInfo geoset .gst as the tables it
// names), and an index that finds the nearest feature of a layer within a
// distance. Plain C++ without Qt; a loaded layer set is read-only, so
// lookups may run on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct MapLonLat {
    double lng = 0;
    double lat = 0;
};

// A feature: its geometry in degrees and its name (the first text field).
struct MapFeature {
    enum class Kind { Point, Line, Area };
    Kind kind = Kind::Point;
    std::vector<std::vector<MapLonLat>> parts; // a point: one part of one position
    std::string name;
};

struct MapVectorLayer {
    std::string name; // the layer's (table's) name
    std::vector<MapFeature> features;
};

// Reads every layer of a data source, or of each table a geoset names
// ("\TABLE\<n>\FILE" entries, relative to the geoset's folder). False with
// a reason when nothing could be read; the layers read before a failing
// table are kept.
bool LoadMapLayers(const std::string& path, std::vector<MapVectorLayer>* layers, std::string* error);
// The tables a geoset names, in the order of their numbers, as full paths.
std::vector<std::string> ReadGeosetTables(const std::string& path);

// Nearest-feature search over one layer, on a grid of buckets.
class CMapLayerIndex {
public:
    explicit CMapLayerIndex(const MapVectorLayer& layer);
    ~CMapLayerIndex();
    CMapLayerIndex(const CMapLayerIndex&) = delete;
    CMapLayerIndex& operator=(const CMapLayerIndex&) = delete;
    // The feature nearest to the position within metres, null when none.
    const MapFeature* Nearest(double lng, double lat, double metres) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The address map: named layers of a layer set, each asked for the nearest
// feature within a distance; the names found, in layer order, make the
// address. A set or layer that cannot be read leaves its part empty.
class CMapAddressLookup {
public:
    CMapAddressLookup();
    ~CMapAddressLookup();
    // False with the reasons when the set or a named layer was not read;
    // the layers that were read answer all the same.
    bool Load(const std::string& setPath, const std::vector<std::string>& layerNames, double metres,
              std::string* error);
    std::string Lookup(double lng, double lat) const;
    size_t LayerCount() const;

private:
    std::vector<MapVectorLayer> m_layers;
    std::vector<std::unique_ptr<CMapLayerIndex>> m_indexes; // in the configured order; null: not read
    double m_metres = 50;
};
