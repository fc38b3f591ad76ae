// What a map canvas shows under its markers: the raster tiles (a grid
// labelled in degrees where there are none), the vector layers and the
// operator's shapes. Kept as a picture and drawn anew only when one of them
// or the view changed, so a frame of moving markers copies it instead of
// painting it again. User-interface thread only.
#pragma once

#include "mapcanvas/CMapCanvas.h"

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <map>
#include <vector>

class CMapTileSource;
class QPainter;

class CMapBackground {
public:
    // Draws the picture at the canvas's origin, painting it anew first when
    // the canvas's view, its tiles, layers or shapes or a generation changed
    // (a new style, a new set of layers).
    void Paint(QPainter& p, const CMapCanvas& canvas, CMapTileSource& tiles,
               const std::map<int, CMapCanvas::Shape>& shapes, uint64_t styleGeneration, uint64_t layersGeneration);
    // How often the picture was painted anew.
    int PaintCount() const { return m_paints; }

private:
    // The canvas's view as the last Paint took it.
    struct View {
        int width = 0;
        int height = 0;
        MapLonLat center;
        int zoom = 1;
    };
    struct VisibleTile {
        QPointF at;
        QImage image;
    };
    uint64_t Key(const CMapCanvas& canvas, CMapTileSource& tiles, const std::map<int, CMapCanvas::Shape>& shapes,
                 uint64_t styleGeneration, uint64_t layersGeneration);
    std::vector<VisibleTile> VisibleTiles(CMapTileSource& tiles, bool* missing) const;
    void PaintTiles(QPainter& p, CMapTileSource& tiles);
    void PaintGrid(QPainter& p);
    void PaintLayers(QPainter& p, const std::vector<MapVectorLayer>& layers);
    void PaintShapes(QPainter& p, const std::map<int, CMapCanvas::Shape>& shapes, const CMapCanvas::Style& style);
    // The same projection as the canvas's, over the view taken.
    QPointF ToScreen(double lng, double lat) const;
    MapLonLat FromScreen(QPointF point) const;

    View m_view;
    QImage m_picture;
    uint64_t m_key = 0;
    int m_paints = 0;
};
