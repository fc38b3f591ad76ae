#include "mapcanvas/CMapCanvas.h"

#include "mapcanvas/CMapBackground.h"
#include "mapcanvas/CMapTileSource.h"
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
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

constexpr double kClickSlop = 4.0;
// A frame of marker updates: at most five pictures a second from positions
// (each vehicle reports about once a second; a thousand of them moving are
// a thousand symbols and labels a picture).
constexpr int kMarkerFrameMs = 200;

// Milliseconds to the next whole multiple of periodMs on the monotonic
// clock that Qt's timers run on (1 to periodMs): the beat the window's
// other periodic timers keep (platform/ui's beat timer), so a frame or a
// flash wakes the thread together with them. Qt's coarse timers put an
// expiry near a beat exactly on it.
int MsToBeat(int periodMs)
{
    periodMs = std::max(1, periodMs);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return periodMs - static_cast<int>(now % periodMs);
}
// Labels show from this zoom on (and the selected vehicle's always).
constexpr int kLabelZoom = 13;

} // namespace

CMapCanvas::CMapCanvas(QWidget* parent)
    : QWidget(parent), m_tiles(new CMapTileSource(this)), m_flash(new QTimer(this)),
      m_background(std::make_unique<CMapBackground>())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_tiles, &CMapTileSource::TileArrived, this, [this] { update(); });
    // A flash repaints the markers in alarm only; with none it stops until
    // a marker's alarm starts it again.
    m_flash->setSingleShot(true);
    connect(m_flash, &QTimer::timeout, this, [this] {
        const bool anyAlarm =
            std::any_of(m_markers.begin(), m_markers.end(), [](const auto& marker) { return marker.second.alarm; });
        m_flashOn = anyAlarm ? !m_flashOn : true;
        if (m_shown.alarmShown)
            RunMarkerFrame();
        if (anyAlarm)
            m_flash->start(MsToBeat(m_flashMs));
    });
    m_markerFrame = new QTimer(this);
    m_markerFrame->setSingleShot(true);
    connect(m_markerFrame, &QTimer::timeout, this, [this] { RunMarkerFrame(); });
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
        StartMarkerFrame();
    return true;
}

int CMapCanvas::BackgroundPaintCount() const
{
    return m_background->PaintCount();
}

bool CMapCanvas::MarkerFramePending() const
{
    return m_markerFrame->isActive();
}

bool CMapCanvas::FlashRunning() const
{
    return m_flash->isActive();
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
        StartMarkerFrame();
        if (on)
            StartFlash();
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
    m_flashMs = std::max(0, ms);
    if (ms > 0) {
        if (m_flash->isActive())
            m_flash->start(MsToBeat(m_flashMs));
        else
            StartFlash();
    } else {
        m_flash->stop();
        // A marker in alarm left hollow shows full again.
        if (!m_flashOn)
            StartMarkerFrame();
        m_flashOn = true;
    }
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
    const int handle = m_nextTrack++;
    m_tracks[handle];
    return handle;
}

CMapCanvas::Track* CMapCanvas::FindTrack(int handle)
{
    auto it = m_tracks.find(handle);
    return it == m_tracks.end() ? nullptr : &it->second;
}

bool CMapCanvas::FreeTrack(int handle)
{
    const bool erased = m_tracks.erase(handle) > 0;
    update();
    return erased;
}

void CMapCanvas::AddTrackMarker(int handle, int slot, const TrackMarker& marker)
{
    Track* track = FindTrack(handle);
    if (!track)
        return;
    auto old = track->markers.find(slot);
    if (old != track->markers.end() && !old->second.keep)
        track->unkept.erase(std::remove(track->unkept.begin(), track->unkept.end(), slot), track->unkept.end());
    track->markers[slot] = marker;
    if (!marker.keep) {
        track->unkept.push_back(slot);
        while (track->maxMarkers >= 0 && static_cast<int>(track->unkept.size()) > track->maxMarkers) {
            track->markers.erase(track->unkept.front());
            track->unkept.pop_front();
        }
    }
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
    PaintTracks(p);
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
        DrawMarkers(p, m_shown.markers, only ? &*only : nullptr);
    } else {
        DrawMarkers(p, LayOutMarkers().markers, only ? &*only : nullptr);
    }
    PaintDrawing(p);
    p.setPen(QColor(60, 60, 60));
    p.drawText(rect().adjusted(6, 0, -6, -4), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Z %1").arg(m_zoom));
}

