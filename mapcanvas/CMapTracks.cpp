/*
 * Keeps tracks under integer handles, draws them and finds the marker under the mouse. Find hands
 * out the track itself for direct changes, whereas markers should come in through AddMarker, which
 * keeps the markers map and the unkept queue in step. Paint goes through the tracks in handle
 * order and rebuilds m_labels as it writes; MarkerTip measures against the same view and style but
 * does not depend on a paint.
 */
#include "mapcanvas/CMapTracks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

int CMapTracks::Create()
{
    // Numbers are not given out again after Free, so an old handle finds nothing rather than
    // another track.
    const int handle = m_next++;
    m_tracks[handle];
    return handle;
}

// The pointer stays good while other tracks come and go, since map nodes do not move; it ends when
// this track is freed.
CMapTracks::Track* CMapTracks::Find(int handle)
{
    auto it = m_tracks.find(handle);
    return it == m_tracks.end() ? nullptr : &it->second;
}

bool CMapTracks::Free(int handle)
{
    return m_tracks.erase(handle) > 0;
}

bool CMapTracks::AddMarker(int handle, int slot, const TrackMarker& marker)
{
    Track* track = Find(handle);
    if (!track)
        return false;
    auto old = track->markers.find(slot);
    // A replaced slot leaves the queue first. Queued twice, its older entry would drop the new
    // marker too early; and a marker that now has the keep flag must not be dropped at all.
    if (old != track->markers.end() && !old->second.keep)
        track->unkept.erase(std::remove(track->unkept.begin(), track->unkept.end(), slot), track->unkept.end());
    track->markers[slot] = marker;
    if (!marker.keep) {
        track->unkept.push_back(slot);
        // With a maximum of 2, adding unkept slots 1, 2 and 3 drops slot 1. Kept markers do not
        // count, a negative maximum sets no limit, and 0 drops even the marker just added.
        while (track->maxMarkers >= 0 && static_cast<int>(track->unkept.size()) > track->maxMarkers) {
            track->markers.erase(track->unkept.front());
            track->unkept.pop_front();
        }
    }
    return true;
}

void CMapTracks::Paint(QPainter& p, const mapcanvas::Viewport& view, const mapcanvas::Style& style)
{
    // One list serves all tracks, so labels of different tracks keep clear of each other too.
    m_labels.clear();
    for (const auto& [handle, track] : m_tracks) {
        if (track.drawnCount >= 2) {
            QPolygonF line;
            // drawnCount is set apart from the points and may exceed them, hence both limits.
            for (size_t i = 0; i < track.drawnCount && i < track.points.size(); ++i)
                line << view.ToScreen(track.points[i].lng, track.points[i].lat);
            p.setPen(track.pen.style() == Qt::NoPen ? style.trackPen : track.pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line);
        }
        const double r = style.trackMarkerRadius;
        for (const auto& [slot, marker] : track.markers) {
            const QPointF at = view.ToScreen(marker.pos.lng, marker.pos.lat);
            const bool selected = slot == track.selected;
            p.setPen(selected ? QPen(Qt::yellow, 2) : QPen(Qt::black, 1));
            p.setBrush(marker.alarmText.isEmpty() ? QColor(20, 80, 220) : QColor(220, 30, 30));
            p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        }
        // Labels after every symbol, each only where no label stands yet:
        // markers close together (a bus waiting with its alarms) give one
        // readable label instead of a knot; the others show on hover. The
        // selected marker's label comes first.
        p.setPen(style.trackLabelColour);
        p.setFont(style.trackLabelFont);
        const QFontMetricsF metrics(style.trackLabelFont);
        // Label and information are tried separately, above and below the marker's right side, so
        // one can appear where the other finds no room.
        auto place = [&](const TrackMarker& marker) {
            const QPointF at = view.ToScreen(marker.pos.lng, marker.pos.lat);
            auto tryText = [&](const QString& text, QPointF baseline) {
                if (text.isEmpty())
                    return;
                // The metrics give the box relative to the baseline's start; moved there, it is in
                // canvas pixels, with one pixel of air on each side.
                const QRectF box = metrics.boundingRect(text).translated(baseline).adjusted(-1, -1, 1, 1);
                for (const QRectF& taken : m_labels)
                    if (taken.intersects(box))
                        return;
                m_labels.push_back(box);
                p.drawText(baseline, text);
            };
            tryText(marker.label, at + QPointF(r + 2, -4));
            if (track.showInfo)
                tryText(marker.info, at + QPointF(r + 2, 10));
        };
        // First within its own track only: labels of tracks with lower handles already stand and
        // can still keep it out.
        auto selected = track.markers.find(track.selected);
        if (selected != track.markers.end())
            place(selected->second);
        for (const auto& [slot, marker] : track.markers)
            if (slot != track.selected)
                place(marker);
    }
}

QString CMapTracks::MarkerTip(QPointF point, const mapcanvas::Viewport& view, const mapcanvas::Style& style) const
{
    // The nearest track marker under the point: its label, alarm text and
    // information (HTML or plain lines).
    const TrackMarker* best = nullptr;
    // The reach is the symbol's radius and 3 pixels more, 7 with the default radius of 4, and
    // shrinks to each nearer marker found.
    double bestDistance = style.trackMarkerRadius + 3;
    for (const auto& [handle, track] : m_tracks)
        for (const auto& [slot, marker] : track.markers) {
            const QPointF at = view.ToScreen(marker.pos.lng, marker.pos.lat);
            const double distance = std::hypot(at.x() - point.x(), at.y() - point.y());
            // At equal distance the later marker wins, which is also the one Paint draws on top.
            if (distance <= bestDistance) {
                best = &marker;
                bestDistance = distance;
            }
        }
    if (!best)
        return QString();
    // In an HTML tooltip the plain label and alarm text are escaped, so that "A<B" shows as
    // written; the information goes in as it is.
    const bool html = Qt::mightBeRichText(best->info);
    QStringList lines;
    for (const QString& text : {best->label, best->alarmText})
        if (!text.isEmpty())
            lines << (html ? text.toHtmlEscaped() : text);
    if (!best->info.isEmpty())
        lines << best->info;
    return lines.join(html ? "<br/>" : "\n");
}
