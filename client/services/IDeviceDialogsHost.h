// What the device command dialogs ask of the other windows: the device
// tree's selection, for the commands that name no device. The client's
// start implements it over the main window; tests answer with a fake.
// User-interface thread only.
#pragma once

#include <utility>

class IDeviceDialogsHost {
public:
    virtual ~IDeviceDialogsHost() = default;
    // The tree's selection as (kind, id): a device 3, a group 2, else 1.
    virtual std::pair<int, int> DeviceTreeSelection() = 0;
};
