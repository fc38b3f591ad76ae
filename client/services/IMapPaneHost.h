// What a map pane asks of the windows around it: the work area's layout and
// commands, the preview pane its channel menu plays into, the actions of its
// vehicle menus, the device tree, the map marks pane (a finished drawing),
// the event pane (a drawn region's vehicles, the monitoring rows' texts and
// tips), the messages it shows, and the device tree (a vehicle clicked on
// the map). The client's start implements it for the
// main map; a map pane without a host (the track replay and statistics
// maps, tests) uses a null object that does nothing; tests answer with a
// fake.
//
// User-interface thread only.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <string>

class CVDvsDevice;
class IPreviewPane;
struct _tagMyMapInfo;
struct _tagVehicleMarker;

// The main map loaded its points: the device tree pane, waiting the time
// the settings give, adds the online vehicles to the monitoring.
struct MapPointsLoaded {};

class IMapPaneHost {
public:
    // The monitoring list's row of a device: its marker record and the texts
    // of its last valid status.
    struct MarkerTexts {
        _tagVehicleMarker* record = nullptr;
        std::string name, longitude, latitude, speed, time, summary, details;
        int heading = 0;
        int iconState = 0;
    };

    virtual ~IMapPaneHost() = default;
    // The work area's layout index (1 map only, 3 map and video; 0 none).
    virtual int Layout() = 0;
    // Runs a main-window command.
    virtual void RunCommand(int command) = 0;
    // The work area shows the video preview.
    virtual bool PreviewShown() = 0;
    // The preview pane a channel of the marker menu plays into (null: none).
    virtual IPreviewPane* Preview() = 0;
    // The marker menus' actions on a vehicle.
    virtual void PreviewAllChannels(CVDvsDevice* device) = 0;
    virtual void TalkBack(CVDvsDevice* device) = 0;
    virtual void DeviceInfo(CVDvsDevice* device) = 0;
    virtual void ParamConfig(CVDvsDevice* device) = 0;
    virtual void Upgrade(CVDvsDevice* device) = 0;
    virtual void TrackReplay(CVDvsDevice* device) = 0;
    // The device tree pane, which takes MapPointsLoaded (null: none).
    virtual CPostTarget<MapPointsLoaded> DeviceTree() = 0;
    // A finished drawing for the map marks pane (a new mark).
    virtual void AddDrawnMark(const _tagMyMapInfo& drawn) = 0;
    // A vehicle found in a drawn region (index 1 ... n; (-1, -1) after the
    // last).
    virtual void RegionVehicle(int deviceId, int index) = 0;
    // The monitoring row of a device; false without one. Map kind 1 labels.
    virtual bool MonitorRow(CVDvsDevice* device, MarkerTexts* out) = 0;
    // The tooltip of a vehicle's marker updated without one, built when the
    // operator hovers it (its newest state); empty: the marker's name.
    virtual std::string MarkerTip(CVDvsDevice* device) = 0;
    // Shows a message (the ruler's distance, where a channel plays); false
    // when the host shows none and the pane shows a message box itself.
    virtual bool ShowMessage(const std::string& text) = 0;
    // The operator picked a vehicle by clicking its marker: the device tree
    // selects it and the device information shows it, as when the operator
    // picks it in the tree.
    virtual void VehiclePicked(CVDvsDevice* device) { (void)device; }
};
