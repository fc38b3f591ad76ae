#include "mapcanvas/CMapCanvas.h"

#include "mapcanvas/CMapBackground.h"
#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/CMarkerFrameTimers.h"
#include "mapcanvas/MapGeo.h"
#include "mapcanvas/MarkerParts.h"

#include <QBackingStore>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Labels show from this zoom on (and the selected vehicle's always).
constexpr int kLabelZoom = 13;

} // namespace

CMapCanvas::CMapCanvas(QWidget* parent)
    : QWidget(parent), m_tiles(new CMapTileSource(this)),
      m_frames(this, {[this] { RunMarkerFrame(); },
                      [this] {
                          return std::any_of(m_markers.begin(), m_markers.end(),
                                             [](const auto& marker) { return marker.second.alarm; });
                      },
                      [this] {
                          if (m_shown.alarmShown)
                              RunMarkerFrame();
                      }}),
      m_background(std::make_unique<CMapBackground>())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_tiles, &CMapTileSource::TileArrived, this, [this] { update(); });
    m_style.labelFont.setPointSize(8);
    m_style.pointLabelFont.setPointSize(8);
    m_style.trackLabelFont.setPointSize(8);
}

CMapCanvas::~CMapCanvas() = default;

void CMapCanvas::SetStyle(const Style& style)
{
    m_style = style;
    m_symbols.Clear();
    ++m_styleGeneration;
    if (m_style.labelFont.pointSize() <= 0)
        m_style.labelFont.setPointSize(8);
    update();
}

// ---- View ---------------------------------------------------------------------------

void CMapCanvas::SetCenter(double lng, double lat)
{
    if (!std::isfinite(lng) || !std::isfinite(lat))
        return;
    m_center.lng = std::clamp(lng, -180.0, 180.0);
    m_center.lat = std::clamp(lat, -mapgeo::kMaxLatitude, mapgeo::kMaxLatitude);
    update();
}

void CMapCanvas::SetZoom(int zoom)
{
    m_zoom = mapgeo::ClampZoom(zoom);
    update();
}

QPointF CMapCanvas::ToScreen(double lng, double lat) const
{
    return View().ToScreen(lng, lat);
}

MapLonLat CMapCanvas::FromScreen(QPointF point) const
{
    return View().FromScreen(point);
}

void CMapCanvas::SetVectorLayers(std::vector<MapVectorLayer> layers)
{
    m_layers = std::move(layers);
    ++m_layersGeneration;
    update();
}

// ---- Markers --------------------------------------------------------------------------

bool CMapCanvas::CreateMarker(intptr_t id)
{
    if (m_markers.count(id))
        return false;
    Marker& marker = m_markers[id];
    marker.id = id;
    m_markerOrder.push_back(id);
    m_orderedMarkers.clear();
    return true;
}

bool CMapCanvas::DeleteMarker(intptr_t id)
{
    if (!m_markers.erase(id))
        return false;
    m_markerOrder.erase(std::remove(m_markerOrder.begin(), m_markerOrder.end(), id), m_markerOrder.end());
    m_orderedMarkers.clear();
    ++m_orderGeneration;
    if (m_selected == id)
        m_selected = 0;
    if (m_followed == id)
        m_followed = 0;
    update();
    return true;
}

CMapCanvas::Marker* CMapCanvas::FindMarker(intptr_t id)
{
    auto it = m_markers.find(id);
    return it == m_markers.end() ? nullptr : &it->second;
}

