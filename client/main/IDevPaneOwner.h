// What the device tree pane asks of the main window. CZuqClientDlg
// implements it; tests put a recorder in its place.
#pragma once

#include <string>

class CVDvsDevice;

class IDevPaneOwner {
public:
    virtual ~IDevPaneOwner() = default;
    // A device went online or offline: the main window's linkage.
    virtual void OnDeviceOnlineLinkage(CVDvsDevice* device, bool online) = 0;
    // The identity-number list (count × 32 bytes) of the alarm channel.
    virtual void SetAlarmDevice(const char* idnos, int count) = 0;
    // A notice at the corner of the screen.
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) = 0;
};
