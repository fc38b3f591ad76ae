// A language whose text of id n reads "T<n>", so golden texts show which
// id a function chose; and a device model with one device.
#pragma once

#include "CModelFormatLookup.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "CZuqClientApp.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

class FormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/zuq_format_XXXXXX";
        s_folder = mkdtemp(tmpl);
        std::ofstream out(s_folder + "/texts.txt");
        for (int id = 10000; id <= 99999; ++id)
            out << id << "=T" << id << "\n";
        out.close();
        theApp.LoadLanguage(s_folder);
    }
    static void TearDownTestSuite()
    {
        theApp.ReleaseLanguage();
        std::filesystem::remove_all(s_folder);
    }
    void SetUp() override
    {
        theUIConfig = CUIConfig();
        // The defaults the configuration file gives.
        theUIConfig.UI_DispAAC_Status = 1;
        theUIConfig.UI_DispSDCard_1_Status = 1;
        theUIConfig.UI_DispSDCard_2_Status = 1;
        theUIConfig.UI_ShowDeviceTemplate = 1;
        theUIConfig.UI_ShowCarTemplate = 1;
        theApp.SetSpeedUnit(0);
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
    static inline std::string s_folder;
};
