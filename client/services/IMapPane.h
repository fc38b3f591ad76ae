// What the main window, the event pane, the statistics window and the map
// marks use of the map pane. The map subsystem implements it (CDlgPaneMap);
// the null object does nothing but still hands out and frees marker
// records. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

class QWidget;
class CVDvsDevice;

// One vehicle marker: made by the pane, owned by the caller that asked for
// it until DeleteVehicleMarker frees it.
struct _tagVehicleMarker {
    int32_t deviceId = 0;
    intptr_t markerId = 0; // the record's own address while on the map, 0 when not
    int32_t noMenu = 0;    // 1: no context menus
};

class IMapPane {
public:
    virtual ~IMapPane() = default;
    // The pane's window, the work area's centre or right window; null while
    // the pane has none.
    virtual QWidget* Window() { return nullptr; }
    // False when the map is not ready; else the centre as texts.
    virtual bool GetMapCenter(std::string* longitude, std::string* latitude) = 0;
    virtual bool GetMapZoom(std::string* zoom) = 0;
    // The MAPTYPE value read at the pane's start.
    virtual int GetMapType() = 0;

    // Markers. The record is always returned (and stays the caller's); the
    // result is 1 when the marker was placed.
    virtual int AddVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device, int noMenu);
    virtual int AddPlainVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device);
    // Texts UTF-8; heading in degrees.
    virtual void UpdateVehicleMarker(_tagVehicleMarker* record, const std::string& name, const std::string& longitude,
                                     const std::string& latitude, const std::string& speed, const std::string& time,
                                     int heading, const std::string& summary, int iconState, const std::string& details)
    {
        (void)record, (void)name, (void)longitude, (void)latitude, (void)speed, (void)time, (void)heading,
            (void)summary, (void)iconState, (void)details;
    }
    // Removes the marker and frees the record; null does nothing.
    virtual void DeleteVehicleMarker(_tagVehicleMarker* record) { delete record; }
    virtual void SelectVehicleMarker(_tagVehicleMarker* record, int toggle) { (void)record, (void)toggle; }
    virtual void SetVehicleAlarm(_tagVehicleMarker* record, int on) { (void)record, (void)on; }
    virtual void CenterOnGpsPosition(const std::string& longitude, const std::string& latitude)
    {
        (void)longitude, (void)latitude;
    }
    virtual int SetMapCenter(const std::string& longitude, const std::string& latitude)
    {
        (void)longitude, (void)latitude;
        return 0;
    }
    virtual int SetMapZoom(const std::string& zoom)
    {
        (void)zoom;
        return 0;
    }
    virtual void RefreshVehicleMarker(CVDvsDevice* device) { (void)device; }
    // The user's map marks (by name).
    virtual void ShowUserPoint(const std::string& name, int show) { (void)name, (void)show; }
    virtual void LocateUserPoint(const std::string& name) { (void)name; }
    virtual void ReloadUserPoints() {}
};

// The null pane's records carry the device and no marker.
inline int IMapPane::AddVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device, int noMenu)
{
    (void)device;
    if (record)
        *record = new _tagVehicleMarker{0, 0, noMenu};
    return 0;
}

inline int IMapPane::AddPlainVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device)
{
    return AddVehicleMarker(record, device, 1);
}
