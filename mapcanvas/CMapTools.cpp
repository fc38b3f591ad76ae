/*
 * Turns the canvas's mouse events into pans, zooms and finished shapes. Press either starts a drag
 * (m_dragging, m_pressAt) or adds a vertex to m_drawing, Move lets m_rubber follow the mouse, and
 * Release ends a drag and acts by tool. Polygon, line and ruler have no drag: they grow by one
 * vertex a press and end in DoubleClick or FinishDrawing. Vertices are held as positions and stay
 * on the map when the view changes, while m_pressAt and m_rubber are canvas pixels. Finished
 * shapes leave through EmitDrawn, except the region, which goes to the host in pixels.
 */
#include "mapcanvas/CMapTools.h"

#include "mapcanvas/MapGeo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// In pixels, the limit included: released 2 right and 3 down of the press (3.6) is still a click,
// 3 right and 4 down (5) is a drag.
constexpr double kClickSlop = 4.0;

} // namespace

void CMapTools::Select(Tool tool)
{
    // Vertices and drag flag go together with the old tool, or the new tool's Release and Paint
    // would act on a press made for another one.
    m_tool = tool;
    m_drawing.clear();
    m_dragging = false;
}

std::string CMapTools::FormatList(const std::vector<double>& values)
{
    std::string text;
    char one[64];
    for (double v : values) {
        // The comma also follows the last value: 1.5 and 2 give "1.500000,2.000000,", and an empty
        // list gives an empty text.
        snprintf(one, sizeof one, "%.6f,", v);
        text += one;
    }
    return text;
}

void CMapTools::EmitDrawn(int kind, const std::vector<MapLonLat>& points)
{
    if (!m_host.TakesDrawings())
        return;
    // A ruler reports its length, the sum of its legs in metres, in the first text and leaves the
    // second empty; the other kinds give longitudes first, then latitudes.
    if (kind == mapcanvas::kDrawRuler) {
        double metres = 0;
        for (size_t i = 1; i < points.size(); ++i)
            metres += mapgeo::DistanceMetres(points[i - 1].lng, points[i - 1].lat, points[i].lng, points[i].lat);
        char text[64];
        snprintf(text, sizeof text, "%.2f", metres);
        m_host.Drawn(kind, text, std::string());
        return;
    }
    std::vector<double> lngs, lats;
    for (const MapLonLat& v : points) {
        lngs.push_back(v.lng);
        lats.push_back(v.lat);
    }
    m_host.Drawn(kind, FormatList(lngs), FormatList(lats));
}

void CMapTools::Press(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_lastMouse = m_rubber = at;
    if (event->button() != Qt::LeftButton)
        return;
    switch (m_tool) {
    case Tool::Polygon:
    case Tool::Line:
    case Tool::Ruler:
        // m_dragging stays false here, so the Release that follows returns at once and the vertex
        // stands.
        m_drawing.push_back(m_host.View().FromScreen(at));
        m_host.Repaint();
        return;
    case Tool::Circle:
        m_drawing.assign(1, m_host.View().FromScreen(at));
        m_dragging = true;
        m_pressAt = at;
        return;
    default:
        m_dragging = true;
        m_pressAt = at;
        // Move pans from this centre, kept as it was at the press.
        m_pressCenter = m_host.View().center;
        return;
    }
}

void CMapTools::Move(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_rubber = at;
    if (m_dragging && m_tool == Tool::Pan) {
        const int zoom = m_host.View().zoom;
        // The whole way since the press is taken off the centre at the press, so rounding does not
        // add up over many moves. Dragging 30 pixels right puts the centre 30 map pixels further
        // west, and the map follows the hand.
        const double cx = mapgeo::LonToWorldX(m_pressCenter.lng, zoom) - (at.x() - m_pressAt.x());
        const double cy = mapgeo::LatToWorldY(m_pressCenter.lat, zoom) - (at.y() - m_pressAt.y());
        m_host.SetCenter(mapgeo::WorldXToLon(cx, zoom), mapgeo::WorldYToLat(cy, zoom));
    }
    // Vertices without a drag count too: the line from the last vertex to the mouse must follow it
    // with no button held.
    if (m_dragging || !m_drawing.empty())
        m_host.Repaint();
}

