/*
 * Decides which markers need repainting and paints them. Two marker lists in drawing order are
 * compared to mark dirty cells, and the same kind of mask then limits drawing to the markers that
 * touch them. Both steps rely on each marker's bounds covering everything drawn for it.
 */
#include "mapcanvas/ShownMarkers.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSizeF>

#include <cmath>

namespace mapcanvas {

bool ShownMarker::SameLook(const ShownMarker& other) const
{
    // Pictures are compared by cache key, which is cheap; equal pixels held in separately made
    // images count as different and merely cause a repaint. Bounds and shaped glyphs are not
    // compared, so a change in those alone goes unnoticed here.
    return order == other.order && at == other.at && colour == other.colour && sector == other.sector &&
           selected == other.selected && hollow == other.hollow && picture.cacheKey() == other.picture.cacheKey() &&
           fullLabel == other.fullLabel && label == other.label && labelAt == other.labelAt && detail == other.detail;
}

bool MarkerLayout::SameView(const MapLonLat& otherCenter, int otherZoom, QSize otherSize, uint64_t otherStyle) const
{
    // Coordinates are compared exactly, so even the smallest pan counts as another view.
    return center.lng == otherCenter.lng && center.lat == otherCenter.lat && zoom == otherZoom && size == otherSize &&
           styleGeneration == otherStyle;
}

void MarkChangedMarkers(const std::vector<ShownMarker>& was, const std::vector<ShownMarker>& now, CellMask* dirty)
{
    // Both in drawing order: a marker that came into view or left it is
    // repainted where it is or was.
    size_t i = 0, j = 0;
    // Merges the lists by order, which must ascend in both. With orders 1, 2, 4 before and 2, 3, 4
    // now, 1 is marked where it was, 3 where it is, and 2 and 4 are compared.
    while (i < was.size() || j < now.size()) {
        if (j == now.size() || (i < was.size() && was[i].order < now[j].order)) {
            dirty->Mark(was[i++].bounds);
        } else if (i == was.size() || now[j].order < was[i].order) {
            dirty->Mark(now[j++].bounds);
        } else {
            if (!was[i].SameLook(now[j])) {
                // Both places are marked: the old one to erase the marker, the new one to show it.
                dirty->Mark(was[i].bounds);
                dirty->Mark(now[j].bounds);
            }
            ++i;
            ++j;
        }
    }
}

void DrawMarkers(QPainter& p, const std::vector<ShownMarker>& markers, const CellMask* only, const Style& style,
                 CMarkerSymbols& symbols)
{
    p.setFont(style.labelFont);
    const double radius = style.markerRadius;
    const double half = static_cast<double>(CMarkerSymbols::Extent(radius));
    const double ratio = p.device()->devicePixelRatioF();
    for (const ShownMarker& marker : markers) {
        // A null mask draws all markers. A marker that touches the mask is drawn whole, as no clip
        // is set here, and list order keeps overlaps stacked the same way.
        if (only && !only->Touches(marker.bounds))
            continue;
        const QPointF at = marker.at;
        if (!marker.picture.isNull()) {
            const QSizeF size = marker.picture.size();
            p.drawImage(QRectF(at - QPointF(size.width() / 2, size.height() / 2), size), marker.picture);
            if (!marker.fullLabel.isEmpty()) {
                p.setPen(style.labelColour);
                p.drawText(QRectF(at.x() + size.width() / 2 + 2, at.y() - size.height() / 2, 200, 60),
                           Qt::AlignLeft | Qt::AlignTop, marker.fullLabel);
            }
            // A marker with a picture ends here; its symbol, placed label and detail text are not
            // drawn.
            continue;
        }
        const QImage& symbol =
            symbols.Get(QColor::fromRgba(marker.colour), marker.sector, marker.selected, marker.hollow, ratio, radius);
        // Rounding puts the symbol's centre on a whole logical pixel: x 100.4 with extent 16 draws
        // from 84.
        p.drawImage(QPointF(std::round(at.x()) - half, std::round(at.y()) - half), symbol);
        if (!marker.label.isEmpty()) {
            p.setPen(style.labelColour);
            if (marker.shapedLabel.IsEmpty())
                p.drawText(marker.labelAt, marker.label);
            else
                DrawShapedLabel(p, marker.labelAt, marker.shapedLabel);
        }
        if (!marker.detail.isEmpty()) {
            p.setPen(QColor(20, 20, 120));
            p.drawText(at + QPointF(radius + 2, 12), marker.detail);
        }
    }
}

} // namespace mapcanvas
