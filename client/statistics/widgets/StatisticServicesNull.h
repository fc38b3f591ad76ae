// The statistics' services without the windows behind them: no export, no
// picker of its own (the pages use the statistics' picker), no map pane, no
// address map, a plain text vehicle tip, no unloading sub-type dialog. It
// keeps no state.
//
// User-interface thread only.
#pragma once

#include "client/statistics/widgets/IStatisticServices.h"

class StatisticServicesNull : public IStatisticServices {
public:
    bool CanExportList() override { return false; }
    void ExportList(const QAbstractItemModel*, const QString&, QWidget*) override {}
    bool HasVehiclePicker() override { return false; }
    int PickVehicle(QWidget*, CVMgrDevice&, CVMgrDevice*) override { return -1; }
    std::unique_ptr<IStatisticMapPane> MakeMapPane(QWidget*) override { return nullptr; }
    AddressLookup AddressMapLookup() override { return {}; }
    std::string VehicleTip(int, const std::string&, const std::string&, const std::string&, const std::string&,
                           const _IDNGpsStatus&) override
    {
        return {};
    }
    bool CanSelectUnloadTypes() override { return false; }
    bool SelectUnloadTypes(QWidget*, int[6]) override { return false; }
};
