// The canvas's vehicle markers: where each one shows (symbol, label, the
// selected vehicle's line), the frame that repaints only the markers whose
// look changed, and their drawing.
#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/MapGeo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kLabelZoom = 13;
// Antialiased edges and glyphs reach a pixel or two beyond their boxes.
constexpr int kInkMargin = 2;

QColor StateColour(int state)
{
    switch (state) {
    case 0:
        return QColor(30, 160, 60);
    case 1:
        return QColor(130, 130, 130);
    case 3:
        return QColor(140, 20, 20);
    default:
        return QColor(220, 30, 30);
    }
}

// The labels placed so far, kept by the cells of 64 pixels they lie in, so
// that a crowd of a thousand labels checks each new one against its
// neighbours only. Boxes beyond the canvas fall into its edge cells.
class PlacedLabels {
public:
    PlacedLabels(int width, int height)
        : m_columns(std::max(1, (width + kCell - 1) / kCell)), m_rows(std::max(1, (height + kCell - 1) / kCell)),
          m_cells(static_cast<size_t>(m_columns) * m_rows)
    {
    }
    // Whether a placed label intersects the box.
    bool Covers(const QRectF& box) const
    {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        Cells(box, &c0, &r0, &c1, &r1);
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column)
                for (int placed : m_cells[static_cast<size_t>(row) * m_columns + column])
                    if (m_boxes[placed].intersects(box))
                        return true;
        return false;
    }
    void Add(const QRectF& box)
    {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        Cells(box, &c0, &r0, &c1, &r1);
        const int index = static_cast<int>(m_boxes.size());
        m_boxes.push_back(box);
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column)
                m_cells[static_cast<size_t>(row) * m_columns + column].push_back(index);
    }

private:
    static constexpr int kCell = 64;
    void Cells(const QRectF& box, int* c0, int* r0, int* c1, int* r1) const
    {
        auto cell = [](double at, int count) {
            const double index = std::floor(at / kCell);
            return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
        };
        *c0 = cell(box.left(), m_columns);
        *c1 = cell(box.right(), m_columns);
        *r0 = cell(box.top(), m_rows);
        *r1 = cell(box.bottom(), m_rows);
    }

    int m_columns;
    int m_rows;
    std::vector<std::vector<int>> m_cells;
    std::vector<QRectF> m_boxes;
};

QRect InkRect(const QRectF& box)
{
    return box.toAlignedRect().adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
}

} // namespace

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

bool CMapCanvas::ShownMarker::SameLook(const ShownMarker& other) const
{
    return order == other.order && at == other.at && colour == other.colour && sector == other.sector &&
           selected == other.selected && hollow == other.hollow && picture.cacheKey() == other.picture.cacheKey() &&
           fullLabel == other.fullLabel && label == other.label && labelAt == other.labelAt && detail == other.detail;
}

bool CMapCanvas::MarkerLayout::SameView(const MapLonLat& otherCenter, int otherZoom, QSize otherSize,
                                        uint64_t otherStyle) const
{
    return center.lng == otherCenter.lng && center.lat == otherCenter.lat && zoom == otherZoom && size == otherSize &&
           styleGeneration == otherStyle;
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
    auto toScreen = [&](const MapLonLat& at) {
        return QPointF(mapgeo::LonToWorldX(at.lng, m_zoom) - cx + halfWidth,
                       mapgeo::LatToWorldY(at.lat, m_zoom) - cy + halfHeight);
    };
    const double radius = m_style.markerRadius;
    const int extent = SymbolExtent();
    // A label that would cover one already drawn is left out, so a crowd of
    // vehicles shows labels that can be read (the selected one always).
    const QFontMetricsF metrics(m_style.labelFont);
    PlacedLabels labelled(width(), height());
    for (size_t i = 0; i < markers.size(); ++i) {
        Marker& marker = *markers[i];
        layout.travelLines = layout.travelLines || (marker.travelLine && marker.travel.size() >= 2);
        if (!marker.placed)
            continue;
        const QPointF at = toScreen(marker.pos);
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
            shown.bounds = InkRect(box);
            layout.markers.push_back(std::move(shown));
            continue;
        }
        layout.alarmShown = layout.alarmShown || marker.alarm;
        shown.colour = StateColour(marker.state).rgba();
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
                marker.measuredLabel = label;
                marker.measuredStyle = m_styleGeneration;
            }
            const QRectF labelBox = marker.measuredBox.translated(labelAt);
            if (!label.isEmpty() && (shown.selected || !labelled.Covers(labelBox))) {
                shown.label = label;
                shown.labelAt = labelAt;
                labelled.Add(labelBox);
                box |= labelBox;
            }
        }
        if (shown.selected && !marker.texts[3].isEmpty()) {
            shown.detail = marker.texts[3];
            box |= metrics.boundingRect(shown.detail).translated(at + QPointF(radius + 2, 12));
        }
        shown.bounds = InkRect(box);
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
            p.drawText(marker.labelAt, marker.label);
        }
        if (!marker.detail.isEmpty()) {
            p.setPen(QColor(20, 20, 120));
            p.drawText(at + QPointF(radius + 2, 12), marker.detail);
        }
    }
}

