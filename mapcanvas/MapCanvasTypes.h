// The plain types a map canvas shares with the picture under its markers:
// the drawing kinds, the shapes the client places, the canvas's style and
// its viewport (the projection between positions and the canvas's pixels).
#pragma once

#include "mapcanvas/MapGeo.h"
#include "mapcanvas/MapLayers.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QString>

#include <vector>

namespace mapcanvas {

// Kinds of the drawing callback (the map mark's drawing kinds).
enum DrawKind { kDrawPoint = 1, kDrawRectangle = 2, kDrawPolygon = 3, kDrawRuler = 5, kDrawLine = 6, kDrawCircle = 11 };

// A shape the client placed (a map mark).
struct Shape {
    int kind = kDrawPoint;
    QString name;
    std::vector<MapLonLat> points;
    int style = 0;
    QColor colour;
    bool visible = true;
};

// Sizes, colours and fonts of what the canvas draws.
struct Style {
    double markerRadius = 7.0;
    QColor labelColour = QColor(20, 20, 20);
    QFont labelFont;
    QPen travelPen = QPen(QColor(230, 60, 160), 2);
    int pointKind = 0;
    double pointRadius = 5.0;
    QColor pointLabelColour = QColor(20, 20, 20);
    QFont pointLabelFont;
    QPen trackPen = QPen(QColor(20, 80, 220), 3);
    double trackMarkerRadius = 4.0;
    QColor trackLabelColour = QColor(0, 0, 0);
    QFont trackLabelFont;
    bool labelsFromClient = false; // the label shows the client's short summary
};

// What a canvas shows: the position at its centre, the zoom level and its
// size in pixels.
struct Viewport {
    MapLonLat center;
    int zoom = 1;
    int width = 0;
    int height = 0;

    QPointF ToScreen(double lng, double lat) const
    {
        const double cx = mapgeo::LonToWorldX(center.lng, zoom), cy = mapgeo::LatToWorldY(center.lat, zoom);
        return QPointF(mapgeo::LonToWorldX(lng, zoom) - cx + width / 2.0,
                       mapgeo::LatToWorldY(lat, zoom) - cy + height / 2.0);
    }
    MapLonLat FromScreen(QPointF point) const
    {
        const double cx = mapgeo::LonToWorldX(center.lng, zoom), cy = mapgeo::LatToWorldY(center.lat, zoom);
        return {mapgeo::WorldXToLon(cx + point.x() - width / 2.0, zoom),
                mapgeo::WorldYToLat(cy + point.y() - height / 2.0, zoom)};
    }
};

} // namespace mapcanvas