void CMapTools::Release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // Cleared before the tool acts, so a host call made below finds no drag in progress.
    m_dragging = false;
    const QPointF at = event->position();
    const bool click = std::hypot(at.x() - m_pressAt.x(), at.y() - m_pressAt.y()) <= kClickSlop;
    switch (m_tool) {
    case Tool::Pan:
        if (click) {
            m_host.Clicked(at);
        }
        break;
    case Tool::ZoomIn:
    case Tool::ZoomOut: {
        // Read before SetCenter, while the view still matches the pixel clicked. The level passed
        // on is not clamped here.
        const MapLonLat target = m_host.View().FromScreen(at);
        m_host.SetCenter(target.lng, target.lat);
        m_host.SetZoom(m_host.View().zoom + (m_tool == Tool::ZoomIn ? 1 : -1));
        break;
    }
    case Tool::Point:
        // No click test: after a drag the point lies where the button was released.
        EmitDrawn(mapcanvas::kDrawPoint, {m_host.View().FromScreen(at)});
        break;
    case Tool::Rectangle: {
        if (click)
            break;
        const MapLonLat a = m_host.View().FromScreen(m_pressAt), b = m_host.View().FromScreen(at);
        // Top-left, then bottom-right.
        EmitDrawn(mapcanvas::kDrawRectangle,
                  {{std::min(a.lng, b.lng), std::max(a.lat, b.lat)}, {std::max(a.lng, b.lng), std::min(a.lat, b.lat)}});
        break;
    }
    case Tool::Circle: {
        const std::vector<MapLonLat> points = {m_drawing.front(), m_host.View().FromScreen(at)};
        // Emptied before the callback runs, which gets the copied centre first and then a point on
        // the rim.
        m_drawing.clear();
        if (!click)
            EmitDrawn(mapcanvas::kDrawCircle, points);
        break;
    }
    case Tool::Region: {
        // A drag up or to the left gives negative sizes, which normalized() turns round.
        const QRectF area = QRectF(m_pressAt, at).normalized();
        if (!click)
            m_host.RegionDragged(area);
        break;
    }
    default:
        break;
    }
    m_host.Repaint();
}

void CMapTools::DoubleClick(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double click instead of a press, so tools
    // without vertices take it as a press; otherwise its Release would find no drag.
    if (m_tool != Tool::Polygon && m_tool != Tool::Line && m_tool != Tool::Ruler) {
        Press(event);
        return;
    }
    const QPointF at = event->position();
    const mapcanvas::Viewport view = m_host.View();
    // The pair's first press has already added its vertex. A double click on a polygon's third
    // corner lies 0 pixels from it and ends with three vertices, not four; the mouse position is
    // added only when it is further off than the click slop.
    if (m_drawing.empty() ||
        std::hypot(view.ToScreen(m_drawing.back().lng, m_drawing.back().lat).x() - at.x(),
                   view.ToScreen(m_drawing.back().lng, m_drawing.back().lat).y() - at.y()) > kClickSlop)
        m_drawing.push_back(view.FromScreen(at));
    FinishDrawing();
}

void CMapTools::FinishDrawing()
{
    // Taken out before EmitDrawn, so the callback finds no shape in progress. A moved-from vector
    // has no promised content, hence the clear.
    const std::vector<MapLonLat> points = std::move(m_drawing);
    m_drawing.clear();
    // A shape with fewer vertices is dropped without a callback.
    const size_t needed = m_tool == Tool::Polygon ? 3 : 2;
    if (points.size() >= needed) {
        const int kind = m_tool == Tool::Polygon ? mapcanvas::kDrawPolygon
                         : m_tool == Tool::Line  ? mapcanvas::kDrawLine
                                                 : mapcanvas::kDrawRuler;
        EmitDrawn(kind, points);
    }
    m_host.Repaint();
}

void CMapTools::Paint(QPainter& p) const
{
    if (m_drawing.empty() && !(m_dragging && (m_tool == Tool::Region || m_tool == Tool::Rectangle)))
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(255, 80, 0), 2, Qt::DashLine));
    p.setBrush(QColor(255, 80, 0, 40));
    // These two keep no vertices; their rectangle comes straight from the press and the mouse in
    // pixels.
    if (m_dragging && (m_tool == Tool::Region || m_tool == Tool::Rectangle)) {
        p.drawRect(QRectF(m_pressAt, m_rubber).normalized());
        return;
    }
    const mapcanvas::Viewport view = m_host.View();
    QPolygonF polygon;
    for (const MapLonLat& v : m_drawing)
        polygon << view.ToScreen(v.lng, v.lat);
    // The mouse stands in as the next vertex, not yet part of m_drawing.
    polygon << m_rubber;
    if (m_tool == Tool::Circle) {
        // Point 0 is the centre and the mouse lies on the rim, so the radius is their distance in
        // pixels.
        const double r = std::hypot(m_rubber.x() - polygon[0].x(), m_rubber.y() - polygon[0].y());
        p.drawEllipse(polygon[0], r, r);
    } else if (m_tool == Tool::Polygon)
        p.drawPolygon(polygon);
    else
        p.drawPolyline(polygon);
}
