// What the mouse does on a map canvas with each of its tools: the hand pans
// and clicks markers, the zoom tools zoom on the point clicked, the drawing
// tools (point, rectangle, polygon, circle, line, ruler) build a shape whose
// coordinates go to the canvas's drawing callback, and the region tool
// gives the markers inside the rectangle dragged. Holds the input in
// progress and draws the shape being drawn. Part of CMapCanvas, which owns
// it, hands it its mouse events and is its host; user-interface thread
// only.
#pragma once

#include "mapcanvas/MapCanvasTypes.h"
#include "mapcanvas/MapLayers.h"

#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

class QMouseEvent;
class QPainter;

class CMapTools {
public:
    enum class Tool { Pan, ZoomIn, ZoomOut, Point, Rectangle, Polygon, Circle, Line, Ruler, Region };

    // What the tools work on: the view, the markers and the callbacks of
    // the canvas. Called inside the input event (or the paint).
    class Host {
    public:
        virtual mapcanvas::Viewport View() const = 0;
        virtual void SetCenter(double lng, double lat) = 0;
        virtual void SetZoom(int zoom) = 0;
        virtual void Repaint() = 0;
        // A click of the hand tool: on a marker or beside every marker.
        virtual void Clicked(QPointF at) = 0;
        // The rectangle the region tool dragged, to find the markers in.
        virtual void RegionDragged(const QRectF& area) = 0;
        // Whether anyone takes the drawings, and a drawing's texts.
        virtual bool TakesDrawings() const = 0;
        virtual void Drawn(int kind, const std::string& text1, const std::string& text2) = 0;

    protected:
        ~Host() = default;
    };

    explicit CMapTools(Host& host) : m_host(host) {}
    CMapTools(const CMapTools&) = delete;
    CMapTools& operator=(const CMapTools&) = delete;

    // Takes up the tool, dropping any input in progress.
    void Select(Tool tool);
    Tool Current() const { return m_tool; }

    void Press(QMouseEvent* event);
    void Move(QMouseEvent* event);
    void Release(QMouseEvent* event);
    void DoubleClick(QMouseEvent* event);
    // Whether a shape of vertices is being drawn.
    bool Drawing() const { return !m_drawing.empty(); }
    // Ends the shape being drawn: one with enough vertices goes to the
    // drawing callback.
    void FinishDrawing();
    // Draws the shape being drawn (or the rectangle being dragged).
    void Paint(QPainter& p) const;

    // Coordinates of a drawing as the callbacks give them: every value
    // "%.6f," in one text per axis.
    static std::string FormatList(const std::vector<double>& values);

private:
    void EmitDrawn(int kind, const std::vector<MapLonLat>& points);

    Host& m_host;
    Tool m_tool = Tool::Pan;
    // Input in progress.
    bool m_dragging = false;
    QPointF m_pressAt;
    QPointF m_lastMouse;
    MapLonLat m_pressCenter;
    std::vector<MapLonLat> m_drawing; // vertices of the shape being drawn
    QPointF m_rubber;                 // the mouse while drawing
};
