// A small fleet in the live device model for the device tests: groups
// 10 (root) > 11 > 12, and 20; devices 1, 2 in 10, 3 in 11, 4 in 12, 5 in
// 20; device 1 online with 2 channels.
#pragma once

#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"

struct CTestFleet {
    CTestFleet()
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(10, "Fleet", -1));
        model->AddGroup(MakeGroup(11, "North", 10));
        model->AddGroup(MakeGroup(12, "Depot", 11));
        model->AddGroup(MakeGroup(20, "South", -1));
        model->AddDevice(MakeDevice(1, "bus one", "1001", 10, 1, 2));
        model->AddDevice(MakeDevice(2, "bus two", "1002", 10, 0, 1));
        model->AddDevice(MakeDevice(3, "van three", "1003", 11, 0, 1));
        model->AddDevice(MakeDevice(4, "van four", "1004", 12, 1, 1));
        model->AddDevice(MakeDevice(5, "car five", "1005", 20, 0, 1));
    }
    ~CTestFleet() { CVMgrDevice::ReleaseInstance(); }
};
