// The track pane's map: a map pane in track mode and the map viewer's
// track operations on its map. A new track brings its first point into
// view. User-interface thread only.
#pragma once

#include "client/track/widgets/ITrackMapView.h"

#include <set>

class CDlgPaneMap;
class IMapPane;

class CTrackMapView : public ITrackMapView {
public:
    // pane: the track pane's own map pane; mainMap: the main window's map,
    // whose kind is asked when needed (null: kind 0). Both kept, not owned.
    CTrackMapView(CDlgPaneMap* pane, IMapPane* mainMap) : m_pane(pane), m_mainMap(mainMap) {}
    QWidget* Window() override;
    Track CreateTrack() override;
    void FreeTrack(Track track) override;
    void SetMarkerMaxCount(Track track, int count) override;
    void AddPoint(Track track, const std::string& longitude, const std::string& latitude) override;
    void DrawLine(Track track) override;
    int SetPointIndex(Track track, int index, int endFlag) override;
    void AddPointMarker(Track track, int slot, const std::string& label, const std::string& longitude,
                        const std::string& latitude, int sector, int icon, const std::string& alarm,
                        const std::string& info, int keep) override;
    void SetPointText(Track track, int index, const std::string& label, const std::string& info) override;
    void SelectPoint(Track track, int slot) override;
    void ShowPointInfo(Track track, int show) override;
    void SetCenter(const std::string& longitude, const std::string& latitude) override;
    void ShowArea(double west, double south, double east, double north) override;
    int MainMapKind() override;

private:
    CDlgPaneMap* m_pane;
    IMapPane* m_mainMap;
    std::set<Track> m_shown; // tracks whose first point was centred
};
