// The map view behind a map handle of the library: a browser view on our
// Leaflet page (CWebMapView, type 0) or a view that draws markers and
// tracks itself on the map canvas (CMapXView, type 1). Texts are UTF-8;
// every operation returns 0 for success and 1 for failure. Host window
// thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class CMapView {
public:
    virtual ~CMapView() = default;
    virtual int Init(QWidget* host) = 0;
    virtual int Free() = 0;
    virtual int SetAddr(const char* url) = 0;
    virtual int InitCenter(const char* longitude, const char* latitude, int zoom) = 0;
    virtual int MoveWnd() = 0;
    virtual int ZoomIn() = 0;
    virtual int ZoomOut() = 0;
    virtual int SetCarCenter(int id) = 0;
    virtual int PlaceCar(int id, const char* name, const char* longitude, const char* latitude, const char* speed,
                         const char* text, int direction, int state) = 0;
    virtual int ClearCar(int id) = 0;
    virtual int AddTrackLine(int id) = 0;
    virtual int ClearTrackLine(int id) = 0;

protected:
    QPointer<QWidget> m_host;
};
