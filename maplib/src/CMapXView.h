// View type 1: the vehicles drawn by the library itself on the map canvas,
// over the vector layers of the geoset named in "Map/map.ini" below the
// host folder (no raster tiles), with the toolbar "MAP TOOLS". Markers come
// from the CGpsSet pool; a car's track is a red line through its positions.
// Host window thread only.
#pragma once

#include "maplib/src/CMapView.h"

#include <QPointer>
#include <QWidget>

#include <map>

class CGpsSet;
class CMapCanvas;
class QAction;
class QToolBar;

class CMapXDlg : public QWidget {
public:
    // Toolbar commands, in the toolbar's order.
    enum Command {
        kOpen = 32790,
        kArrow = 32791,
        kZoomIn = 32792,
        kZoomOut = 32793,
        kPan = 32794,
        kSelect = 32795,
        kRectSelect = 32796,
        kRadiusSelect = 32797,
        kCentre = 32786
    };

    explicit CMapXDlg(QWidget* host);
    ~CMapXDlg() override;

    void MoveWnd(const QRect& rect);
    void InitCenter(const char* longitude, const char* latitude, int zoom);
    void SetCarCenter(int id) { m_followed = id; }
    bool PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                  const char* text, int direction, int state);
    bool ClearCar(int id);
    bool AddTrackLine(int id);
    bool ClearTrackLine(int id);
    void OnCommand(int command);
    // The open command with its file chosen (the toolbar asks the operator).
    void OpenGeoset(const QString& path);
    void RemoveLayers();

    CMapCanvas* Canvas() const { return m_canvas; }
    int Followed() const { return m_followed; }
    QToolBar* ToolBar() const { return m_bar; }

private:
    void LoadMapSettings();
    void SaveMapSettings();
    void OpenMap();
    bool LoadGeoset(const QString& path);
    void ShowCar(int id, CGpsSet* marker, bool first);
    void AddTrackPoint(CGpsSet* marker);
    void RemoveTrack(CGpsSet* marker);
    QImage Picture(int stateIndex, int picture);

    CMapCanvas* m_canvas = nullptr;
    QToolBar* m_bar = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, CGpsSet*> m_cars;
    std::map<QString, QImage> m_pictures;
    bool m_mapOpened = false;
    bool m_trackLayer = false;
    int m_command = kArrow;
    int m_followed = 0;
    QString m_geoset;
    double m_centreX = 0, m_centreY = 0, m_zoom = 0;
    bool m_viewLoaded = false;
};

class CMapXView : public CMapView {
public:
    ~CMapXView() override;
    int Init(QWidget* host) override;
    int Free() override;
    int SetAddr(const char*) override { return 0; }
    int InitCenter(const char* longitude, const char* latitude, int zoom) override;
    int MoveWnd() override;
    int ZoomIn() override;
    int ZoomOut() override;
    int SetCarCenter(int id) override;
    int PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                 const char* text, int direction, int state) override;
    int ClearCar(int id) override;
    int AddTrackLine(int id) override;
    int ClearTrackLine(int id) override;
    CMapXDlg* Dialog() const { return m_dialog; }

private:
    // The dialog lives as the host's child; it may go with the host.
    QPointer<CMapXDlg> m_dialog;
};
