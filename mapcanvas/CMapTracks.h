// The tracks a map canvas shows: each a line of positions with point
// markers in slots (an alarm's, a stop's), their labels placed so that two
// never stand on top of each other (the others show on hover), and the
// tooltip over a marker. The canvas owns them and paints them over the
// picture under its vehicle markers. User-interface thread only.
#pragma once

#include "mapcanvas/MapCanvasTypes.h"
#include "mapcanvas/MapLayers.h"

#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <deque>
#include <map>
#include <utility>
#include <vector>

class QPainter;

class CMapTracks {
public:
    struct TrackMarker {
        MapLonLat pos;
        QString label, alarmText, info;
        int sector = 0;
        int icon = 0;
        bool keep = false;
    };
    struct Track {
        std::vector<MapLonLat> points;
        size_t drawnCount = 0; // points the drawn line covers
        std::map<int, TrackMarker> markers;
        std::deque<int> unkept; // slots of markers without the keep flag, oldest first
        std::map<int, std::pair<QString, QString>> texts;
        int maxMarkers = 1000;
        int selected = -1;
        bool showInfo = false;
        QPen pen = QPen(Qt::NoPen); // the line's pen; the style's when none
    };

    int Create(); // a handle, 1 upwards
    Track* Find(int handle);
    bool Free(int handle);
    // Adds or replaces the marker in slot; unkept markers beyond the track's
    // maximum drop the oldest. False when there is no such track.
    bool AddMarker(int handle, int slot, const TrackMarker& marker);

    // Draws every track's line, its markers and then the labels that fit.
    void Paint(QPainter& p, const mapcanvas::Viewport& view, const mapcanvas::Style& style);
    // The tooltip over a track marker: its label, alarm text and
    // information; empty when no track marker lies under the point.
    QString MarkerTip(QPointF point, const mapcanvas::Viewport& view, const mapcanvas::Style& style) const;
    // Where the last paint wrote the track markers' labels (never two on
    // top of each other).
    const std::vector<QRectF>& LabelRects() const { return m_labels; }

private:
    std::map<int, Track> m_tracks;
    std::vector<QRectF> m_labels; // labels written by the last paint
    int m_next = 1;
};