void CMapCanvas::PaintTracks(QPainter& p)
{
    m_trackLabels.clear();
    for (const auto& [handle, track] : m_tracks) {
        if (track.drawnCount >= 2) {
            QPolygonF line;
            for (size_t i = 0; i < track.drawnCount && i < track.points.size(); ++i)
                line << ToScreen(track.points[i].lng, track.points[i].lat);
            p.setPen(track.pen.style() == Qt::NoPen ? m_style.trackPen : track.pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line);
        }
        const double r = m_style.trackMarkerRadius;
        for (const auto& [slot, marker] : track.markers) {
            const QPointF at = ToScreen(marker.pos.lng, marker.pos.lat);
            const bool selected = slot == track.selected;
            p.setPen(selected ? QPen(Qt::yellow, 2) : QPen(Qt::black, 1));
            p.setBrush(marker.alarmText.isEmpty() ? QColor(20, 80, 220) : QColor(220, 30, 30));
            p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        }
        // Labels after every symbol, each only where no label stands yet:
        // markers close together (a bus waiting with its alarms) give one
        // readable label instead of a knot; the others show on hover. The
        // selected marker's label comes first.
        p.setPen(m_style.trackLabelColour);
        p.setFont(m_style.trackLabelFont);
        const QFontMetricsF metrics(m_style.trackLabelFont);
        auto place = [&](const TrackMarker& marker) {
            const QPointF at = ToScreen(marker.pos.lng, marker.pos.lat);
            auto tryText = [&](const QString& text, QPointF baseline) {
                if (text.isEmpty())
                    return;
                const QRectF box = metrics.boundingRect(text).translated(baseline).adjusted(-1, -1, 1, 1);
                for (const QRectF& taken : m_trackLabels)
                    if (taken.intersects(box))
                        return;
                m_trackLabels.push_back(box);
                p.drawText(baseline, text);
            };
            tryText(marker.label, at + QPointF(r + 2, -4));
            if (track.showInfo)
                tryText(marker.info, at + QPointF(r + 2, 10));
        };
        auto selected = track.markers.find(track.selected);
        if (selected != track.markers.end())
            place(selected->second);
        for (const auto& [slot, marker] : track.markers)
            if (slot != track.selected)
                place(marker);
    }
}

QString CMapCanvas::TrackMarkerTip(QPointF point) const
{
    // The nearest track marker under the point: its label, alarm text and
    // information (HTML or plain lines).
    const TrackMarker* best = nullptr;
    double bestDistance = m_style.trackMarkerRadius + 3;
    for (const auto& [handle, track] : m_tracks)
        for (const auto& [slot, marker] : track.markers) {
            const QPointF at = ToScreen(marker.pos.lng, marker.pos.lat);
            const double distance = std::hypot(at.x() - point.x(), at.y() - point.y());
            if (distance <= bestDistance) {
                best = &marker;
                bestDistance = distance;
            }
        }
    if (!best)
        return QString();
    const bool html = Qt::mightBeRichText(best->info);
    QStringList lines;
    for (const QString& text : {best->label, best->alarmText})
        if (!text.isEmpty())
            lines << (html ? text.toHtmlEscaped() : text);
    if (!best->info.isEmpty())
        lines << best->info;
    return lines.join(html ? "<br/>" : "\n");
}

void CMapCanvas::PaintDrawing(QPainter& p)
{
    if (m_drawing.empty() && !(m_dragging && (m_tool == Tool::Region || m_tool == Tool::Rectangle)))
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(255, 80, 0), 2, Qt::DashLine));
    p.setBrush(QColor(255, 80, 0, 40));
    if (m_dragging && (m_tool == Tool::Region || m_tool == Tool::Rectangle)) {
        p.drawRect(QRectF(m_pressAt, m_rubber).normalized());
        return;
    }
    QPolygonF polygon;
    for (const MapLonLat& v : m_drawing)
        polygon << ToScreen(v.lng, v.lat);
    polygon << m_rubber;
    if (m_tool == Tool::Circle) {
        const double r = std::hypot(m_rubber.x() - polygon[0].x(), m_rubber.y() - polygon[0].y());
        p.drawEllipse(polygon[0], r, r);
    } else if (m_tool == Tool::Polygon)
        p.drawPolygon(polygon);
    else
        p.drawPolyline(polygon);
}

