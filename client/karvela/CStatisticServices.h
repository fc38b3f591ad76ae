// The statistics window's services over the client's windows: the
// spreadsheet export, the device picker of the command dialogs (one device,
// no channels), the statistics' map pane (a map pane in statistics mode,
// also put in services->statisticsMap while it lives; none when the maps
// are hidden), the address map through the address manager, the vehicle
// tip of the main map's kind and the unloading sub-type dialog.
//
// User-interface thread only (the address map's lookup: the address
// workers).
#pragma once

#include "client/model/CClientModel.h"
#include "client/statistics/widgets/IStatisticServices.h"

class CDlgPaneMap;
struct CMainServices;

class CStatisticServices : public IStatisticServices {
public:
    // model: the vehicles of the map pane and the tips; services (may be
    // null): where the map pane is put; mainMap (may be null): the map kind
    // of the tips. All are kept, not owned, and outlive this.
    CStatisticServices(const CClientModel& model, CMainServices* services, CDlgPaneMap* mainMap);

    bool CanExportList() override { return true; }
    void ExportList(const QAbstractItemModel* list, const QString& title, QWidget* parent) override;
    bool HasVehiclePicker() override { return true; }
    int PickVehicle(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model) override;
    std::unique_ptr<IStatisticMapPane> MakeMapPane(QWidget* parent) override;
    AddressLookup AddressMapLookup() override;
    std::string VehicleTip(int deviceId, const std::string& longitude, const std::string& latitude,
                           const std::string& time, const std::string& info, const _IDNGpsStatus& status) override;
    bool CanSelectUnloadTypes() override { return true; }
    bool SelectUnloadTypes(QWidget* parent, int switches[6]) override;

private:
    CClientModel m_model;
    CMainServices* m_services;
    CDlgPaneMap* m_mainMap;
    bool m_noMap; // every map hidden: rows open none
};
