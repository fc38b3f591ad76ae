// Keeps the main map's vehicle markers in step with the device model while
// no event pane does it: one marker per device with a valid position, moved
// every second from the device's last status. As soon as an event pane
// (which keeps the monitoring list and its markers) is in the services, the
// feed removes its markers and stops. User-interface thread only.
#pragma once

#include <QObject>

#include <map>

class CMainServices;
class CVMgrDevice;
class IMapPane;
class QTimer;
struct _tagVehicleMarker;

class CMapFleetFeed : public QObject {
public:
    // devices: the model whose vehicles are shown; it outlives the feed.
    CMapFleetFeed(CVMgrDevice& devices, const CMainServices* services, IMapPane* map, QObject* parent = nullptr);
    ~CMapFleetFeed() override;
    // One pass over the model; the timer runs it every second.
    void Refresh();
    size_t MarkerCount() const { return m_markers.size(); }

private:
    void Clear();

    CVMgrDevice& m_devices;
    const CMainServices* m_services;
    IMapPane* m_map;
    QTimer* m_timer;
    std::map<int, _tagVehicleMarker*> m_markers; // device id -> its marker
    std::map<int, uint32_t> m_shownTime;         // device id -> status time shown
};
