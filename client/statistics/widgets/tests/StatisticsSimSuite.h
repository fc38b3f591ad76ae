// A test suite of the statistics windows against the simulator: a demo fleet
// of the suite's vehicles, the client logged in to it, the data folder in a
// temporary folder, the settings of the program folder and the English
// texts. Stopping also removes the device picker's runner and the model.
#pragma once

#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "simserver/CSimServer.h"
#include "client/core/CUIConfig.h"
#include "client/model/CVMgrDevice.h"
#include "client/core/CZuqClientApp.h"
#include "simserver/SimDemoFleet.h"
#include "testsupport/SimLoginSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>

class StatisticsSimSuite : public ::testing::Test {
protected:
    // For SetUpTestSuite; a fatal failure (HasFatalFailure) ends the set-up.
    static void StartSimulator(int vehicles)
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        LoadLanguage("english");
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(vehicles, 6), &error)) << error;
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort()));
    }
    // For TearDownTestSuite.
    static void StopSimulator()
    {
        SetStatPickerRunner(nullptr);
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
        delete s_dir;
        s_dir = nullptr;
    }
    static void LoadLanguage(const char* name) { theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name); }

    static inline CSimServer* s_sim = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
};
