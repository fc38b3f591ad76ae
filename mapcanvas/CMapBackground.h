// What a map canvas shows under its markers: the raster tiles (a grid
// labelled in degrees where there are none), the vector layers and the
// operator's shapes. Kept as a picture and drawn anew only when one of them
// or the view changed, so a frame of moving markers copies it instead of
// painting it again. User-interface thread only.
#pragma once

#include "mapcanvas/MapCanvasTypes.h"
#include "mapcanvas/MapLayers.h"

#include <QFont>
#include <QImage>
#include <QPointF>

#include <cstdint>
#include <map>
#include <vector>

class CMapTileSource;
class QPainter;
class QRegion;

class CMapBackground {
public:
    // What the picture is painted from; the pointers are the canvas's and
    // only read (the tile source is asked for its tiles).
    struct Scene {
        mapcanvas::Viewport view;
        double ratio = 1.0; // the device pixel ratio
        QFont font;
        CMapTileSource* tiles = nullptr;
        const std::vector<MapVectorLayer>* layers = nullptr;
        const std::map<int, mapcanvas::Shape>* shapes = nullptr;
        const mapcanvas::Style* style = nullptr;
        // Changed by every new style and every new set of layers.
        uint64_t styleGeneration = 0;
        uint64_t layersGeneration = 0;
    };

    // Draws the picture at the origin (only the region's part of it when
    // one is given), painting it anew first when anything of the scene
    // changed; true when it did.
    bool Paint(QPainter& p, const Scene& scene, const QRegion* region = nullptr);
    // How often the picture was painted anew.
    int PaintCount() const { return m_paints; }

private:
    struct VisibleTile {
        QPointF at;
        QImage image;
    };
    static uint64_t Key(const Scene& scene);
    static std::vector<VisibleTile> VisibleTiles(const Scene& scene, bool* missing);
    static void PaintTiles(QPainter& p, const Scene& scene);
    static void PaintGrid(QPainter& p, const mapcanvas::Viewport& view);
    static void PaintLayers(QPainter& p, const Scene& scene);
    static void PaintShapes(QPainter& p, const Scene& scene);

    QImage m_picture;
    uint64_t m_key = 0;
    int m_paints = 0;
};