// ---- Input ---------------------------------------------------------------------------------

void CMapCanvas::SetTool(Tool tool)
{
    m_tool = tool;
    m_drawing.clear();
    m_dragging = false;
    setCursor(tool == Tool::Pan ? Qt::OpenHandCursor : Qt::CrossCursor);
    update();
}

std::string CMapCanvas::FormatList(const std::vector<double>& values)
{
    std::string text;
    char one[64];
    for (double v : values) {
        snprintf(one, sizeof one, "%.6f,", v);
        text += one;
    }
    return text;
}

void CMapCanvas::EmitDrawn(int kind, const std::vector<MapLonLat>& points)
{
    if (!onDrawn)
        return;
    if (kind == kDrawRuler) {
        double metres = 0;
        for (size_t i = 1; i < points.size(); ++i)
            metres += mapgeo::DistanceMetres(points[i - 1].lng, points[i - 1].lat, points[i].lng, points[i].lat);
        char text[64];
        snprintf(text, sizeof text, "%.2f", metres);
        onDrawn(kind, text, std::string());
        return;
    }
    std::vector<double> lngs, lats;
    for (const MapLonLat& v : points) {
        lngs.push_back(v.lng);
        lats.push_back(v.lat);
    }
    onDrawn(kind, FormatList(lngs), FormatList(lats));
}

void CMapCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_lastMouse = m_rubber = at;
    if (event->button() != Qt::LeftButton)
        return;
    switch (m_tool) {
    case Tool::Polygon:
    case Tool::Line:
    case Tool::Ruler:
        m_drawing.push_back(FromScreen(at));
        update();
        return;
    case Tool::Circle:
        m_drawing.assign(1, FromScreen(at));
        m_dragging = true;
        m_pressAt = at;
        return;
    default:
        m_dragging = true;
        m_pressAt = at;
        m_pressCenter = m_center;
        return;
    }
}

void CMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    m_rubber = at;
    if (m_dragging && m_tool == Tool::Pan) {
        const double cx = mapgeo::LonToWorldX(m_pressCenter.lng, m_zoom) - (at.x() - m_pressAt.x());
        const double cy = mapgeo::LatToWorldY(m_pressCenter.lat, m_zoom) - (at.y() - m_pressAt.y());
        SetCenter(mapgeo::WorldXToLon(cx, m_zoom), mapgeo::WorldYToLat(cy, m_zoom));
    }
    if (m_dragging || !m_drawing.empty())
        update();
}

void CMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    const QPointF at = event->position();
    const bool click = std::hypot(at.x() - m_pressAt.x(), at.y() - m_pressAt.y()) <= kClickSlop;
    switch (m_tool) {
    case Tool::Pan:
        if (click) {
            const intptr_t id = MarkerAt(at);
            if (id && onMarkerClick)
                onMarkerClick(id);
            else if (!id && onEmptyClick)
                onEmptyClick();
        }
        break;
    case Tool::ZoomIn:
    case Tool::ZoomOut: {
        const MapLonLat target = FromScreen(at);
        SetCenter(target.lng, target.lat);
        SetZoom(m_zoom + (m_tool == Tool::ZoomIn ? 1 : -1));
        break;
    }
    case Tool::Point:
        EmitDrawn(kDrawPoint, {FromScreen(at)});
        break;
    case Tool::Rectangle: {
        if (click)
            break;
        const MapLonLat a = FromScreen(m_pressAt), b = FromScreen(at);
        // Top-left, then bottom-right.
        EmitDrawn(kDrawRectangle,
                  {{std::min(a.lng, b.lng), std::max(a.lat, b.lat)}, {std::max(a.lng, b.lng), std::min(a.lat, b.lat)}});
        break;
    }
    case Tool::Circle: {
        const std::vector<MapLonLat> points = {m_drawing.front(), FromScreen(at)};
        m_drawing.clear();
        if (!click)
            EmitDrawn(kDrawCircle, points);
        break;
    }
    case Tool::Region: {
        const QRectF area = QRectF(m_pressAt, at).normalized();
        std::vector<intptr_t> inside;
        for (intptr_t id : m_markerOrder) {
            const Marker& marker = m_markers.at(id);
            if (marker.placed && area.contains(ToScreen(marker.pos.lng, marker.pos.lat)))
                inside.push_back(id);
        }
        if (onRegion && !click)
            onRegion(inside);
        break;
    }
    default:
        break;
    }
    update();
}

void CMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_tool != Tool::Polygon && m_tool != Tool::Line && m_tool != Tool::Ruler) {
        mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (m_drawing.empty() || std::hypot(ToScreen(m_drawing.back().lng, m_drawing.back().lat).x() - at.x(),
                                        ToScreen(m_drawing.back().lng, m_drawing.back().lat).y() - at.y()) > kClickSlop)
        m_drawing.push_back(FromScreen(at));
    FinishDrawing();
}

void CMapCanvas::FinishDrawing()
{
    const std::vector<MapLonLat> points = std::move(m_drawing);
    m_drawing.clear();
    const size_t needed = m_tool == Tool::Polygon ? 3 : 2;
    if (points.size() >= needed) {
        const int kind = m_tool == Tool::Polygon ? kDrawPolygon : m_tool == Tool::Line ? kDrawLine : kDrawRuler;
        EmitDrawn(kind, points);
    }
    update();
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
    if (!m_drawing.empty()) {
        FinishDrawing();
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
// vehicle's line), the frame that repaints only the markers whose look
// changed, and their drawing.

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
        shown.hollow = marker.alarm && !m_flashOn;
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

// The markers laid out; with a mask, only those under its cells (the
// painter's clip keeps everything inside the repainted area).
void CMapCanvas::DrawMarkers(QPainter& p, const std::vector<ShownMarker>& markers, const mapcanvas::CellMask* only)
{
    p.setFont(m_style.labelFont);
    const double radius = m_style.markerRadius;
    const double half = static_cast<double>(SymbolExtent());
    const double ratio = p.device()->devicePixelRatioF();
    for (const ShownMarker& marker : markers) {
        if (only && !only->Touches(marker.bounds))
            continue;
        const QPointF at = marker.at;
        if (!marker.picture.isNull()) {
            const QSizeF size = marker.picture.size();
            p.drawImage(QRectF(at - QPointF(size.width() / 2, size.height() / 2), size), marker.picture);
            if (!marker.fullLabel.isEmpty()) {
                p.setPen(m_style.labelColour);
                p.drawText(QRectF(at.x() + size.width() / 2 + 2, at.y() - size.height() / 2, 200, 60),
                           Qt::AlignLeft | Qt::AlignTop, marker.fullLabel);
            }
            continue;
        }
        const QImage& symbol =
            MarkerSymbol(QColor::fromRgba(marker.colour), marker.sector, marker.selected, marker.hollow, ratio);
        p.drawImage(QPointF(std::round(at.x()) - half, std::round(at.y()) - half), symbol);
        if (!marker.label.isEmpty()) {
            p.setPen(m_style.labelColour);
            if (marker.shapedLabel.IsEmpty())
                p.drawText(marker.labelAt, marker.label);
            else
                mapcanvas::DrawShapedLabel(p, marker.labelAt, marker.shapedLabel);
        }
        if (!marker.detail.isEmpty()) {
            p.setPen(QColor(20, 20, 120));
            p.drawText(at + QPointF(radius + 2, 12), marker.detail);
        }
    }
}

void CMapCanvas::StartMarkerFrame()
{
    // On the frame beat at least half a frame away: with the other timers
    // of the window on the same beats the thread wakes once for them all.
    if (!m_markerFrame->isActive()) {
        int ms = MsToBeat(kMarkerFrameMs);
        if (ms < kMarkerFrameMs / 2)
            ms += kMarkerFrameMs;
        m_markerFrame->start(ms);
    }
}

void CMapCanvas::StartFlash()
{
    if (m_flashMs > 0 && !m_flash->isActive())
        m_flash->start(MsToBeat(m_flashMs));
}

// A frame: the markers as they are now against what the window shows; the
// cells under every marker whose look changed (where it was and where it
// is) are repainted, once, however often it moved in the frame.
void CMapCanvas::RunMarkerFrame()
{
    m_markerFrame->stop();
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
