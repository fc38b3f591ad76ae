/*
 * Keeps a painted copy of the map under the markers and decides on each call whether it still
 * holds. Paint hashes the scene with Key and compares the result with the hash stored at the last
 * painting; only a difference, or no picture yet, sends it through PaintTiles, PaintLayers and
 * PaintShapes, each covering the one before. Key and PaintTiles both get their tiles from
 * VisibleTiles, so a tile that arrives changes the hash and reaches the picture on the next Paint.
 * Whatever a painting step reads must also feed Key, directly or through a generation counter, or
 * the old picture stays.
 */
#include "mapcanvas/CMapBackground.h"

#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MapGeo.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// A grid step in degrees that puts lines about 120 pixels apart.
double GridStep(double pixelsPerDegree)
{
    // Must stay in ascending order, since the first step wide enough wins. At 100 pixels per
    // degree, 1 gives 100 and is passed over, 2 gives 200 and is taken.
    static const double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                   0.2,    0.5,    1,      2,     5,     10,    20,   30,   45};
    for (double step : steps)
        if (step * pixelsPerDegree >= 120)
            return step;
    // Reached below about 2.7 pixels per degree, where even 45 degrees span less than 120 pixels.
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
    // Hashes the raw bytes of the value, so it suits plain numbers and enums, not types that hold
    // pointers or padding.
    template <typename T>
    void Add(const T& v)
    {
        Bytes(&v, sizeof v);
    }
    // Chosen over the template for strings, whose text lies outside the object. The length goes
    // first so that "ab" then "c" hashes differently from "a" then "bc".
    void Add(const QString& text)
    {
        Add(text.size());
        Bytes(text.constData(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
};

} // namespace

// Lists the tiles at hand that touch the view, with their top left corners in screen coordinates.
// missing becomes true when there is no source or when at least one tile in range came back null;
// the others are still returned.
std::vector<CMapBackground::VisibleTile> CMapBackground::VisibleTiles(const Scene& scene, bool* missing)
{
    std::vector<VisibleTile> found;
    CMapTileSource& tiles = *scene.tiles;
    *missing = !tiles.HasSource();
    if (*missing)
        return found;
    const int zoom = scene.view.zoom, width = scene.view.width, height = scene.view.height;
    const MapLonLat center = scene.view.center;
    const double cx = mapgeo::LonToWorldX(center.lng, zoom), cy = mapgeo::LatToWorldY(center.lat, zoom);
    const double left = cx - width / 2.0, top = cy - height / 2.0;
    // The world is count tiles wide and high at this zoom, 8 at zoom 3.
    const int count = 1 << zoom;
    const int x0 = static_cast<int>(std::floor(left / mapgeo::kTileSize));
    // Rows are clamped because nothing lies above or below the world; columns are not, because the
    // map repeats sideways. Rows cut off here do not count as missing.
    const int y0 = std::max(0, static_cast<int>(std::floor(top / mapgeo::kTileSize)));
    const int x1 = static_cast<int>(std::floor((left + width) / mapgeo::kTileSize));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + height) / mapgeo::kTileSize)));
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            // The second modulo is needed because % keeps the sign in C++: with 4 columns, -1
            // becomes -1 + 4 = 3. The position below uses the unwrapped tx, so a repeated tile
            // lands in its own place.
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

uint64_t CMapBackground::Key(const Scene& scene)
{
    KeyHash key;
    key.Add(scene.view.width);
    key.Add(scene.view.height);
    key.Add(scene.ratio);
    key.Add(scene.view.center.lng);
    key.Add(scene.view.center.lat);
    key.Add(scene.view.zoom);
    // Style and layers enter only by their generations; changing either in place without raising
    // its counter would leave the old picture standing.
    key.Add(scene.styleGeneration);
    key.Add(scene.layersGeneration);
    key.Add(scene.font.key());
    bool missing = false;
    for (const VisibleTile& tile : VisibleTiles(scene, &missing)) {
        key.Add(tile.at.x());
        key.Add(tile.at.y());
        // The image's cache key stands for its pixels, which spares hashing them on every call.
        key.Add(tile.image.cacheKey());
    }
    // Decides whether the grid is painted, which the list of found tiles alone does not tell.
    key.Add(missing);
    // Shapes are edited in place by their owners: every field counts.
    for (const auto& [handle, shape] : *scene.shapes) {
        key.Add(handle);
        key.Add(shape.kind);
        key.Add(shape.name);
        key.Add(shape.style);
        key.Add(shape.colour.isValid() ? shape.colour.rgba() : 0u);
        // Tells a valid, fully transparent black, whose rgba is also 0, from no colour, which is
        // painted in the default blue.
        key.Add(shape.colour.isValid());
        key.Add(shape.visible);
        key.Add(shape.points.size());
        // Reads the points as one block of memory, so MapLonLat has to remain plain coordinates.
        key.Bytes(shape.points.data(), shape.points.size() * sizeof(MapLonLat));
    }
    return key.value;
}

