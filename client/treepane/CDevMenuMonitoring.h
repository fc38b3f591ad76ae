// The device tree menu's monitoring commands: a device, a group or all
// added to or taken from the login's monitoring list and the map, the key
// vehicle followed, the vehicle summary switched. Each is a handler of the
// menu's command table (DevMenuHandler).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/treepane/DevMenuTarget.h"

class CDevMenuMonitoring {
public:
    CDevMenuMonitoring() = delete;

    static void Monitor(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void PositionFocus(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void VehicleSummary(const DevMenuContext& menu, const DevMenuTarget& target, int command);

private:
    static void RunGroupCommand(const DevMenuContext& c, int command);
};
