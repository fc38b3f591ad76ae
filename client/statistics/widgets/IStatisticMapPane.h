// The statistics' map pane (the map pane in its statistics mode): the
// vehicle map page borrows it and keeps one marker per device id on it.
//
// User-interface thread only.
#pragma once

#include <string>

class QWidget;

class IStatisticMapPane {
public:
    virtual ~IStatisticMapPane() = default;
    virtual QWidget* Window() = 0;
    virtual bool HasVehicleMarker() = 0;
    virtual void AddPlainVehicleMarker(int deviceId) = 0;
    virtual void UpdateVehicleMarker(int deviceId, const std::string& name, double longitude, double latitude,
                                     int heading, const std::string& tipHtml) = 0;
    virtual void SelectVehicleMarker(int deviceId) = 0;
    virtual void SetMapCenter(const std::string& longitude, const std::string& latitude) = 0;
    virtual void DeleteVehicleMarker(int deviceId) = 0;
};
