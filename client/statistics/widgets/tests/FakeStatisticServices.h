// The statistics' services of the tests: the null services, with a vehicle
// picker and an address map a test may set.
//
// User-interface thread only (the address map: the address worker).
#pragma once

#include "client/statistics/widgets/StatisticServicesNull.h"

#include <functional>

class FakeStatisticServices : public StatisticServicesNull {
public:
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
};