bool CMapCanvas::UpdateMarker(intptr_t id, double lng, double lat, int sector, int state, const QString texts[4])
{
    Marker* marker = FindMarker(id);
    if (!marker || !std::isfinite(lng) || !std::isfinite(lat))
        return false;
    const bool moved = !marker->placed || marker->pos.lng != lng || marker->pos.lat != lat;
    // The speed and time texts are kept for the tooltips; the look is the
    // place, the heading, the icon, the summary label and the selected
    // marker's details. A report that changes none of them (a parked
    // vehicle's new time) costs no frame.
    const QString none;
    auto text = [&](int i) -> const QString& { return texts ? texts[i] : none; };
    const bool sameLook = !moved && marker->sector == (sector & 7) && marker->state == state &&
                          marker->texts[2] == text(2) && marker->texts[3] == text(3);
    if (sameLook) {
        marker->texts[0] = text(0);
        marker->texts[1] = text(1);
        if (id == m_followed)
            KeepFollowedInView(*marker);
        return true;
    }
    // Only a marker seen before or after (or its travel line) needs a frame:
    // a vehicle moving outside the view repaints nothing.
    const QRectF view = QRectF(rect()).adjusted(-20, -20, 20, 20);
    const bool wasShown = marker->placed && view.contains(ToScreen(marker->pos.lng, marker->pos.lat));
    marker->placed = true;
    marker->pos = {lng, lat};
    marker->worldZoom = -1;
    marker->sector = sector & 7;
    marker->state = state;
    for (int i = 0; i < 4; ++i)
        marker->texts[i] = text(i);
    if (marker->travelLine && moved) {
        marker->travel.push_back(marker->pos);
        constexpr size_t kMaxTravelPoints = 5000;
        if (marker->travel.size() > kMaxTravelPoints)
            marker->travel.erase(marker->travel.begin(), marker->travel.begin() + marker->travel.size() / 2);
    }
    if (id == m_followed)
        KeepFollowedInView(*marker);
    const bool shown = wasShown || marker->travelLine || view.contains(ToScreen(lng, lat));
    if (shown)
        m_frames.RequestFrame();
    return true;
}

int CMapCanvas::BackgroundPaintCount() const
{
    return m_background->PaintCount();
}

bool CMapCanvas::MarkerFramePending() const
{
    return m_frames.FramePending();
}

bool CMapCanvas::FlashRunning() const
{
    return m_frames.FlashRunning();
}

void CMapCanvas::KeepFollowedInView(const Marker& marker)
{
    const QPointF at = ToScreen(marker.pos.lng, marker.pos.lat);
    const QRectF inner = QRectF(rect()).adjusted(16, 20, -16, -20);
    if (!inner.contains(at))
        SetCenter(marker.pos.lng, marker.pos.lat);
}

void CMapCanvas::SetMarkerAlarm(intptr_t id, bool on)
{
    Marker* marker = FindMarker(id);
    if (marker && marker->alarm != on) {
        marker->alarm = on;
        m_frames.RequestFrame();
        if (on)
            m_frames.StartFlash();
    }
}

void CMapCanvas::SelectMarker(intptr_t id, bool centre)
{
    if (id == -1 || id == 0) {
        m_selected = 0;
        update();
        return;
    }
    Marker* marker = FindMarker(id);
    if (!marker)
        return;
    m_selected = id;
    // The selected marker is drawn last, above the others.
    m_markerOrder.erase(std::remove(m_markerOrder.begin(), m_markerOrder.end(), id), m_markerOrder.end());
    m_markerOrder.push_back(id);
    m_orderedMarkers.clear();
    ++m_orderGeneration;
    if (centre && marker->placed)
        SetCenter(marker->pos.lng, marker->pos.lat);
    update();
}

void CMapCanvas::CenterMarker(intptr_t id)
{
    Marker* marker = FindMarker(id);
    if (marker && marker->placed)
        SetCenter(marker->pos.lng, marker->pos.lat);
}

void CMapCanvas::SetFlashIntervalMs(int ms)
{
    m_frames.SetFlashIntervalMs(ms);
}

QString CMapCanvas::MarkerLabel(const Marker& marker) const
{
    const QString& summary = marker.texts[2];
    if (m_style.labelsFromClient && !summary.isEmpty() && !Qt::mightBeRichText(summary))
        return summary;
    return marker.name;
}

QString CMapCanvas::MarkerTip(intptr_t id) const
{
    auto found = m_markers.find(id);
    if (found == m_markers.end())
        return QString();
    if (!found->second.texts[2].isEmpty())
        return found->second.texts[2];
    if (markerTip) {
        const QString tip = markerTip(id);
        if (!tip.isEmpty())
            return tip;
    }
    return found->second.name;
}