bool CMapBackground::Paint(QPainter& p, const Scene& scene, const QRegion* region)
{
    const uint64_t key = Key(scene);
    const double ratio = scene.ratio;
    const int width = scene.view.width, height = scene.view.height;
    const bool anew = m_picture.isNull() || key != m_key;
    if (anew) {
        // Rounded up so that a fractional ratio loses no edge: 801 wide at 1.25 is 1001.25, hence
        // 1002 pixels.
        m_picture = QImage(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)),
                           QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the painting steps work in the canvas's own
        // coordinates at any ratio.
        m_picture.setDevicePixelRatio(ratio);
        QPainter b(&m_picture);
        b.setFont(scene.font);
        // A new QImage holds undefined pixels, so the whole of it is filled before anything else.
        b.fillRect(QRect(0, 0, width, height), QColor(236, 232, 222));
        PaintTiles(b, scene);
        PaintLayers(b, scene);
        PaintShapes(b, scene);
        m_key = key;
        ++m_paints;
    }
    // Without a region the whole picture is copied. With one, each rectangle is scaled for the
    // source: at ratio 1.5, (10, 20, 30, 40) reads from (15, 30, 45, 60).
    if (!region) {
        p.drawImage(QPointF(0, 0), m_picture);
        return anew;
    }
    // The source rectangles are in the picture's pixels.
    for (const QRect& part : *region)
        p.drawImage(QRectF(part), m_picture,
                    QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
    // True even if only a region was copied, which tells the caller that the rest of its window
    // still shows the old picture.
    return anew;
}

void CMapBackground::PaintTiles(QPainter& p, const Scene& scene)
{
    bool missing = false;
    const std::vector<VisibleTile> found = VisibleTiles(scene, &missing);
    // The grid goes first and spans the view; the tiles then cover it, leaving it visible only in
    // the gaps.
    if (missing)
        PaintGrid(p, scene.view);
    for (const VisibleTile& tile : found)
        p.drawImage(QRectF(tile.at, QSizeF(mapgeo::kTileSize, mapgeo::kTileSize)), tile.image);
}

void CMapBackground::PaintGrid(QPainter& p, const mapcanvas::Viewport& view)
{
    const int width = view.width, height = view.height, zoom = view.zoom;
    const MapLonLat center = view.center;
    const MapLonLat topLeft = view.FromScreen(QPointF(0, 0));
    const MapLonLat bottomRight = view.FromScreen(QPointF(width, height));
    // Measured along longitude; the parallels use the same step.
    const double pixelsPerDegree = mapgeo::LonToWorldX(1, zoom) - mapgeo::LonToWorldX(0, zoom);
    const double step = GridStep(pixelsPerDegree);
    p.setPen(QPen(QColor(190, 185, 170), 1));
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    // Starts at the multiple of the step at or left of the edge, so lines stay on round degrees
    // while the map is panned: -73.4 with step 5 starts at -75.
    for (double lng = std::floor(topLeft.lng / step) * step; lng <= bottomRight.lng; lng += step) {
        const double x = view.ToScreen(lng, center.lat).x();
        p.setPen(QColor(190, 185, 170));
        p.drawLine(QPointF(x, 0), QPointF(x, height));
        p.setPen(QColor(110, 105, 95));
        p.drawText(QPointF(x + 3, 12), QString::fromStdString(mapgeo::DegreeLabel(lng, true)));
    }
    // Runs upwards from the bottom edge, where the latitude is smallest.
    for (double lat = std::floor(bottomRight.lat / step) * step; lat <= topLeft.lat; lat += step) {
        const double y = view.ToScreen(center.lng, lat).y();
        p.setPen(QColor(190, 185, 170));
        p.drawLine(QPointF(0, y), QPointF(width, y));
        p.setPen(QColor(110, 105, 95));
        p.drawText(QPointF(3, y - 3), QString::fromStdString(mapgeo::DegreeLabel(lat, false)));
    }
}

