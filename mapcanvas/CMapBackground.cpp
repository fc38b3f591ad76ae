#include "mapcanvas/CMapBackground.h"

#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MapGeo.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A grid step in degrees that puts lines about 120 pixels apart.
double GridStep(double pixelsPerDegree)
{
    static const double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                   0.2,    0.5,    1,      2,     5,     10,    20,   30,   45};
    for (double step : steps)
        if (step * pixelsPerDegree >= 120)
            return step;
    return 90;
}

// FNV-1a over the bytes of what the background is painted from.
struct KeyHash {
    uint64_t value = 1469598103934665603ull;
    void Bytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    template <typename T>
    void Add(const T& v)
    {
        Bytes(&v, sizeof v);
    }
    void Add(const QString& text)
    {
        Add(text.size());
        Bytes(text.constData(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
};

} // namespace

QPointF CMapBackground::ToScreen(double lng, double lat) const
{
    const int zoom = m_view.zoom;
    const double cx = mapgeo::LonToWorldX(m_view.center.lng, zoom), cy = mapgeo::LatToWorldY(m_view.center.lat, zoom);
    return QPointF(mapgeo::LonToWorldX(lng, zoom) - cx + m_view.width / 2.0,
                   mapgeo::LatToWorldY(lat, zoom) - cy + m_view.height / 2.0);
}

MapLonLat CMapBackground::FromScreen(QPointF point) const
{
    const int zoom = m_view.zoom;
    const double cx = mapgeo::LonToWorldX(m_view.center.lng, zoom), cy = mapgeo::LatToWorldY(m_view.center.lat, zoom);
    return {mapgeo::WorldXToLon(cx + point.x() - m_view.width / 2.0, zoom),
            mapgeo::WorldYToLat(cy + point.y() - m_view.height / 2.0, zoom)};
}

std::vector<CMapBackground::VisibleTile> CMapBackground::VisibleTiles(CMapTileSource& tiles, bool* missing) const
{
    std::vector<VisibleTile> found;
    *missing = !tiles.HasSource();
    if (*missing)
        return found;
    const int zoom = m_view.zoom, width = m_view.width, height = m_view.height;
    const double cx = mapgeo::LonToWorldX(m_view.center.lng, zoom), cy = mapgeo::LatToWorldY(m_view.center.lat, zoom);
    const double left = cx - width / 2.0, top = cy - height / 2.0;
    const int count = 1 << zoom;
    const int x0 = static_cast<int>(std::floor(left / mapgeo::kTileSize));
    const int y0 = std::max(0, static_cast<int>(std::floor(top / mapgeo::kTileSize)));
    const int x1 = static_cast<int>(std::floor((left + width) / mapgeo::kTileSize));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + height) / mapgeo::kTileSize)));
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const int wrapped = ((tx % count) + count) % count;
            QImage tile = tiles.Tile(zoom, wrapped, ty);
            if (tile.isNull()) {
                *missing = true;
                continue;
            }
            found.push_back({QPointF(tx * mapgeo::kTileSize - left, ty * mapgeo::kTileSize - top), tile});
        }
    return found;
}

uint64_t CMapBackground::Key(const CMapCanvas& canvas, CMapTileSource& tiles,
                             const std::map<int, CMapCanvas::Shape>& shapes, uint64_t styleGeneration,
                             uint64_t layersGeneration)
{
    KeyHash key;
    key.Add(canvas.width());
    key.Add(canvas.height());
    key.Add(canvas.devicePixelRatioF());
    key.Add(m_view.center.lng);
    key.Add(m_view.center.lat);
    key.Add(m_view.zoom);
    key.Add(styleGeneration);
    key.Add(layersGeneration);
    key.Add(canvas.font().key());
    bool missing = false;
    for (const VisibleTile& tile : VisibleTiles(tiles, &missing)) {
        key.Add(tile.at.x());
        key.Add(tile.at.y());
        key.Add(tile.image.cacheKey());
    }
    key.Add(missing);
    // Shapes are edited in place by their owners: every field counts.
    for (const auto& [handle, shape] : shapes) {
        key.Add(handle);
        key.Add(shape.kind);
        key.Add(shape.name);
        key.Add(shape.style);
        key.Add(shape.colour.isValid() ? shape.colour.rgba() : 0u);
        key.Add(shape.colour.isValid());
        key.Add(shape.visible);
        key.Add(shape.points.size());
        key.Bytes(shape.points.data(), shape.points.size() * sizeof(MapLonLat));
    }
    return key.value;
}

