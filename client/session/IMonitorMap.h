// What the event pane uses of the main map pane: vehicle markers, their
// texts and alarm state, the map's centre. The map subsystem implements it;
// without a map (null) no marker is placed and nothing is centred.
//
// Markers are the map's records; the pane keeps the pointer it gets from
// AddVehicleMarker and hands it back for every marker operation, and to
// DeleteVehicleMarker, which frees it. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CVDvsDevice;
struct _tagVehicleMarker;

// What a marker shows of a vehicle.
struct VehicleMarkerTexts {
    std::string name;
    std::string longitude;
    std::string latitude;
    std::string speed;
    std::string deviceTime;
    int heading = 0;
    std::string textA; // the tooltip or the short summary
    int iconState = 0;
    std::string textB; // the long summary (or empty)
    // Set when the tooltip was left unbuilt (textA empty): a vehicle moving
    // every second builds its tooltip only when it is shown. The map asks
    // the event pane on hover; a window that shows it at once calls TextA.
    std::function<std::string()> buildTip;
    std::string TextA() const { return textA.empty() && buildTip ? buildTip() : textA; }
};

class IMonitorMap {
public:
    virtual ~IMonitorMap() = default;
    // The map kind (1: the client draws the labels itself).
    virtual int GetMapKind() = 0;
    virtual bool IsMapReady() = 0;
    // A marker for the device (existing: a marker the caller already holds,
    // usually null); null when none could be placed.
    virtual _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int flags) = 0;
    virtual void DeleteVehicleMarker(_tagVehicleMarker* marker) = 0;
    // True when the marker shows inside the map's view (a map that cannot
    // tell: every marker).
    virtual bool IsMarkerInView(_tagVehicleMarker* /*marker*/) { return true; }
    virtual void UpdateVehicleMarker(_tagVehicleMarker* marker, const VehicleMarkerTexts& texts) = 0;
    // Null: clears the selection.
    virtual void SelectVehicleMarker(_tagVehicleMarker* marker, int flags) = 0;
    virtual void SetVehicleAlarm(_tagVehicleMarker* marker, int alarm) = 0;
    // Centres on a position given as the status texts, corrected for the
    // map kind.
    virtual void CenterOnGpsPosition(const std::string& longitude, const std::string& latitude) = 0;
    // The marker's name and channel menu (the device information block).
    virtual void SetMarkerMenu(_tagVehicleMarker* marker, const std::string& name,
                               const std::vector<std::string>& channelNames) = 0;
    // Every marker's alarm marking (SetVehicleAlarm) goes: the operator
    // silences the map's flashing; an alarm that comes later marks its
    // vehicle again.
    virtual void ClearAlarmMarking() = 0;
};

// Windows that follow a vehicle's news besides the map (the position focus
// window, the vehicle selection window, the device information pane). Every
// call is optional.
class IVehicleFollower {
public:
    virtual ~IVehicleFollower() = default;
    // A running record of the device arrived (valid position only, for the
    // windows that draw it).
    virtual void OnVehicleRunning(CVDvsDevice* /*device*/, const struct _IDNVehicleRunning& /*record*/,
                                  const VehicleMarkerTexts& /*texts*/)
    {
    }
    // Any running record of the device (the device information pane).
    virtual void UpdateStatus(CVDvsDevice* /*device*/, const struct _IDNVehicleRunning& /*record*/) {}
    // The device's pending alarms changed.
    virtual void UpdateAlarmAddress(CVDvsDevice* /*device*/) {}
};
