// The ties between the map panes and the windows around them:
// - CMonitorMapOnPane: the main map pane as the event pane's monitoring
//   map (its rows' markers move with the running records);
// - CMapWindowsFollower: the position focus window and the map vehicle
//   search results follow the monitored vehicles' news;
// - CStatisticMapOnPane: a map pane in statistics mode as the statistics
//   window's vehicle map, one marker per device id.
// User-interface thread only.
#pragma once

#include "client/map/CDlgPositionFocus.h"
#include "client/model/CClientModel.h"
#include "client/session/IMonitorMap.h"
#include "client/statistics/widgets/IStatisticMapPane.h"

#include <QPointer>

#include <map>
#include <string>
#include <vector>

class CDlgPaneDevInfo;
class IFormatLookup;
class CDlgPaneEvent;
class CDlgMapSelectVehicle;
class CDlgPaneMap;
class IMapPane;
struct CMainServices;

class CMonitorMapOnPane : public IMonitorMap {
public:
    explicit CMonitorMapOnPane(CDlgPaneMap* pane) : m_pane(pane) {}
    int GetMapKind() override;
    bool IsMapReady() override;
    // A marker the caller still holds is taken off first (the row gets one
    // record, never two). Null only without a device.
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int flags) override;
    void DeleteVehicleMarker(_tagVehicleMarker* marker) override;
    bool IsMarkerInView(_tagVehicleMarker* marker) override;
    void UpdateVehicleMarker(_tagVehicleMarker* marker, const VehicleMarkerTexts& texts) override;
    void SelectVehicleMarker(_tagVehicleMarker* marker, int flags) override;
    void SetVehicleAlarm(_tagVehicleMarker* marker, int alarm) override;
    void CenterOnGpsPosition(const std::string& longitude, const std::string& latitude) override;
    void SetMarkerMenu(_tagVehicleMarker* marker, const std::string& name,
                       const std::vector<std::string>& channelNames) override;
    void ClearAlarmMarking() override;

private:
    CDlgPaneMap* m_pane;
};

class CMapWindowsFollower : public IVehicleFollower {
public:
    explicit CMapWindowsFollower(const CMainServices* services) : m_services(services) {}
    void OnVehicleRunning(CVDvsDevice* device, const _IDNVehicleRunning& record,
                          const VehicleMarkerTexts& texts) override;
    void UpdateAlarmAddress(CVDvsDevice* device) override;

private:
    const CMainServices* m_services;
};

// Hands the event pane's status records and alarm changes to the device
// information pane (the navigation's), while that pane lives.
class CDevInfoFollower : public IVehicleFollower {
public:
    explicit CDevInfoFollower(CDlgPaneDevInfo* pane);
    ~CDevInfoFollower() override;
    void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) override;
    void UpdateAlarmAddress(CVDvsDevice* device) override;

private:
    QPointer<CDlgPaneDevInfo> m_pane;
};

class CStatisticMapOnPane : public IStatisticMapPane {
public:
    // The pane is made hidden as a child of parent; mainMapKind gives the
    // main map's kind for the tips. slot (may be null) holds the pane while
    // it lives, for the windows that drive every map (the map marks). The
    // model gives the vehicles and outlives the pane.
    CStatisticMapOnPane(const CClientModel& model, QWidget* parent, IMapPane** slot);
    ~CStatisticMapOnPane() override;
    CDlgPaneMap* Pane() const { return m_pane; }

    QWidget* Window() override;
    bool HasVehicleMarker() override { return !m_markers.empty(); }
    void AddPlainVehicleMarker(int deviceId) override;
    void UpdateVehicleMarker(int deviceId, const std::string& name, double longitude, double latitude, int heading,
                             const std::string& tipHtml) override;
    void SelectVehicleMarker(int deviceId) override;
    void SetMapCenter(const std::string& longitude, const std::string& latitude) override;
    void DeleteVehicleMarker(int deviceId) override;

private:
    CClientModel m_model;
    QPointer<CDlgPaneMap> m_pane;
    IMapPane** m_slot;
    std::map<int, _tagVehicleMarker*> m_markers; // device id -> its record
};

// The search results of a drawn region (shown; null: none): the event
// pane's hand-on.
void ShowRegionVehicle(CDlgMapSelectVehicle* results, int deviceId, int index);

// The device information pane a position focus window embeds (lookup: its
// alarm row's texts; it outlives the window).
CDlgPositionFocus::InfoPaneFactory FocusInfoPane(const IFormatLookup& lookup);