bool CMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip = MarkerTip(MarkerAt(help->pos()));
        if (tip.trimmed().isEmpty())
            tip = TrackMarkerTip(help->pos());
        if (tip.trimmed().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

intptr_t CMapCanvas::MarkerAt(QPointF point) const
{
    // The nearest symbol under the point; of two as near, the one on top.
    intptr_t best = 0;
    double bestDistance = m_style.markerRadius + 3;
    for (auto it = m_markerOrder.rbegin(); it != m_markerOrder.rend(); ++it) {
        auto found = m_markers.find(*it);
        if (found == m_markers.end() || !found->second.placed)
            continue;
        const QPointF at = ToScreen(found->second.pos.lng, found->second.pos.lat);
        const double distance = std::hypot(at.x() - point.x(), at.y() - point.y());
        if (distance < bestDistance || (!best && distance <= bestDistance)) {
            best = *it;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- Shapes and tracks -----------------------------------------------------------------

int CMapCanvas::AddShape()
{
    const int handle = m_nextShape++;
    m_shapes[handle];
    return handle;
}

CMapCanvas::Shape* CMapCanvas::FindShape(int handle)
{
    auto it = m_shapes.find(handle);
    return it == m_shapes.end() ? nullptr : &it->second;
}

bool CMapCanvas::DeleteShape(int handle)
{
    const bool erased = m_shapes.erase(handle) > 0;
    update();
    return erased;
}

void CMapCanvas::LocateShape(int handle)
{
    Shape* shape = FindShape(handle);
    if (!shape || shape->points.empty())
        return;
    double lng = 0, lat = 0;
    for (const MapLonLat& p : shape->points) {
        lng += p.lng;
        lat += p.lat;
    }
    SetCenter(lng / shape->points.size(), lat / shape->points.size());
}

int CMapCanvas::CreateTrack()
{
    return m_tracks.Create();
}

CMapCanvas::Track* CMapCanvas::FindTrack(int handle)
{
    return m_tracks.Find(handle);
}

bool CMapCanvas::FreeTrack(int handle)
{
    const bool erased = m_tracks.Free(handle);
    update();
    return erased;
}

void CMapCanvas::AddTrackMarker(int handle, int slot, const TrackMarker& marker)
{
    if (m_tracks.AddMarker(handle, slot, marker))
        update();
}

// ---- Painting ---------------------------------------------------------------------------

void CMapCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRegion& region = event->region();
    const bool whole = region.rectCount() == 1 && region.boundingRect().contains(rect());
    // The window's own picture, or a copy of the canvas (a grab, a print)
    // that leaves what the window shows as it is.
    QBackingStore* store = backingStore();
    const bool toWindow = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice();
    const bool newBackground = m_background->Paint(p,
                                                   {View(), devicePixelRatioF(), font(), m_tiles, &m_layers, &m_shapes,
                                                    &m_style, m_styleGeneration, m_layersGeneration},
                                                   whole ? nullptr : &region);
    if (newBackground && !whole && toWindow)
        update(); // the rest of the window shows the old picture
    m_tracks.Paint(p, View(), m_style);
    PaintTravelLines(p);
    std::optional<mapcanvas::CellMask> only;
    if (!whole)
        only.emplace(width(), height(), region);
    if (toWindow) {
        // A part of the window draws the markers as the rest of it shows
        // them; a whole picture shows them as they are now, and so does a
        // part after the view moved (the rest of the window follows).
        const bool viewMoved = m_shownValid && !m_shown.SameView(m_center, m_zoom, size(), m_styleGeneration);
        if (whole || !m_shownValid || viewMoved) {
            if (!whole && viewMoved)
                update();
            m_shown = LayOutMarkers();
            m_shownValid = true;
            m_shownGeneration = m_orderGeneration;
        }
        ++m_windowPaints;
        mapcanvas::DrawMarkers(p, m_shown.markers, only ? &*only : nullptr, m_style, m_symbols);
    } else {
        mapcanvas::DrawMarkers(p, LayOutMarkers().markers, only ? &*only : nullptr, m_style, m_symbols);
    }
    m_tools.Paint(p);
    p.setPen(QColor(60, 60, 60));
    p.drawText(rect().adjusted(6, 0, -6, -4), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Z %1").arg(m_zoom));
}

QString CMapCanvas::TrackMarkerTip(QPointF point) const
{
    return m_tracks.MarkerTip(point, View(), m_style);
}

// ---- Input ---------------------------------------------------------------------------------

void CMapCanvas::SetTool(Tool tool)
{
    m_tools.Select(tool);
    setCursor(tool == Tool::Pan ? Qt::OpenHandCursor : Qt::CrossCursor);
    update();
}

void CMapCanvas::mousePressEvent(QMouseEvent* event)
{
    m_tools.Press(event);
}

void CMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_tools.Move(event);
}

void CMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    m_tools.Release(event);
}

void CMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_tools.DoubleClick(event);
}

void CMapCanvas::ToolsHost::Clicked(QPointF at)
{
    const intptr_t id = m_canvas.MarkerAt(at);
    if (id && m_canvas.onMarkerClick)
        m_canvas.onMarkerClick(id);
    else if (!id && m_canvas.onEmptyClick)
        m_canvas.onEmptyClick();
}

void CMapCanvas::ToolsHost::RegionDragged(const QRectF& area)
{
    // The placed markers inside, in drawing order.
    std::vector<intptr_t> inside;
    for (intptr_t id : m_canvas.m_markerOrder) {
        const Marker& marker = m_canvas.m_markers.at(id);
        if (marker.placed && area.contains(m_canvas.ToScreen(marker.pos.lng, marker.pos.lat)))
            inside.push_back(id);
    }
    if (m_canvas.onRegion)
        m_canvas.onRegion(inside);
}

void CMapCanvas::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // Keep the position under the mouse where it is.
    const QPointF at = event->position();
    const MapLonLat before = FromScreen(at);
    SetZoom(m_zoom + steps);
    const MapLonLat after = FromScreen(at);
    SetCenter(m_center.lng + before.lng - after.lng, m_center.lat + before.lat - after.lat);
}

void CMapCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_tools.Drawing()) {
        m_tools.FinishDrawing();
        return;
    }
    const intptr_t id = MarkerAt(event->pos());
    Marker* marker = id ? FindMarker(id) : nullptr;
    if (!marker)
        return;
    QMenu menu(this);
    for (int m = 0; m < 3; ++m) {
        const MarkerMenu& entry = marker->menus[m];
        if (!entry.exists)
            continue;
        if (!entry.hasItems) {
            QAction* action = menu.addAction(entry.title);
            action->setData(QPoint(m, 0));
            continue;
        }
        QMenu* sub = menu.addMenu(entry.title);
        for (const auto& [item, text] : entry.items)
            sub->addAction(text)->setData(QPoint(m, item));
    }
    if (menu.isEmpty())
        return;
    QAction* chosen = menu.exec(event->globalPos());
    // The marker may be gone once the menu returns: the callback gets the id.
    if (chosen && onMarkerMenu) {
        const QPoint which = chosen->data().toPoint();
        onMarkerMenu(id, which.x(), which.y());
    }
}

// ---- Vehicle markers: where each one shows (symbol, label, the selected
// vehicle's line) and the frame that repaints only the markers whose look
// changed; their drawing is mapcanvas::DrawMarkers (ShownMarkers.h).

// The markers in drawing order, looked up once per change of the order (a
// map's elements keep their places while others come and go), not once per
// marker and paint.
const std::vector<CMapCanvas::Marker*>& CMapCanvas::OrderedMarkers()
{
    if (m_orderedMarkers.size() != m_markerOrder.size()) {
        m_orderedMarkers.clear();
        for (intptr_t id : m_markerOrder)
            m_orderedMarkers.push_back(&m_markers.at(id));
    }
    return m_orderedMarkers;
}

