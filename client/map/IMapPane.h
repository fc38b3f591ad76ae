// What the main window and the device tree pane use of the map pane. The
// map subsystem implements it. User-interface thread only.
#pragma once

#include <string>

class QWidget;

class IMapPane {
public:
    virtual ~IMapPane() = default;
    // The pane's window, the work area's centre or right window; null while
    // the pane has none.
    virtual QWidget* Window() { return nullptr; }
    // False when the map is not ready; else the centre as texts.
    virtual bool GetMapCenter(std::string* longitude, std::string* latitude) = 0;
    virtual bool GetMapZoom(std::string* zoom) = 0;
    // The MAPTYPE value read at the pane's start.
    virtual int GetMapType() = 0;
    // The key-vehicle window (one, made on first use) is shown and follows
    // the device.
    virtual void ShowPositionFocus(int deviceId) { (void)deviceId; }
};