void CMapCanvas::StartMarkerFrame()
{
    if (!m_markerFrame->isActive())
        m_markerFrame->start();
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
    const std::vector<ShownMarker>& was = m_shown.markers;
    const std::vector<ShownMarker>& now = next.markers;
    // Both in drawing order: a marker that came into view or left it is
    // repainted where it is or was.
    size_t i = 0, j = 0;
    while (i < was.size() || j < now.size()) {
        if (j == now.size() || (i < was.size() && was[i].order < now[j].order)) {
            dirty.Mark(was[i++].bounds);
        } else if (i == was.size() || now[j].order < was[i].order) {
            dirty.Mark(now[j++].bounds);
        } else {
            if (!was[i].SameLook(now[j])) {
                dirty.Mark(was[i].bounds);
                dirty.Mark(now[j].bounds);
            }
            ++i;
            ++j;
        }
    }
    m_shown = std::move(next);
    if (dirty.MarkedCount() == 0) {
        m_lastFrameRegion = QRegion();
        return;
    }
    // Past half the canvas, one rectangle costs less than many.
    m_lastFrameRegion = 2 * dirty.MarkedCount() > dirty.CellCount() ? QRegion(rect()) : dirty.Region();
    update(m_lastFrameRegion);
}

int CMapCanvas::SymbolExtent() const
{
    // The wedge's tip lies 6 beyond the circle; the selected outline is 3 wide.
    return static_cast<int>(std::ceil(m_style.markerRadius)) + 8;
}

// A vehicle's symbol (the heading wedge under the circle) drawn once per
// look and kept: a thousand vehicles repaint as a thousand image copies.
const QImage& CMapCanvas::MarkerSymbol(const QColor& colour, int sector, bool selected, bool hollow, double ratio)
{
    if (ratio != m_symbolRatio || m_symbols.size() > 256) {
        m_symbols.clear();
        m_symbolRatio = ratio;
    }
    const uint64_t key = (static_cast<uint64_t>(colour.rgba()) << 8) | (static_cast<uint64_t>(sector & 7) << 2) |
                         (selected ? 2u : 0u) | (hollow ? 1u : 0u);
    auto found = m_symbols.find(key);
    if (found != m_symbols.end())
        return found->second;
    const int extent = SymbolExtent();
    const int side = 2 * extent + 1;
    QImage image(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        const double radius = m_style.markerRadius;
        const QPointF at(extent, extent);
        // The heading: a wedge pointing to the sector's direction.
        const double angle = (sector & 7) * 45.0 * 3.14159265358979 / 180.0;
        const QPointF tip = at + QPointF(std::sin(angle), -std::cos(angle)) * (radius + 6);
        const QPointF edge(std::cos(angle) * 4, std::sin(angle) * 4);
        const QPointF wedge[3] = {tip, at + edge, at - edge};
        p.setPen(Qt::NoPen);
        p.setBrush(colour.darker(130));
        p.drawPolygon(wedge, 3);
        p.setPen(QPen(selected ? QColor(255, 200, 0) : QColor(20, 20, 20), selected ? 3 : 1));
        p.setBrush(hollow ? QBrush(Qt::white) : QBrush(colour));
        p.drawEllipse(at, radius, radius);
    }
    return m_symbols.emplace(key, std::move(image)).first->second;
}