// Where every marker in view shows and what it looks like, in drawing
// order, as a picture of the canvas now would draw it.
CMapCanvas::MarkerLayout CMapCanvas::LayOutMarkers()
{
    MarkerLayout layout;
    layout.center = m_center;
    layout.zoom = m_zoom;
    layout.size = size();
    layout.styleGeneration = m_styleGeneration;
    const QRectF view = QRectF(rect()).adjusted(-20, -20, 20, 20);
    const std::vector<Marker*>& markers = OrderedMarkers();
    // The view's centre in world pixels, once for every marker.
    const double cx = mapgeo::LonToWorldX(m_center.lng, m_zoom), cy = mapgeo::LatToWorldY(m_center.lat, m_zoom);
    const double halfWidth = width() / 2.0, halfHeight = height() / 2.0;
    auto toScreen = [&](Marker& marker) {
        if (marker.worldZoom != m_zoom) {
            marker.worldX = mapgeo::LonToWorldX(marker.pos.lng, m_zoom);
            marker.worldY = mapgeo::LatToWorldY(marker.pos.lat, m_zoom);
            marker.worldZoom = m_zoom;
        }
        return QPointF(marker.worldX - cx + halfWidth, marker.worldY - cy + halfHeight);
    };
    const double radius = m_style.markerRadius;
    const int extent = SymbolExtent();
    // A label that would cover one already drawn is left out, so a crowd of
    // vehicles shows labels that can be read (the selected one always).
    const QFontMetricsF metrics(m_style.labelFont);
    mapcanvas::CPlacedLabels labelled(width(), height());
    for (size_t i = 0; i < markers.size(); ++i) {
        Marker& marker = *markers[i];
        layout.travelLines = layout.travelLines || (marker.travelLine && marker.travel.size() >= 2);
        if (!marker.placed)
            continue;
        const QPointF at = toScreen(marker);
        if (!view.contains(at))
            continue;
        const intptr_t id = m_markerOrder[i];
        ShownMarker shown;
        shown.order = i;
        shown.at = at;
        if (!marker.picture.isNull()) {
            const QSizeF size = marker.picture.size();
            shown.picture = marker.picture;
            shown.fullLabel = marker.fullLabel;
            QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
            if (!marker.fullLabel.isEmpty())
                box |= QRectF(at.x() + size.width() / 2 + 2, at.y() - size.height() / 2, 200, 60);
            shown.bounds = mapcanvas::MarkerInkRect(box);
            layout.markers.push_back(std::move(shown));
            continue;
        }
        layout.alarmShown = layout.alarmShown || marker.alarm;
        shown.colour = mapcanvas::MarkerStateColour(marker.state).rgba();
        shown.sector = marker.sector & 7;
        shown.selected = id == m_selected;
        shown.hollow = marker.alarm && !m_frames.FlashOn();
        const QPointF corner(std::round(at.x()) - extent, std::round(at.y()) - extent);
        QRectF box(corner, QSizeF(2 * extent + 1, 2 * extent + 1));
        // Labels from street level on (a city of labels is unreadable), and
        // always for the selected vehicle.
        if (m_zoom >= kLabelZoom || shown.selected) {
            const QString label = MarkerLabel(marker);
            const QPointF labelAt = at + QPointF(radius + 2, -2);
            if (marker.measuredStyle != m_styleGeneration || marker.measuredLabel != label) {
                marker.measuredBox = metrics.boundingRect(label);
                marker.shapedLabel = mapcanvas::ShapeLabel(label, m_style.labelFont, layoutDirection());
                marker.measuredLabel = label;
                marker.measuredStyle = m_styleGeneration;
            }
            const QRectF labelBox = marker.measuredBox.translated(labelAt);
            if (!label.isEmpty() && (shown.selected || !labelled.Covers(labelBox))) {
                shown.label = label;
                shown.shapedLabel = marker.shapedLabel;
                shown.labelAt = labelAt;
                labelled.Add(labelBox);
                box |= labelBox;
            }
        }
        if (shown.selected && !marker.texts[3].isEmpty()) {
            shown.detail = marker.texts[3];
            box |= metrics.boundingRect(shown.detail).translated(at + QPointF(radius + 2, 12));
        }
        shown.bounds = mapcanvas::MarkerInkRect(box);
        layout.markers.push_back(std::move(shown));
    }
    return layout;
}

void CMapCanvas::PaintTravelLines(QPainter& p)
{
    // Below every symbol.
    for (const Marker* travelling : OrderedMarkers()) {
        const Marker& marker = *travelling;
        if (!marker.travelLine || marker.travel.size() < 2)
            continue;
        QPolygonF line;
        for (const MapLonLat& v : marker.travel)
            line << ToScreen(v.lng, v.lat);
        p.setPen(m_style.travelPen);
        p.drawPolyline(line);
    }
}

// A frame: the markers as they are now against what the window shows; the
// cells under every marker whose look changed (where it was and where it
// is) are repainted, once, however often it moved in the frame.
void CMapCanvas::RunMarkerFrame()
{
    m_frames.CancelFrame();
    ++m_markerFrames;
    MarkerLayout next = LayOutMarkers();
    // Travel lines cross the whole view; a new drawing order moves markers
    // above others: the whole canvas then.
    if (!m_shownValid || next.travelLines || m_shown.travelLines || m_shownGeneration != m_orderGeneration ||
        !m_shown.SameView(next.center, next.zoom, next.size, next.styleGeneration)) {
        m_shown = std::move(next);
        m_shownGeneration = m_orderGeneration;
        m_shownValid = true;
        m_lastFrameRegion = QRegion(rect());
        update();
        return;
    }
    mapcanvas::CellMask dirty(width(), height());
    mapcanvas::MarkChangedMarkers(m_shown.markers, next.markers, &dirty);
    m_shown = std::move(next);
    if (dirty.MarkedCount() == 0) {
        m_lastFrameRegion = QRegion();
        return;
    }
    // Past half the canvas, one rectangle costs less than many.
    m_lastFrameRegion = 2 * dirty.MarkedCount() > dirty.CellCount() ? QRegion(rect()) : dirty.Region();
    update(m_lastFrameRegion);
}