void CMapBackground::PaintLayers(QPainter& p, const Scene& scene)
{
    const mapcanvas::Viewport& viewport = scene.view;
    const std::vector<MapVectorLayer>& layers = *scene.layers;
    p.setRenderHint(QPainter::Antialiasing, true);
    // The margin keeps points just outside the view, whose dot or name may still reach into it.
    const QRectF view = QRectF(0, 0, viewport.width, viewport.height).adjusted(-50, -50, 50, 50);
    for (const MapVectorLayer& layer : layers)
        for (const MapFeature& feature : layer.features) {
            for (const auto& part : feature.parts) {
                // Also guards part[0] below.
                if (part.empty())
                    continue;
                // A point's part is drawn from its first position alone.
                if (feature.kind == MapFeature::Kind::Point) {
                    const QPointF at = viewport.ToScreen(part[0].lng, part[0].lat);
                    if (!view.contains(at))
                        continue;
                    p.setPen(QColor(60, 60, 140));
                    p.setBrush(QColor(90, 90, 200));
                    p.drawEllipse(at, 3, 3);
                    if (viewport.zoom >= 14 && !feature.name.empty())
                        p.drawText(at + QPointF(5, -4), QString::fromStdString(feature.name));
                    continue;
                }
                QPolygonF polygon;
                polygon.reserve(static_cast<int>(part.size()));
                for (const MapLonLat& v : part)
                    polygon << viewport.ToScreen(v.lng, v.lat);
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

void CMapBackground::PaintShapes(QPainter& p, const Scene& scene)
{
    const mapcanvas::Viewport& view = scene.view;
    const mapcanvas::Style& style = *scene.style;
    p.setRenderHint(QPainter::Antialiasing, true);
    // The map runs by ascending handle, so a shape with a higher handle covers a lower one.
    for (const auto& [handle, shape] : *scene.shapes) {
        if (!shape.visible || shape.points.empty())
            continue;
        const QColor colour = shape.colour.isValid() ? shape.colour : QColor(0, 90, 200);
        p.setPen(QPen(colour, 2));
        QColor fill = colour;
        fill.setAlpha(50);
        p.setBrush(fill);
        QPolygonF polygon;
        for (const MapLonLat& v : shape.points)
            polygon << view.ToScreen(v.lng, v.lat);
        QPointF labelAt = polygon[0];
        // A shape of whatever kind with a single point shows as a dot.
        if (shape.kind == mapcanvas::kDrawPoint || polygon.size() == 1) {
            p.drawEllipse(polygon[0], style.pointRadius, style.pointRadius);
        } else if (shape.kind == mapcanvas::kDrawRectangle && polygon.size() >= 2) {
            // The two corners may come in either order; normalized turns (50, 80) and (10, 20)
            // into a 40 by 60 rectangle at (10, 20).
            p.drawRect(QRectF(polygon[0], polygon[1]).normalized());
        } else if (shape.kind == mapcanvas::kDrawCircle && polygon.size() >= 2) {
            // The second point lies on the rim and the radius is taken on screen: (100, 100) and
            // (130, 140) give 50.
            const double r = std::hypot(polygon[1].x() - polygon[0].x(), polygon[1].y() - polygon[0].y());
            p.drawEllipse(polygon[0], r, r);
        } else if (shape.kind == mapcanvas::kDrawPolygon) {
            p.drawPolygon(polygon);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(polygon);
        }
        if (!shape.name.isEmpty()) {
            // Replaces the shape's pen for the text; the next shape sets its own again.
            p.setPen(style.pointLabelColour);
            p.setFont(style.pointLabelFont);
            p.drawText(labelAt + QPointF(style.pointRadius + 2, -6), shape.name);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}
