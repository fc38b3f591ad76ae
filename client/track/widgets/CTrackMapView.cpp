/*
 * Carries the track pane's drawing calls to the map viewer, turning each opaque track into the
 * viewer's handle and each string into a C string. A track comes from CreateTrack, is filled and
 * drawn through the other calls, and ends in FreeTrack. The class keeps only the set of tracks
 * already centred, which AddPoint fills and FreeTrack trims. Moves of the view go through the map
 * pane instead of a track, and do nothing without a pane.
 */
#include "client/track/widgets/CTrackMapView.h"

#include "client/map/CDlgPaneMap.h"
#include "mapcanvas/MapGeo.h"
#include "platform/miravel/map/MiravelMap.h"

#include <algorithm>
#include <cstdio>

namespace {

// The cast checks nothing, so pass only null or a value that CreateTrack returned.
HMAPTRACK T(ITrackMapView::Track track)
{
    return static_cast<HMAPTRACK>(track);
}

} // namespace

int CTrackMapView::MainMapKind()
{
    return m_mainMap ? m_mainMap->GetMapType() : 0;
}

QWidget* CTrackMapView::Window()
{
    return m_pane;
}

// Returns null while the pane or its map does not exist.
ITrackMapView::Track CTrackMapView::CreateTrack()
{
    HMAPTRACK track = nullptr;
    if (m_pane && m_pane->GetMap())
        MAP_TKCreateTrack(m_pane->GetMap(), &track);
    return track;
}

void CTrackMapView::FreeTrack(Track track)
{
    // Forget the track before freeing it: the viewer may give a later track the same handle value,
    // which would then count as already centred.
    m_shown.erase(track);
    MAP_TKFreeTrack(T(track));
}
void CTrackMapView::SetMarkerMaxCount(Track track, int count)
{
    MAP_TKSetMarkerMaxCount(T(track), count);
}
void CTrackMapView::AddPoint(Track track, const std::string& longitude, const std::string& latitude)
{
    MAP_TKAddPoint(T(track), longitude.c_str(), latitude.c_str());
    // The insert succeeds only for a track's first point, so with three points added the map is
    // centred once, on the first.
    if (track && m_shown.insert(track).second)
        SetCenter(longitude, latitude);
}
void CTrackMapView::DrawLine(Track track)
{
    MAP_TKDrawLine(T(track));
}
int CTrackMapView::SetPointIndex(Track track, int index, int endFlag)
{
    return MAP_TKSetPointIndex(T(track), index, endFlag);
}
void CTrackMapView::AddPointMarker(Track track, int slot, const std::string& label, const std::string& longitude,
                                   const std::string& latitude, int sector, int icon, const std::string& alarm,
                                   const std::string& info, int keep)
{
    MAP_TKAddPointMarker(T(track), slot, label.c_str(), longitude.c_str(), latitude.c_str(), sector, icon,
                         alarm.c_str(), info.c_str(), keep);
}
void CTrackMapView::SetPointText(Track track, int index, const std::string& label, const std::string& info)
{
    MAP_TKSetPointText(T(track), index, label.c_str(), info.c_str());
}
void CTrackMapView::SelectPoint(Track track, int slot)
{
    MAP_TKSelectPoint(T(track), slot);
}
void CTrackMapView::ShowPointInfo(Track track, int show)
{
    MAP_TKShowPointInfo(T(track), show);
}
void CTrackMapView::SetCenter(const std::string& longitude, const std::string& latitude)
{
    if (m_pane)
        m_pane->SetMapCenter(longitude, latitude);
}

void CTrackMapView::ShowArea(double west, double south, double east, double north)
{
    // A single point (west equal to east, south equal to north) passes; an area across the 180th
    // meridian, such as west 179 and east -179, is ignored.
    if (!m_pane || west > east || south > north)
        return;
    // A margin of 40 pixels keeps the first and last markers off the edges.
    const int width = std::max(64, m_pane->width() - 80), height = std::max(64, m_pane->height() - 80);
    // An 800 by 600 pane fits the area into 720 by 520 pixels; a very small pane counts as 64, so
    // the size stays positive.
    const int zoom = mapgeo::FitZoom(west, south, east, north, width, height);
    double lng = 0, lat = 0;
    mapgeo::AreaCentre(west, south, east, north, &lng, &lat);
    char lngText[32], latText[32];
    std::snprintf(lngText, sizeof lngText, "%.7f", lng);
    std::snprintf(latText, sizeof latText, "%.7f", lat);
    m_pane->SetMapZoom(std::to_string(zoom));
    m_pane->SetMapCenter(lngText, latText);
}
