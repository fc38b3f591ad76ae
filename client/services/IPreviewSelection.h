// The windows that follow the device tree's selection: the track replay
// pane, the record search dialog and the device information pane. The
// preview pane is not one of them: its current page and cell change only by
// the operator, and the tree reaches its cells only through its commands
// (open, find, stop a channel, select a cell).
#pragma once

class CVDvsDevice;

class ISelectionFollower {
public:
    virtual ~ISelectionFollower() = default;
    // The device (null for a group or the root) and channel (-1 for a
    // device) the operator selected in the device tree.
    virtual void OnDeviceSelected(CVDvsDevice* device, int channel) = 0;
};
