// What a picture of the map canvas shows of its vehicle markers, and what a
// frame of moves repaints: the canvas lays its markers out (CMapCanvas::
// LayOutMarkers) into a MarkerLayout, keeps the one the window shows, and
// at each marker frame marks the cells under every marker whose look
// changed (where it was and where it is) for a repaint; and the drawing of
// a layout's markers.
//
// User-interface thread, as the canvas.
#pragma once

#include "mapcanvas/MapCanvasTypes.h"
#include "mapcanvas/MapCellMask.h"
#include "mapcanvas/MapLayers.h"
#include "mapcanvas/MarkerParts.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace mapcanvas {

// What a picture shows of one marker in view: its symbol (or picture),
// label and the selected vehicle's line, and every pixel they cover.
struct ShownMarker {
    size_t order = 0; // place in the drawing order
    QPointF at;       // on the screen
    QRgb colour = 0;
    int sector = 0;
    bool selected = false;
    bool hollow = false;
    QImage picture; // drawn instead of the symbol when set
    QString fullLabel;
    QString label;           // empty: none drawn
    ShapedLabel shapedLabel; // empty: the label is drawn as text
    QPointF labelAt;
    QString detail; // the selected vehicle's line below its label
    QRect bounds;
    bool SameLook(const ShownMarker& other) const;
};

// Every marker in view, in drawing order, and the view it was laid out for.
struct MarkerLayout {
    std::vector<ShownMarker> markers;
    bool alarmShown = false;
    bool travelLines = false; // a marker draws its travel line
    // The view and style it was laid out for.
    MapLonLat center;
    int zoom = 0;
    QSize size;
    uint64_t styleGeneration = 0;
    bool SameView(const MapLonLat& otherCenter, int otherZoom, QSize otherSize, uint64_t otherStyle) const;
};

// Marks in dirty the cells under every marker of was and now (both in
// drawing order) that came into view, left it or changed its look.
void MarkChangedMarkers(const std::vector<ShownMarker>& was, const std::vector<ShownMarker>& now, CellMask* dirty);

// Draws the markers laid out, in their order; with a mask, only those under
// its cells (the painter's clip keeps everything inside the repainted
// area). The symbols come from the cache, drawn for the style's radius.
void DrawMarkers(QPainter& p, const std::vector<ShownMarker>& markers, const CellMask* only, const Style& style,
                 CMarkerSymbols& symbols);

} // namespace mapcanvas
