#include "mapcanvas/ShownMarkers.h"

namespace mapcanvas {

bool ShownMarker::SameLook(const ShownMarker& other) const
{
    return order == other.order && at == other.at && colour == other.colour && sector == other.sector &&
           selected == other.selected && hollow == other.hollow && picture.cacheKey() == other.picture.cacheKey() &&
           fullLabel == other.fullLabel && label == other.label && labelAt == other.labelAt && detail == other.detail;
}

bool MarkerLayout::SameView(const MapLonLat& otherCenter, int otherZoom, QSize otherSize, uint64_t otherStyle) const
{
    return center.lng == otherCenter.lng && center.lat == otherCenter.lat && zoom == otherZoom && size == otherSize &&
           styleGeneration == otherStyle;
}

void MarkChangedMarkers(const std::vector<ShownMarker>& was, const std::vector<ShownMarker>& now, CellMask* dirty)
{
    // Both in drawing order: a marker that came into view or left it is
    // repainted where it is or was.
    size_t i = 0, j = 0;
    while (i < was.size() || j < now.size()) {
        if (j == now.size() || (i < was.size() && was[i].order < now[j].order)) {
            dirty->Mark(was[i++].bounds);
        } else if (i == was.size() || now[j].order < was[i].order) {
            dirty->Mark(now[j++].bounds);
        } else {
            if (!was[i].SameLook(now[j])) {
                dirty->Mark(was[i].bounds);
                dirty->Mark(now[j].bounds);
            }
            ++i;
            ++j;
        }
    }
}

} // namespace mapcanvas
