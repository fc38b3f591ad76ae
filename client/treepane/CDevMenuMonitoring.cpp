/*
 * Changes which vehicles are monitored and how they are shown on the map. The monitoring commands
 * meet in RunGroupCommand, which reads the tree's current selection itself and applies the command
 * to a device, a group or the whole tree through the monitor list. The other two handlers point
 * the key-vehicle window at a device and switch the vehicle summary.
 */
#include "client/treepane/CDevMenuMonitoring.h"

#include "client/core/CUIConfig.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/services/CMainServices.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/IDevTreeSelection.h"

#include <QWidget>

void CDevMenuMonitoring::RunGroupCommand(const DevMenuContext& c, int command)
{
    const IDevTreeSelection::ItemKind kind = c.tree.SelectedKind();
    if (kind == IDevTreeSelection::ItemKind::None)
        return;
    IMonitorListModel* events = c.services->monitorList;
    const bool deviceOrChannel =
        kind == IDevTreeSelection::ItemKind::Device || kind == IDevTreeSelection::ItemKind::Channel;
    // A channel item stands for the device it belongs to.
    CVDvsDevice* device = deviceOrChannel ? c.tree.GetSelectedDevice(nullptr) : nullptr;
    CVDevGroup* group = c.tree.GetSelectedGroup();
    // The root is what remains when neither a device nor a group is found. The last condition
    // matters: a device or channel item whose device cannot be resolved must not pass for the
    // root, or the command would apply to every vehicle.
    const bool root = !device && !group && !deviceOrChannel;
    // A group or the root: "monitor" takes every vehicle, "show on map"
    // and "add to monitoring" those online.
    switch (command) {
    case devcmd::kMonitor:
    case devcmd::kMonitorNavTab:
    case devcmd::kShowOnMap:
        if (device) {
            // The vehicle is added before it is selected, so that there is an entry to select.
            events->AddMonitorVehicle(device, true, true);
            events->SelectMonitorVehicle(device->GetId(), true);
        } else if (group) {
            events->AddGroupToMonitor(group->GetId(), command == devcmd::kShowOnMap);
        } else if (root) {
            events->AddAllToMonitor(command == devcmd::kShowOnMap);
        }
        break;
    case devcmd::kAddToMonitoring:
        // Here a device is added without being selected afterwards.
        if (device)
            events->AddMonitorVehicle(device, true, false);
        else if (group)
            events->AddGroupToMonitor(group->GetId(), true);
        else if (root)
            events->AddAllToMonitor(true);
        break;
    case devcmd::kStopMonitoring:
    case devcmd::kHideFromMap: {
        // Both commands take the same path and differ only in this flag, which is true for hiding
        // and false for stopping.
        const bool uncheckOnly = command == devcmd::kHideFromMap;
        if (device)
            events->DropMonitorVehicle(device, uncheckOnly);
        else if (group)
            events->RemoveGroupFromMonitor(group->GetId(), uncheckOnly);
        else if (root)
            events->RemoveAllFromMonitor(uncheckOnly);
        break;
    }
    default:
        break;
    }
}

void CDevMenuMonitoring::Monitor(const DevMenuContext& c, const DevMenuTarget&, int id)
{
    // The target is left unused because RunGroupCommand works from the tree's selection.
    RunGroupCommand(c, id);
}

// The one key-vehicle window is shown (its command) and follows the
// device.
void CDevMenuMonitoring::PositionFocus(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!t.device)
        return;
    // Looked up with find, since the map may lack the entry or hold an empty one. A window already
    // visible is not run again.
    auto focus = c.services->commandDialogs.find(devcmd::kPositionFocus);
    if (focus != c.services->commandDialogs.end() && focus->second && !focus->second->IsVisible())
        focus->second->Run(c.window->window());
    // Done whether or not the window was just opened, so an open one moves on to the newly chosen
    // device.
    if (c.services->positionFocus)
        c.services->positionFocus->SetFocusDevice(t.device);
}

void CDevMenuMonitoring::VehicleSummary(const DevMenuContext& c, const DevMenuTarget&, int)
{
    // Toggles between 0 and 1; any other nonzero setting counts as on and becomes 0.
    theUIConfig.map_show_vehicle_simple_data = theUIConfig.map_show_vehicle_simple_data ? 0 : 1;
    // The session takes the switch before the markers show it.
    if (c.owner)
        c.owner->SettingsChanged();
    c.services->monitorList->ShowVehicleSummary();
}
