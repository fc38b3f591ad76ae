// View type 0: a browser (Qt WebEngine) over the host window showing a map
// page; every operation calls a function of the page's script with texts.
// A call waits for the page, its loading included, at most 2 s, taking no
// user input meanwhile. Host window thread only.
#pragma once

#include "maplib/src/CMapView.h"

#include <QPointer>
#include <QStringList>
#include <QWebEngineView>

class CWebMapView : public CMapView {
public:
    static constexpr int kCallWaitMs = 2000;

    ~CWebMapView() override;
    int Init(QWidget* host) override;
    int Free() override;
    int SetAddr(const char* url) override;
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

    // The label of a car: name, speed + "km/h" and text, each when not
    // empty, joined by "/".
    static QString CarLabel(const QString& name, const QString& speed, const QString& text);
    // The script that calls a page function with text arguments, each a
    // JSON string (so quotes, backslashes and "</script>" arrive intact).
    static QString CallText(const QString& function, const QStringList& arguments);
    // Calls the page function; true when it ran without an error.
    bool CallScript(const QString& function, const QStringList& arguments);

private:
    bool WaitForPage();

    QPointer<QWebEngineView> m_browser;
    bool m_hasPage = false; // SetAddr was called
    bool m_loaded = false;
};
