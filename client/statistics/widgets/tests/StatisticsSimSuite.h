// A test suite of the statistics windows against the simulator: a demo fleet
// of the suite's vehicles, the client logged in to it, the data folder in a
// temporary folder, the settings of the program folder and the English
// texts. Stopping also removes the device picker's runner and the model.
#pragma once

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/statistics/widgets/CDlgStatisticDevList.h"
#include "client/tests/SimSessionSuite.h"

class StatisticsSimSuite : public SimSessionSuite {
protected:
    // For SetUpTestSuite; a fatal failure (HasFatalFailure) ends the set-up.
    static void StartStatisticsSession(int vehicles)
    {
        MakeDataFolder();
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        LoadLanguage("english");
        StartDemoFleet(vehicles);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LogIn());
    }
    // For TearDownTestSuite.
    static void StopStatisticsSession()
    {
        SetStatPickerRunner(nullptr);
        StopSession();
    }
};
