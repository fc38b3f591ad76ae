// The "T<n>" language of TextsLanguageTest, the text settings of a default
// configuration file and a device model the tests add devices to.
#pragma once

#include "client/core/CZuqClientApp.h"
#include "client/core/format/FormatSettings.h"
#include "client/core/format/tests/TextsLanguageTest.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>

#include <string>

// The text settings a default configuration file gives: the ACC and both
// SD cards' states, the device's and the vehicle's values, kilometres.
inline FormatSettings DefaultFormatSettings()
{
    FormatSettings settings;
    settings.aacStatus = true;
    settings.sdCard1Status = true;
    settings.sdCard2Status = true;
    settings.deviceValueShown = true;
    settings.vehicleValueShown = true;
    return settings;
}

// The look-ups over the process's device model and managers.
inline CModelFormatLookup ModelLookup()
{
    return CModelFormatLookup(*CVMgrDevice::GetInstance(), *CMgrStudentInfo::GetInstance(),
                              *CVMgrMyMapInfomation::GetInstance());
}

class FormatTest : public TextsLanguageTest {
protected:
    void SetUp() override { CVMgrDevice::GetInstance()->ClearAll(); }
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }
    static CVDvsDevice* AddDevice(const _tagDeviceInfo& info)
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->AddDevice(info);
        return model->FindDevice(rec::Get<int32_t>(&info, rec::kDevId));
    }
};