void CMapBackground::Paint(QPainter& p, const CMapCanvas& canvas, CMapTileSource& tiles,
                           const std::map<int, CMapCanvas::Shape>& shapes, uint64_t styleGeneration,
                           uint64_t layersGeneration)
{
    m_view = {canvas.width(), canvas.height(), canvas.Center(), canvas.Zoom()};
    const uint64_t key = Key(canvas, tiles, shapes, styleGeneration, layersGeneration);
    const double ratio = canvas.devicePixelRatioF();
    if (m_picture.isNull() || key != m_key) {
        m_picture = QImage(static_cast<int>(std::ceil(m_view.width * ratio)),
                           static_cast<int>(std::ceil(m_view.height * ratio)), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        QPainter b(&m_picture);
        b.setFont(canvas.font());
        b.fillRect(canvas.rect(), QColor(236, 232, 222));
        PaintTiles(b, tiles);
        PaintLayers(b, canvas.VectorLayers());
        PaintShapes(b, shapes, canvas.GetStyle());
        m_key = key;
        ++m_paints;
    }
    p.drawImage(QPointF(0, 0), m_picture);
}

void CMapBackground::PaintTiles(QPainter& p, CMapTileSource& tiles)
{
    bool missing = false;
    const std::vector<VisibleTile> found = VisibleTiles(tiles, &missing);
    if (missing)
        PaintGrid(p);
    for (const VisibleTile& tile : found)
        p.drawImage(QRectF(tile.at, QSizeF(mapgeo::kTileSize, mapgeo::kTileSize)), tile.image);
}

void CMapBackground::PaintGrid(QPainter& p)
{
    const int width = m_view.width, height = m_view.height;
    const MapLonLat topLeft = FromScreen(QPointF(0, 0)), bottomRight = FromScreen(QPointF(width, height));
    const double pixelsPerDegree = mapgeo::LonToWorldX(1, m_view.zoom) - mapgeo::LonToWorldX(0, m_view.zoom);
    const double step = GridStep(pixelsPerDegree);
    p.setPen(QPen(QColor(190, 185, 170), 1));
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    for (double lng = std::floor(topLeft.lng / step) * step; lng <= bottomRight.lng; lng += step) {
        const double x = ToScreen(lng, m_view.center.lat).x();
        p.setPen(QColor(190, 185, 170));
        p.drawLine(QPointF(x, 0), QPointF(x, height));
        p.setPen(QColor(110, 105, 95));
        p.drawText(QPointF(x + 3, 12), QString::fromStdString(mapgeo::DegreeLabel(lng, true)));
    }
    for (double lat = std::floor(bottomRight.lat / step) * step; lat <= topLeft.lat; lat += step) {
        const double y = ToScreen(m_view.center.lng, lat).y();
        p.setPen(QColor(190, 185, 170));
        p.drawLine(QPointF(0, y), QPointF(width, y));
        p.setPen(QColor(110, 105, 95));
        p.drawText(QPointF(3, y - 3), QString::fromStdString(mapgeo::DegreeLabel(lat, false)));
    }
}

void CMapBackground::PaintLayers(QPainter& p, const std::vector<MapVectorLayer>& layers)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF view = QRectF(0, 0, m_view.width, m_view.height).adjusted(-50, -50, 50, 50);
    for (const MapVectorLayer& layer : layers)
        for (const MapFeature& feature : layer.features) {
            for (const auto& part : feature.parts) {
                if (part.empty())
                    continue;
                if (feature.kind == MapFeature::Kind::Point) {
                    const QPointF at = ToScreen(part[0].lng, part[0].lat);
                    if (!view.contains(at))
                        continue;
                    p.setPen(QColor(60, 60, 140));
                    p.setBrush(QColor(90, 90, 200));
                    p.drawEllipse(at, 3, 3);
                    if (m_view.zoom >= 14 && !feature.name.empty())
                        p.drawText(at + QPointF(5, -4), QString::fromStdString(feature.name));
                    continue;
                }
                QPolygonF polygon;
                polygon.reserve(static_cast<int>(part.size()));
                for (const MapLonLat& v : part)
                    polygon << ToScreen(v.lng, v.lat);
                if (!polygon.boundingRect().intersects(view))
                    continue;
                if (feature.kind == MapFeature::Kind::Area) {
                    p.setPen(QPen(QColor(120, 150, 110), 1));
                    p.setBrush(QColor(160, 200, 140, 90));
                    p.drawPolygon(polygon);
                } else {
                    p.setPen(QPen(QColor(90, 90, 200), 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawPolyline(polygon);
                }
            }
        }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void CMapBackground::PaintShapes(QPainter& p, const std::map<int, CMapCanvas::Shape>& shapes,
                                 const CMapCanvas::Style& style)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& [handle, shape] : shapes) {
        if (!shape.visible || shape.points.empty())
            continue;
        const QColor colour = shape.colour.isValid() ? shape.colour : QColor(0, 90, 200);
        p.setPen(QPen(colour, 2));
        QColor fill = colour;
        fill.setAlpha(50);
        p.setBrush(fill);
        QPolygonF polygon;
        for (const MapLonLat& v : shape.points)
            polygon << ToScreen(v.lng, v.lat);
        QPointF labelAt = polygon[0];
        if (shape.kind == CMapCanvas::kDrawPoint || polygon.size() == 1) {
            p.drawEllipse(polygon[0], style.pointRadius, style.pointRadius);
        } else if (shape.kind == CMapCanvas::kDrawRectangle && polygon.size() >= 2) {
            p.drawRect(QRectF(polygon[0], polygon[1]).normalized());
        } else if (shape.kind == CMapCanvas::kDrawCircle && polygon.size() >= 2) {
            const double r = std::hypot(polygon[1].x() - polygon[0].x(), polygon[1].y() - polygon[0].y());
            p.drawEllipse(polygon[0], r, r);
        } else if (shape.kind == CMapCanvas::kDrawPolygon) {
            p.drawPolygon(polygon);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(polygon);
        }
        if (!shape.name.isEmpty()) {
            p.setPen(style.pointLabelColour);
            p.setFont(style.pointLabelFont);
            p.drawText(labelAt + QPointF(style.pointRadius + 2, -6), shape.name);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}
