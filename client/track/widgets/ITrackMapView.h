// The map viewer's track operations on the track pane's own map: what the
// drawing and the replay call. The map pane implements it over the map
// viewer; a null track handle is ignored by every operation. Texts UTF-8.
// User-interface thread only.
#pragma once

#include <string>

class QWidget;

class ITrackMapView {
public:
    using Track = void*;
    virtual ~ITrackMapView() = default;
    // The map's window (placed by the pane); null when none.
    virtual QWidget* Window() { return nullptr; }
    // Null when the viewer cannot make one.
    virtual Track CreateTrack() = 0;
    virtual void FreeTrack(Track track) = 0;
    virtual void SetMarkerMaxCount(Track track, int count) = 0;
    virtual void AddPoint(Track track, const std::string& longitude, const std::string& latitude) = 0;
    virtual void DrawLine(Track track) = 0;
    virtual int SetPointIndex(Track track, int index, int endFlag) = 0;
    virtual void AddPointMarker(Track track, int slot, const std::string& label, const std::string& longitude,
                                const std::string& latitude, int sector, int icon, const std::string& alarm,
                                const std::string& info, int keep) = 0;
    virtual void SetPointText(Track track, int index, const std::string& label, const std::string& info) = 0;
    virtual void SelectPoint(Track track, int slot) = 0;
    virtual void ShowPointInfo(Track track, int show) = 0;
    virtual void SetCenter(const std::string& longitude, const std::string& latitude) = 0;
    // Centres and zooms the map so that the area (map coordinates) fills it.
    virtual void ShowArea(double west, double south, double east, double north)
    {
        (void)west, (void)south, (void)east, (void)north;
    }
    // The map kind of the main window's map pane (1: labels possible).
    virtual int MainMapKind() { return 0; }
};
