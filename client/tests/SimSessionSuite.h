// A test suite of client windows against the simulator: a data folder of
// the suite's own, the language, the simulator serving a fleet on loopback,
// the server client library started and logged in, and the live model. The
// steps are for SetUpTestSuite and TearDownTestSuite; a step that fails
// records a fatal failure and the set-up ends there (HasFatalFailure).
#pragma once

#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/SimLoginSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

class SimSessionSuite : public ::testing::Test {
public:
    // Texts that read "T<id>", for checks that find a text by its id.
    static std::string TextsNamedByTheirIds(std::initializer_list<int> ids);

protected:
    // Points the data folder (XDG_DATA_HOME) at a new temporary folder.
    static void MakeDataFolder();
    // The language of the program folder's Language/<name>.
    static void LoadLanguage(const std::string& name);
    // Writes the texts ("id=text" lines) into the data folder and uses them
    // as the language.
    static void UseTexts(const std::string& lines);

    // The simulator serving the fleet on loopback and the server client
    // library started (not yet logged in).
    static void StartSimulator(CSimFleet fleet);
    static void StartSimulator(SimCompany company);
    // The demo fleet of that many vehicles in lines of six.
    static void StartDemoFleet(int vehicles);
    // Logs in as admin to the simulator (the company may be empty).
    static bool LogIn(const char* company = "") { return LoginToSimulator(s_sim->LoginPort(), company); }

    // The simulator's answer to a control line.
    static std::string Control(const std::string& line) { return s_sim->ExecuteControl(line); }
    // True once the answer to the line contains the text (the event loop
    // turns meanwhile).
    static bool WaitControl(const std::string& line, const std::string& contains)
    {
        return PumpUntil([&] { return Control(line).find(contains) != std::string::npos; });
    }

    // Stops the server client library and the simulator.
    static void StopSimulator();
    // Releases the live model and the language and removes the data folder.
    static void ReleaseSession();
    static void StopSession()
    {
        StopSimulator();
        ReleaseSession();
    }

    // The live model holds one group "Line 1" (id 1) of vehicles "Bus 1-n"
    // (device 1000+n, number 20000+n, online, four channels); more fills in
    // further fields of each.
    static void FillModelWithOneLine(int vehicles, const std::function<void(_tagDeviceInfo&)>& more = {});
    // The live model holds the group "Fleet" (id 1) and the simulator's
    // devices but those left out.
    static void FillModelFromSimulator(const std::set<int>& leftOut = {});

    static inline CSimServer* s_sim = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
};
