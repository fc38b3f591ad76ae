// What the event pane reaches of the windows around it: the device tree
// pane's image of a device, the user log, and the search results of the
// vehicles in a region drawn on the map. The client's start implements it
// over the main window; tests implement it with fakes. User-interface
// thread only.
#pragma once

class CVDvsDevice;
struct _IDNGpsStatus;

class IEventPaneHost {
public:
    virtual ~IEventPaneHost() = default;
    // The device tree pane's image of a device (status null: the stored
    // one); nothing while there is no tree.
    virtual void ShowDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status) = 0;
    // Opens the user log at its first page.
    virtual void ShowUserLog() = 0;
    // Takes a vehicle of a drawn region (index from 1; (-1, -1) after the
    // last).
    virtual void AddRegionVehicle(int deviceId, int index) = 0;
};
