// The monitoring list's markers on the map (IMonitorMap) and their texts:
// what a marker shows of its vehicle (name, position, speed, time, heading,
// icon state, the summaries or the HTML tooltip, built when the map asks on
// hover), the markers brought up to date, centred and selected, their alarm
// flash, the channel menu from the device information block, and the
// device tree's image that follows a row's status.
//
// Works on the list's rows (CMonitorRows); which rows have a marker is the
// map placement's (CMonitorMapPlacement). User-interface thread only.
#pragma once

#include "client/session/CMonitorRows.h"

#include <string>

class CVDvsDevice;

class CMonitorMarkers {
public:
    // The most channel names the device information block gives a menu.
    static constexpr int kMaxInfoChannels = 16;

    explicit CMonitorMarkers(CMonitorRows& rows) : m_rows(rows) {}
    CMonitorMarkers(const CMonitorMarkers&) = delete;
    CMonitorMarkers& operator=(const CMonitorMarkers&) = delete;

    // What the marker shows of the device's status. summaryAlways: the
    // summaries whatever the map; tipOnHover: an HTML tooltip is left for
    // the map to ask for on hover.
    VehicleMarkerTexts Texts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                             bool tipOnHover = false);
    // See CDlgPaneEvent::GetMonitorMarkerTexts and MonitorMarkerTip.
    bool GetTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts);
    std::string Tip(CVDvsDevice* device);
    // The row's marker shows the row's last valid status (alarm: it
    // flashes, when the settings say so); the tree's image follows.
    void UpdateRowMarker(int index, CVDvsDevice* device, bool alarm);
    // The same for the device's row, if any.
    void Refresh(CVDvsDevice* device, bool alarm);
    // See CMonitorList::OnDeviceAlarmsChanged.
    void OnDeviceAlarmsChanged(CVDvsDevice* device, bool confirmed);
    // Every marker with a valid position shows its summaries.
    void ShowSummaries();
    // The device information block: the marker's name and channel menu.
    void UpdateDeviceBlock(const _IDNAlarmExtInfo* block, CVDvsDevice* device);
    // Centres the map on the row's newest valid position (select: its
    // marker selected too).
    void Centre(int index, bool select);
    // Whether a choice of a vehicle selects its marker (the map's kind).
    bool SelectFlag() const;
    // Whether the row knows a position (its newest record's, else its last
    // valid one).
    static bool HasStoredPosition(const MonitorRow& row);

private:
    // A selected vehicle's marker on a map whose labels the client draws
    // shows its newest texts.
    void RefreshSelected(CVDvsDevice* device);

    CMonitorRows& m_rows;
};
