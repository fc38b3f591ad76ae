// What the device tree's context menu and the commands behind it ask of the
// tree they serve: the selection and a device's image.
//
// User-interface thread only, as the tree.
#pragma once

#include "serverclient/include/VaderId.h"

class CVDevGroup;
class CVDvsDevice;

// What the menu asks of the tree it serves.
class IDevTreeSelection {
public:
    enum class ItemKind { None, Root, Group, Device, Channel };
    // The text of the tree's root item.
    static constexpr int kRootTextId = 11003;

    virtual ~IDevTreeSelection() = default;
    virtual ItemKind SelectedKind() = 0;
    // The selected device (channel: the selected channel, -1 for the
    // device itself); null when no device or channel is selected.
    virtual CVDvsDevice* GetSelectedDevice(int* channel) = 0;
    // The selected group; null when none is.
    virtual CVDevGroup* GetSelectedGroup() = 0;
    // The device's item shows its state anew (status: null for the stored one).
    virtual void UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status) = 0;
};
