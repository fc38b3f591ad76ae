// The track pane's map: a map pane in track mode and the map viewer's
// track operations on its map. A new track brings its first point into
// view. User-interface thread only.
#pragma once

#include "ITrackMapView.h"

#include <functional>
#include <set>

class CDlgPaneMap;

class CTrackMapView : public ITrackMapView {
public:
    // pane: the track pane's own map pane (kept, not owned); mainMapKind:
    // the main window's map kind, asked when needed.
    CTrackMapView(CDlgPaneMap* pane, std::function<int()> mainMapKind);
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
    int MainMapKind() override { return m_mainMapKind ? m_mainMapKind() : 0; }

private:
    CDlgPaneMap* m_pane;
    std::function<int()> m_mainMapKind;
    std::set<Track> m_shown; // tracks whose first point was centred
};
