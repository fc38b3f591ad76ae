// The demo fleet generator: its text for fixed arguments against a
// committed golden file, the fleet it describes, and the arguments it
// refuses.
#include "CSimFleet.h"
#include "CSimVehicles.h"
#include "SimDemoFleet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadGolden(const char* name)
{
    std::ifstream in(std::string(ZUQ_SIMSERVER_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(ia, la)), hb = static_cast<bool>(std::getline(ib, lb));
        if (!ha && !hb)
            return "texts differ only in their last line end";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(line) + ":\n  made:   " + (ha ? la : "<end>") +
                   "\n  golden: " + (hb ? lb : "<end>");
    }
}

} // namespace

TEST(SimDemoFleet, TwentyVehiclesInLinesOfSixMatchTheGoldenFile)
{
    const std::string golden = ReadGolden("demo-fleet-20x6.json");
    ASSERT_FALSE(golden.empty()) << "golden file missing";
    const std::string made = MakeDemoFleet(20, 6);
    EXPECT_TRUE(made == golden) << FirstDifference(made, golden);
    EXPECT_EQ(made, MakeDemoFleet(20, 6)); // the same bytes every time
}

TEST(SimDemoFleet, DescribesTheFleetTheSimulatorServes)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(20, 6), &error)) << error;
    const SimCompany& company = fleet.Companies().at(0);
    ASSERT_EQ(4u, company.groups.size()); // 6 + 6 + 6 + 2
    ASSERT_EQ(20u, company.devices.size());
    ASSERT_NE(nullptr, fleet.FindUser("", "admin"));
    const struct {
        size_t index;
        int group;
        bool online;
        int offlineEveryS, alarmEveryS, alarmForS;
    } cases[] = {
        {0, 1, true, 0, 0, 0},    {6, 2, true, 0, 67, 33}, // every seventh raises alarms
        {9, 2, false, 0, 0, 0},                            // every tenth starts offline
        {16, 3, true, 300, 0, 0},                          // every seventeenth drops off now and then
        {19, 4, false, 0, 0, 0},                           // the last group holds the two left over
    };
    for (const auto& c : cases) {
        const SimDevice& d = company.devices[c.index];
        EXPECT_EQ(c.group, d.group) << c.index;
        EXPECT_EQ(c.online, d.online) << c.index;
        EXPECT_EQ(c.offlineEveryS, d.offlineEveryS) << c.index;
        EXPECT_EQ(c.alarmEveryS, d.alarmEveryS) << c.index;
        EXPECT_EQ(c.alarmForS, d.alarmForS) << c.index;
        EXPECT_EQ(4u, d.route.size()) << c.index;
    }
    EXPECT_EQ(0x6201, company.devices[2].type); // JT/T 808 terminals among the recorders
    EXPECT_EQ(0x6001, company.devices[0].type);
    EXPECT_EQ(2, company.devices[12].damage); // every thirteenth damaged and offline
    EXPECT_FALSE(company.devices[12].online);
    EXPECT_EQ(86400 * 4 + 3600, company.devices[12].damageS);
    EXPECT_TRUE(company.devices[18].maintenance); // every nineteenth out of service
    EXPECT_EQ("City Bus 2", company.devices[0].texts.at("company"));
}

TEST(SimDemoFleet, RefusesCountsOutOfRange)
{
    for (auto [vehicles, perGroup] : {std::pair{0, 25}, {-1, 25}, {kDemoFleetMaxVehicles + 1, 25}, {10, 0}})
        EXPECT_TRUE(MakeDemoFleet(vehicles, perGroup).empty()) << vehicles << " " << perGroup;
    EXPECT_FALSE(MakeDemoFleet(kDemoFleetMaxVehicles, 1).empty());
}
