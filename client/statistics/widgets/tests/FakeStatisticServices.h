// The statistics' services of the tests: the null services, with an
// export, a vehicle picker, an address map and an unloading sub-type choice
// a test may turn on.
//
// User-interface thread only (the address map: the address worker).
#pragma once

#include "client/statistics/widgets/StatisticServicesNull.h"

#include <QString>

#include <functional>
#include <vector>

class FakeStatisticServices : public StatisticServicesNull {
public:
    // Off: the export buttons are disabled. The titles of the exports run.
    bool exportOn = false;
    std::vector<QString> exportTitles;
    // Off: the unloading button is disabled. The choices run.
    bool unloadOn = false;
    int unloadChoices = 0;
    // Empty: the pages use the statistics' own picker.
    std::function<int(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model)> pickVehicle;
    // Empty: the address map gives no address.
    AddressLookup addressMap;

    bool HasVehiclePicker() override { return static_cast<bool>(pickVehicle); }
    int PickVehicle(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model) override
    {
        return pickVehicle ? pickVehicle(parent, live, model) : -1;
    }
    AddressLookup AddressMapLookup() override { return addressMap; }
    bool CanExportList() override { return exportOn; }
    void ExportList(const QAbstractItemModel*, const QString& title, QWidget*) override
    {
        exportTitles.push_back(title);
    }
    bool CanSelectUnloadTypes() override { return unloadOn; }
    bool SelectUnloadTypes(QWidget*, int[6]) override
    {
        ++unloadChoices;
        return false;
    }
};
