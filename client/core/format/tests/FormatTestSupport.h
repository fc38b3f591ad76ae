// The "T<n>" language of TextsLanguageTest, the settings' defaults and a
// device model the tests add devices to.
#pragma once

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/tests/TextsLanguageTest.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>

#include <string>

// The look-ups over the process's device model and managers.
inline CModelFormatLookup ModelLookup()
{
    return CModelFormatLookup(*CVMgrDevice::GetInstance(), *CMgrStudentInfo::GetInstance(),
                              *CVMgrMyMapInfomation::GetInstance());
}

class FormatTest : public TextsLanguageTest {
protected:
    void SetUp() override
    {
        UseDefaultSettings();
        CVMgrDevice::GetInstance()->ClearAll();
    }
    void TearDown() override
    {
        CVMgrDevice::ReleaseInstance();
        theApp.SetSpeedUnit(0);
    }
    static CVDvsDevice* AddDevice(const _tagDeviceInfo& info)
    {
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->AddDevice(info);
        return model->FindDevice(rec::Get<int32_t>(&info, rec::kDevId));
    }
};
