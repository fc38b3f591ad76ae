// What the alarm pane asks of the other windows: leading to a listed device
// in the device tree. The client's start implements it over the main
// window; tests answer with a fake. User-interface thread only.
#pragma once

class IAlarmPaneHost {
public:
    virtual ~IAlarmPaneHost() = default;
    // Shows the device in the device tree (page 0 of the navigation pane);
    // nothing while no main window exists.
    virtual void LocateDevice(int deviceId) = 0;
};
