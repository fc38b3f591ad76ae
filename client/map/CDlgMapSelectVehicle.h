// The map vehicle search results: the vehicles of the last region drawn on
// the main map, with their SIM numbers and the time of their last valid
// position, kept current as running data arrive. The client's start makes
// one, modeless, over its device model. User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/services/IMapWindows.h"
#include "platform/ui/PostedEvent.h"

#include <QDialog>

class CVMgrDevice;
class QTreeWidget;

class CDlgMapSelectVehicle : public QDialog, public IMapSelectVehicle {
public:
    // A region report as posted (OnRegionVehicle's arguments).
    struct RegionVehicle {
        int deviceId = 0;
        int index = 0;
    };

    // devices: the model the region's vehicles are looked up in; it
    // outlives the window.
    explicit CDlgMapSelectVehicle(CVMgrDevice& devices, QWidget* parent = nullptr);
    ~CDlgMapSelectVehicle() override;

    void OnRegionVehicle(int deviceId, int index) override;
    void UpdateVehicleState(CVDvsDevice* device, const _IDNGpsStatus& status, int row) override;
    QTreeWidget* List() const { return m_list; }

protected:
    bool event(QEvent* event) override;

private:
    friend class CPostedAccess;
    void OnPosted(RegionVehicle report) { OnRegionVehicle(report.deviceId, report.index); }

    CVMgrDevice& m_devices;
    QTreeWidget* m_list;
};
